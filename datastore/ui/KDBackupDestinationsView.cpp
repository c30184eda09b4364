/*
 * Shows the backup destinations in a table and lets the user add, create, remove and reveal them.
 * The model object holds the records and the selected indexes, and rearrange copies the records
 * into the array controller that feeds the table, then restores the selection. Changes made in the
 * table flow back through selectionDidChange, which updates the model, the array controller and
 * the buttons. Panels and alerts answer through callbacks, which call saveChanges to save and
 * rearrange. Until the view is loaded there is no table, and the model alone holds the selection.
 */
#include "datastore/ui/KDBackupDestinationsView.h"

#include "datastore/KDBackupDestination.h"
#include "datastore/KDBackupDestinationsViewController.h"
#include "datastore/ui/KDBackupViewController.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPArrayModel.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPresenter.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

KP_REGISTER_ABSTRACT_CLASS(KDBackupDestinationsView, KPViewController);

namespace {

QWidget* kdBuildBackupDestinationsView(KPResponder& owner)
{
    auto* controller = dynamic_cast<KDBackupDestinationsView*>(&owner);
    if (!controller)
        return nullptr;
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    QTableView* table = kdMakeListTable(view, QStringLiteral("backupDestinationsTableView"));
    layout->addWidget(table, 1);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("Add Existing…"), view);
    auto* create = new QPushButton(QStringLiteral("Create…"), view);
    auto* remove = new QPushButton(QStringLiteral("Remove…"), view);
    remove->setObjectName(QStringLiteral("removeButton"));
    auto* reveal = new QPushButton(QStringLiteral("Show in File Manager"), view);
    reveal->setObjectName(QStringLiteral("revealButton"));
    for (QPushButton* button : {add, create, remove})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(reveal);
    layout->addLayout(buttons);
    // The view is the context object of these connections, so they end when it is deleted. The
    // controller's destructor deletes a loaded view, so the captured pointer is not used after the
    // controller is gone.
    QObject::connect(add, &QPushButton::clicked, view, [controller] { controller->addExistingBackupDestination(); });
    QObject::connect(create, &QPushButton::clicked, view, [controller] { controller->createBackupDestination(); });
    QObject::connect(remove, &QPushButton::clicked, view, [controller] { controller->removeBackupDestination(); });
    QObject::connect(reveal, &QPushButton::clicked, view, [controller] { controller->revealInFinder(); });
    // Only the two buttons that depend on the selection are handed over; add and create stay
    // enabled.
    controller->setOutlets(table, remove, reveal);
    return view;
}

const KPLayoutRegistration kdBackupDestinationsViewLayout("KDBackupDestinationsView", kdBuildBackupDestinationsView);

} // namespace

KDBackupDestinationsView::KDBackupDestinationsView(KDModelManager* modelManager)
    : mModel(std::make_unique<KDBackupDestinationsViewController>(modelManager)),
      mController(std::make_unique<KPArrayController>())
{
    // No table exists yet, so this fills the array controller and leaves the selection in the
    // model; viewDidLoad repeats it for the table.
    rearrange();
}

KDBackupDestinationsView::~KDBackupDestinationsView()
{
    // Members are destroyed after this body, so the table and its model, which works on the array
    // controller, go while that controller still exists.
    if (isViewLoaded())
        delete view();
}

void KDBackupDestinationsView::setOutlets(QTableView* table, QPushButton* remove, QPushButton* reveal)
{
    mTable = table;
    mRemoveButton = remove;
    mRevealButton = reveal;
}

void KDBackupDestinationsView::viewDidLoad()
{
    if (mTable) {
        mTable->setModel(new KPArrayModel(*mController,
                                          {{QStringLiteral("Volume"), QStringLiteral("volumeName")},
                                           {QStringLiteral("Destination"), QStringLiteral("relativeFilePath")},
                                           {QStringLiteral("Reachable"), QStringLiteral("isReachable")},
                                           {QStringLiteral("Last Backup"), QStringLiteral("lastSync")}},
                                          mTable));
        // Has to follow setModel: a table view has no selection model before it, and gets a new
        // one with each model that is set.
        QObject::connect(mTable->selectionModel(), &QItemSelectionModel::selectionChanged, mTable,
                         [this] { selectionDidChange(); });
    }
    rearrange();
}

void KDBackupDestinationsView::rearrange()
{
    QVariantList content;
    for (const QVariantMap& record : mModel->backupDestinations())
        content.append(record);
    // The content has to be in place before the rows are selected, because kdSelectTableRows drops
    // rows that the table does not have.
    mController->setContent(content);
    selectRows(QList<int>(mModel->selectionIndexes().cbegin(), mModel->selectionIndexes().cend()));
    // Called directly as well, since selectionChanged is not emitted when the selection stays the
    // same, for example empty before and after. It also writes dropped rows back: with two records
    // left and index 2 still in the model, the table selects nothing and the model's selection
    // becomes empty.
    selectionDidChange();
}

