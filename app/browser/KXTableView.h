#pragma once

#include <QTableView>

class KXTableView;
class QMenu;

// Answers the context menu of a table's row.
class KXTableViewMenuProvider
{
public:
    virtual ~KXTableViewMenuProvider() = default;
    // The menu of a row, -1 when the click hit no row; none or an empty menu shows nothing. The
    // provider keeps the menu.
    virtual QMenu* tableViewMenuForRowAtIndex(KXTableView* tableView, int row) = 0;
};

// A table view whose context menu comes from its menu provider, for the row under the pointer.
class KXTableView : public QTableView
{
public:
    explicit KXTableView(QWidget* parent = nullptr);

    // Not owned; the owner clears it before it goes.
    KXTableViewMenuProvider* menuProvider() const { return mMenuProvider; }
    void setMenuProvider(KXTableViewMenuProvider* provider) { mMenuProvider = provider; }

    // The menu for a right click at the viewport point: none without a provider; otherwise the
    // row hit becomes the only selected row (announced as a selection change) and the provider
    // is asked for it.
    QMenu* menuForEvent(const QPoint& position);

protected:
    // The event comes from the viewport, its position in viewport coordinates.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    KXTableViewMenuProvider* mMenuProvider = nullptr;
};
