/*
 * Decides which grade and which grade proxy belong to a video version, writes edited proxies back
 * into stored grades and copies grades between versions. A change notification from any thread is
 * moved to the main thread, where its grade is looked up by uid and applyGradeSetting stores the
 * proxy's values in an existing, new or duplicated grade inside a transaction. The clip's import
 * plugin and colour space decide whether there is a grade at all and which proxy class serves as
 * default. The thumbnail hook is process-wide state behind its own mutex.
 */
#include "shared/media/KXGradeFactory.h"

#include "datastore/KDTransactionGuard.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "grading/model/KXTarnwickGradeProxy.h"
#include "inputdevice/KIDGradeSynchronizer.h"
#include "logging/KULogger.h"
#include "model/KXGrade.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXTarnwickGrade.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPMainThread.h"
#include "shared/library/KXDeletion.h"
#include "shared/library/KXModelManager.h"
#include "shared/library/KXSharedLog.h"
#include "shared/media/KXGradeThumbnail.h"
#include "shared/media/KXVersionThumbnail.h"

#include <mutex>

KP_REGISTER_SINGLETON_CLASS(KXGradeFactory, KPObject, KXGradeFactory::sharedFactory);

namespace {

// A function-local static is built on first use, so the hook can be set during static
// initialisation of other code without depending on its order.
std::mutex& kxThumbnailHookMutex()
{
    static std::mutex mutex;
    return mutex;
}

KXGradeFactory::GradeThumbnailHook& kxThumbnailHook()
{
    static KXGradeFactory::GradeThumbnailHook hook;
    return hook;
}

void kxMakeGradeThumbnail(const KXGradeRef& source, const KXGradeRef& copy, const KXVideoClipRef& clip)
{
    KXGradeFactory::GradeThumbnailHook hook;
    {
        // The hook is copied under the lock and called after the lock is released, so a slow hook
        // blocks nobody and a hook that calls setGradeThumbnailHook does not deadlock. Without a
        // hook nothing happens.
        std::lock_guard lock(kxThumbnailHookMutex());
        hook = kxThumbnailHook();
    }
    if (hook)
        hook(source, copy, clip);
}

bool kxIsLogColorSpace(const KXVideoClipRef& clip)
{
    // An absent colour space counts as 0 and so as not logarithmic.
    const qint64 space = clip ? clip->colorSpace().value_or(0) : 0;
    return space == 1 || space == 2;
}

QString kxIdentifierOfVersion(const KXVideoVersionRef& version, KXVideoClipRef* clipOut = nullptr)
{
    const KXVideoClipRef clip = version ? version->videoClip() : nullptr;
    // Written even when there is no clip, so the caller's variable is always defined. A missing
    // version or clip gives an empty identifier.
    if (clipOut)
        *clipOut = clip;
    return clip ? clip->importPluginIdentifier() : QString();
}

// Sets a proxy value only when it differs, so that a live proxy announces nothing new.
void kxSetIfDifferent(KXTarnwickGradeProxy& proxy, KXTarnwickGradeProxy::Property property, float value)
{
    if (proxy.value(property) != value)
        proxy.setValue(property, value);
}

// The result is a plain pointer that owns nothing. It is null without a model manager, which both
// callers test for.
KDManagedObjectContext* kxMainContext()
{
    const std::shared_ptr<KXModelManager> manager = KXModelManager::sharedModelManager();
    return manager ? manager->managedObjectContext().get() : nullptr;
}

} // namespace

void KXGradeFactory::setGradeThumbnailHook(GradeThumbnailHook hook)
{
    std::lock_guard lock(kxThumbnailHookMutex());
    kxThumbnailHook() = std::move(hook);
}

KXGradeFactory::KXGradeFactory()
{
    // The callback holds a plain this, so the observation must not outlive the factory; the
    // destructor removes it with the token kept here.
    mObservation = KPNotificationCenter::defaultCenter().addObserver(
        KXGradeProxyDidChangeNotification, nullptr,
        [this](const KPNotification& notification) { gradeProxyDidChange(notification); }, this);
}

KXGradeFactory::~KXGradeFactory()
{
    KPNotificationCenter::defaultCenter().removeObserver(mObservation);
}

std::shared_ptr<KXGradeFactory> KXGradeFactory::sharedFactory()
{
    // Never freed: it observes notifications for the rest of the process.
    static const auto* shared = new std::shared_ptr<KXGradeFactory>(std::make_shared<KXGradeFactory>());
    return *shared;
}

// Only the version decides; the grade is not looked at, and a null version is refused.
bool KXGradeFactory::canApplyGrade(const KXGradeRef&, const KXVideoVersionRef& version)
{
    return version && version->isGradeable();
}