void KDBackupDestinationsView::selectRows(const QList<int>& rows)
{
    // Without a table the rows go to the model unchecked, and the rearrange in viewDidLoad applies
    // them to the table later.
    if (!mTable) {
        mModel->setSelectionIndexes(QList<qsizetype>(rows.cbegin(), rows.cend()));
        return;
    }
    kdSelectTableRows(mTable, rows);
}

void KDBackupDestinationsView::selectionDidChange()
{
    // Once there is a table, its selection is the one that counts and overwrites that of the
    // model; before that, the model's own selection decides about the buttons.
    if (mTable) {
        const QList<qsizetype> rows = kdSelectedTableRows(mTable);
        // The records are arranged in list order: the rows are the manager's indexes.
        mController->setSelectionIndexes(rows);
        mModel->setSelectionIndexes(rows);
    }
    const bool selected = mModel->isBackupDestinationsSelected();
    if (mRemoveButton)
        mRemoveButton->setEnabled(selected);
    if (mRevealButton)
        mRevealButton->setEnabled(selected);
}

QWidget* KDBackupDestinationsView::sheetWindow()
{
    return isViewLoaded() ? view()->window() : nullptr;
}

void KDBackupDestinationsView::addExistingBackupDestination()
{
    KPOpenPanelOptions options;
    options.canChooseFiles = true;
    options.canChooseDirectories = false;
    options.canCreateDirectories = false;
    options.allowedFileTypes = {QStringLiteral("kxdbb")};
    options.treatsFilePackagesAsDirectories = false;
    KPPresenter::shared().presentOpenPanel(options, sheetWindow(), [this](const KPPanelResult& result) {
        if (result.response != KPModalResponseOK || result.paths.isEmpty())
            return;
        const QString path = result.paths.first();
        // Removes the message of an earlier call, so that one found below belongs to this
        // addition.
        mModel->clearLastAlertMessage();
        mModel->addExistingBackupDestination(path);
        // Done before the alert, so that the table already shows the selection which the alert
        // text speaks of.
        saveChanges();
        // An already listed package: the manager told the model, which selected it; now the alert.
        if (!mModel->lastAlertMessage().isEmpty()) {
            KPAlert alert;
            alert.messageText = mModel->lastAlertMessage();
            alert.informativeText = QStringLiteral("The backup destination has been selected in the table below.");
            mModel->clearLastAlertMessage();
            KPPresenter::shared().runModalAlert(alert, nullptr);
        }
    });
}

void KDBackupDestinationsView::createBackupDestination()
{
    KPSavePanelOptions options;
    options.nameFieldStringValue = KDBackupDestinationsViewController::proposedBackupDestinationName();
    options.allowedFileTypes = {QStringLiteral("kxdbb")};
    options.canCreateDirectories = true;
    KPPresenter::shared().presentSavePanel(options, sheetWindow(), [this](const KPPanelResult& result) {
        if (result.response != KPModalResponseOK || result.paths.isEmpty())
            return;
        // A chosen "Home" becomes "Home.kxdbb", and "Home.kxdbb" stays as it is.
        QString path = result.paths.first();
        // The extension is hidden in the panel: the package always gets it.
        if (!path.endsWith(QLatin1String(".kxdbb")))
            path += QLatin1String(".kxdbb");
        mModel->createBackupDestination(path);
        saveChanges();
    });
}

void KDBackupDestinationsView::removeBackupDestination()
{
    KPAlert alert;
    alert.messageText = KDBackupDestinationsViewController::removeAlertMessage(mModel->selectionIndexes().size());
    alert.informativeText = QStringLiteral("Only references will be removed.");
    // The order matters: Remove is the first button, and KPAlertFirstButtonReturn is taken below
    // to mean that it was chosen.
    alert.buttons = {QStringLiteral("Remove"), QStringLiteral("Cancel")};
    KPPresenter::shared().presentAlert(alert, sheetWindow(), [this](int response) {
        // The model handles the answer while its selection is still set. After Remove the
        // selection is emptied, since rearrange would otherwise select by the old indexes: with
        // row 1 of three removed, the former row 2 could end up selected. After Cancel the
        // selection stays.
        mModel->removeBackupDestinationAlertDidEnd(response);
        if (response == KPAlertFirstButtonReturn)
            mModel->setSelectionIndexes({});
        saveChanges();
    });
}

void KDBackupDestinationsView::revealInFinder()
{
    QStringList paths;
    // The indexes go straight into the list, so the selection must fit the current records;
    // rearrange keeps the two in step through the table.
    for (qsizetype index : mModel->selectionIndexes())
        paths.append(KDBackupDestination::absoluteFilePath(mModel->backupDestinations()[index]));
    if (!paths.isEmpty())
        KPPresenter::shared().revealInFileManager(paths);
}

void KDBackupDestinationsView::saveChanges()
{
    // Saving comes first, so that rearrange reads the list as it is afterwards.
    mModel->saveChanges();
    rearrange();
}

QTableView* KDBackupDestinationsView::tableView() const
{
    return mTable;
}

QPushButton* KDBackupDestinationsView::removeButton() const
{
    return mRemoveButton;
}

QPushButton* KDBackupDestinationsView::revealButton() const
{
    return mRevealButton;
}
