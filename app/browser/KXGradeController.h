#pragma once

#include "model/KXModelForward.h"
#include "platform/core/KPObject.h"
#include "utilities/operations/KUTransactionMediator.h"

#include <memory>
#include <mutex>

class XBGradeProxy;

// The process-wide grade controller (main thread): the grade proxy of the current clip version,
// whose coalesced edits (transactions "allKeys", at most one per 0.05 s) it writes back into
// the library, and the current project's grade slots by index.
class KXGradeController : public KPObject, public KUTransactionListener
{
    KP_OBJECT(KXGradeController)

public:
    static constexpr double kTransactionInterval = 0.05;

    static KXGradeController& sharedController();

    // The current project's grade slot folder at the index (its slots in sortIndex order); null
    // without a project or with fewer slots.
    KXFolderRef gradeSlotAtIndex(quint64 index) const;
    // The project's grade slot folders (its descendants of type 20016) in sortIndex order.
    static QList<KXFolderRef> gradeSlotsOfProject(const KXFolderRef& project);

    std::shared_ptr<XBGradeProxy> currentGradeProxy() const;
    void setCurrentGradeProxy(const std::shared_ptr<XBGradeProxy>& proxy);
    // Re-reads the grade proxy of the selection's current video version in the main context and
    // observes it; none for no version or one that takes no grade. The grading view calls it
    // whenever the current video version or its grade changes.
    void updateCurrentGradeProxy();
    // An edit of the current proxy: written into the current video version, after which no proxy
    // is observed until the next updateCurrentGradeProxy.
    void observeTransactionWithName(const QString& name, KPObject* object, const QSet<QString>& keyPaths) override;

private:
    void stopObservingProxy(const std::shared_ptr<XBGradeProxy>& proxy);

    mutable std::mutex mMutex;
    std::shared_ptr<XBGradeProxy> mCurrentGradeProxy;
};
