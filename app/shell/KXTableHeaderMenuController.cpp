#include "app/shell/KXTableHeaderMenuController.h"

#include "app/browser/KXTableExtensions.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPTableColumn.h"

#include <QAbstractItemView>
#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QTreeView>

namespace {
QHeaderView* kxHorizontalHeader(QAbstractItemView* view)
{
    if (auto* table = qobject_cast<QTableView*>(view))
        return table->horizontalHeader();
    if (auto* outline = qobject_cast<QTreeView*>(view))
        return outline->header();
    return nullptr;
}

// The column's header text; its tooltip when the text is a single blank.
QString kxMenuItemTitleForColumn(const KPTableColumn& column)
{
    return column.headerTitle() == QStringLiteral(" ") ? column.headerToolTip() : column.headerTitle();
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
    if (tableView)
        mHideableColumns = KXTableExtensions::columnsForIdentifiers(tableView, hideableColumnIdentifiers);
    if (QHeaderView* header = kxHorizontalHeader(tableView)) {
        header->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(
            header, &QHeaderView::customContextMenuRequested, mTableHeaderMenu.get(),
            [menu = mTableHeaderMenu.get(), header](const QPoint& position) { menu->popup(header->mapToGlobal(position)); });
    }
    refreshTableHeaderMenu();
}

KXTableHeaderMenuController::~KXTableHeaderMenuController()
{
    if (QHeaderView* header = kxHorizontalHeader(mTableView))
        QObject::disconnect(header, nullptr, mTableHeaderMenu.get(), nullptr);
}

void KXTableHeaderMenuController::registerDefaults()
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    if (!defaults.objectForKey(mSavedLayoutsKey).isValid())
        defaults.setObject(QVariantMap(), mSavedLayoutsKey);
}

void KXTableHeaderMenuController::refreshTableHeaderMenu()
{
    mTableHeaderMenu->clear();
    for (KPTableColumn* column : mHideableColumns) {
        QAction* item = mTableHeaderMenu->addAction(kxMenuItemTitleForColumn(*column));
        item->setCheckable(true);
        item->setChecked(!column->isHidden());
        QPointer<QAbstractItemView> table = mTableView;
        QObject::connect(item, &QAction::triggered, mTableHeaderMenu.get(), [column, table](bool checked) {
            if (table)
                column->setHidden(!checked);
        });
    }
    KPNotificationCenter::defaultCenter().post(KXTableHeaderMenuDidChangeNotification, mTableHeaderMenu.get());
}

void KXTableHeaderMenuController::showMenuForView(QWidget* view)
{
    if (view)
        mTableHeaderMenu->popup(view->mapToGlobal(view->rect().topLeft()));
}
