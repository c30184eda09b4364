/*
 * Carries edits of a grade proxy back into the library and looks up a project's grade slots.
 * updateCurrentGradeProxy fetches the proxy of the selected video version, publishes it and
 * registers this controller as its transaction observer. observeTransactionWithName then receives
 * a batch of edits, retires the proxy and applies it to the version selected at that moment. A
 * written edit thus ends the observation, and updateCurrentGradeProxy has to run again before
 * further edits arrive. The mutex covers the proxy pointer alone, not the sequence of these steps.
 */
#include "app/browser/KXGradeController.h"

#include "app/browser/KXMainActionServices.h"
#include "datastore/KDManagedObjectContext.h"
#include "grading/model/XBGradeProxy.h"
#include "model/KXFolder.h"
#include "platform/core/KPMainThread.h"
#include "shared/library/KXModelManager.h"
#include "shared/library/KXSelectionController.h"
#include "shared/media/KXGradeFactory.h"

#include <algorithm>

namespace {
const QString kxAllKeysTransaction = QStringLiteral("allKeys");

// Answers an unowned pointer, null without a model manager; kxCurrentVideoVersion turns that null
// into "no version", so callers need no check of their own.
KDManagedObjectContext* kxGradeMainContext()
{
    const std::shared_ptr<KXModelManager> manager = KXModelManager::sharedModelManager();
    return manager ? manager->managedObjectContext().get() : nullptr;
}

KXVideoVersionRef kxCurrentVideoVersion(KDManagedObjectContext* context)
{
    const std::shared_ptr<KXSelectionController> selection = KXMainActionServices::selectionController();
    return selection && context ? selection->currentVideoVersionForContext(context) : nullptr;
}
} // namespace

KXGradeController& KXGradeController::sharedController()
{
    Q_ASSERT(KPMainThread::isMainThread());
    // Shared-owned, so that the transaction mediation holds it weakly; never freed.
    static auto* instance = new std::shared_ptr<KXGradeController>(std::make_shared<KXGradeController>());
    return **instance;
}

QList<KXFolderRef> KXGradeController::gradeSlotsOfProject(const KXFolderRef& project)
{
    QList<KXFolderRef> slotFolders = project ? project->subFoldersOfFolderType(KXFolderTypeGradeSlot) : QList<KXFolderRef>();
    // A slot without a sort index counts as 0, and slots with equal indexes keep the order the
    // project gave them: 3, none, 2 becomes none, 2, 3.
    std::stable_sort(slotFolders.begin(), slotFolders.end(), [](const KXFolderRef& a, const KXFolderRef& b) {
        return a->sortIndex().value_or(0) < b->sortIndex().value_or(0);
    });
    return slotFolders;
}

KXFolderRef KXGradeController::gradeSlotAtIndex(quint64 index) const
{
    const std::shared_ptr<KXSelectionController> selection = KXMainActionServices::selectionController();
    const QList<KXFolderRef> slotFolders = gradeSlotsOfProject(selection ? selection->currentProject() : nullptr);
    // The index is a position, not a sort index: slots with sort indexes 2 to 5 are found at 0 to
    // 3, and 4 answers null. Comparing unsigned before the cast keeps a huge index from turning
    // negative.
    return index < quint64(slotFolders.size()) ? slotFolders[qsizetype(index)] : nullptr;
}

std::shared_ptr<XBGradeProxy> KXGradeController::currentGradeProxy() const
{
    std::lock_guard lock(mMutex);
    return mCurrentGradeProxy;
}

void KXGradeController::setCurrentGradeProxy(const std::shared_ptr<XBGradeProxy>& proxy)
{
    changeValueForKey(QStringLiteral("currentGradeProxy"), [&] {
        // The lock ends with this block. The mutex is not recursive, so an observer reading
        // currentGradeProxy while told of the change must not find it still held.
        std::lock_guard lock(mMutex);
        mCurrentGradeProxy = proxy;
    });
}

void KXGradeController::stopObservingProxy(const std::shared_ptr<XBGradeProxy>& proxy)
{
    if (proxy)
        KUTransactionObservableMediation::removeTransactionObserver(proxy.get(), this, kxAllKeysTransaction);
}

void KXGradeController::updateCurrentGradeProxy()
{
    KDManagedObjectContext* context = kxGradeMainContext();
    const KXVideoVersionRef version = kxCurrentVideoVersion(context);
    // Must come before the new proxy is set, while the old one can still be reached through
    // currentGradeProxy.
    stopObservingProxy(currentGradeProxy());
    const std::shared_ptr<XBGradeProxy> proxy =
        version ? KXGradeFactory::sharedFactory()->gradeProxyForVideoVersion(version) : nullptr;
    // A proxy tied to a synchronised grade is observed like any other: applying it through the
    // grade factory writes into that grade, and the grading view edits this very proxy.
    setCurrentGradeProxy(proxy);
    if (proxy)
        KUTransactionObservableMediation::addTransactionObserver(
            proxy.get(), this, kxAllKeysTransaction, proxy->transactionObservableKeyPaths(), kTransactionInterval);
}

void KXGradeController::observeTransactionWithName(const QString&, KPObject* object, const QSet<QString>&)
{
    // This local reference keeps the proxy alive after the member is cleared below, until its
    // grade has been applied.
    const std::shared_ptr<XBGradeProxy> proxy = currentGradeProxy();
    if (!proxy || object != proxy.get() || !proxy->isEdited())
        return;
    const KXVideoVersionRef version = kxCurrentVideoVersion(kxGradeMainContext());
    if (!version)
        return;
    // Let go of the proxy before writing: the write changes the version's grade, on which the
    // grading view calls updateCurrentGradeProxy at once, and the proxy it observes then must
    // stay observed.
    stopObservingProxy(proxy);
    setCurrentGradeProxy(nullptr);
    KXGradeFactory::sharedFactory()->applyGradeSetting(proxy, version);
}
