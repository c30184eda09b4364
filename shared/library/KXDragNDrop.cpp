/*
 * Carries managed objects across a drag as identifier texts in a keyed archive and finds them
 * again on the drop. Writing turns each object into its text through kxURIText; reading checks the
 * archive's root type, turns the texts into identifiers through kxIdentifiers and then asks the
 * receiving context for the objects. Both directions are all or nothing: one entry that fails
 * empties the whole result. The list pair stores a list at the root and the single pair a string,
 * so each reader refuses an archive made by the other pair's writer.
 */
#include "shared/library/KXDragNDrop.h"

#include "datastore/KDManagedObjectContext.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "logging/KULogger.h"
#include "platform/core/KPKeyedArchiver.h"
#include "platform/store/KPPersistentStoreCoordinator.h"
#include "shared/library/KXSharedLog.h"

#include <QUrl>

namespace {

// The permanent identifier of each URI text, in order; nothing when one is no text or names no
// object of the context's store (another store, a temporary identifier, no identifier at all).
std::optional<QList<KPManagedObjectID>> kxIdentifiers(KDManagedObjectContext* context, const QVariantList& uris)
{
    if (!context || !context->persistentStoreCoordinator())
        return std::nullopt;
    QList<KPManagedObjectID> ids;
    ids.reserve(uris.size());
    for (const QVariant& uri : uris) {
        // Has to come before the cast below, which reads the variant's storage as a QString
        // without converting it; a number or a nested list would be misread there.
        if (uri.typeId() != QMetaType::QString)
            return std::nullopt;
        const KPManagedObjectID id =
            context->persistentStoreCoordinator()->managedObjectIDForURIText(*static_cast<const QString*>(uri.constData()));
        if (id.isNull() || id.isTemporaryID()) {
            KU_LOG_FUNCTION(0, "error", KXSharedLogModule,
                            QStringLiteral("Pasteboard holds no object of this library: %1").arg(uri.toString()));
            return std::nullopt;
        }
        ids.append(id);
    }
    return ids;
}

QString kxURIText(const KPManagedObjectRef& object)
{
    // A null object takes the same way out as one without a permanent identifier: an empty text,
    // which both writers treat as failure.
    const KPManagedObjectID id = object ? KUManagedObjectCopying::permanentObjectID(object) : KPManagedObjectID();
    return id.isNull() || id.isTemporaryID() ? QString() : id.URIRepresentation().toString();
}

} // namespace

QByteArray KXDragNDrop::archiveForManagedObjects(const QList<KPManagedObjectRef>& objects)
{
    QVariantList uris;
    uris.reserve(objects.size());
    for (const KPManagedObjectRef& object : objects) {
        const QString uri = kxURIText(object);
        // Drops the texts gathered so far, so a drag does not carry only a part of the selection.
        if (uri.isEmpty())
            return {};
        uris.append(uri);
    }
    return KPKeyedArchiver::archivedDataWithRootObject(uris);
}

QByteArray KXDragNDrop::archiveForManagedObject(const KPManagedObjectRef& object)
{
    const QString uri = kxURIText(object);
    return uri.isEmpty() ? QByteArray() : KPKeyedArchiver::archivedDataWithRootObject(uri);
}

std::optional<QList<KPManagedObjectRef>> KXDragNDrop::resolveManagedObjects(KDManagedObjectContext* context,
                                                                            const QByteArray& archive, KPError* error)
{
    if (archive.isEmpty())
        return std::nullopt;
    const QVariant root = KPKeyedUnarchiver::unarchiveObjectWithData(archive);
    if (root.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    // Checks the whole list before the first object is looked up. A null context also ends here,
    // which is why it can be dereferenced below.
    const std::optional<QList<KPManagedObjectID>> ids = kxIdentifiers(context, root.toList());
    if (!ids)
        return std::nullopt;
    QList<KPManagedObjectRef> objects;
    objects.reserve(ids->size());
    for (const KPManagedObjectID& id : *ids) {
        KPManagedObjectRef object = context->existingObjectWithPermanentID(id);
        // The only exit that fills in the error. The earlier ones leave it untouched, so a caller
        // has to test the result and not the error.
        if (!object || object->isDeleted()) {
            const QString reason = QStringLiteral("Could not acquire object with ID %1 from pasteboard, possibly because it "
                                                  "was deleted while dragging meantime")
                                       .arg(id.description());
            KU_LOG_FUNCTION(0, "error", KXSharedLogModule, reason);
            kpSetError(error, KPError(KXDragNDropErrorDomain, 1, {{KPLocalizedDescriptionKey, reason}}));
            return std::nullopt;
        }
        objects.append(object);
    }
    return objects;
}

KPManagedObjectRef KXDragNDrop::resolveManagedObject(KDManagedObjectContext* context, const QByteArray& archive)
{
    if (archive.isEmpty())
        return nullptr;
    const QVariant root = KPKeyedUnarchiver::unarchiveObjectWithData(archive);
    if (root.typeId() != QMetaType::QString)
        return nullptr;
    // The text is wrapped as a list of one. kxIdentifiers gives one identifier for each entry or
    // nothing at all, so constFirst below has an element to return.
    const std::optional<QList<KPManagedObjectID>> ids = kxIdentifiers(context, {root});
    if (!ids)
        return nullptr;
    KPManagedObjectRef object = context->existingObjectWithPermanentID(ids->constFirst());
    return object && !object->isDeleted() ? object : nullptr;
}
