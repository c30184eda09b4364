/*
 * Keeps the selection and passes edits of the backup destinations on, while the list itself stays
 * with the manager that the model manager hands out. An add, a create or a confirmed removal goes
 * to that manager and then through saveChanges, which stores the list and filters the selection
 * against it. The controller is also that manager's delegate, so adding a package already listed
 * comes back as a callback that selects its record. Without a manager the edits do nothing and the
 * list reads as empty.
 */
#include "datastore/KDBackupDestinationsViewController.h"

#include "datastore/KDBackupDestination.h"
#include "datastore/KDBackupsTableViewController.h"
#include "datastore/KDModelManager.h"
#include "datastore/KDUserInterfaceDelegate.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"

KP_REGISTER_ABSTRACT_CLASS(KDBackupDestinationsViewController, KPObject);

KDBackupDestinationsViewController::KDBackupDestinationsViewController(KDModelManager* modelManager)
    : mModelManager(modelManager)
{
    if (KDBackupDestinationsManager* destinations = manager())
        destinations->setDelegate(this);
}

KDBackupDestinationsViewController::~KDBackupDestinationsViewController()
{
    // Another controller may have taken the delegate role since; without the comparison its
    // registration would be wiped. The manager keeps a bare pointer, so the role has to be given
    // up here.
    if (KDBackupDestinationsManager* destinations = manager(); destinations && destinations->delegate() == this)
        destinations->setDelegate(nullptr);
}

KDBackupDestinationsManager* KDBackupDestinationsViewController::manager() const
{
    return mModelManager ? mModelManager->backupDestinationsManager() : nullptr;
}

const QList<QVariantMap>& KDBackupDestinationsViewController::backupDestinations() const
{
    // The result is a reference, so the empty list has to outlive the call.
    static const QList<QVariantMap> none;
    KDBackupDestinationsManager* destinations = manager();
    return destinations ? destinations->backupDestinations() : none;
}

void KDBackupDestinationsViewController::addExistingBackupDestination(const QString& path)
{
    if (KDBackupDestinationsManager* destinations = manager()) {
        destinations->addExistingBackupDestinationWithURL(path);
        saveChanges();
    }
}

void KDBackupDestinationsViewController::createBackupDestination(const QString& path)
{
    if (KDBackupDestinationsManager* destinations = manager()) {
        destinations->createNewBackupDestinationWithURL(path);
        saveChanges();
    }
}

QString KDBackupDestinationsViewController::proposedBackupDestinationName()
{
    return kpFormat("%@ Backup", kdApplicationName());
}

QString KDBackupDestinationsViewController::removeAlertMessage(qsizetype selectedCount)
{
    return selectedCount == 1 ? QStringLiteral("Are you sure you want to remove the selected backup destination?")
                              : QStringLiteral("Are you sure you want to remove the selected backup destinations?");
}

void KDBackupDestinationsViewController::removeBackupDestinationAlertDidEnd(int returnCode)
{
    KDBackupDestinationsManager* destinations = manager();
    if (returnCode != KDBackupsTableViewController::AlertFirstButtonReturn || !destinations)
        return;
    // The records are copied out before the removal, because indexes lose their meaning once the
    // list shrinks. Indexes outside the list are skipped.
    QList<QVariantMap> selected;
    for (qsizetype index : std::as_const(mSelectionIndexes))
        if (index >= 0 && index < destinations->backupDestinations().size())
            selected.append(destinations->backupDestinations()[index]);
    destinations->removeBackupDestinations(selected);
    saveChanges();
}

// Filtering goes by position, not by record: with three records and 0 and 2 selected, removing
// both leaves one record, so 0 stays selected and now means the former record 1, while 2 is
// dropped.
void KDBackupDestinationsViewController::saveChanges()
{
    if (KDBackupDestinationsManager* destinations = manager())
        destinations->saveBackupDestinations();
    // The list changed behind the selection's back.
    setSelectionIndexes(mSelectionIndexes);
}

void KDBackupDestinationsViewController::setSelectionIndexes(const QList<qsizetype>& wanted)
{
    // A copy: the argument may be the selection itself.
    const QList<qsizetype> indexes = wanted;
    mSelectionIndexes.clear();
    const qsizetype count = backupDestinations().size();
    // Keeps the given order and drops repeats and indexes out of range: with three records, {2, 5,
    // 2, 0} becomes {2, 0}.
    for (qsizetype index : indexes)
        if (index >= 0 && index < count && !mSelectionIndexes.contains(index))
            mSelectionIndexes.append(index);
    updateIsBackupsDestinationSelected();
}

void KDBackupDestinationsViewController::updateIsBackupsDestinationSelected()
{
    mIsBackupDestinationsSelected = !mSelectionIndexes.isEmpty();
}

void KDBackupDestinationsViewController::backupDestinationsManagerBackupDestinationAlreadyExists(
    KDBackupDestinationsManager& manager, const QVariantMap& existing)
{
    mLastAlertMessage = QStringLiteral("The backup destination is already activated for backups");
    // The record is found by comparing whole maps; when none is equal, indexOf gives -1 and the
    // selection is emptied.
    const qsizetype index = manager.backupDestinations().indexOf(existing);
    setSelectionIndexes(index >= 0 ? QList<qsizetype>{index} : QList<qsizetype>{});
}