KXGradeRef KXGradeFactory::gradeForVideoVersion(const KXVideoVersionRef& version) const
{
    KXVideoClipRef clip;
    const QString identifier = kxIdentifierOfVersion(version, &clip);
    // Alexa clips have a grade only in a logarithmic colour space; for other clips the plugin must
    // be one that uses Tarnwick grades. Stored grades of clips that fail this test are ignored,
    // not deleted.
    if (identifier == KXAlexaImportPluginIdentifier) {
        if (!kxIsLogColorSpace(clip))
            return nullptr;
    } else if (!kxIsTarnwickGradeImportPluginIdentifier(identifier)) {
        return nullptr;
    }
    // The version's own grade takes precedence over the one from version->grade(), which
    // applyGradeSetting treats as the clip's. The result can be null, meaning the version is still
    // ungraded.
    if (KXGradeRef own = version->versionGrade())
        return own;
    return version->grade();
}

std::shared_ptr<XBGradeProxy> KXGradeFactory::defaultGradeProxyForVideoVersion(const KXVideoVersionRef& version) const
{
    KXVideoClipRef clip;
    const QString identifier = kxIdentifierOfVersion(version, &clip);
    if (identifier == KXAlexaImportPluginIdentifier)
        return kxIsLogColorSpace(clip) ? std::make_shared<KIDAlexaLookGradeProxy>() : nullptr;
    if (!kxIsTarnwickGradeImportPluginIdentifier(identifier))
        return nullptr;
    auto proxy = KXTarnwickGradeProxy::defaultGradeProxy();
    // The clip is dereferenced from here on, which relies on the identifier test above turning
    // away the empty identifier of a missing clip.
    const float asa = float(clip->asa().value_or(0));
    const float kelvin = float(clip->whitepointKelvin().value_or(0));
    const float shift = float(clip->whitepointCCShift().value_or(0));
    // Value and default are set to the same number, so the new proxy starts out at the clip's own
    // settings. A clip at 800 gives exposure and default exposure 800; an absent value gives 0.
    proxy->setExposure(asa);
    proxy->setDefaultExposure(asa);
    proxy->setWhiteBalance(kelvin);
    proxy->setDefaultWhiteBalance(kelvin);
    proxy->setDefaultTint(shift);
    proxy->setTint(shift);
    return proxy;
}

std::shared_ptr<XBGradeProxy> KXGradeFactory::gradeProxyForVideoVersion(const KXVideoVersionRef& version) const
{
    const KXGradeRef grade = gradeForVideoVersion(version);
    std::shared_ptr<XBGradeProxy> proxy = grade ? KIDGradeSynchronizer::sharedProxyForGrade(grade) : nullptr;
    // The proxy is shared by users of this grade, so it is brought in line with the clip in place,
    // and values are only written where they differ. Defaults come first because the fallbacks
    // below read them back from the proxy.
    if (auto tarnwick = std::dynamic_pointer_cast<KXTarnwickGradeProxy>(proxy)) {
        const KXVideoClipRef clip = version->videoClip();
        kxSetIfDifferent(*tarnwick, KXTarnwickGradeProxy::DefaultExposure, float(clip->asa().value_or(0)));
        kxSetIfDifferent(*tarnwick, KXTarnwickGradeProxy::DefaultWhiteBalance, float(clip->whitepointKelvin().value_or(0)));
        kxSetIfDifferent(*tarnwick, KXTarnwickGradeProxy::DefaultTint, float(clip->whitepointCCShift().value_or(0)));
        if (const auto stored = std::dynamic_pointer_cast<KXTarnwickGrade>(grade)) {
            // Only values the grade does not store follow the clip. With a clip at 5600 and no
            // stored white balance the proxy shows 5600; a stored 3200 is left alone.
            if (!stored->exposure())
                kxSetIfDifferent(*tarnwick, KXTarnwickGradeProxy::Exposure, tarnwick->defaultExposure());
            if (!stored->whiteBalance())
                kxSetIfDifferent(*tarnwick, KXTarnwickGradeProxy::WhiteBalance, tarnwick->defaultWhiteBalance());
            if (!stored->tint())
                kxSetIfDifferent(*tarnwick, KXTarnwickGradeProxy::Tint, tarnwick->defaultTint());
        }
    }
    // The fallback is a fresh proxy tied to no grade yet. Applying it later is what creates the
    // grade.
    return proxy ? proxy : defaultGradeProxyForVideoVersion(version);
}

