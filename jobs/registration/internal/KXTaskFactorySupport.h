#pragma once

#include "platform/core/KPError.h"
#include "platform/store/KPManagedObject.h"
#include "platform/store/KPManagedObjectID.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class KDManagedObjectContext;

// What the verify, restore, archive, relink and render task factories share beyond the
// factories' common support (KXFactorySupport).
namespace KXTaskFactorySupport {

// The permanent identifiers of the objects in order, obtained in one pass; none (with the
// error) when the store cannot give them.
std::optional<QList<KPManagedObjectID>> permanentIDs(KDManagedObjectContext* context,
                                                     const QList<KPManagedObjectRef>& objects, KPError* error);

// The inserts of one task factory call in a transaction of its own: insertTask(i) inserts the
// i-th of count tasks (null when the insert failed). The tasks' permanent identifiers in creation
// order; on a failure (logged) or an exception everything the call inserted is deleted again,
// and the answer is none. The transaction ends on every path.
std::optional<QList<KPManagedObjectID>> insertTasksInTransaction(KDManagedObjectContext* context, qsizetype count,
                                                                 const std::function<KPManagedObjectRef(qsizetype)>& insertTask,
                                                                 const QString& className, const char* signature,
                                                                 const void* anchor);

// The tasks of a tape job: a plain task named "init", one task for each pair of an outer and an
// inner object (outer loop first, both in their order), a plain task named "reset".
std::optional<QList<KPManagedObjectID>>
changerFramedTaskIDs(KDManagedObjectContext* context, qsizetype outerCount, qsizetype innerCount,
                     const std::function<KPManagedObjectRef(qsizetype outer, qsizetype inner)>& insertPair,
                     const QString& className, const char* signature, const void* anchor);

} // namespace KXTaskFactorySupport
