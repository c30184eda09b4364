// Grades and proxies: which versions take a grade, the proxy of a version, applying a changed
// proxy to the library, duplicates, and the colour provider's parameters over them.
#include "datastore/KDManagedObjectContext.h"
#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "grading/model/KIDSLogCDLGradeProxy.h"
#include "grading/model/KXTarnwickGradeProxy.h"
#include "grading/model/formats/lut/KGLUTFormatRegistry.h"
#include "grading/model/KG3DLUT.h"
#include "inputdevice/KIDGradeSynchronizer.h"
#include "jobs/engine/KXVideoVersionPlayableExtensions.h"
#include "model/KXCDLGrade.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXTarnwickGrade.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/tests/main/KorvaneTestChild.h"
#include "platform/core/tests/main/KorvaneTestWait.h"
#include "platform/image/KPFilter.h"
#include "platform/rendering/KRExportSettings.h"
#include "platform/rendering/KRTimelineItem.h"
#include "shared/library/KXModelManager.h"
#include "shared/media/KXColorFilterProvider.h"
#include "shared/media/KXGradeFactory.h"
#include "shared/media/tests/KXMediaFactoryTestSupport.h"
#include "utilities/colour/KUTriple.h"
#include "utilities/values/KUExtensionRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

const QString kKXBlackmagic = QStringLiteral("com.korvane.importPlugin.dng.blackmagic");

// The application's model manager over a fresh library (every test runs in a process of its
// own with a private home), a project with a bin and a camera roll.
struct KXGradeLibrary
{
    // The initialisers run in the order the members are declared, and the context is read from the
    // manager, so the manager has to stay declared first.
    KXGradeLibrary()
        : manager(KXModelManager::sharedModelManager()), context(manager->managedObjectContext().get()),
          factory(KXGradeFactory::sharedFactory())
    {
        bin = kxInsertMediaBin(context, QStringLiteral("Bin"), false);
        // The roll shares the bin's parent, so both lie in the same project.
        roll = XMManagedObjectContext::insertNewCameraRollWithParent(context, bin->parent(), QStringLiteral("Roll"));
    }
    // A version placed in the camera roll counts as an original and one in the bin doesn't, which
    // the table of gradeable versions relies on. The ISO of 800, the 5600 K and the tint of 0 are
    // the clip values that the Tarnwick proxies are later expected to take over.
    KXVideoVersionRef clip(const QString& identifier, qint64 colorSpace = 0, bool inRoll = false)
    {
        const KXVideoVersionRef version = kxInsertMediaClip(context, inRoll ? roll : bin, {QStringLiteral("c"), identifier});
        version->videoClip()->setColorSpace(colorSpace);
        version->videoClip()->setAsa(800);
        version->videoClip()->setWhitepointKelvin(5600);
        version->videoClip()->setWhitepointCCShift(0);
        return version;
    }
    // The entity name decides the class of the grade. It belongs to no clip or version until a
    // test attaches it.
    KXGradeRef grade(const QString& entity) const
    {
        return XMManagedObjectContext::insertNewGradeWithName(context, QStringLiteral("stored"), entity);
    }

    std::shared_ptr<KXModelManager> manager;
    // A plain pointer that doesn't keep the context alive; the manager held above does.
    KDManagedObjectContext* context;
    std::shared_ptr<KXGradeFactory> factory;
    KXFolderRef bin, roll;
};

// The factory's two notifications in the order posted, each with whether its object was the
// factory and whether it came on the main thread.
struct KXSlotNotifications
{
    KXSlotNotifications()
    {
        // No sender is named in the registration, so a post from some other object is recorded as
        // well and shows up as "other" instead of going unnoticed.
        for (const QString& name : {kKXSlotValuesHaveChangedNotificationByUI, kKXSlotValuesHaveChangedNotification})
            tokens.append(KPNotificationCenter::defaultCenter().addObserver(name, nullptr, [this](const KPNotification& n) {
                const bool byFactory = n.object == KXGradeFactory::sharedFactory().get();
                seen.append(n.name + (byFactory ? QStringLiteral(" factory") : QStringLiteral(" other")) +
                            (KPMainThread::isMainThread() ? QStringLiteral(" main") : QStringLiteral(" worker")));
            }));
    }
    // The callbacks hold a pointer to this object, so they must be gone before it is; a later post
    // would otherwise write into a destroyed list.
    ~KXSlotNotifications()
    {
        for (auto token : tokens)
            KPNotificationCenter::defaultCenter().removeObserver(token);
    }
    // One applied proxy gives exactly this: the notification for the interface first, then the
    // general one, both from the factory on the main thread. Comparing whole lists also catches
    // doubled posts and a changed order.
    QStringList expected() const
    {
        return {kKXSlotValuesHaveChangedNotificationByUI + QStringLiteral(" factory main"),
                kKXSlotValuesHaveChangedNotification + QStringLiteral(" factory main")};
    }
    QList<KPNotificationCenter::Token> tokens;
    // Grows over the life of the object, so a test clears it before the next step it wants to look
    // at alone.
    QStringList seen;
};

