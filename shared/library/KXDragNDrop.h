#pragma once

#include "platform/core/KPError.h"
#include "platform/store/KPManagedObject.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class KDManagedObjectContext;

// The library's own pasteboard types (each value is its name).
inline const QString KXVersionsDragType = QStringLiteral("KXVersionsDragType");
inline const QString KXGradesDragType = QStringLiteral("KXGradesDragType");
inline const QString KXAbstractTreeNodeDragType = QStringLiteral("KXAbstractTreeNodeDragType");
inline const QString KXDragNDropErrorDomain = QStringLiteral("com.korvane.library.dragAndDrop");

// KDManagedObjectContext(KXDragNDrop): library objects cross a drag as the URI texts of their
// permanent identifiers in a keyed archive (an array of texts for several objects, one text for
// one), resolved into objects of the receiving context on the drop. Main thread.
namespace KXDragNDrop {

// The archive of the objects' identifiers, made permanent first (an unsaved object keeps its
// identity across the drag). Empty when an identifier cannot be made permanent (logged).
QByteArray archiveForManagedObjects(const QList<KPManagedObjectRef>& objects);
QByteArray archiveForManagedObject(const KPManagedObjectRef& object);

// The archive's objects in the context, in archive order. Nothing for an archive that holds
// anything but URI texts, or a URI of another store or a temporary one; nothing with the error
// "Could not acquire object with ID … from pasteboard, possibly because it was deleted while
// dragging meantime" for an object that no longer exists.
std::optional<QList<KPManagedObjectRef>> resolveManagedObjects(KDManagedObjectContext* context, const QByteArray& archive,
                                                               KPError* error = nullptr);
// The one object of a single-object archive, else null (also when it no longer exists).
KPManagedObjectRef resolveManagedObject(KDManagedObjectContext* context, const QByteArray& archive);

} // namespace KXDragNDrop
