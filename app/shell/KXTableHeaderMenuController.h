#pragma once

#include "app/browser/KXTableHeaderMenuSource.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>

class KPTableColumn;
class KXManageTableLayoutsController;
class KXSaveTableLayoutController;
class KXTableHeaderMenuController;
class QAbstractItemView;
class QHeaderView;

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

// The header menu of one table or outline: a "Column Layouts" submenu (the user's layouts, the
// predefined ones of the resource "Predefined Column Layouts/<autosave name>.plist" with the
// generated "None" and "All", "Save…" and "Manage…") and a check entry per column that may be
// hidden, shown as the context menu of the table's header. A layout is { title → column state },
// the state being the table's three saved column keys (KPTableColumnAutosave). Layouts and the
// active title live under "<autosave name>-layouts". Every index here is a display position.
class KXTableHeaderMenuController : public KXTableHeaderMenuSource
{
    KP_OBJECT(KXTableHeaderMenuController)

public:
    static inline const QString temporaryAutosaveName = QStringLiteral("_tempTableLayoutAutoSave");

    KXTableHeaderMenuController(QAbstractItemView* tableView, const QStringList& hideableColumnIdentifiers,
                                const QString& autosaveName, bool savesLayouts,
                                KXTableHeaderMenuControllerDelegate* delegate = nullptr);
    ~KXTableHeaderMenuController() override;

    QAbstractItemView* tableView() const;
    QList<KPTableColumn*> hideableColumns() const { return mHideableColumns; }
    QString autosaveName() const { return mAutosaveName; }
    bool savesLayouts() const { return mSavesLayouts; }
    QString savedLayoutsKey() const { return mSavedLayoutsKey; }
    KXTableHeaderMenuControllerDelegate* delegate() const { return mDelegate; }
    std::optional<QVariantList> predefinedLayouts() const { return mPredefinedLayouts; }
    QVariantList userLayouts() const { return mUserLayouts; }
    QAction* removeCurrentColumnItem() const { return mRemoveCurrentColumnItem; }

    QMenu* tableHeaderMenu() const override { return mTableHeaderMenu.get(); }
    QAction* activatedLayoutMenuItem() const override { return mActivatedLayoutMenuItem; }

    void refreshTableHeaderMenu();
    // Pops the header menu up at the view's origin.
    void showMenuForView(QWidget* view);
    // Adds the removal entry for the column under the mouse, or takes an earlier one away.
    void menuWillOpen();

    // Menu actions.
    void changeColumnVisibility(QAction* item);
    void removeCurrentColumn(QAction* item);
    void activateLayoutFromMenu(QAction* item);
    void saveTableLayout();
    void manageTableLayouts();

    // Hidden columns go to the end; a shown one right of the column the menu was opened on.
    void hide(bool hide, KPTableColumn* column);
    bool activateLayout(const QVariantMap& layout);
    void saveTableLayoutWithName(const QString& title);

    std::optional<QVariantMap> currentTableLayout() const;
    static std::optional<QVariantMap> tableLayoutWithAutosaveName(const QString& name);
    static QStringList tableLayoutColumnNamesForAutosaveName(const QString& name);
    std::optional<QVariantList> fetchPredefinedLayouts();
    QVariantMap dynamicPredefinedLayoutAllColumnsShown(bool allShown);
    QVariantList fetchUserLayouts() const;
    QString fetchActivatedLayoutTitle() const;
    QVariant fetchLayoutsForType(const QString& key) const;
    void saveUserLayouts();
    void saveActivatedLayoutTitle(const QString& title);
    void resetActivatedLayout();
    QStringList predefinedLayoutTitles() const;
    QStringList userDefinedLayoutTitles() const;
    QStringList allLayoutTitles() const;
    static QString titleForLayout(const QVariantMap& layout);
    // userLayouts as "<autosave name>.plist" in the desktop folder, the resource's format.
    bool transferUserLayoutsToPredefindedLayouts();

    // The sheets while they run (tests end them).
    KXSaveTableLayoutController* saveSheet() const { return mSaveSheet.get(); }
    KXManageTableLayoutsController* manageSheet() const { return mManageSheet.get(); }

private:
    void registerDefaults();
    void setupNotifications();
    void storeInLayouts(const QString& key, const QVariant& value);
    void setActivatedLayoutMenuItem(QAction* item);
    QHeaderView* header() const;

    QPointer<QAbstractItemView> mTableView;
    QList<KPTableColumn*> mHideableColumns;
    QString mAutosaveName;
    bool mSavesLayouts = false;
    QString mSavedLayoutsKey;
    std::optional<QVariantList> mPredefinedLayouts;
    QVariantList mUserLayouts;
    std::unique_ptr<QMenu> mTableHeaderMenu;
    QPointer<QAction> mRemoveCurrentColumnItem;
    QPointer<QAction> mActivatedLayoutMenuItem;
    KXTableHeaderMenuControllerDelegate* mDelegate = nullptr;
    std::shared_ptr<KXSaveTableLayoutController> mSaveSheet;
    std::shared_ptr<KXManageTableLayoutsController> mManageSheet;
};
