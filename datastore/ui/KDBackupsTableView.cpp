/*
 * Puts the backups of a KDBackupsTableViewController into a sorted table and carries the user's
 * choices back to that model. The layout function builds the widgets and hands them over through
 * setOutlets, and viewDidLoad then binds the table and fills it. Table rows and the model's
 * indexes are in different orders, so each selection change is translated before the model hears
 * of it. The button actions leave the work to the model, after an alert for restore and delete,
 * and mostly end by reloading the list. A relaunch is passed on through the way-out handler.
 */
#include "datastore/ui/KDBackupsTableView.h"

#include "datastore/KDBackupItem.h"
#include "datastore/KDBackupsTableViewController.h"
#include "datastore/KDUserInterfaceDelegate.h"
#include "datastore/ui/KDBackupViewController.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPArrayModel.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPresenter.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

KP_REGISTER_ABSTRACT_CLASS(KDBackupsTableView, KPViewController);

namespace {

QWidget* kdBuildBackupsTableView(KPResponder& owner)
{
    auto* controller = dynamic_cast<KDBackupsTableView*>(&owner);
    if (!controller)
        return nullptr;
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    QTableView* table = kdMakeListTable(view, QStringLiteral("backupsTableView"));
    layout->addWidget(table, 1);
    auto* buttons = new QHBoxLayout;
    auto* restore = new QPushButton(QStringLiteral("Restore…"), view);
    restore->setObjectName(QStringLiteral("restoreButton"));
    auto* create = new QPushButton(QStringLiteral("Create Backup"), view);
    create->setObjectName(QStringLiteral("createButton"));
    auto* remove = new QPushButton(QStringLiteral("Delete…"), view);
    remove->setObjectName(QStringLiteral("deleteButton"));
    auto* refresh = new QPushButton(QStringLiteral("Refresh"), view);
    auto* newLibrary = new QPushButton(QStringLiteral("New Library"), view);
    newLibrary->setObjectName(QStringLiteral("newLibraryButton"));
    for (QPushButton* button : {refresh, create, remove})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(newLibrary);
    buttons->addWidget(restore);
    layout->addLayout(buttons);
    // The view is the context object, so the connections end with it. The lambdas hold a bare
    // controller pointer, which is why the destructor deletes the view.
    QObject::connect(restore, &QPushButton::clicked, view, [controller] { controller->restoreFromBackupClicked(); });
    QObject::connect(create, &QPushButton::clicked, view, [controller] { controller->createNewBackup(); });
    QObject::connect(remove, &QPushButton::clicked, view, [controller] { controller->deleteBackupClicked(); });
    QObject::connect(refresh, &QPushButton::clicked, view, [controller] { controller->refreshContents(); });
    QObject::connect(newLibrary, &QPushButton::clicked, view, [controller] { controller->createNewLibrary(); });
    // Refresh and New Library are not handed over: the controller neither disables nor removes
    // them later.
    controller->setOutlets(table, restore, create, remove);
    return view;
}

const KPLayoutRegistration kdBackupsTableViewLayout("KDBackupsTableView", kdBuildBackupsTableView);

} // namespace

KDBackupsTableView::KDBackupsTableView(KDBackupsTableViewController* model)
    : mModel(model), mArrayController(std::make_unique<KPArrayController>())
{
    // The table's order: newest first.
    mArrayController->setSortDescriptors({KPSortDescriptor(QStringLiteral("backupDate"), false)});
}

// The cast picks the constructor that takes a model; a bare nullptr would fit both constructors
// and not compile. The real pointer is set in the body, once the owned model exists.
KDBackupsTableView::KDBackupsTableView(KDModelManager* modelManager)
    : KDBackupsTableView(static_cast<KDBackupsTableViewController*>(nullptr))
{
    mOwnedModel = std::make_unique<KDBackupsTableViewController>(modelManager);
    mModel = mOwnedModel.get();
}

KDBackupsTableView::~KDBackupsTableView()
{
    // Asks first whether the view was loaded, so that a list that was never shown does not build
    // its layout just to delete it.
    if (isViewLoaded())
        delete view();
}

void KDBackupsTableView::setOutlets(QTableView* table, QPushButton* restore, QPushButton* create, QPushButton* remove)
{
    mTable = table;
    mRestoreButton = restore;
    mCreateButton = create;
    mDeleteButton = remove;
}

void KDBackupsTableView::viewDidLoad()
{
    if (mTable) {
        // setModel does not take ownership, so the table is also passed to the new model. Each
        // column pairs a header with the key read from the item.
        mTable->setModel(new KPArrayModel(*mArrayController,
                                          {{QStringLiteral("Date"), QStringLiteral("backupDate")},
                                           {QStringLiteral("Version"), QStringLiteral("backupVersion")},
                                           {QStringLiteral("Type"), QStringLiteral("backupType")},
                                           {QStringLiteral("Name"), QStringLiteral("backupName")}},
                                          mTable));
        // Must follow setModel, which gives the table a new selection model; a connection made
        // earlier would listen to the old one.
        QObject::connect(mTable->selectionModel(), &QItemSelectionModel::selectionChanged, mTable,
                         [this] { selectionDidChange(); });
    }
    if (mDeleteButton && KPBundle::mainBundle().bundleIdentifier() != QLatin1String("com.korvane.Tarnwick")) {
        // Within this system's application the list offers no delete button; the action stays.
        delete mDeleteButton.data();
        // updateButtons skips a null button. This has to be settled before loadBackups, which ends
        // by updating the buttons.
        mDeleteButton = nullptr;
    }
    loadBackups();
}