KXGradeRef KXGradeFactory::insertNewGradeForProxy(const std::shared_ptr<XBGradeProxy>& proxy,
                                                  KDManagedObjectContext* context) const
{
    QString entity;
    // The first cast that succeeds names the entity, so a proxy class derived from one of these
    // would be stored as its base's entity. A null proxy fails all three casts and ends in the log
    // line below.
    if (std::dynamic_pointer_cast<KIDAlexaLookGradeProxy>(proxy))
        entity = QStringLiteral("AlexaLookGrade");
    else if (std::dynamic_pointer_cast<KIDExtendedCDLGradeProxy>(proxy))
        entity = QStringLiteral("CDLGrade");
    else if (std::dynamic_pointer_cast<KXTarnwickGradeProxy>(proxy))
        entity = QStringLiteral("TarnwickGrade");
    if (entity.isEmpty() || !context) {
        KU_LOG(0, "error", KXSharedLogModule,
               kpFormat("Unknown proxy class: %@ to insert Xandorack grade model",
                        proxy ? proxy->className() : QStringLiteral("(null)")));
        return nullptr;
    }
    KDTransactionGuard transaction(context, QStringLiteral("insertGrade"));
    const KXGradeRef grade = XMManagedObjectContext::insertNewGradeWithName(context, QStringLiteral("Unnamed"), entity);
    KIDGradeSynchronizer::transferProxy(proxy, grade);
    // Ties the proxy to the new grade's uid in the synchronizer, so that this proxy and this grade
    // belong together from now on.
    KIDGradeSynchronizer::sharedSynchronizer()->setGradeProxy(proxy, grade->uid());
    transaction.end();
    return grade;
}

void KXGradeFactory::applyGradeSetting(const std::shared_ptr<XBGradeProxy>& proxy, const KXVideoVersionRef& version)
{
    // Checked before anything is read or written, so a call from another thread raises without
    // leaving a partial change.
    if (!KPMainThread::isMainThread())
        KPException::raise(KPInternalInconsistencyException, QStringLiteral("Grades are applied on the main thread only"));
    KDManagedObjectContext* context = kxMainContext();
    if (!context || !proxy)
        return;
    KDTransactionGuard transaction(context, QStringLiteral("applyGradeSetting"));
    // Three cases follow. A proxy that already has a grade updates that grade. A version with
    // neither an own nor a clip grade gets a new one. Otherwise the version's own grade takes the
    // values, or a copy of the clip's grade does, so that other versions using the clip's grade
    // keep theirs. Without a version only the first case can succeed.
    KXGradeRef grade = KIDGradeSynchronizer::gradeForProxy(proxy, context);
    bool applied = false;
    if (grade) {
        applied = KIDGradeSynchronizer::transferProxy(proxy, grade);
    } else if (version && !version->versionGrade() && !version->grade()) {
        grade = insertNewGradeForProxy(proxy, context);
        if (grade) {
            grade->setVideoClip(version->videoClip());
            grade->setVideoVersion(version);
            applied = true;
        }
    } else if (version) {
        // The version's selected grade takes the edit: its own grade, or a copy of its clip's
        // grade that becomes its own. A copy that cannot hold the proxy is taken back out.
        const KXGradeRef own = version->versionGrade();
        grade = own ? own : duplicateGradeFromGrade(version->grade());
        applied = grade && KIDGradeSynchronizer::transferProxy(proxy, grade);
        // The proxy is tied to the grade only after the transfer succeeded. On failure only a copy
        // made here is deleted; the version's own grade stays.
        if (applied)
            KIDGradeSynchronizer::sharedSynchronizer()->setGradeProxy(proxy, grade->uid());
        else if (grade && !own)
            KXDeletion::deleteGrade(context, grade);
    }
    // Makes the edited grade the version's own, also in the first case, where the proxy's grade
    // may not be the one the version had selected. The comparison avoids setting the same grade
    // again.
    if (applied && version && version->versionGrade() != grade)
        version->setVersionGrade(grade);
    if (applied) {
        updateThumbnailOfGrade(grade);
        KXGradeThumbnail::fetchNewThumbnail(*grade);
    }
    transaction.end();
    // Observers are told only about a change that took place, and only after the transaction has
    // ended, so they read the finished state.
    if (!applied)
        return;
    KPNotificationCenter::defaultCenter().post(kKXSlotValuesHaveChangedNotificationByUI, this);
    KPNotificationCenter::defaultCenter().post(kKXSlotValuesHaveChangedNotification, this);
}

KXGradeRef KXGradeFactory::duplicateGradeFromGrade(const KXGradeRef& grade) const
{
    if (!grade)
        return nullptr;
    const auto copy = std::dynamic_pointer_cast<KXGrade>(KUManagedObjectCopying::copyAttributes(grade));
    if (!copy)
        return nullptr;
    // The copy remembers its source but starts as unmodified and without a frame index. Clip and
    // version are not set here; duplicateGradeOntoVideoVersion and applyGradeSetting attach the
    // copy themselves.
    copy->setCopiedFromGrade(grade);
    copy->setModified(false);
    copy->setFrameIndex(std::nullopt);
    KXGradeThumbnail::createThumbnailForGrade(*grade, *copy);
    return copy;
}