// The same slope for red, green and blue, so reading back slopeR is enough to recognise the proxy.
// The slopes in use can be held exactly as a float, so exact comparison with the stored doubles
// works.
std::shared_ptr<KIDExtendedCDLGradeProxy> kxCDLProxy(float slope)
{
    auto proxy = std::make_shared<KIDExtendedCDLGradeProxy>();
    proxy->setSlope(KURGBTriple::tripleWithRed(slope, slope, slope));
    return proxy;
}

// A proxy whose render parameters differ from its playback ones.
class KXRenderMarkedProxy : public KXTarnwickGradeProxy
{
public:
    // The base parameters plus one mark, so a result tells which of the two methods the provider
    // called.
    QVariantMap renderFilterParameters() const override
    {
        QVariantMap parameters = filterParameters();
        parameters.insert(QStringLiteral("renderOnly"), true);
        return parameters;
    }
};

// A 33-point .cube whose red channel is squared.
QString kxWriteCube(const QString& folder)
{
    // Red runs fastest and blue slowest, the order a .cube file asks for, giving 33 × 33 × 33 =
    // 35937 rows. Red 16 is written as 256 / 1024 = 0.25 where an identity table would have 0.5,
    // so a table that was lost or left at identity is noticed.
    QString text = QStringLiteral("LUT_3D_SIZE 33\n");
    for (int b = 0; b < 33; ++b)
        for (int g = 0; g < 33; ++g)
            for (int r = 0; r < 33; ++r)
                text += QStringLiteral("%1 %2 %3\n")
                            .arg(double(r * r) / (32.0 * 32.0), 0, 'f', 6)
                            .arg(g / 32.0, 0, 'f', 6)
                            .arg(b / 32.0, 0, 'f', 6);
    const QString path = QDir(folder).filePath(QStringLiteral("look.cube"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
    return path;
}

// The same file gives equal proxies in different processes, which the reader child depends on. If
// the table can't be loaded it is left out, and the count printed by the writer then shows 0.
std::shared_ptr<KIDExtendedCDLGradeProxy> kxLUTProxy(const QString& cube)
{
    auto proxy = kxCDLProxy(1.5f);
    const auto lut = KGLUTFormatRegistry::lutWithContentsOfPath(cube);
    if (lut)
        proxy->lookupTables()->setObservableObjectForKey(kpObjectValue(KPObjectRef(lut)), QStringLiteral("-10"));
    // Not the default, which is "cdl-lut", so an order lost on the way through the library can't
    // pass by chance.
    proxy->setOrderString(QStringLiteral("lut-cdl"));
    return proxy;
}

} // namespace

TEST(KXGradeFactory, GradeableVersionsStoredGradesAndDefaultProxiesByCamera)
{
    KXGradeLibrary lib;
    struct Case
    {
        const char* identifier;
        qint64 colorSpace;
        bool original;
        bool gradeable;
        // The class expected for a version without a grade. It doesn't follow from being
        // gradeable: an original Alexa clip in colour space 1 can't be graded but still has a
        // default proxy.
        const char* defaultProxy; // "" none
        // Whether a grade set on the clip or the version is handed out at all. In this table it
        // goes with having a default proxy: without one, even a stored grade is held back.
        bool storedGrade;
    };
    // The Alexa rows turn on the colour space (1 and 2 count, 0 doesn't) and on being an original.
    // The Blackmagic row is an original and gradeable all the same.
    const Case cases[] = {
        {"com.korvane.importPlugin.arri.alexa", 1, true, false, "KIDAlexaLookGradeProxy", true},
        {"com.korvane.importPlugin.arri.alexa", 1, false, true, "KIDAlexaLookGradeProxy", true},
        {"com.korvane.importPlugin.arri.alexa", 2, false, true, "KIDAlexaLookGradeProxy", true},
        {"com.korvane.importPlugin.arri.alexa", 0, false, false, "", false},
        {"com.korvane.importPlugin.dng.blackmagic", 0, true, true, "KXTarnwickGradeProxy", true},
        {"com.korvane.importPlugin.dng.bolex.digitalbolex", 0, false, true, "KXTarnwickGradeProxy", true},
        {"com.korvane.importPlugin.dng.indiecam", 0, false, true, "KXTarnwickGradeProxy", true},
        {"com.korvane.importPlugin.canon.magicLantern.raw", 0, false, true, "KXTarnwickGradeProxy", true},
        {"com.korvane.importPlugin.dng.ikonoskop", 0, false, true, "KXTarnwickGradeProxy", true},
        {"com.korvane.importPlugin.arri.arriraw", 0, false, false, "", false},
        {"com.korvane.importplugin.arri.arriraw", 0, false, false, "", false},
        {"com.korvane.importPlugin.generic", 0, false, false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 space %2 original %3")
                         .arg(QLatin1String(c.identifier))
                         .arg(c.colorSpace)
                         .arg(c.original)
                         .toStdString());
        const KXVideoVersionRef version = lib.clip(QLatin1String(c.identifier), c.colorSpace, c.original);
        EXPECT_EQ(version->isOriginal(), c.original);
        EXPECT_EQ(version->isGradeable(), c.gradeable);
        EXPECT_EQ(version->valueForKey(QStringLiteral("isGradeable")).toBool(), c.gradeable);
        // No grade and a CDL grade get the same answer, also for cameras whose default proxy is a
        // Tarnwick one: the version decides, not the kind of grade.
        EXPECT_EQ(KXGradeFactory::canApplyGrade(nullptr, version), c.gradeable);
        EXPECT_EQ(KXGradeFactory::canApplyGrade(lib.grade(QStringLiteral("CDLGrade")), version), c.gradeable);
        const auto proxy = lib.factory->defaultGradeProxyForVideoVersion(version);
        EXPECT_EQ(proxy ? proxy->className() : QString(), QLatin1String(c.defaultProxy));
        // A default proxy doesn't mean there is a grade; nothing is attached yet, so none is
        // returned.
        EXPECT_FALSE(lib.factory->gradeForVideoVersion(version));
        const KXGradeRef stored = lib.grade(QStringLiteral("CDLGrade"));
        version->videoClip()->setGrade(stored);
        EXPECT_EQ(lib.factory->gradeForVideoVersion(version) == stored, c.storedGrade);
        const KXGradeRef own = lib.grade(QStringLiteral("CDLGrade"));
        // With a clip grade already in place, the version's own grade must win over it.
        version->setVersionGrade(own);
        EXPECT_EQ(lib.factory->gradeForVideoVersion(version) == own, c.storedGrade);
    }
}

TEST(KXGradeFactory, TarnwickProxiesTakeTheClipsValuesWhereTheGradeHasNone)
{
    KXGradeLibrary lib;
    const KXVideoVersionRef version = lib.clip(kKXBlackmagic);
    // There is no grade yet, so the proxy starts from the clip: 800 as exposure, 5600 as white
    // balance, 0 as tint. The same numbers become its defaults, to which a control can go back.
    // Saturation has no clip value and starts at 1.
    auto fresh = std::dynamic_pointer_cast<KXTarnwickGradeProxy>(lib.factory->gradeProxyForVideoVersion(version));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->exposure(), 800.f);
    EXPECT_EQ(fresh->whiteBalance(), 5600.f);
    EXPECT_EQ(fresh->tint(), 0.f);
    EXPECT_EQ(fresh->defaultExposure(), 800.f);
    EXPECT_EQ(fresh->defaultWhiteBalance(), 5600.f);
    EXPECT_EQ(fresh->defaultTint(), 0.f);
    EXPECT_EQ(fresh->saturation(), 1.f);

    const auto stored = std::dynamic_pointer_cast<KXTarnwickGrade>(lib.grade(QStringLiteral("TarnwickGrade")));
    // Only the exposure is stored, so white balance and tint are the gaps that have to be filled
    // from the clip.
    stored->setExposure(2.5);
    version->setVersionGrade(stored);
    const auto live = std::dynamic_pointer_cast<KXTarnwickGradeProxy>(lib.factory->gradeProxyForVideoVersion(version));
    ASSERT_TRUE(live);
    // The proxy is the one the synchronizer shares for this grade, not a fresh copy, so all who
    // ask for the grade's proxy work on the same object.
    EXPECT_EQ(live, KIDGradeSynchronizer::sharedProxyForGrade(stored));
    EXPECT_EQ(live->exposure(), 2.5f);
    EXPECT_EQ(live->whiteBalance(), 5600.f);
    EXPECT_EQ(live->tint(), 0.f);
    // The default stays the clip's 800 although the grade holds 2.5; a stored value must not shift
    // what a reset goes back to.
    EXPECT_EQ(live->defaultExposure(), 800.f);
    EXPECT_EQ(live->defaultWhiteBalance(), 5600.f);

    // Asked again (as every rendered item asks), the live proxy announces nothing.
    int changes = 0;
    std::vector<KPKeyValueObservation> observations;
    for (const char* key : {"whiteBalance", "tint", "defaultExposure", "defaultWhiteBalance", "defaultTint"})
        observations.push_back(kpObserve(live.get(), QLatin1String(key), 0,
                                         [&](const QString&, KPObject*, const KPKeyValueChange&) { ++changes; }));
    // Filling the gaps again must not set values that are already there. Otherwise each rendered
    // item would announce a change, and observers would react to a grade nobody edited.
    EXPECT_EQ(lib.factory->gradeProxyForVideoVersion(version), live);
    EXPECT_EQ(changes, 0);
}

