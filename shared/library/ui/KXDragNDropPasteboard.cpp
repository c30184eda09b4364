/*
 * Carries archives of managed objects to and from a pasteboard. Writing turns the objects into
 * bytes, makes the type known to the pasteboard and sets the bytes under it; reading fetches the
 * bytes of the type and resolves them in the given context. The overloads for a drop's QMimeData
 * wrap it as a pasteboard and go through the same path.
 */
#include "shared/library/ui/KXDragNDropPasteboard.h"

#include "logging/KULogger.h"
#include "platform/ui/KPPasteboard.h"
#include "shared/library/KXSharedLog.h"

void KXDragNDrop::writeManagedObjects(const QList<KPManagedObjectRef>& objects, const QString& type, KPPasteboard& pasteboard)
{
    const QByteArray archive = archiveForManagedObjects(objects);
    // A result of 0 counts as failure, but is only logged: setting the data is still tried, so one
    // call can log both errors.
    if (pasteboard.addTypes({type}, nullptr) == 0)
        KU_LOG_FUNCTION(0, "error", KXSharedLogModule, QStringLiteral("There was an error adding pasteboard types"));
    // An empty archive is logged as an error and not set.
    if (archive.isEmpty() || !pasteboard.setData(archive, type))
        KU_LOG_FUNCTION(0, "error", KXSharedLogModule, QStringLiteral("There was an error setting pasteboard data"));
}

void KXDragNDrop::writeManagedObject(KDManagedObjectContext* context, const KPManagedObjectRef& object, const QString& type,
                                     KPPasteboard& pasteboard)
{
    const QByteArray archive = archiveForManagedObject(object);
    // Comes before setData, which needs a declared type. The type is declared even when the
    // archive is empty, and then has no data.
    pasteboard.declareTypes({type}, context);
    if (!archive.isEmpty())
        pasteboard.setData(archive, type);
}

std::optional<QList<KPManagedObjectRef>> KXDragNDrop::resolveManagedObjectsForType(KDManagedObjectContext* context,
                                                                                   const QString& type,
                                                                                   const KPPasteboard& draggingInfo,
                                                                                   KPError* error)
{
    const QByteArray data = draggingInfo.dataForType(type);
    // Tests for null, not for empty: data that is present with no bytes still goes on to be
    // resolved. Missing data returns without touching error.
    if (data.isNull())
        return std::nullopt;
    return resolveManagedObjects(context, data, error);
}

std::optional<QList<KPManagedObjectRef>> KXDragNDrop::resolveManagedObjectsForType(KDManagedObjectContext* context,
                                                                                   const QString& type,
                                                                                   const QMimeData* draggingInfo,
                                                                                   KPError* error)
{
    if (!draggingInfo)
        return std::nullopt;
    // The temporary pasteboard lives until the end of this full expression, long enough for the
    // call that reads it.
    return resolveManagedObjectsForType(context, type, *KPPasteboard::pasteboardWithMimeData(draggingInfo), error);
}

KPManagedObjectRef KXDragNDrop::resolveManagedObjectForType(KDManagedObjectContext* context, const QString& type,
                                                            const KPPasteboard& draggingInfo)
{
    const QByteArray data = draggingInfo.dataForType(type);
    // Takes no error, so the caller learns of missing data only by the null result.
    return data.isNull() ? nullptr : resolveManagedObject(context, data);
}

KPManagedObjectRef KXDragNDrop::resolveManagedObjectForType(KDManagedObjectContext* context, const QString& type,
                                                            const QMimeData* draggingInfo)
{
    // A drop without mime data is treated like one that lacks the type.
    if (!draggingInfo)
        return nullptr;
    return resolveManagedObjectForType(context, type, *KPPasteboard::pasteboardWithMimeData(draggingInfo));
}
