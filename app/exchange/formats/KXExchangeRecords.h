#pragma once

#include "model/KXModelForward.h"
#include "platform/store/KPManagedObject.h"
#include "platform/store/KPManagedObjectID.h"

#include <QList>
#include <QString>
#include <optional>

class KDManagedObjectContext;

// The library records an export reads, fetched by permanent identifier.
namespace KXExchangeRecords {

// The model manager's main context (main thread only).
KDManagedObjectContext* mainContext();
// The records in list order; nothing when any of them no longer exists, with the log line
// "Could not find object with id %@ in context %@, error: %@" also given in `missing`.
std::optional<QList<KPManagedObjectRef>> objectsWithIDs(KDManagedObjectContext* context, const QList<KPManagedObjectID>& ids,
                                                        QString* missing);

// The versions and the media files an export writes a line for, fetched as objectsWithIDs
// does (the resources only once every version exists).
struct VersionsAndResources
{
    QList<KPManagedObjectRef> versions;
    QList<KPManagedObjectRef> resources;
};
std::optional<VersionsAndResources> versionsAndResources(KDManagedObjectContext* context,
                                                         const QList<KPManagedObjectID>& versionIDs,
                                                         const QList<KPManagedObjectID>& resourceIDs, QString* missing);

// What a writer checks before it reads anything: identifiers given, both lists of one length and
// the folder still there. The folder, or null with the writer's message in `failure`: "can't
// create <format> from nothing", "can't create <format> with [videoResourceIDs count] !=
// [videoVersionIDs count]" or the missing-record line. Read from the context, else the main one.
KXFolderRef exportFolder(const QString& format, const std::optional<QList<KPManagedObjectID>>& videoVersionIDs,
                         const std::optional<QList<KPManagedObjectID>>& videoResourceIDs, const KPManagedObjectID& folderID,
                         KDManagedObjectContext* context, QString* failure);

} // namespace KXExchangeRecords