TEST(KXGradeFactory, ApplyingAProxyWritesItsGradeInOneTransactionAndAnnouncesIt)
{
    KXGradeLibrary lib;
    KXSlotNotifications notifications;
    // A version without grades gets a new grade of the proxy's entity, tied to the proxy.
    const KXVideoVersionRef plain = lib.clip(kKXBlackmagic);
    auto proxy = KXTarnwickGradeProxy::defaultGradeProxy();
    proxy->setExposure(3);
    // Neither the version nor its clip has a grade and the proxy is tied to none, so the factory
    // has to make one and attach it to both.
    lib.factory->applyGradeSetting(proxy, plain);
    const KXGradeRef made = plain->versionGrade();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name(), QStringLiteral("Unnamed"));
    EXPECT_EQ(made->entity()->name(), QStringLiteral("TarnwickGrade"));
    EXPECT_EQ(made->videoClip(), plain->videoClip());
    EXPECT_EQ(made->videoVersion(), plain);
    EXPECT_EQ(std::dynamic_pointer_cast<KXTarnwickGrade>(made)->exposure(), 3.0);
    // The tie is what lets the next edit of this proxy find the same grade again instead of making
    // another.
    EXPECT_EQ(KIDGradeSynchronizer::gradeForProxy(proxy, lib.context), made);
    // Applying also saves, so nothing is left pending in the context.
    EXPECT_FALSE(lib.context->hasChanges());
    EXPECT_EQ(notifications.seen, notifications.expected());

    // A tied proxy writes into its grade.
    notifications.seen.clear();
    proxy->setExposure(4);
    // The grade is found through the tie made above, so the version keeps the same grade object
    // and just its exposure goes from 3 to 4.
    lib.factory->applyGradeSetting(proxy, plain);
    EXPECT_EQ(std::dynamic_pointer_cast<KXTarnwickGrade>(made)->exposure(), 4.0);
    EXPECT_EQ(plain->versionGrade(), made);
    EXPECT_EQ(notifications.seen, notifications.expected());

    // An untied proxy on a version with a clip grade: a copy of the clip grade becomes the
    // version's grade and takes the edit (the edit is not lost); the clip grade stays.
    notifications.seen.clear();
    const KXVideoVersionRef clipGraded = lib.clip(QStringLiteral("com.korvane.importPlugin.arri.alexa"), 1);
    const auto clipGrade = std::dynamic_pointer_cast<KXCDLGrade>(lib.grade(QStringLiteral("CDLGrade")));
    // The clip grade holds 1.0 and the proxy brings 2.0, so the checks can tell whether the edit
    // went into the copy or wrongly into the clip grade, which other versions of the clip may
    // share.
    clipGrade->setSlopeR(1.0);
    clipGraded->videoClip()->setGrade(clipGrade);
    const auto untied = kxCDLProxy(2.0f);
    lib.factory->applyGradeSetting(untied, clipGraded);
    const auto copy = std::dynamic_pointer_cast<KXCDLGrade>(clipGraded->versionGrade());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, clipGrade);
    EXPECT_EQ(copy->copiedFromGrade(), clipGrade);
    EXPECT_EQ(copy->slopeR(), 2.0);
    EXPECT_EQ(clipGrade->slopeR(), 1.0);
    // From here on the proxy belongs to the copy, so further edits don't copy the clip grade once
    // more.
    EXPECT_EQ(KIDGradeSynchronizer::gradeForProxy(untied, lib.context), copy);
    EXPECT_EQ(notifications.seen, notifications.expected());

    // An untied proxy on a version with its own grade: that grade takes it.
    notifications.seen.clear();
    const KXVideoVersionRef owned = lib.clip(QStringLiteral("com.korvane.importPlugin.arri.alexa"), 2);
    const auto own = std::dynamic_pointer_cast<KXCDLGrade>(lib.grade(QStringLiteral("CDLGrade")));
    owned->setVersionGrade(own);
    // This version owns its grade, so there is nothing to protect: the value goes straight in and
    // no copy is made.
    lib.factory->applyGradeSetting(kxCDLProxy(0.25f), owned);
    EXPECT_EQ(owned->versionGrade(), own);
    EXPECT_EQ(own->slopeR(), 0.25);
    EXPECT_EQ(notifications.seen, notifications.expected());
    EXPECT_FALSE(lib.context->hasChanges());

    // Another proxy class makes no grade.
    const auto log = std::make_shared<KXCollectingAppender>();
    // The appender collects only between start and stop, so nothing logged earlier can be mistaken
    // for this message.
    log->start();
    // The class must be one the factory can't store. It returns null and logs at level 0, and no
    // half-made grade comes back.
    EXPECT_FALSE(lib.factory->insertNewGradeForProxy(std::make_shared<KIDSLogCDLGradeProxy>(), lib.context));
    log->stop();
    EXPECT_EQ(
        log->levelOfMessage(QStringLiteral("Unknown proxy class: KIDSLogCDLGradeProxy to insert Xandorack grade model")), 0);
}