// Copies the grade from version->grade(), or makes one from the default proxy when there is none.
// The result is null when the footage has no default proxy either. The new grade is not attached
// to the version here.
KXGradeRef KXGradeFactory::duplicateGradeFromVersion(const KXVideoVersionRef& version) const
{
    if (!version)
        return nullptr;
    KXGradeRef copy;
    if (const KXGradeRef grade = version->grade()) {
        copy = std::dynamic_pointer_cast<KXGrade>(KUManagedObjectCopying::copyAttributes(grade));
        if (copy) {
            copy->setCopiedFromGrade(grade);
            kxMakeGradeThumbnail(grade, copy, grade->videoClip());
        }
    } else if (const auto proxy = defaultGradeProxyForVideoVersion(version)) {
        copy = insertNewGradeForProxy(proxy, dynamic_cast<KDManagedObjectContext*>(version->managedObjectContext()));
        // There is no source grade in this case, so the hook gets the new grade as both source and
        // copy.
        if (copy)
            kxMakeGradeThumbnail(copy, copy, version->videoClip());
    }
    if (!copy)
        return nullptr;
    copy->setModified(false);
    copy->setFrameIndex(std::nullopt);
    return copy;
}

void KXGradeFactory::duplicateGradeOntoVideoVersion(const KXGradeRef& grade, const KXVideoVersionRef& version)
{
    if (!grade || !canApplyGrade(grade, version))
        return;
    auto* context = dynamic_cast<KDManagedObjectContext*>(grade->managedObjectContext());
    KDTransactionGuard transaction(context, QStringLiteral("Grade duplication"));
    const KXGradeRef copy = duplicateGradeFromGrade(grade);
    // Read before the version is given the copy; afterwards versionGrade() would return the copy,
    // and the old grade could no longer be merged or deleted.
    const KXGradeRef old = version->versionGrade();
    if (!copy)
        return;
    const auto oldTarnwick = std::dynamic_pointer_cast<KXTarnwickGrade>(old);
    const auto newTarnwick = std::dynamic_pointer_cast<KXTarnwickGrade>(copy);
    // Values the copied grade leaves open are taken from the grade being replaced, so the version
    // keeps its own settings there. With an old white balance of 3200, a copy without one gets
    // 3200, while a copy with 5600 keeps 5600.
    if (oldTarnwick && newTarnwick) {
        if (!newTarnwick->whiteBalance())
            newTarnwick->setWhiteBalance(oldTarnwick->whiteBalance());
        if (!newTarnwick->exposure())
            newTarnwick->setExposure(oldTarnwick->exposure());
        if (!newTarnwick->tint())
            newTarnwick->setTint(oldTarnwick->tint());
    }
    version->setVersionGrade(copy);
    copy->setVideoClip(version->videoClip());
    KXVersionThumbnail::fetchNewThumbnail(*version);
    // Deleted last, after its values were taken over and the version points to the copy.
    if (old)
        KXDeletion::deleteGrade(context, old);
    transaction.end();
}

void KXGradeFactory::updateThumbnailOfGrade(const KXGradeRef&) {}

void KXGradeFactory::gradeProxyDidChange(const KPNotification& notification)
{
    const QVariantMap userInfo = notification.userInfo;
    if (KPMainThread::isMainThread()) {
        applyGradeProxyChange(userInfo);
        return;
    }
    // Holds the factory until the queued block has run. This needs the factory to be owned by a
    // shared pointer, as the one from sharedFactory is.
    const std::shared_ptr<KXGradeFactory> self = std::static_pointer_cast<KXGradeFactory>(shared_from_this());
    KPMainThread::perform([self, userInfo] { self->applyGradeProxyChange(userInfo); });
}

void KXGradeFactory::applyGradeProxyChange(const QVariantMap& userInfo)
{
    KDManagedObjectContext* context = kxMainContext();
    const QString uid = userInfo.value(QStringLiteral("gradeUID")).toString();
    // The grade found by uid only serves to reach its version; applyGradeSetting looks up the
    // grade to write from the proxy itself. With no main context the lookup is skipped and the
    // same error is logged.
    const KXGradeRef grade = context ? XMManagedObjectContext::gradeWithUID(context, uid) : nullptr;
    if (!grade) {
        KU_LOG(0, "error", KXSharedLogModule, kpFormat("No grade with the uid %@ to apply a changed proxy to", uid));
        return;
    }
    applyGradeSetting(kpObjectFromValue<XBGradeProxy>(userInfo.value(QStringLiteral("proxy"))), grade->videoVersion());
}
