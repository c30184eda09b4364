#pragma once

#include "datastore/KDBackupDestinationsManager.h"

#include <QList>
#include <QString>

class KDModelManager;

// The model of the backup destinations view (its widgets come with the user-interface kit): the
// list of the model manager's destinations, the selection, and add, create and remove on paths
// the panels chose. It is the destinations manager's delegate and selects an existing package
// that was added again.
class KDBackupDestinationsViewController : public KPObject, public KDBackupDestinationsManagerDelegate
{
    KP_OBJECT(KDBackupDestinationsViewController)
public:
    explicit KDBackupDestinationsViewController(KDModelManager* modelManager);
    ~KDBackupDestinationsViewController() override;

    KDModelManager* modelManager() const { return mModelManager; }
    const QList<QVariantMap>& backupDestinations() const;

    void addExistingBackupDestination(const QString& path);
    void createBackupDestination(const QString& path);
    // The proposed name of a new package: "<application> Backup".
    static QString proposedBackupDestinationName();
    static QString removeAlertMessage(qsizetype selectedCount);
    // Removes the selected records (never their packages) on the alert's default button.
    void removeBackupDestinationAlertDidEnd(int returnCode);
    void saveChanges();

    const QList<qsizetype>& selectionIndexes() const { return mSelectionIndexes; }
    void setSelectionIndexes(const QList<qsizetype>& indexes);
    bool isBackupDestinationsSelected() const { return mIsBackupDestinationsSelected; }
    void updateIsBackupsDestinationSelected();
    // The alert's texts, shown by the user-interface kit.
    QString lastAlertMessage() const { return mLastAlertMessage; }
    void clearLastAlertMessage() { mLastAlertMessage.clear(); }

    void backupDestinationsManagerBackupDestinationAlreadyExists(KDBackupDestinationsManager& manager,
                                                                 const QVariantMap& existing) override;

private:
    KDBackupDestinationsManager* manager() const;

    KDModelManager* mModelManager = nullptr;
    QList<qsizetype> mSelectionIndexes;
    bool mIsBackupDestinationsSelected = false;
    QString mLastAlertMessage;
};