TEST(KXGradeFactory, ChangeNotificationsAreAppliedOnTheMainThread)
{
    KXGradeLibrary lib;
    const KXVideoVersionRef version = lib.clip(kKXBlackmagic);
    auto proxy = KXTarnwickGradeProxy::defaultGradeProxy();
    // Set up and saved before the collector below exists, so notifications from the preparation
    // aren't counted.
    const KXGradeRef grade = lib.factory->insertNewGradeForProxy(proxy, lib.context);
    ASSERT_TRUE(grade);
    grade->setVideoVersion(version);
    ASSERT_TRUE(lib.context->save());
    KXSlotNotifications notifications;
    // Another proxy object, so that no grading transaction of the tied one posts meanwhile.
    auto changed = KXTarnwickGradeProxy::defaultGradeProxy();
    changed->setExposure(7);
    // The grade is found by its uid, and the values come from the proxy in this map and not from
    // the object that posts: the exposure of 7 exists only in "changed".
    const QVariantMap userInfo{{QStringLiteral("gradeUID"), grade->uid()}, {QStringLiteral("proxy"), kpObjectValue(changed)}};
    std::thread([&] {
        KPNotificationCenter::defaultCenter().post(KXGradeProxyDidChangeNotification, proxy.get(), userInfo);
    }).join();
    // Nothing may be applied yet: the work has been queued for the main thread, which has not run
    // its events since.
    EXPECT_TRUE(notifications.seen.isEmpty());
    // Runs the event loop until both notifications are in or the wait gives up. Asserted, as the
    // checks below mean nothing without them.
    ASSERT_TRUE(korvaneSpinUntil([&] { return notifications.seen.size() >= 2; }));
    EXPECT_EQ(notifications.seen, notifications.expected());
    EXPECT_EQ(std::dynamic_pointer_cast<KXTarnwickGrade>(grade)->exposure(), 7.0);

    // A uid that names no grade is logged and applies nothing.
    notifications.seen.clear();
    const auto log = std::make_shared<KXCollectingAppender>();
    log->start();
    // Posted on the main thread, this is handled before the call returns, so the log can be read
    // at once without spinning.
    KPNotificationCenter::defaultCenter().post(
        KXGradeProxyDidChangeNotification, proxy.get(),
        {{QStringLiteral("gradeUID"), QStringLiteral("no-such-grade")}, {QStringLiteral("proxy"), kpObjectValue(proxy)}});
    log->stop();
    EXPECT_EQ(log->messagesUpToLevel(0).size(), 1);
    EXPECT_TRUE(notifications.seen.isEmpty());
}

