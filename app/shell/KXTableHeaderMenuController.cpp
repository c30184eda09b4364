/*
 * Runs the context menu of a table's header, which shows, hides and removes columns and applies,
 * saves and manages named column layouts. A layout is a map with a single entry, from its title to
 * the values the table keeps in the user defaults under its autosave name. Applying one writes
 * those values back while the table is switched to a temporary autosave name. User layouts and the
 * activated title share one dictionary in the defaults; predefined layouts come from a resource
 * file plus two computed from the table itself. A column move or resize clears the activated
 * title, so activateLayout takes its observers down while it works.
 */
#include "app/shell/KXTableHeaderMenuController.h"

#include "app/browser/KXManageTableLayoutsController.h"
#include "app/browser/KXSaveTableLayoutController.h"
#include "app/browser/KXTableExtensions.h"
#include "app/browser/KXTableHeaderView.h"
#include "app/shell/KXAppLog.h"
#include "logging/KULogger.h"
#include "logging/KLUsageLogger.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPPropertyList.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPTableColumn.h"
#include "platform/ui/KPTableColumnAutosave.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTableView>
#include <QTreeView>

namespace {
const QString kKXUserLayouts = QStringLiteral("userLayouts");
const QString kKXActivatedLayout = QStringLiteral("activatedLayout");

// The column's header text; its tooltip when the text is a single blank.
QString kxMenuItemTitleForColumn(const KPTableColumn& column)
{
    return column.headerTitle() == QStringLiteral(" ") ? column.headerToolTip() : column.headerTitle();
}

// Gives the column's place in the current column list, or -1 when the view does not have it. Moves
// shift the places, so callers ask again before each move.
int kxDisplayIndex(QAbstractItemView* view, KPTableColumn* column)
{
    return int(KPTableColumns::of(view).tableColumns().indexOf(column));
}

void kxCount(const char* key)
{
    KLUsageLogger::sharedUsageLogger().logUsageForKey(QString::fromLatin1(key));
}
} // namespace

KXTableHeaderMenuController::KXTableHeaderMenuController(QAbstractItemView* tableView,
                                                         const QStringList& hideableColumnIdentifiers,
                                                         const QString& autosaveName, bool savesLayouts,
                                                         KXTableHeaderMenuControllerDelegate* delegate)
    : mTableView(tableView), mAutosaveName(autosaveName), mSavesLayouts(savesLayouts),
      mSavedLayoutsKey(autosaveName + QStringLiteral("-layouts")), mTableHeaderMenu(std::make_unique<QMenu>()),
      mDelegate(delegate)
{
    registerDefaults();
    if (tableView) {
        // This list has to be filled before the predefined layouts are fetched, because the
        // computed layouts "None" and "All" hide or show exactly these columns.
        mHideableColumns = KXTableExtensions::columnsForIdentifiers(tableView, hideableColumnIdentifiers);
        KPTableColumnAutosave::setAutosaveTableColumns(tableView, true);
    }
    mPredefinedLayouts = fetchPredefinedLayouts();
    mUserLayouts = fetchUserLayouts();
    QObject::connect(mTableHeaderMenu.get(), &QMenu::aboutToShow, mTableHeaderMenu.get(), [this] { menuWillOpen(); });
    if (QHeaderView* headerView = header()) {
        headerView->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(headerView, &QHeaderView::customContextMenuRequested, mTableHeaderMenu.get(),
                         [this, headerView](const QPoint& position) {
                             // The column is recorded before the popup, since opening the menu
                             // emits aboutToShow and menuWillOpen then reads the recorded index. A
                             // header of another class records nothing and so never gets the
                             // remove entry.
                             if (auto* kxHeader = dynamic_cast<KXTableHeaderView*>(headerView))
                                 kxHeader->recordColumnAt(position);
                             mTableHeaderMenu->popup(headerView->mapToGlobal(position));
                         });
    }
    if (tableView)
        KPTableColumnAutosave::setAutosaveName(tableView, mAutosaveName);
    // A table with no complete saved state starts with the first predefined layout; one whose
    // state is in the defaults keeps it.
    if (!currentTableLayout() && mPredefinedLayouts && !mPredefinedLayouts->isEmpty()) {
        activateLayout(mPredefinedLayouts->first().toMap());
        if (mDelegate)
            mDelegate->tableHeaderMenuControllerLayoutDidChange(*this);
    }
    refreshTableHeaderMenu();
    setupNotifications();
}

