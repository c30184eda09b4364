#pragma once

#include <QTreeView>

class KXOutlineView;
class QMenu;

// Answers the context menu of an outline's row.
class KXOutlineViewMenuProvider
{
public:
    virtual ~KXOutlineViewMenuProvider() = default;
    // The menu of a display row, -1 when the click hit no row; none or an empty menu shows
    // nothing. The provider keeps the menu.
    virtual QMenu* outlineViewMenuForRowAtIndex(KXOutlineView* outlineView, int row) = 0;
};

// A tree view whose context menu comes from its menu provider, for the row under the pointer.
class KXOutlineView : public QTreeView
{
public:
    explicit KXOutlineView(QWidget* parent = nullptr);

    // Not owned; the owner clears it before it goes.
    KXOutlineViewMenuProvider* menuProvider() const { return mMenuProvider; }
    void setMenuProvider(KXOutlineViewMenuProvider* provider) { mMenuProvider = provider; }

    // The menu for a right click at the viewport point: none without a provider; otherwise the
    // row hit becomes the only selected row (announced as a selection change) and the provider
    // is asked for it.
    QMenu* menuForEvent(const QPoint& position);

protected:
    // The event comes from the viewport, its position in viewport coordinates.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    KXOutlineViewMenuProvider* mMenuProvider = nullptr;
};
