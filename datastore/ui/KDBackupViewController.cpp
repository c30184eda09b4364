/*
 * Stacks two titled areas, backups above backup destinations, and fills each with the view of its
 * own child controller. The layout builder makes empty containers and hands them over through
 * setOutlets; viewDidLoad then creates the child controllers and puts their views in, so the
 * outlets have to be set by then. The free functions for filling containers, making tables and
 * handling row selection also serve the destinations view.
 */
#include "datastore/ui/KDBackupViewController.h"

#include "datastore/ui/KDBackupDestinationsView.h"
#include "datastore/ui/KDBackupsTableView.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/ui/KPLayouts.h"

#include <QFont>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>
#include <QLabel>
#include <QVBoxLayout>

KP_REGISTER_ABSTRACT_CLASS(KDBackupViewController, KPViewController);

namespace {

QWidget* kdBuildBackupView(KPResponder& owner)
{
    auto* controller = dynamic_cast<KDBackupViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    auto* backupsTitle = new QLabel(QStringLiteral("Backups"), view);
    auto* destinationsTitle = new QLabel(QStringLiteral("Backup Destinations"), view);
    for (QLabel* title : {backupsTitle, destinationsTitle}) {
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
    }
    auto* backups = new QWidget(view);
    backups->setObjectName(QStringLiteral("backupsView"));
    auto* destinations = new QWidget(view);
    destinations->setObjectName(QStringLiteral("backupDestinationsView"));
    layout->addWidget(backupsTitle);
    // The stretch factors 3 and 2 share out the height: of 500 pixels for both containers, backups
    // get about 300 and destinations about 200.
    layout->addWidget(backups, 3);
    layout->addWidget(destinationsTitle);
    layout->addWidget(destinations, 2);
    controller->setOutlets(backups, destinations);
    return view;
}

const KPLayoutRegistration kdBackupViewLayout("KDBackupView", kdBuildBackupView);

} // namespace

void kdFillContainer(QWidget* container, QWidget* view)
{
    if (!container || !view)
        return;
    // Clears out earlier content, so that a container can be filled again; the view itself is
    // spared if it is already inside.
    for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != view)
            delete child;
    // A widget accepts a new layout only when it has none. Deleting the old one does not delete
    // the widgets it arranged.
    delete container->layout();
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
}

QTableView* kdMakeListTable(QWidget* parent, const QString& objectName)
{
    auto* table = new QTableView(parent);
    table->setObjectName(objectName);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

QList<qsizetype> kdSelectedTableRows(const QTableView* table)
{
    QList<qsizetype> rows;
    if (table && table->selectionModel())
        for (const QModelIndex& index : table->selectionModel()->selectedRows())
            rows.append(index.row());
    // The selection model promises no row order, so rows picked as 4 and then 1 are returned as 1,
    // 4.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void kdSelectTableRows(QTableView* table, const QList<int>& rows)
{
    if (!table || !table->model())
        return;
    // Each row is selected from its first to its last column, because selectedRows reports only
    // rows that are selected in full. Rows outside the model are skipped.
    QItemSelection selection;
    const QAbstractItemModel* model = table->model();
    for (int row : rows)
        if (row >= 0 && row < model->rowCount())
            selection.select(model->index(row, 0), model->index(row, model->columnCount() - 1));
    // Replaces the old selection in one step, so listeners do not see a state in between; an empty
    // list clears it.
    table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

KDBackupViewController::KDBackupViewController(KDModelManager* modelManager) : mModelManager(modelManager) {}

// kdFillContainer makes each embedded view a child of its container. Deleting this view first
// would take them along while their controllers still refer to them.
KDBackupViewController::~KDBackupViewController()
{
    // The embedded views go with their controllers, before the containers.
    mBackupsViewController.reset();
    mBackupDestinationsViewController.reset();
    if (isViewLoaded())
        delete view();
}

void KDBackupViewController::setOutlets(QWidget* backupsView, QWidget* backupDestinationsView)
{
    mBackupsView = backupsView;
    mBackupDestinationsView = backupDestinationsView;
}

void KDBackupViewController::viewDidLoad()
{
    mBackupsViewController = std::make_unique<KDBackupsTableView>(mModelManager);
    mBackupDestinationsViewController = std::make_unique<KDBackupDestinationsView>(mModelManager);
    kdFillContainer(mBackupsView, mBackupsViewController->view());
    kdFillContainer(mBackupDestinationsView, mBackupDestinationsViewController->view());
}

QWidget* KDBackupViewController::backupsView() const
{
    return mBackupsView;
}

QWidget* KDBackupViewController::backupDestinationsView() const
{
    return mBackupDestinationsView;
}