QAbstractItemView* KXTableHeaderMenuController::tableView() const
{
    return mTableView;
}

KXTableHeaderMenuController::~KXTableHeaderMenuController()
{
    // The observers capture this controller, so they have to be gone before it is.
    KPNotificationCenter::defaultCenter().removeObserversOwnedBy(this);
    if (QHeaderView* headerView = header())
        QObject::disconnect(headerView, nullptr, mTableHeaderMenu.get(), nullptr);
}

// Only table and tree views have a header here. For any other view, or none, the result is null
// and the callers leave out their header work.
QHeaderView* KXTableHeaderMenuController::header() const
{
    if (auto* table = qobject_cast<QTableView*>(mTableView))
        return table->horizontalHeader();
    if (auto* outline = qobject_cast<QTreeView*>(mTableView))
        return outline->header();
    return nullptr;
}

void KXTableHeaderMenuController::registerDefaults()
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // The empty map is stored only when the key has no value, so layouts saved in earlier runs
    // stay.
    if (!defaults.objectForKey(mSavedLayoutsKey).isValid())
        defaults.setObject(QVariantMap(), mSavedLayoutsKey);
}

void KXTableHeaderMenuController::setupNotifications()
{
    if (!mTableView)
        return;
    KPNotificationCenter& center = KPNotificationCenter::defaultCenter();
    // Tree and table views announce the same changes under different notification names. Passing
    // this as the owner lets one removeObserversOwnedBy call take both observers away.
    const bool outline = qobject_cast<QTreeView*>(mTableView) != nullptr;
    const auto reset = [this](const KPNotification&) { resetActivatedLayout(); };
    center.addObserver(outline ? KPOutlineViewColumnDidMoveNotification : KPTableViewColumnDidMoveNotification,
                       mTableView.data(), reset, this);
    center.addObserver(outline ? KPOutlineViewColumnDidResizeNotification : KPTableViewColumnDidResizeNotification,
                       mTableView.data(), reset, this);
}

void KXTableHeaderMenuController::setActivatedLayoutMenuItem(QAction* item)
{
    if (item == mActivatedLayoutMenuItem)
        return;
    // The assignment stands between the two calls so that observers of the key can tell the old
    // value from the new one.
    willChangeValueForKey(activatedLayoutMenuItemKey);
    mActivatedLayoutMenuItem = item;
    didChangeValueForKey(activatedLayoutMenuItemKey);
}