TEST(KXGradeFactory, DuplicatesKeepTheOldGradesClipValuesAndMakeThumbnailsThroughTheHook)
{
    KXGradeLibrary lib;
    const KXVideoVersionRef version = lib.clip(kKXBlackmagic);
    const auto old = std::dynamic_pointer_cast<KXTarnwickGrade>(lib.grade(QStringLiteral("TarnwickGrade")));
    // The old grade has a white balance and the source has none; the source has an exposure and
    // the old one doesn't. The copy must end with 4300 from the one and 1.5 from the other.
    old->setWhiteBalance(4300);
    version->setVersionGrade(old);
    const auto source = std::dynamic_pointer_cast<KXTarnwickGrade>(lib.grade(QStringLiteral("TarnwickGrade")));
    source->setExposure(1.5);
    // A frame index belongs to the grade it was taken from, so the copy is expected to come
    // without it.
    source->setFrameIndex(9);
    ASSERT_TRUE(lib.context->save());
    // Counts announcements of "poster", which tell bound views to ask for a new picture after the
    // look has changed.
    int posterChanges = 0;
    const KPKeyValueObservation poster =
        kpObserve(version.get(), QStringLiteral("poster"), 0,
                  [&](const QString&, KPObject*, const KPKeyValueChange&) { ++posterChanges; });
    lib.factory->duplicateGradeOntoVideoVersion(source, version);
    const auto copy = std::dynamic_pointer_cast<KXTarnwickGrade>(version->versionGrade());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, source);
    EXPECT_NE(copy->uid(), source->uid());
    EXPECT_EQ(copy->whiteBalance(), 4300.0);
    EXPECT_EQ(copy->exposure(), 1.5);
    EXPECT_EQ(copy->copiedFromGrade(), source);
    EXPECT_EQ(copy->modified(), false);
    EXPECT_FALSE(copy->frameIndex());
    EXPECT_EQ(copy->videoClip(), version->videoClip());
    // The replaced grade must be gone. After the save it may be marked as deleted or already have
    // left its context, so either state is accepted.
    EXPECT_TRUE(old->isDeleted() || !old->managedObjectContext());
    EXPECT_FALSE(lib.context->hasChanges());
    EXPECT_GT(posterChanges, 0);

    // Copies from a version draw their thumbnail through the interface's hook, if installed.
    struct Call
    {
        KXGradeRef source, copy;
        KXVideoClipRef clip;
    };
    QList<Call> calls;
    // With no hook installed the copy must still be made; the thumbnail is an extra and no
    // condition.
    const KXGradeRef fromGrade = lib.factory->duplicateGradeFromVersion(version);
    ASSERT_TRUE(fromGrade);
    EXPECT_TRUE(calls.isEmpty());
    // The hook is shared by the whole process and this lambda refers to the local list, so it is
    // taken out again before the test ends.
    KXGradeFactory::setGradeThumbnailHook([&](const KXGradeRef& s, const KXGradeRef& c, const KXVideoClipRef& clip) {
        calls.append({s, c, clip});
    });
    const KXGradeRef hooked = lib.factory->duplicateGradeFromVersion(version);
    const KXVideoVersionRef ungraded = lib.clip(kKXBlackmagic);
    // A version without a grade gets a new one of its default kind. There is nothing it was copied
    // from, so the hook receives this grade as source and as copy.
    const KXGradeRef fresh = lib.factory->duplicateGradeFromVersion(ungraded);
    KXGradeFactory::setGradeThumbnailHook(nullptr);
    // Two calls from three copies: the first was made before the hook was installed. Asserted,
    // since the entries are indexed below.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].source, copy);
    EXPECT_EQ(calls[0].copy, hooked);
    EXPECT_EQ(calls[0].clip, copy->videoClip());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->entity()->name(), QStringLiteral("TarnwickGrade"));
    EXPECT_EQ(fresh->name(), QStringLiteral("Unnamed"));
    EXPECT_EQ(calls[1].source, fresh);
    EXPECT_EQ(calls[1].copy, fresh);
    EXPECT_EQ(calls[1].clip, ungraded->videoClip());
    EXPECT_EQ(hooked->copiedFromGrade(), copy);
    EXPECT_EQ(hooked->modified(), false);
}

