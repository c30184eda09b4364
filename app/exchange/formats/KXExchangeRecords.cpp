/*
 * Turns the permanent identifiers of an export into live records and stops at the first one that
 * can't be fetched. The exporter calls exportFolder first, to check the arguments and the folder,
 * then versionsAndResources, which fetches both lists through objectsWithIDs. Failures travel as
 * text through the QString pointers; only a failed lookup is logged here, so the caller has to
 * report the argument errors.
 */
#include "app/exchange/formats/KXExchangeRecords.h"

#include "model/KXFolder.h"

#include "datastore/KDManagedObjectContext.h"
#include "logging/KULogger.h"
#include "platform/core/KPError.h"
#include "platform/core/KPFormat.h"
#include "shared/library/KXModelManager.h"

namespace KXExchangeRecords {

KDManagedObjectContext* mainContext()
{
    const std::shared_ptr<KXModelManager> manager = KXModelManager::sharedModelManager();
    return manager ? manager->managedObjectContext().get() : nullptr;
}

std::optional<QList<KPManagedObjectRef>> objectsWithIDs(KDManagedObjectContext* context, const QList<KPManagedObjectID>& ids,
                                                        QString* missing)
{
    QList<KPManagedObjectRef> objects;
    objects.reserve(ids.size());
    // One failed lookup ends the whole call, so a returned list has an entry for each identifier
    // at the same index, duplicates included. An empty list succeeds, even with a null context.
    for (const KPManagedObjectID& id : ids) {
        KPError error;
        // A null context or identifier skips the lookup and takes the same failure path, with
        // `error` still as constructed.
        KPManagedObjectRef object = context && !id.isNull() ? context->existingObjectWithPermanentID(id, &error) : nullptr;
        if (!object) {
            const QString message = QStringLiteral("Could not find object with id %1 in context %2, error: %3")
                                        .arg(id.description(), QString::asprintf("%p", static_cast<const void*>(context)),
                                             error.localizedDescription());
            KU_LOG_FUNCTION(0, "error", QStringLiteral("xandorack"), message);
            if (missing)
                *missing = message;
            return std::nullopt;
        }
        objects.append(std::move(object));
    }
    return objects;
}

std::optional<VersionsAndResources> versionsAndResources(KDManagedObjectContext* context,
                                                         const QList<KPManagedObjectID>& versionIDs,
                                                         const QList<KPManagedObjectID>& resourceIDs, QString* missing)
{
    std::optional<QList<KPManagedObjectRef>> versions = objectsWithIDs(context, versionIDs, missing);
    if (!versions)
        return std::nullopt;
    std::optional<QList<KPManagedObjectRef>> resources = objectsWithIDs(context, resourceIDs, missing);
    if (!resources)
        return std::nullopt;
    return VersionsAndResources{std::move(*versions), std::move(*resources)};
}

KXFolderRef exportFolder(const QString& format, const std::optional<QList<KPManagedObjectID>>& videoVersionIDs,
                         const std::optional<QList<KPManagedObjectID>>& videoResourceIDs, const KPManagedObjectID& folderID,
                         KDManagedObjectContext* context, QString* failure)
{
    const QString nothing = QStringLiteral("can't create %1 from nothing").arg(format);
    if (folderID.isNull() || !videoResourceIDs || !videoVersionIDs) {
        *failure = nothing;
        return nullptr;
    }
    // The exporter pairs the two lists by index, so a difference in length has to stop here. Two
    // empty lists pass.
    if (videoResourceIDs->size() != videoVersionIDs->size()) {
        *failure = QStringLiteral("can't create %1 with [videoResourceIDs count] != [videoVersionIDs count]").arg(format);
        return nullptr;
    }
    QString missing;
    const std::optional<QList<KPManagedObjectRef>> folders =
        objectsWithIDs(context ? context : mainContext(), {folderID}, &missing);
    KXFolderRef folder = folders ? std::dynamic_pointer_cast<KXFolder>(folders->first()) : nullptr;
    // An empty `missing` means the record was found but isn't a KXFolder. `failure` must point to
    // a string, since each failing path writes to it.
    if (!folder)
        *failure = missing.isEmpty() ? nothing : missing;
    return folder;
}

} // namespace KXExchangeRecords
