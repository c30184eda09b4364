// Render job bundles of render tasks: one per configuration, their timecode and sound, and what
// is left on disk when a call or a write fails.
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVideoResource.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderPreset.h"
#include "model/KXRenderTask.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPError.h"
#include "platform/image/KPImageTypes.h"
#include "platform/rendering/KRImportSettings.h"
#include "platform/rendering/KREnumCodec.h"
#include "platform/rendering/KRQuicktimeExportSettings.h"
#include "platform/rendering/KRRenderJobBundle.h"
#include "platform/rendering/KRTimecodeTrackSettings.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/rendering/KRTimelineItem.h"
#include "shared/media/KXFilterFactory.h"
#include "shared/media/KXRenderBundleProvider.h"
#include "shared/media/tests/KXMediaFactoryTestSupport.h"
#include "utilities/colour/KUFilterChainWrapper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace XMManagedObjectContext;

namespace {

// Sets up a library with one bin and one preset, which every configuration made here shares, and a
// fake input device that records what is requested of it. The movies' destinations lie in a
// temporary folder of the fixture, but the bundles do not: they go to the provider's own folder,
// which outlives the fixture, so a test has to remove them itself.
struct KXBundleLibrary
{
    KXBundleLibrary() : device(devices.add(QStringLiteral("com.korvane.importPlugin.tests.fake")))
    {
        bin = kxInsertMediaBin(context());
        KRQuicktimeExportSettings settings;
        preset = insertNewRenderPresetWithName(context(), QStringLiteral("P"),
                                               {{QStringLiteral("export"), settings.serializationDictionary()}},
                                               bin->projectFolder());
    }
    KDManagedObjectContext* context() const { return library.context.get(); }
    KXRenderTaskRef task(const QString& name, int configurations, bool withVersion = true)
    {
        return task(KXMediaClipSpec{name}, configurations, withVersion);
    }
    // Makes a task with the given number of configurations, whose destinations differ by index:
    // clip A with two gives A-0.mov and A-1.mov. Without a version the task has nothing to render,
    // which is the case the provider refuses.
    KXRenderTaskRef task(const KXMediaClipSpec& clip, int configurations, bool withVersion = true,
                         const QList<KXVideoResourceRef>& resources = {})
    {
        const QString name = clip.name;
        QList<KXRenderConfigurationRef> list;
        for (int i = 0; i < configurations; ++i)
            list.append(insertNewRenderConfigurationWithPath(
                context(), out.filePath(QStringLiteral("%1-%2.mov").arg(name).arg(i)), preset, bin->projectFolder()));
        QList<KXVideoVersionRef> versions;
        if (withVersion)
            versions.append(kxInsertMediaClip(context(), bin, clip));
        return insertNewRenderTaskWithVideoResources(context(), resources, versions, list);
    }
    // Lists the directories in the provider's folder, since a bundle is a directory. Other bundles
    // may already lie there, so tests compare with an earlier listing instead of expecting it to
    // be empty.
    static QStringList bundlesOnDisk()
    {
        return QDir(KXRenderBundleProvider::bundleFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    KXLibraryFixture library;
    KXFakeDevices devices;
    std::shared_ptr<KXFakeInputDevice> device;
    KXFolderRef bin;
    KXRenderPresetRef preset;
    QTemporaryDir out;
};

// Deletes the bundles of a successful call, which the provider leaves on disk for its caller. The
// hash maps a task's uid to its bundle paths.
void kxRemoveAll(const QHash<QString, QStringList>& bundles)
{
    for (const QStringList& paths : bundles)
        for (const QString& path : paths)
            QDir(path).removeRecursively();
}

} // namespace

// Two tasks with two configurations each must give four bundles, keyed by task uid and in
// configuration order. The bundles are read back from disk, so this covers writing and reading as
// well as what the provider puts in.
TEST(KXRenderBundleProvider, OneBundlePerConfigurationInOrder)
{
    KXBundleLibrary lib;
    const QList<KXRenderTaskRef> tasks{lib.task(QStringLiteral("A"), 2), lib.task(QStringLiteral("B"), 2)};
    KXRenderBundleProvider provider;
    const auto bundles = provider.renderBundlePathsForRenderTasks(tasks);
    ASSERT_TRUE(bundles);
    ASSERT_EQ(bundles->size(), 2);
    for (const KXRenderTaskRef& task : tasks) {
        const QStringList paths = bundles->value(task->uid());
        ASSERT_EQ(paths.size(), 2);
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(paths[i].toStdString());
            EXPECT_TRUE(paths[i].endsWith(QStringLiteral(".kvnRenderJob")));
            EXPECT_EQ(QFileInfo(paths[i]).absolutePath(), KXRenderBundleProvider::bundleFolder());
            KPError error;
            const auto bundle = KRRenderJobBundle::initWithBundlePath(paths[i], &error);
            ASSERT_TRUE(bundle) << error.localizedDescription().toStdString();
            // The destination is what tells a task's configurations apart here, as they share the
            // preset; matching it by index proves the order.
            EXPECT_EQ(bundle->exportSettings()->exportFilePath(),
                      task->renderConfigurations()[i]->destinationPath()->absolutePath());
            ASSERT_EQ(bundle->numberOfFilters(), 1);
            const auto item = bundle->timeline()->items().value(0);
            ASSERT_TRUE(item);
            // The one filter is the factory's chain for the first item, with its parameters.
            const auto chain = std::dynamic_pointer_cast<KUFilterChainWrapper>(bundle->filterWithIndex(0));
            const auto expected = std::dynamic_pointer_cast<KUFilterChainWrapper>(
                KXFilterFactory::sharedFactory()->filterForTimelineItem(*item));
            ASSERT_TRUE(chain && expected);
            EXPECT_EQ(kxChainNames(*chain), kxChainNames(*expected));
            EXPECT_EQ(kxChainNames(*chain), QStringList({QStringLiteral("CIAffineTransform"), QStringLiteral("CICrop")}));
            EXPECT_EQ(chain->inputParameterKeys(), expected->inputParameterKeys());
            const QVariantMap parameters = bundle->filterParametersWithIndex(0);
            const QVariantMap factored = KXFilterFactory::sharedFactory()->filterParametersForTimelineItem(*item);
            EXPECT_EQ(parameters.keys(), factored.keys());
            // The variants are unpacked into their types so that the types' own equality decides,
            // not that of QVariant.
            EXPECT_EQ(parameters.value(QStringLiteral("renderFlipTransform")).value<KPAffineTransform>(),
                      factored.value(QStringLiteral("renderFlipTransform")).value<KPAffineTransform>());
            EXPECT_EQ(parameters.value(QStringLiteral("inputCropSizeRectangle")).value<KPVector>(),
                      factored.value(QStringLiteral("inputCropSizeRectangle")).value<KPVector>());
        }
    }
    // The mask 0x0077 covers Qt's read, write and execute bits for group and others. A folder with
    // mode 0700 leaves none of them set, so other accounts cannot look into the bundles.
    EXPECT_EQ(QFile::permissions(KXRenderBundleProvider::bundleFolder()) & 0x0077, QFileDevice::Permissions());
    kxRemoveAll(*bundles);
}

// Covers two kinds of failure: a task that cannot be rendered fails the whole call, while a failed
// write costs only its own task the entry. In both cases the bundles already written for the
// failed part must be gone.
TEST(KXRenderBundleProvider, FailuresLeaveNoBundles)
{
    KXBundleLibrary lib;
    const QStringList before = KXBundleLibrary::bundlesOnDisk();
    KXRenderBundleProvider provider;
    // A task without versions: none for the call, and nothing of the earlier tasks left.
    EXPECT_FALSE(provider.renderBundlePathsForRenderTasks(
        {lib.task(QStringLiteral("A"), 2), lib.task(QStringLiteral("B"), 2), lib.task(QStringLiteral("C"), 1, false)}));
    // A and B are valid and come before C, so up to four bundles may have been written by the time
    // C fails; the unchanged listing shows that none stays.
    EXPECT_EQ(KXBundleLibrary::bundlesOnDisk(), before);
    EXPECT_FALSE(provider.renderBundlePathsForRenderTasks({}));

    // The second write fails: that task gets no entry and keeps no bundle; the other renders.
    int writes = 0;
    // The counter runs across tasks: D's configurations are writes 1 and 2 and E's is write 3. So
    // D's first bundle really reaches the disk before its second is refused, and the provider has
    // to delete it.
    KXRenderBundleProvider::setBundleWriter([&](const KRRenderJobBundle& bundle, const QString& path) {
        if (++writes == 2)
            return KPError(QStringLiteral("tests"), 1, {});
        return bundle.writeToBundleAtPath(path);
    });
    const KXRenderTaskRef failing = lib.task(QStringLiteral("D"), 2);
    const KXRenderTaskRef good = lib.task(QStringLiteral("E"), 1);
    const auto bundles = provider.renderBundlePathsForRenderTasks({failing, good});
    // The writer is static and captures a local by reference. It is reset before the first
    // assertion on the result, as a failing ASSERT returns from the test and would leave later
    // tests with a dangling reference.
    KXRenderBundleProvider::setBundleWriter(nullptr);
    ASSERT_TRUE(bundles);
    EXPECT_FALSE(bundles->contains(failing->uid()));
    ASSERT_EQ(bundles->value(good->uid()).size(), 1);
    EXPECT_EQ(KXBundleLibrary::bundlesOnDisk().size(), before.size() + 1);
    kxRemoveAll(*bundles);
}

// Checks the start frame and rate derived from a clip's range: the start, or 0 if it is missing or
// negative, plus the in-point when the settings are limited to in and out. A missing or zero rate
// becomes 24.
TEST(KXRenderBundleProvider, TimecodeOfTheClipsRange)
{
    struct Case
    {
        const char* name;
        std::optional<double> fps;
        std::optional<qint64> start;
        std::optional<qint64> inPoint;
        bool limit;
        qint64 expectedStart;
        double expectedFps;
    };
    // Limited, the first case starts at 86400 + 48 = 86448; unlimited, the same in-point is
    // ignored. An in-point of -1 adds nothing, so 86400 stays and does not become 86399. With a
    // start of -1 the sum begins at 0, giving 48 and not 47.
    const Case cases[] = {
        {"limited to in and out", 23.976, 86400, 48, true, 86448, 23.976},
        {"unlimited", 23.976, 86400, 48, false, 86400, 23.976},
        {"no in-point with the limit", 23.976, 86400, -1, true, 86400, 23.976},
        {"negative start", 23.976, -10, std::nullopt, false, 0, 23.976},
        {"header without timecode, limited", 23.976, -1, 48, true, 48, 23.976},
        {"header without timecode", 23.976, -1, 48, false, 0, 23.976},
        {"no frame rate", 0.0, 100, std::nullopt, false, 100, 24.0},
        {"no range", std::nullopt, std::nullopt, 10, true, 10, 24.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KRQuicktimeExportSettings settings;
        settings.setLimitToInOutPoints(c.limit);
        KXRenderBundleProvider::applyTimecode(settings, c.fps, false, c.start, QStringLiteral("A001"), c.inPoint);
        const auto track = settings.timecodeSettings();
        ASSERT_TRUE(track);
        EXPECT_EQ(track->startFrame(), c.expectedStart);
        EXPECT_DOUBLE_EQ(track->framesPerSecond(), c.expectedFps);
        EXPECT_FALSE(track->dropFlag());
        EXPECT_EQ(track->reelName(), QStringLiteral("A001"));
        EXPECT_EQ(settings.frameRate(), (KRFrameRate{c.expectedFps, false}));
    }
}

// The search looks at the names in the frame's folder and takes an AIFF, whatever the case of its
// extension.
TEST(KXRenderBundleProvider, SoundFileBesideTheFrames)
{
    QTemporaryDir folder;
    // The files stay empty because only their names matter. Two of them qualify, take.AIF and
    // z.aif, and the first by name is expected; take.wav is there to be passed over.
    for (const char* name : {"take.wav", "take.AIF", "frame_000000.tif", "z.aif"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(KXRenderBundleProvider::soundFilePathBesideFrame(folder.filePath(QStringLiteral("frame_000000.tif"))),
              folder.filePath(QStringLiteral("take.AIF")));
    // With both AIFFs gone only the WAV file and the frame remain, and neither counts as sound.
    QFile::remove(folder.filePath(QStringLiteral("take.AIF")));
    QFile::remove(folder.filePath(QStringLiteral("z.aif")));
    EXPECT_EQ(KXRenderBundleProvider::soundFilePathBesideFrame(folder.filePath(QStringLiteral("frame_000000.tif"))),
              QString());
    EXPECT_EQ(KXRenderBundleProvider::soundFilePathBesideFrame(QStringLiteral("/nonexistent/folder/frame.tif")), QString());
}

// The camera's import settings from the preset only where it stores them for the camera's
// class; otherwise the device makes its own (a null base).
TEST(KXRenderBundleProvider, ThePresetsImportSettingsForTheCamerasClassOnly)
{
    KXBundleLibrary lib;
    KXRenderBundleProvider provider;
    struct Case
    {
        const char* name;
        QVariantMap import;
        bool base;
    };
    // The flag marks these settings, so that the check at the end can tell that the base carries
    // the preset's values and is not merely present.
    KRImportSettings bypassing;
    bypassing.setBypassFiltering(true);
    const Case cases[] = {
        {"no import settings", {}, false},
        {"only another class's", {{QStringLiteral("KRR3DImportSettings"), QVariantMap()}}, false},
        {"the camera's class",
         {{QStringLiteral("KRImportSettings"), bypassing.serializationDictionaryWithoutSuperClasses()}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one preset, so the import entry is removed first; otherwise the settings
        // of one case would still be there in the next.
        QVariantMap configuration = lib.preset->configuration();
        configuration.remove(QStringLiteral("import"));
        if (!c.import.isEmpty())
            configuration.insert(QStringLiteral("import"), c.import);
        lib.preset->setConfiguration(configuration);
        // The fake device keeps its requests from case to case. Skipping those counted here leaves
        // just the ones of this call.
        const qsizetype before = lib.device->requests().size();
        const KXRenderTaskRef task = lib.task(QStringLiteral("I"), 1);
        const auto bundles = provider.renderBundlePathsForRenderTasks({task});
        ASSERT_TRUE(bundles);
        const QList<KXFakeInputDevice::Request> requests = lib.device->requests().mid(before);
        ASSERT_FALSE(requests.isEmpty());
        EXPECT_EQ(requests.first().outputMode, 1);
        EXPECT_EQ(bool(requests.first().base), c.base);
        if (c.base) {
            EXPECT_TRUE(requests.first().base->bypassFiltering());
        }
        kxRemoveAll(*bundles);
    }
}

// A Digital Bolex take whose frame folder holds its sound: the bundle's movie settings name the
// AIFF while embedding is on; embedding off, or another camera, names none.
TEST(KXRenderBundleProvider, TheSoundOfADigitalBolexTakeGoesIntoItsBundle)
{
    KXBundleLibrary lib;
    QTemporaryDir card;
    for (const char* name : {"take_000001.tif", "take_000002.tif", "take.wav", "take.AIF"}) {
        QFile file(card.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    struct Case
    {
        const char* name;
        QString plugin;
        bool embed;
        QString sound;
    };
    const QString bolex = QStringLiteral("com.korvane.importPlugin.dng.bolex.digitalbolex");
    const Case cases[] = {
        {"Digital Bolex, embedding on", bolex, true, card.filePath(QStringLiteral("take.AIF"))},
        {"Digital Bolex, embedding off", bolex, false, QString()},
        {"another camera", QStringLiteral("com.korvane.importPlugin.generic"), true, QString()},
    };
    KXRenderBundleProvider provider;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KRQuicktimeExportSettings settings;
        settings.setTryToEmbedAudio(c.embed);
        lib.preset->setConfiguration({{QStringLiteral("export"), settings.serializationDictionary()}});
        // The sequence path names the frame range 1 to 2 and a number of six digits, which matches
        // take_000001.tif and take_000002.tif above.
        const KXVideoResourceRef resource =
            insertNewResourceWithPath(lib.context(), card.filePath(QStringLiteral("take_1-2######.tif")), true);
        ASSERT_TRUE(resource);
        KXMediaClipSpec clip{QStringLiteral("DB")};
        // The plugin identifier is the only thing that differs between the first and the last
        // case, so it alone decides there whether the sound is named.
        clip.identifier = c.plugin;
        const KXRenderTaskRef task = lib.task(clip, 1, true, {resource});
        const auto bundles = provider.renderBundlePathsForRenderTasks({task});
        ASSERT_TRUE(bundles);
        const QStringList paths = bundles->value(task->uid());
        ASSERT_EQ(paths.size(), 1);
        const auto bundle = KRRenderJobBundle::initWithBundlePath(paths.first());
        ASSERT_TRUE(bundle);
        const auto movie = std::dynamic_pointer_cast<KRQuicktimeExportSettings>(bundle->exportSettings());
        ASSERT_TRUE(movie);
        EXPECT_EQ(movie->soundFilePath(), c.sound);
        kxRemoveAll(*bundles);
    }
}