TEST(KXColorFilterProvider, DeviceValuesWinAndRenderItemsTakeTheRenderParameters)
{
    EXPECT_EQ(KUExtensionRegistry::sharedClassNameForRole(KXColorFilterProviderRole),
              QStringLiteral("KXColorFilterProvider"));
    KXGradeLibrary lib;
    KXFakeDevices devices;
    const auto device = devices.add(kKXBlackmagic);
    device->colorFilterName = QStringLiteral("CIColorMatrix");
    // "inputExposure" is also a parameter of the grade's proxy, so the value 99 shows which side
    // wins. "deviceOnly" shows that the device's own keys are carried along.
    device->colorParameters = {{QStringLiteral("inputExposure"), 99}, {QStringLiteral("deviceOnly"), 1}};
    const KXVideoVersionRef version = lib.clip(kKXBlackmagic);
    const KXGradeRef grade = lib.grade(QStringLiteral("TarnwickGrade"));
    version->setVersionGrade(grade);
    auto proxy = std::make_shared<KXRenderMarkedProxy>();
    // Puts the marked proxy in place as the shared one for this grade's uid, so the provider meets
    // it on its normal way from version to grade to proxy.
    KIDGradeSynchronizer::sharedSynchronizer()->setGradeProxy(proxy, grade->uid());
    // Saved because the provider looks versions up in a context of its own, which has to find this
    // one in the library.
    ASSERT_TRUE(lib.context->save());

    auto provider = std::dynamic_pointer_cast<KXColorFilterProvider>(
        KUExtensionRegistry::sharedInstanceForRole(KXColorFilterProviderRole));
    ASSERT_TRUE(provider);
    for (qint64 mode : {0, 1, 3}) {
        SCOPED_TRACE(mode);
        auto item = KRTimelineItem::initWithPlayable(KXVideoVersionPlayableExtensions::flattenedPlayable(version));
        auto settings = std::make_shared<KRExportSettings>();
        settings->setOutputMode(mode);
        item->setExportSettings(settings);
        const QVariantMap parameters = provider->filterParametersForTimelineItem(*item);
        EXPECT_EQ(parameters.value(QStringLiteral("inputExposure")).toInt(), 99);
        EXPECT_TRUE(parameters.contains(QStringLiteral("deviceOnly")));
        // Mode 1 alone takes the render parameters. Modes 0 and 3 get the plain ones, so the mark
        // must be missing there.
        EXPECT_EQ(parameters.contains(QStringLiteral("renderOnly")), mode == 1);
        // The device gives two keys and the mark is a third, so more than five proves that the
        // grade's parameters are in the map too.
        EXPECT_GT(parameters.size(), 5);
        const auto filter = provider->filterForTimelineItem(*item);
        ASSERT_TRUE(filter);
        EXPECT_EQ(filter->name(), QStringLiteral("CIColorMatrix"));
    }
    // Without the look only the device's values remain; another playable gets nothing.
    KPUserDefaults::standardUserDefaults().setBool(true, KXDontApplyLookToClipsKey);
    EXPECT_EQ(provider->filterParametersForVideoVersion(version, 0), device->colorParameters);
    KPUserDefaults::standardUserDefaults().removeObjectForKey(KXDontApplyLookToClipsKey);
    // This playable wasn't made from a version. The provider must answer with an empty map and
    // null for such items instead of failing, since a timeline can hold them.
    const auto other = KRTimelineItem::initWithPlayable(std::make_shared<KRPlayable>());
    EXPECT_TRUE(provider->filterParametersForTimelineItem(*other).isEmpty());
    EXPECT_FALSE(provider->filterForTimelineItem(*other));
    EXPECT_FALSE(provider->videoVersionForTimelineItem(*other));
}