void KXTableHeaderMenuController::refreshTableHeaderMenu()
{
    QMenu* menu = mTableHeaderMenu.get();
    // Both pointers are cleared before the entries go, so neither is left on an entry that is
    // about to be deleted.
    mRemoveCurrentColumnItem = nullptr;
    setActivatedLayoutMenuItem(nullptr);
    // A rebuild can run inside the action of one of the entries (a column move announces itself),
    // so the old entries and submenus go once control is back in the event loop.
    for (QAction* item : menu->actions()) {
        menu->removeAction(item);
        // The entry that opens a submenu belongs to that submenu and not to this menu, so it is
        // left alone here and goes with its submenu below.
        if (item->parent() == menu)
            item->deleteLater();
    }
    for (QMenu* submenu : menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        submenu->deleteLater();

    auto* layoutsMenu = new QMenu(QStringLiteral("Column Layouts"), menu);
    const auto separateIfNeeded = [layoutsMenu] {
        const QList<QAction*> items = layoutsMenu->actions();
        if (!items.isEmpty() && !items.last()->isSeparator())
            layoutsMenu->addSeparator();
    };
    // Adds the heading only when the first non-empty layout turns up and returns whether it did,
    // so a section without layouts leaves no trace. Empty maps do occur: a computed layout is
    // empty when the table's state could not be read.
    const auto addSection = [this, layoutsMenu](const QVariantList& layouts, const QString& heading) {
        bool headed = false;
        for (const QVariant& entry : layouts) {
            const QVariantMap layout = entry.toMap();
            if (layout.isEmpty())
                continue;
            if (!headed) {
                QAction* title = layoutsMenu->addAction(heading);
                QFont font = title->font();
                font.setPointSizeF(9);
                title->setFont(font);
                title->setEnabled(false);
                headed = true;
            }
            QAction* item = layoutsMenu->addAction(titleForLayout(layout));
            // The layout travels with the entry, so activation needs no lookup by title. It also
            // tells layout entries from headings and commands, which carry no data.
            item->setData(layout);
            QObject::connect(item, &QAction::triggered, layoutsMenu, [this, item] { activateLayoutFromMenu(item); });
        }
        return headed;
    };
    addSection(mUserLayouts, QStringLiteral("User defined"));
    if (mPredefinedLayouts) {
        // The separator stays only when the predefined section has entries.
        QAction* separator = layoutsMenu->actions().isEmpty() ? nullptr : layoutsMenu->addSeparator();
        if (!addSection(*mPredefinedLayouts, QStringLiteral("Predefined")) && separator) {
            layoutsMenu->removeAction(separator);
            delete separator;
        }
    }
    if (mSavesLayouts) {
        separateIfNeeded();
        QAction* save = layoutsMenu->addAction(QStringLiteral("Save…"));
        QObject::connect(save, &QAction::triggered, layoutsMenu, [this] { saveTableLayout(); });
        QAction* manage = layoutsMenu->addAction(QStringLiteral("Manage…"));
        QObject::connect(manage, &QAction::triggered, layoutsMenu, [this] { manageTableLayouts(); });
    }

    const QString activated = fetchActivatedLayoutTitle();
    if (!activated.isEmpty()) {
        for (QAction* item : layoutsMenu->actions()) {
            // The data test keeps a heading or command from matching a layout that has the same
            // text, such as one titled "Manage…". User layouts come first in the menu, so when a
            // predefined one shares the title the user's is checked.
            if (item->data().isValid() && item->text() == activated) {
                item->setCheckable(true);
                item->setChecked(true);
                setActivatedLayoutMenuItem(item);
                break;
            }
        }
    }

    if (!layoutsMenu->actions().isEmpty()) {
        menu->addMenu(layoutsMenu);
        menu->addSeparator();
    } else {
        delete layoutsMenu;
    }

    for (KPTableColumn* column : mHideableColumns) {
        QAction* item = menu->addAction(kxMenuItemTitleForColumn(*column));
        item->setCheckable(true);
        item->setChecked(!column->isHidden());
        // The entry keeps the column's address. The handlers look it up in mHideableColumns before
        // they use it.
        item->setData(QVariant::fromValue(static_cast<void*>(column)));
        QObject::connect(item, &QAction::triggered, menu, [this, item] { changeColumnVisibility(item); });
    }
    // Posted last, so that observers find the finished menu.
    KPNotificationCenter::defaultCenter().post(KXTableHeaderMenuDidChangeNotification, menu);
}

void KXTableHeaderMenuController::showMenuForView(QWidget* view)
{
    if (view)
        mTableHeaderMenu->popup(view->mapToGlobal(view->rect().topLeft()));
}

// Runs at each opening to bring the remove entry in line with the column that was clicked: the
// pair added last time is taken out, then a new one is put in if the column may be hidden.
void KXTableHeaderMenuController::menuWillOpen()
{
    QMenu* menu = mTableHeaderMenu.get();
    if (mRemoveCurrentColumnItem && menu->actions().contains(mRemoveCurrentColumnItem.data())) {
        QAction* item = mRemoveCurrentColumnItem;
        menu->removeAction(item);
        delete item;
        if (!menu->actions().isEmpty()) {
            // The entry and its separator were inserted together at the front, so once the entry
            // is gone the separator is first.
            QAction* separator = menu->actions().first();
            menu->removeAction(separator);
            delete separator;
        }
    }
    mRemoveCurrentColumnItem = nullptr;
    auto* kxHeader = dynamic_cast<KXTableHeaderView*>(header());
    if (!kxHeader || kxHeader->lastClickedColumnIndex() == -1)
        return;
    const QList<KPTableColumn*> columns = KPTableColumns::of(mTableView).tableColumns();
    const int index = kxHeader->lastClickedColumnIndex();
    // The index was recorded at the click, so it is checked against the present columns. A column
    // that is not hideable gets no remove entry.
    if (index < 0 || index >= columns.size() || !mHideableColumns.contains(columns[index]))
        return;
    KPTableColumn* column = columns[index];
    auto* item = new QAction(kpFormat("Remove column '%@'", kxMenuItemTitleForColumn(*column)), menu);
    item->setData(QVariant::fromValue(static_cast<void*>(column)));
    QObject::connect(item, &QAction::triggered, menu, [this, item] { removeCurrentColumn(item); });
    auto* separator = new QAction(menu);
    separator->setSeparator(true);
    // Both are inserted before the same old first entry, so [A, B] becomes [remove, separator, A,
    // B]. In an empty menu value(0) is null, and inserting before null appends.
    QAction* first = menu->actions().value(0);
    menu->insertAction(first, item);
    menu->insertAction(first, separator);
    mRemoveCurrentColumnItem = item;
}

void KXTableHeaderMenuController::changeColumnVisibility(QAction* item)
{
    auto* column = static_cast<KPTableColumn*>(item->data().value<void*>());
    if (!column || !mHideableColumns.contains(column))
        return;
    kxCount("tableHeader.column.changeVisibility");
    // A triggered check entry has flipped already: hide when it was checked.
    const bool wasChecked = !item->isChecked();
    // For a visible column the entry was checked and the click has cleared it, so isChecked() is
    // false, wasChecked is true and the column is hidden.
    hide(wasChecked, column);
    item->setChecked(!wasChecked);
}

void KXTableHeaderMenuController::removeCurrentColumn(QAction* item)
{
    auto* column = static_cast<KPTableColumn*>(item->data().value<void*>());
    if (!column || !mHideableColumns.contains(column))
        return;
    kxCount("tableHeader.column.removeCurrent");
    hide(true, column);
    for (QAction* entry : mTableHeaderMenu->actions()) {
        // The remove entry carries the same column address but is not checkable, so only the
        // column's own entry is unchecked. setChecked does not emit triggered, so this cannot hide
        // the column a second time.
        if (entry != item && entry->isCheckable() && entry->data().value<void*>() == column)
            entry->setChecked(false);
    }
}

// Hides or shows a column and moves it: a hidden one goes to the end, a shown one goes to the
// right of the last clicked column, or to the end when no click is recorded.
void KXTableHeaderMenuController::hide(bool hide, KPTableColumn* column)
{
    if (!mTableView || !column)
        return;
    KPTableColumns& columns = KPTableColumns::of(mTableView);
    const int oldIndex = kxDisplayIndex(mTableView, column);
    const int last = int(columns.tableColumns().size()) - 1;
    int newIndex = -1;
    if (auto* kxHeader = dynamic_cast<KXTableHeaderView*>(header())) {
        newIndex = kxHeader->lastClickedColumnIndex();
        // The click is used up here, so a later call without a new click does not place its column
        // by an old one.
        kxHeader->setLastClickedColumnIndex(-1);
    }
    if (newIndex != -1)
        ++newIndex;
    // With six columns last is 5: a click on column 2 gives 3, a click on column 5 gives 6 and is
    // cut back to 5, and no click gives 5.
    if (hide || newIndex == -1 || newIndex > last)
        newIndex = last;
    column->setHidden(hide);
    // This move reaches the observers, which drop the activated title, because the columns no
    // longer match the layout it names.
    columns.moveColumn(oldIndex, newIndex);
    if (mDelegate)
        mDelegate->tableHeaderMenuControllerDidChangeTableColumn(*this, column, hide, oldIndex, newIndex);
}

// Applies a layout to the table. A map without exactly one entry has no title, so it is logged and
// refused before anything changes. The title is not stored here; activateLayoutFromMenu does that.
bool KXTableHeaderMenuController::activateLayout(const QVariantMap& layout)
{
    const QString title = titleForLayout(layout);
    if (title.isEmpty()) {
        KU_LOG(0, "error", KXAppLogModule, kpFormat("Could not find layout info for layout %@", QVariant(layout)));
        return false;
    }
    // The column moves below would otherwise call resetActivatedLayout. The observers come back at
    // the end, once the last move is done.
    KPNotificationCenter::defaultCenter().removeObserversOwnedBy(this);
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // The table leaves its own autosave name while the values under that name are replaced, and
    // gets it back only when all of them are in place.
    if (mTableView)
        KPTableColumnAutosave::setAutosaveName(mTableView, temporaryAutosaveName);
    const QVariantMap state = layout.value(title).toMap();
    for (auto entry = state.begin(); entry != state.end(); ++entry) {
        if (entry.value().isValid())
            defaults.setObject(entry.value(), entry.key());
    }
    defaults.synchronize();
    if (mTableView)
        KPTableColumnAutosave::setAutosaveName(mTableView, mAutosaveName);
    // The temporary name is used again for each switch, so its keys are cleared and the next use
    // does not meet old values.
    for (const QString& key : tableLayoutColumnNamesForAutosaveName(temporaryAutosaveName))
        defaults.removeObjectForKey(key);
    defaults.synchronize();
    if (mDelegate)
        mDelegate->tableHeaderMenuControllerLayoutDidChange(*this);
    if (mTableView) {
        KPTableColumns& columns = KPTableColumns::of(mTableView);
        // The loop runs over a copy because each move changes the live order. With b and d hidden,
        // [A, b, C, d] becomes [A, C, d, b] and then [A, C, b, d], so the hidden columns end up
        // last in their former order.
        const QList<KPTableColumn*> copy = columns.tableColumns();
        for (KPTableColumn* column : copy) {
            if (column->isHidden())
                columns.moveColumn(kxDisplayIndex(mTableView, column), int(copy.size()) - 1);
        }
    }
    setupNotifications();
    return true;
}

void KXTableHeaderMenuController::activateLayoutFromMenu(QAction* item)
{
    kxCount("tableHeader.layout.activate");
    if (!activateLayout(item->data().toMap()))
        return;
    // The title is stored only after the layout was applied, and before the rebuild, which reads
    // it to set the check mark.
    saveActivatedLayoutTitle(item->text());
    refreshTableHeaderMenu();
}

void KXTableHeaderMenuController::manageTableLayouts()
{
    mManageSheet = std::make_shared<KXManageTableLayoutsController>(allLayoutTitles(), mUserLayouts);
    // The callback captures a plain pointer, because a shared one held by the sheet's own callback
    // could keep the sheet alive for good. The member keeps the sheet until the next one replaces
    // it.
    KXManageTableLayoutsController* sheet = mManageSheet.get();
    mManageSheet->beginSheetModalForWindow(mTableView ? mTableView->window() : nullptr, [this, sheet](int) {
        if (sheet->saveLayouts()) {
            kxCount("tableHeader.layout.manage");
            // The activated title stays as stored, so if the new list has no layout of that title,
            // no user entry is checked after the rebuild.
            mUserLayouts = sheet->userLayouts();
            saveUserLayouts();
            refreshTableHeaderMenu();
        }
    });
}

void KXTableHeaderMenuController::saveTableLayout()
{
    mSaveSheet = std::make_shared<KXSaveTableLayoutController>(predefinedLayoutTitles(), userDefinedLayoutTitles());
    KXSaveTableLayoutController* sheet = mSaveSheet.get();
    mSaveSheet->beginSheetModalForWindow(mTableView ? mTableView->window() : nullptr, [this, sheet](int) {
        if (sheet->saveLayout() && sheet->tableLayoutTitleField()) {
            kxCount("tableHeader.layout.save");
            saveTableLayoutWithName(sheet->tableLayoutTitleField()->text());
        }
    });
}

void KXTableHeaderMenuController::saveTableLayoutWithName(const QString& title)
{
    KPUserDefaults::standardUserDefaults().synchronize();
    const std::optional<QVariantMap> state = currentTableLayout();
    if (!state) {
        // The table writes all three keys together, so this is a table that never saved.
        KU_LOG(0, "error", KXAppLogModule, kpFormat("Could not read the column state to save layout %@", title));
        return;
    }
    // Saving under an existing title replaces that layout and moves it to the end: with [A, B, C],
    // saving A gives [B, C, A].
    for (qsizetype index = 0; index < mUserLayouts.size(); ++index) {
        if (mUserLayouts[index].toMap().contains(title)) {
            mUserLayouts.removeAt(index);
            break;
        }
    }
    mUserLayouts.append(QVariantMap{{title, *state}});
    // The title has to be stored before the rebuild so that the new layout appears checked.
    saveActivatedLayoutTitle(title);
    saveUserLayouts();
    refreshTableHeaderMenu();
}

std::optional<QVariantMap> KXTableHeaderMenuController::currentTableLayout() const
{
    return tableLayoutWithAutosaveName(mAutosaveName);
}

std::optional<QVariantMap> KXTableHeaderMenuController::tableLayoutWithAutosaveName(const QString& name)
{
    const KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    QVariantMap state;
    for (const QString& key : tableLayoutColumnNamesForAutosaveName(name)) {
        const QVariant value = defaults.objectForKey(key);
        // One missing key makes the whole state absent, so a layout is never built from part of a
        // table's state.
        if (!value.isValid())
            return std::nullopt;
        state.insert(key, value);
    }
    return state;
}

QStringList KXTableHeaderMenuController::tableLayoutColumnNamesForAutosaveName(const QString& name)
{
    return {KPTableColumnAutosave::columnsKey(name), KPTableColumnAutosave::hiddenColumnsKey(name),
            KPTableColumnAutosave::sortOrderingKey(name)};
}

std::optional<QVariantList> KXTableHeaderMenuController::fetchPredefinedLayouts()
{
    // The autosave name becomes part of a file path, so a name with a slash or a leading dot is
    // refused and cannot lead out of the layouts folder.
    if (mAutosaveName.isEmpty() || mAutosaveName.contains(QLatin1Char('/')) || mAutosaveName.startsWith(QLatin1Char('.')))
        return std::nullopt;
    const QString file = QStringLiteral("Predefined Column Layouts/") + mAutosaveName + QStringLiteral(".plist");
    // The first resource folder that has the file decides. If that file cannot be opened or is not
    // a list, the search ends without predefined layouts and later folders are not tried.
    for (const QString& folder : KPBundle::mainBundle().resourceFolders()) {
        QFile resource(QDir(folder).absoluteFilePath(file));
        if (!resource.exists())
            continue;
        if (!resource.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QVariant list = kpPropertyListFromData(resource.readAll());
        if (list.typeId() != QMetaType::QVariantList)
            return std::nullopt;
        QVariantList layouts = list.toList();
        // The computed layouts go after those of the file, so the constructor's choice for a fresh
        // table is the file's first layout if it has one.
        layouts.append(dynamicPredefinedLayoutAllColumnsShown(false));
        layouts.append(dynamicPredefinedLayoutAllColumnsShown(true));
        return layouts;
    }
    return std::nullopt;
}

// Computes a layout by putting the live table into the wanted state under the temporary name and
// reading back what was saved there. The table's former autosave name is put back at the end.
QVariantMap KXTableHeaderMenuController::dynamicPredefinedLayoutAllColumnsShown(bool allShown)
{
    if (!mTableView)
        return {};
    const QString remembered = KPTableColumnAutosave::autosaveName(mTableView);
    KPTableColumnAutosave::setAutosaveName(mTableView, temporaryAutosaveName);
    KPTableColumnAutosave::setAutosaveTableColumns(mTableView, true);
    KPTableColumns& columns = KPTableColumns::of(mTableView);
    // Columns outside the hideable list are shown in both layouts; the hideable ones follow
    // allShown.
    for (KPTableColumn* column : columns.tableColumns())
        column->setHidden(mHideableColumns.contains(column) && !allShown);
    const int count = int(columns.tableColumns().size());
    // The two moves cancel out, so [A, B, C] becomes [A, C, B] and then [A, B, C] again, yet the
    // table has gone through real column moves before its saved state is read.
    columns.moveColumn(count - 2, count - 1);
    columns.moveColumn(count - 1, count - 2);
    QVariantMap layout;
    if (const std::optional<QVariantMap> state = tableLayoutWithAutosaveName(temporaryAutosaveName)) {
        QVariantMap renamed;
        // The keys were saved under the temporary name. They are renamed to the table's own,
        // because activateLayout writes them to the defaults just as they stand.
        for (auto entry = state->begin(); entry != state->end(); ++entry)
            renamed.insert(QString(entry.key()).replace(temporaryAutosaveName, mAutosaveName), entry.value());
        layout.insert(allShown ? QStringLiteral("All") : QStringLiteral("None"), renamed);
    }
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    for (const QString& key : tableLayoutColumnNamesForAutosaveName(temporaryAutosaveName))
        defaults.removeObjectForKey(key);
    KPTableColumnAutosave::setAutosaveName(mTableView, remembered);
    return layout;
}

QVariant KXTableHeaderMenuController::fetchLayoutsForType(const QString& key) const
{
    // An absent key gives an invalid variant, which the callers turn into an empty list or an
    // empty string.
    return KPUserDefaults::standardUserDefaults().dictionaryForKey(mSavedLayoutsKey).value(key);
}

QVariantList KXTableHeaderMenuController::fetchUserLayouts() const
{
    return fetchLayoutsForType(kKXUserLayouts).toList();
}

QString KXTableHeaderMenuController::fetchActivatedLayoutTitle() const
{
    return fetchLayoutsForType(kKXActivatedLayout).toString();
}

void KXTableHeaderMenuController::storeInLayouts(const QString& key, const QVariant& value)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // The dictionary is read, changed and written back whole, so storing the user layouts keeps
    // the activated title and the other way round. An invalid value removes its key.
    QVariantMap storage = defaults.dictionaryForKey(mSavedLayoutsKey);
    if (value.isValid())
        storage.insert(key, value);
    else
        storage.remove(key);
    defaults.setObject(storage, mSavedLayoutsKey);
    defaults.synchronize();
}

void KXTableHeaderMenuController::saveUserLayouts()
{
    storeInLayouts(kKXUserLayouts, mUserLayouts);
}

void KXTableHeaderMenuController::saveActivatedLayoutTitle(const QString& title)
{
    // An empty title becomes an invalid variant, so the key is removed and no empty string is
    // stored.
    storeInLayouts(kKXActivatedLayout, title.isEmpty() ? QVariant() : QVariant(title));
}

void KXTableHeaderMenuController::resetActivatedLayout()
{
    saveActivatedLayoutTitle(QString());
    refreshTableHeaderMenu();
}

QStringList KXTableHeaderMenuController::predefinedLayoutTitles() const
{
    QStringList titles;
    // A table without predefined layouts counts as one with an empty list, and entries that have
    // no single title are left out.
    for (const QVariant& layout : mPredefinedLayouts.value_or(QVariantList())) {
        const QString title = titleForLayout(layout.toMap());
        if (!title.isEmpty())
            titles.append(title);
    }
    return titles;
}

QStringList KXTableHeaderMenuController::userDefinedLayoutTitles() const
{
    QStringList titles;
    for (const QVariant& layout : mUserLayouts) {
        const QString title = titleForLayout(layout.toMap());
        if (!title.isEmpty())
            titles.append(title);
    }
    return titles;
}

QStringList KXTableHeaderMenuController::allLayoutTitles() const
{
    return userDefinedLayoutTitles() + predefinedLayoutTitles();
}

QString KXTableHeaderMenuController::titleForLayout(const QVariantMap& layout)
{
    // {"All": state} gives "All". An empty map or one with two entries gives an empty string,
    // which callers take as not being a layout.
    return layout.size() == 1 ? layout.firstKey() : QString();
}

bool KXTableHeaderMenuController::transferUserLayoutsToPredefindedLayouts()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty() || !QDir().mkpath(desktop))
        return false;
    // The file name is the one fetchPredefinedLayouts looks for. QSaveFile replaces an existing
    // file only at commit, so a failed write leaves the old one as it was.
    QSaveFile file(QDir(desktop).absoluteFilePath(mAutosaveName + QStringLiteral(".plist")));
    const QByteArray data = kpPropertyListData(mUserLayouts, KPPropertyListFormat::XML);
    if (data.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return false;
    return file.commit();
}
