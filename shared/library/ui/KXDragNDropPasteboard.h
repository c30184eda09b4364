#pragma once

#include "platform/core/KPError.h"
#include "platform/store/KPManagedObject.h"
#include "shared/library/KXDragNDrop.h"

#include <QList>
#include <QString>
#include <optional>

class KDManagedObjectContext;
class KPPasteboard;
class QMimeData;

// KDManagedObjectContext(KXDragNDrop) on the pasteboard: the archives of KXDragNDrop.h under the
// library's types, which travel as private MIME types. The dragging information of a drop is its
// QMimeData, read as a pasteboard. Main thread.
namespace KXDragNDrop {

// Adds the type to the declared ones (keeping the others) and sets the archive of the objects.
void writeManagedObjects(const QList<KPManagedObjectRef>& objects, const QString& type, KPPasteboard& pasteboard);
// Declares exactly the type, with the context as owner, and sets the archive of the object.
void writeManagedObject(KDManagedObjectContext* context, const KPManagedObjectRef& object, const QString& type,
                        KPPasteboard& pasteboard);

// Nothing when the pasteboard has no data of the type; see resolveManagedObjects for the rest.
std::optional<QList<KPManagedObjectRef>> resolveManagedObjectsForType(KDManagedObjectContext* context, const QString& type,
                                                                      const KPPasteboard& draggingInfo,
                                                                      KPError* error = nullptr);
std::optional<QList<KPManagedObjectRef>> resolveManagedObjectsForType(KDManagedObjectContext* context, const QString& type,
                                                                      const QMimeData* draggingInfo, KPError* error = nullptr);
KPManagedObjectRef resolveManagedObjectForType(KDManagedObjectContext* context, const QString& type,
                                               const KPPasteboard& draggingInfo);
KPManagedObjectRef resolveManagedObjectForType(KDManagedObjectContext* context, const QString& type,
                                               const QMimeData* draggingInfo);

} // namespace KXDragNDrop
