#pragma once

#include "app/browser/KXTableHeaderMenuSource.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <memory>

class KPTableColumn;
class KXTableHeaderMenuController;
class QAbstractItemView;

// Told of column and layout changes made from the header menu; both operations are optional.
class KXTableHeaderMenuControllerDelegate
{
public:
    virtual ~KXTableHeaderMenuControllerDelegate() = default;
    virtual void tableHeaderMenuControllerDidChangeTableColumn(KXTableHeaderMenuController& controller, KPTableColumn* column,
                                                               bool isHidden, qint64 oldColumnIndex, qint64 newColumnIndex)
    {
        (void)controller;
        (void)column;
        (void)isHidden;
        (void)oldColumnIndex;
        (void)newColumnIndex;
    }
    virtual void tableHeaderMenuControllerLayoutDidChange(KXTableHeaderMenuController& controller) { (void)controller; }
};

// The header menu of one table or outline: a check entry per column that may be hidden, shown
// as the context menu of the table's header. The layout storage under "<autosave name>-layouts"
// is registered (an empty dictionary) at creation; column layouts are not offered yet.
class KXTableHeaderMenuController : public KXTableHeaderMenuSource
{
    KP_OBJECT(KXTableHeaderMenuController)

public:
    KXTableHeaderMenuController(QAbstractItemView* tableView, const QStringList& hideableColumnIdentifiers,
                                const QString& autosaveName, bool savesLayouts,
                                KXTableHeaderMenuControllerDelegate* delegate = nullptr);
    ~KXTableHeaderMenuController() override;

    QAbstractItemView* tableView() const { return mTableView; }
    QList<KPTableColumn*> hideableColumns() const { return mHideableColumns; }
    QString autosaveName() const { return mAutosaveName; }
    bool savesLayouts() const { return mSavesLayouts; }
    QString savedLayoutsKey() const { return mSavedLayoutsKey; }
    KXTableHeaderMenuControllerDelegate* delegate() const { return mDelegate; }

    QMenu* tableHeaderMenu() const override { return mTableHeaderMenu.get(); }
    QAction* activatedLayoutMenuItem() const override { return nullptr; }

    // Rebuilds the column entries and posts KXTableHeaderMenuDidChangeNotification.
    void refreshTableHeaderMenu();
    // Pops the header menu up at the view's origin.
    void showMenuForView(QWidget* view);

private:
    void registerDefaults();

    QPointer<QAbstractItemView> mTableView;
    QList<KPTableColumn*> mHideableColumns;
    QString mAutosaveName;
    bool mSavesLayouts = false;
    QString mSavedLayoutsKey;
    std::unique_ptr<QMenu> mTableHeaderMenu;
    KXTableHeaderMenuControllerDelegate* mDelegate = nullptr;
};