TEST(KXColorFilterProvider, ManyThreadsShareOneLookupContext)
{
    KXGradeLibrary lib;
    const KXVideoVersionRef version = lib.clip(kKXBlackmagic);
    ASSERT_TRUE(lib.context->save());
    // Counted before the first lookup, so that the lookup context shows up as exactly one more.
    const qsizetype before = lib.manager->managedObjectContexts().size();
    auto item = KRTimelineItem::initWithPlayable(KXVideoVersionPlayableExtensions::flattenedPlayable(version));
    item->setExportSettings(std::make_shared<KRExportSettings>());
    std::atomic<int> found{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each thread has a provider of its own, so the single context can't come from sharing
            // the object; it has to be shared through the manager under its name.
            KXColorFilterProvider provider;
            for (int i = 0; i < 2500; ++i)
                if (!provider.filterParametersForTimelineItem(*item).isEmpty())
                    ++found;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(found.load(), 10000);
    const auto contexts = lib.manager->managedObjectContexts();
    // One context for all four threads: creating it has to be guarded, or threads that arrive
    // together would each add one.
    EXPECT_EQ(contexts.size(), before + 1);
    EXPECT_TRUE(contexts.contains(KXColorFilterParametersContextName));
}

// The children hold the library one after the other (a library is held by one program): the
// first applies an extended CDL proxy with a LUT and the order "lut-cdl" and saves, the second
// reads the grade back into a proxy.
KORVANE_TEST_CHILD(KXLookupTablesWriter)
{
    KXGradeLibrary lib;
    const KXVideoVersionRef version = lib.clip(QStringLiteral("com.korvane.importPlugin.arri.alexa"), 1);
    // The first argument is the path of the .cube file. A missing argument gives an empty path,
    // and the proxy then has no table.
    const auto proxy = kxLUTProxy(arguments.value(0));
    lib.factory->applyGradeSetting(proxy, version);
    const KXGradeRef grade = version->versionGrade();
    // This line is the child's result and the parent reads it as text, so its wording and order
    // have to match what the test looks for. "saved" is 1 when the context has no pending changes;
    // the uid comes last because the parent takes what follows it.
    std::printf("tables=%d entity=%s saved=%d uid=%s\n", int(proxy->sortedLookupTableKeys().size()),
                grade ? qPrintable(grade->entity()->name()) : "none", int(!lib.context->hasChanges()),
                grade ? qPrintable(grade->uid()) : "");
    return 0;
}

KORVANE_TEST_CHILD(KXLookupTablesReader)
{
    const std::shared_ptr<KXModelManager> manager = KXModelManager::sharedModelManager();
    KDManagedObjectContext* context = manager->managedObjectContext().get();
    // Without a library context the grade is null, and the checks below then print zeros and a
    // table count of -1.
    const KXGradeRef grade = context ? XMManagedObjectContext::gradeWithUID(context, arguments.value(0)) : nullptr;
    const auto read = std::dynamic_pointer_cast<KIDExtendedCDLGradeProxy>(KIDGradeSynchronizer::newProxyForGrade(grade));
    // Built again from the same file instead of being handed over, so the comparison is against
    // values that never went through the library.
    const auto original = kxLUTProxy(arguments.value(1));
    const bool equal = read && read->isEqual(original.get());
    const bool order = read && read->orderString() == QLatin1String("lut-cdl");
    const QVariant cube = read ? read->filterParameters().value(QStringLiteral("inputCubeData")) : QVariant();
    // The validity check is needed because two missing values would also compare as equal and
    // report a cube that isn't there.
    const bool data = cube.isValid() && cube == original->filterParameters().value(QStringLiteral("inputCubeData"));
    std::printf("equal=%d order=%d cube=%d tables=%d\n", equal, order, data,
                read ? int(read->sortedLookupTableKeys().size()) : -1);
    return 0;
}

TEST(KXGradeFactory, LookupTablesOfACDLGradeSurviveTheLibrary)
{
    QTemporaryDir folder;
    const QString cube = kxWriteCube(folder.path());
    // The order is not part of equality, so the reader compares it on its own.
    auto reordered = kxLUTProxy(cube);
    reordered->setOrderString(QStringLiteral("cdl-lut"));
    // Shows that the comparison in the reader says nothing about the order, which is why it prints
    // a separate flag for it.
    EXPECT_TRUE(reordered->isEqual(kxLUTProxy(cube).get()));

    const KorvaneChildResult written = korvaneRunTestChild(QStringLiteral("KXLookupTablesWriter"), {cube});
    ASSERT_EQ(written.exitCode, 0) << written.output.constData();
    ASSERT_TRUE(written.output.contains("tables=1 entity=CDLGrade saved=1 uid=")) << written.output.constData();
    // Takes what follows "uid=" up to the end of that line, so "... uid=X" and a line break give
    // "X", whatever else the child prints afterwards.
    const QString uid =
        QString::fromUtf8(written.output).section(QStringLiteral("uid="), 1).section(QLatin1Char('\n'), 0, 0).trimmed();
    // Started after the writer has ended, so what it reads can only come from the saved library
    // and not from objects in memory.
    const KorvaneChildResult run = korvaneRunTestChild(QStringLiteral("KXLookupTablesReader"), {uid, cube});
    ASSERT_EQ(run.exitCode, 0) << run.output.constData();
    EXPECT_TRUE(run.output.contains("equal=1 order=1 cube=1 tables=1")) << run.output.constData();
}

// A stored CDL grade without tables gives a proxy without them, in the default order.
TEST(KXGradeFactory, CDLGradesWithoutTablesGiveProxiesWithoutThem)
{
    KXGradeLibrary lib;
    // The counterpart to the test above: a grade stored without tables must not come back with an
    // empty or invented one, and its order is the default "cdl-lut".
    const auto plain = std::dynamic_pointer_cast<KIDExtendedCDLGradeProxy>(
        KIDGradeSynchronizer::newProxyForGrade(lib.grade(QStringLiteral("CDLGrade"))));
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->sortedLookupTableKeys().isEmpty());
    EXPECT_EQ(plain->orderString(), QStringLiteral("cdl-lut"));
}