// Rebuilds the rows from a fresh reading of the model and drops the selection, since old row
// numbers may now mean other backups.
void KDBackupsTableView::loadBackups()
{
    mModel->loadBackups();
    QVariantList content;
    for (const KDBackupItemRef& item : mModel->backups())
        content.append(kpObjectValue(item));
    mArrayController->setContent(content);
    if (mTable)
        mTable->clearSelection();
    // Called directly because clearSelection sends no signal when nothing was selected; the
    // model's indexes and the buttons would then keep their old state. A second run after a signal
    // gives the same result.
    selectionDidChange();
}

// Rows count in the table's sorted order, so 0 is the newest backup. The table's own signal then
// brings the model and buttons up to date.
void KDBackupsTableView::selectRows(const QList<int>& rows)
{
    kdSelectTableRows(mTable, rows);
}

// Goes from table rows to items to model indexes. If the model lists an older A at 0 and a newer B
// at 1, the table shows B first: selecting row 0 finds B and gives the model index 1.
void KDBackupsTableView::selectionDidChange()
{
    mArrayController->setSelectionIndexes(kdSelectedTableRows(mTable));
    // The model's own indexes, found by identity.
    QList<qsizetype> selected;
    for (const QVariant& object : mArrayController->selectedObjects()) {
        const auto item = kpObjectFromValue<KDBackupItem>(object);
        // An item the model no longer lists matches nothing and adds no index.
        for (qsizetype i = 0; i < mModel->backups().size(); ++i)
            if (mModel->backups()[i] == item)
                selected.append(i);
    }
    // The model needs the new indexes before updateButtons, which asks it what the selection
    // allows.
    mModel->setSelectionIndexes(selected);
    updateButtons();
}

void KDBackupsTableView::updateButtons()
{
    if (mRestoreButton)
        mRestoreButton->setEnabled(mModel->canRestoreSelectedBackup());
    if (mDeleteButton)
        mDeleteButton->setEnabled(mModel->backupsSelected());
}

void KDBackupsTableView::restoreFromBackupClicked()
{
    KPAlert alert;
    alert.messageText = KDBackupsTableViewController::restoreAlertMessage();
    alert.informativeText = QStringLiteral("The application will be restarted.");
    alert.buttons = {QStringLiteral("Restore"), QStringLiteral("Cancel")};
    QWidget* window = isViewLoaded() ? view()->window() : nullptr;
    // The list is reloaded whatever the answer, Cancel included. The way-out handler comes last,
    // as it may end the run of the window around this list.
    KPPresenter::shared().presentAlert(alert, window, [this](int response) {
        const bool relaunched = mModel->restoreAlertDidEnd(response);
        loadBackups();
        if (relaunched && mWayOut)
            mWayOut();
    });
}

void KDBackupsTableView::deleteBackupClicked()
{
    KPAlert alert;
    // The message depends on how many indexes selectionDidChange last gave the model, not on a new
    // look at the table.
    alert.messageText = KDBackupsTableViewController::deleteAlertMessage(mModel->selectionIndexes().size());
    alert.informativeText = QStringLiteral("You can't undo this action.");
    alert.buttons = {QStringLiteral("Delete"), QStringLiteral("Cancel")};
    QWidget* window = isViewLoaded() ? view()->window() : nullptr;
    KPPresenter::shared().presentAlert(alert, window, [this](int response) {
        mModel->deleteAlertDidEnd(response);
        loadBackups();
    });
}

void KDBackupsTableView::createNewBackup()
{
    KPError error;
    if (!mModel->createNewBackup(&error))
        KDUserInterfaceDelegate::shared()->presentError(error);
    // Reloads after a failure too, so the list shows what the model finds now.
    loadBackups();
}

void KDBackupsTableView::refreshContents()
{
    loadBackups();
}

// Success goes straight to the way-out handler without reloading; failure reloads and leaves the
// list open.
void KDBackupsTableView::createNewLibrary()
{
    KPError error;
    if (!mModel->createNewLibrary(&error)) {
        loadBackups();
        return;
    }
    if (mWayOut)
        mWayOut();
}

QTableView* KDBackupsTableView::backupsTableView() const
{
    return mTable;
}

QPushButton* KDBackupsTableView::restoreButton() const
{
    return mRestoreButton;
}

// Null before the layout is built, and after loading in an application with another bundle
// identifier, so callers have to check it.
QPushButton* KDBackupsTableView::deleteButton() const
{
    return mDeleteButton;
}

QPushButton* KDBackupsTableView::createButton() const
{
    return mCreateButton;
}
