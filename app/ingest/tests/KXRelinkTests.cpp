/*
 * Exercises relinking, which pairs clips with files found under another folder, at three levels.
 * Plain tests feed the rules hand-made clip keys and scan entries, tree tests run the scanner over
 * a temporary directory, and step tests put clips in a library context, drive the wizard and its
 * matching step, then read back titles, counts and operations. The tests that match real files
 * prepare the wizard with its clips first, then set the folder and collect its files, and read
 * results after the matching has run. Step tests share process-wide user defaults and an installed
 * presenter, so the fixture resets the defaults, and a test that installs a presenter also removes
 * it.
 */
#include "app/ingest/KXRelinkFileScanner.h"
#include "app/ingest/KXRelinkWizard.h"
#include "app/wizards/KXWizardPanelController.h"
#include "jobs/registration/KXRegisterRelinkJobsAndTasksOperation.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "model/KXFolder.h"
#include "model/KXHashInfo.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using Video = KXRelinkClipKeys::Video;

// Sizes are copied from the videos that have one, so fileSizes can be shorter than videos and the
// two lists must not be read by the same index. Equal sizes are kept twice: videos of 100 and 100
// bytes give two entries.
KXRelinkClipKeys kxClip(const QList<Video>& videos, bool sha1 = true)
{
    KXRelinkClipKeys keys;
    keys.videos = videos;
    for (const Video& video : videos)
        if (video.size)
            keys.fileSizes.append(*video.size);
    keys.everyHashHasSHA1 = sha1;
    return keys;
}

// The file name is whatever follows the last slash, so "/old/A/B/clip.mov" gives "clip.mov". The
// size is always filled in here, which is why the row for a clip without a recorded size builds
// its Video by hand.
Video kxVideo(const QString& absolutePath, qint64 size)
{
    return {size, absolutePath.section(QLatin1Char('/'), -1), absolutePath};
}

// Each row pairs one clip with the same fixed candidate and goes through both the plain rule and
// the keyed lookup, so a failure names its row and shows which of the two went wrong.
TEST(KXRelinkRules, MatchTable)
{
    const KXRelinkScanEntry candidate{QStringLiteral("/new/A/B/clip.mov"), 100, 5};
    struct Case
    {
        const char* what;
        KXRelinkClipKeys clip;
        bool foldersAbove;
        bool matches;
    } cases[] = {
        {"same size and name", kxClip({kxVideo(QStringLiteral("/old/A/B/clip.mov"), 100)}), false, true},
        {"its own current path", kxClip({kxVideo(QStringLiteral("/new/A/B/clip.mov"), 100)}), false, false},
        {"name differs in case only", kxClip({kxVideo(QStringLiteral("/old/A/B/Clip.mov"), 100)}), false, false},
        {"size differs", kxClip({kxVideo(QStringLiteral("/old/A/B/clip.mov"), 101)}), false, false},
        {"a hash without SHA-1", kxClip({kxVideo(QStringLiteral("/old/A/B/clip.mov"), 100)}, false), false, false},
        {"no size recorded", kxClip({{std::nullopt, QStringLiteral("clip.mov"), QStringLiteral("/old/clip.mov")}}), false,
         false},
        {"no video file", kxClip({}), false, false},
        {"two files of different sizes",
         kxClip({kxVideo(QStringLiteral("/old/A/B/clip.mov"), 100), kxVideo(QStringLiteral("/old2/A/B/clip.mov"), 200)}),
         false, false},
        {"folders: same two above", kxClip({kxVideo(QStringLiteral("/old/A/B/clip.mov"), 100)}), true, true},
        {"folders: another above B", kxClip({kxVideo(QStringLiteral("/old/X/B/clip.mov"), 100)}), true, false},
        // A plain suffix test: "XA/B/clip.mov" ends with "A/B/clip.mov" (the job's SHA-1 check
        // then refuses wrong content).
        {"folders: XA ends with A", kxClip({kxVideo(QStringLiteral("/old/XA/B/clip.mov"), 100)}), true, true},
    };
    for (const Case& c : cases) {
        // With the folder test on, the 1 compares the parent folder and one more above it. The
        // candidate's tail is then "A/B/clip.mov", so "/old/X/B/clip.mov" fails although its
        // parent is also B.
        const KXRelinkRules::Settings settings{c.foldersAbove, 1};
        EXPECT_EQ(KXRelinkRules::matches(c.clip, candidate, settings), c.matches) << c.what;
        // The keyed path agrees with the rule.
        const auto keyed = KXRelinkRules::matchingIndices({c.clip}, {candidate}, settings);
        // The keyed call returns one list of candidate indices per clip. With a single clip its
        // answer is the front list, and an empty list means no match.
        EXPECT_EQ(!keyed.front().empty(), c.matches) << c.what << " (keyed)";
    }
}

// Compares the keyed lookup and the duplicate flags with brute-force loops over the simple
// pairwise rules. The value ranges are kept small on purpose: 40 names and 4 sizes make 160
// combinations, so 300 candidates give a clip about two with its own name and size. Wider ranges
// would leave nearly every list empty and the comparison would prove little.
TEST(KXRelinkRules, KeyedMatchingAndDuplicatesEqualThePlainRules)
{
    // The fixed seed gives the same data on each run, so a failing row can be reproduced. Adding
    // or removing a draw shifts all the values after it.
    QRandomGenerator random(143);
    std::vector<KXRelinkClipKeys> clips;
    std::vector<KXRelinkScanEntry> candidates;
    const auto name = [&] { return QStringLiteral("C%1.mov").arg(random.bounded(40)); };
    // "XA" is there because it ends with "A": a clip under XA/R also passes the suffix test for a
    // candidate under A/R, and the keyed lookup has to find that pair too.
    const auto folder = [&] { return QStringList{"A", "B", "XA"}.at(random.bounded(3)); };
    for (int i = 0; i < 300; ++i) {
        const QString file = name();
        const qint64 size = random.bounded(4);
        QList<Video> videos{kxVideo(QStringLiteral("/old/%1/R/%2").arg(folder(), file), size)};
        // About one clip in five gets a second video of the same name. Its size is drawn
        // separately, so three times in four it differs from the first, which covers the clips
        // that must match nothing because their sizes disagree.
        if (random.bounded(5) == 0)
            videos.append(kxVideo(QStringLiteral("/copy/%1/R/%2").arg(folder(), file), random.bounded(4)));
        // About one clip in ten is marked as having a hash without SHA-1 and so must match
        // nothing.
        clips.push_back(kxClip(videos, random.bounded(10) != 0));
        const QString path = QStringLiteral("/new/%1/R/%2").arg(folder(), name());
        candidates.push_back({path, qint64(random.bounded(4)), 5});
    }
    for (bool foldersAbove : {false, true}) {
        const KXRelinkRules::Settings settings{foldersAbove, 1};
        const auto keyed = KXRelinkRules::matchingIndices(clips, candidates, settings);
        for (size_t row = 0; row < clips.size(); ++row) {
            std::vector<qsizetype> plain;
            for (size_t index = 0; index < candidates.size(); ++index)
                if (KXRelinkRules::matches(clips[row], candidates[index], settings))
                    plain.push_back(qsizetype(index));
            // Whole lists are compared, so the keyed lookup must return candidate indices in
            // ascending order and without repeats, even for a clip with two videos that both fit
            // the same candidate.
            ASSERT_EQ(keyed[row], plain) << "row " << row;
        }
    }
    const std::vector<bool> flags = KXRelinkRules::duplicates(clips);
    for (size_t i = 0; i < clips.size(); ++i) {
        bool plain = false;
        // A clip counts as a duplicate if any other clip, before or after it, pairs with it. The
        // later clip is always passed first, so the check relies on one argument order and does
        // not require areDuplicates to be symmetric.
        for (size_t j = 0; j < clips.size(); ++j)
            plain = plain || (i != j && KXRelinkRules::areDuplicates(clips[std::max(i, j)], clips[std::min(i, j)]));
        ASSERT_EQ(flags[i], plain) << "row " << i;
    }
}

// Gives each test its own empty temporary directory, which is deleted together with the fixture.
struct KXRelinkTreeFixture : ::testing::Test
{
    // Parent folders are made first because opening a QFile does not create them. The file is
    // closed when it goes out of scope, so its full size is on disk before a scan starts. A failed
    // assertion here leaves only this helper, and the test itself runs on.
    void write(const QString& relative, int bytes = 0)
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
    }
    // The target is used exactly as given, while the link itself goes below the test directory.
    // symlink does not check that the target exists, which is how the dangling link can be made.
    void link(const QString& target, const QString& relative)
    {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(dir.filePath(relative)).constData()), 0);
    }
    // Turns entries into "folder path=size" strings, such as "a/y.mov=1", and checks on the way
    // that each full path is the scanned root plus that relative part. It uses EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    QStringList below(const std::vector<KXRelinkScanEntry>& entries) const
    {
        QStringList paths;
        for (const KXRelinkScanEntry& entry : entries) {
            EXPECT_EQ(entry.path, dir.path() + QLatin1Char('/') + entry.folderPath());
            paths.append(QStringLiteral("%1=%2").arg(entry.folderPath()).arg(entry.size));
        }
        return paths;
    }
    QTemporaryDir dir;
};

// The folder "a" sorts before "b.mov", so its content comes first, and inside it "y.mov" precedes
// the folder "z". Names starting with a dot are left out, and a hidden folder takes its content
// with it. The dangling link has no file behind it and is dropped, and the folder link must not
// make the tree appear a second time below a/loop.
TEST_F(KXRelinkTreeFixture, WalksDepthFirstInNameOrderWithoutHiddenEntriesOrLoops)
{
    write(QStringLiteral("b.mov"), 3);
    write(QStringLiteral("a/z/deep/deeper/clip.mov"), 5);
    write(QStringLiteral("a/y.mov"), 1);
    write(QStringLiteral(".hidden.mov"), 2);
    write(QStringLiteral(".Trash/old.mov"), 2);
    write(QStringLiteral("a/._y.mov"), 2);
    link(dir.filePath(QStringLiteral("b.mov")), QStringLiteral("c-link.mov"));
    link(dir.path(), QStringLiteral("a/loop")); // a folder link back to the top
    link(dir.filePath(QStringLiteral("missing")), QStringLiteral("dangling.mov"));
    const std::vector<KXRelinkScanEntry> entries = KXRelinkFileScanner::scan(dir.path());
    // Each file once, links to files under their own path with their targets' size.
    EXPECT_EQ(below(entries), (QStringList{"a/y.mov=1", "a/z/deep/deeper/clip.mov=5", "b.mov=3", "c-link.mov=3"}));
    // A folder that does not exist gives an empty result, the same as a folder without files.
    EXPECT_TRUE(KXRelinkFileScanner::scan(dir.filePath(QStringLiteral("nothing"))).empty());
}

// The last argument is the reporting interval. With 25 files and an interval of 10 the callback
// sees 10 and 20, and the remaining five entries bring no closing report.
TEST_F(KXRelinkTreeFixture, ReportsProgressAndStops)
{
    for (int i = 0; i < 25; ++i)
        write(QStringLiteral("f%1.mov").arg(i, 2, 10, QLatin1Char('0')));
    QList<qint64> reports;
    KXRelinkFileScanner::scan(
        dir.path(), nullptr, [&](qint64 entries) { reports.append(entries); }, 10);
    EXPECT_EQ(reports, (QList<qint64>{10, 20}));
    std::atomic<bool> cancel{false};
    // The callback raises the flag at its first report, after ten entries. Exactly ten come back,
    // so the flag is looked at before another entry is added, and a stopped scan returns what it
    // has rather than nothing.
    const auto stopped = KXRelinkFileScanner::scan(
        dir.path(), &cancel, [&](qint64) { cancel = true; }, 10);
    EXPECT_EQ(stopped.size(), 10u);
}

// Holds a library with one volume and two temporary folders: old stands for the place where the
// clips were recorded, found for the folder that is searched. A clip's file counts as missing
// unless the test puts it below old with keep.
struct KXRelinkStepFixture : ::testing::Test
{
    KXRelinkStepFixture()
    {
        volume = library.insert<KXVolume>(QStringLiteral("Volume"));
        // Resource paths are relative to the volume, so with this mount path "/card/A.mov" means
        // the file card/A.mov below old.
        volume->setMountPath(old.path());
        // User defaults outlive a test. A value left behind would count as the user's own choice
        // and win over the registered default, and several tests depend on telling those two
        // apart.
        for (const QString& key :
             {KXRelinkMatchingWizardStep::matchByFoldersAboveKey, KXRelinkMatchingWizardStep::matchByFoldersAboveNumberKey,
              KXRelinkMatchingWizardStep::modeKey, KXRelinkMatchingWizardStep::replaceMissingResourcesKey})
            KPUserDefaults::standardUserDefaults().removeObjectForKey(key);
        // What an earlier step registered goes back to the first registration.
        KXRelinkMatchingWizardStep::registerDefaults();
    }
    // Makes one resource per path, all of the same size and type. Without sha1 the clip gets no
    // hash object at all, and type 0 together with a frame range in the path makes a file
    // sequence.
    KXVideoClipRef clip(const QString& name, const QStringList& relativePaths, qint64 size, bool sha1 = true, qint64 type = 1)
    {
        auto made = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        made->setName(name);
        for (const QString& path : relativePaths) {
            auto resource = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
            resource->setRelativePath(path);
            resource->setVolume(volume);
            resource->setFileSize(size);
            resource->setResourceType(type);
            resource->setOwner(made);
        }
        if (sha1) {
            auto hash = library.insert<KXHashInfo>(QStringLiteral("HashInfo"));
            hash->setSha1(QStringLiteral("0123"));
            hash->setResourceOwner(made);
        }
        return made;
    }
    // A clip's recorded file, present so that the clip has no missing file.
    void keep(const QString& relative, int bytes) { write(relative, bytes, old); }
    void write(const QString& relative, int bytes) { write(relative, bytes, found); }
    void write(const QString& relative, int bytes, const QTemporaryDir& root)
    {
        const QString path = root.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
    }
    // Passes the clips in directly instead of taking them from the selected folder. The bin name
    // has to be set by hand here because it appears in the wizard's titles.
    std::shared_ptr<KXRelinkWizard> wizard(const QList<KXResourceOwnerRef>& owners)
    {
        auto made = std::make_shared<KXRelinkWizard>(selection);
        made->setBinName(QStringLiteral("Day 1"));
        EXPECT_TRUE(made->prepareWizardWithOwners(owners));
        return made;
    }
    KXLibraryFixture library;
    // Has to stay below library: members are initialised in declaration order, and this
    // initialiser reads library.context.
    std::shared_ptr<KXSelectionController> selection = std::make_shared<KXSelectionController>(library.context);
    QTemporaryDir old;
    QTemporaryDir found;
    KXVolumeRef volume;
};

// Of the three clips only A can be relinked. B lacks a checksum and C is a sequence, so both are
// left out of the placeholders, yet the step still remembers that such clips were there.
TEST_F(KXRelinkStepFixture, ListsClipsWithChecksumsAndNoSequences)
{
    const auto listed = clip(QStringLiteral("A"), {QStringLiteral("/A.mov")}, 10);
    const auto unhashed = clip(QStringLiteral("B"), {QStringLiteral("/B.mov")}, 10, false);
    const auto sequence = clip(QStringLiteral("C"), {QStringLiteral("/C/C.[000-010].dpx")}, 10, true, 0);
    auto made = wizard({listed, unhashed, sequence});
    const auto step = made->matchingWizardStep();
    EXPECT_EQ(step->numberOfPlaceholders(), 1);
    EXPECT_TRUE(step->someOwnersHaveNoChecksum());
    EXPECT_TRUE(step->someOwnersAreSequences());
    EXPECT_EQ(step->finishButtonTitle(), QStringLiteral("Start Relink"));
    EXPECT_EQ(made->wizardTitleForStep(*made->wizardPanelController(), step.get()),
              QStringLiteral("Choose Files for Relink with Day 1"));
}

// Clip A's 7-byte file turns up in two folders and each find becomes its own task, while B's only
// namesake is 8 bytes instead of 9 and stays unmatched. Nothing is ticked by hand, so matches
// start out ticked.
TEST_F(KXRelinkStepFixture, TwoTickedMatchesGiveTwoTasksOfOneResource)
{
    const auto a = clip(QStringLiteral("A"), {QStringLiteral("/card/A.mov")}, 7);
    const auto b = clip(QStringLiteral("B"), {QStringLiteral("/card/B.mov")}, 9);
    keep(QStringLiteral("card/B.mov"), 9); // A's file is missing, B's is not
    write(QStringLiteral("day1/A.mov"), 7);
    write(QStringLiteral("day2/A.mov"), 7);
    write(QStringLiteral("day2/B.mov"), 8); // another size
    auto made = wizard({a, b});
    const auto step = made->matchingWizardStep();
    // Does step by step, on this thread, what startFileScanner does with a worker: name the
    // folder, collect its files, then match. Without the rematch the collected files would not yet
    // be paired with clips.
    step->setFolderURL(found.path());
    step->addFilesFromFolderURL(found.path());
    step->rematch();
    EXPECT_EQ(made->wizardTitleForStep(*made->wizardPanelController(), step.get()),
              QStringLiteral("Review Matched Files for Relink with Day 1"));
    // A missing file turned replacing on (a registered default); the user's own value wins.
    EXPECT_TRUE(KPUserDefaults::standardUserDefaults().boolForKey(KXRelinkMatchingWizardStep::replaceMissingResourcesKey));
    // The subtitle follows this default without another rematch, so the same matches are described
    // with and without replacing.
    KPUserDefaults::standardUserDefaults().setBool(false, KXRelinkMatchingWizardStep::replaceMissingResourcesKey);
    EXPECT_EQ(made->wizardSubTitleForStep(*made->wizardPanelController(), step.get()),
              QStringLiteral("Relinking 1 of 2 clips."));
    KPUserDefaults::standardUserDefaults().setBool(true, KXRelinkMatchingWizardStep::replaceMissingResourcesKey);
    EXPECT_EQ(made->wizardSubTitleForStep(*made->wizardPanelController(), step.get()),
              QStringLiteral("Relinking 1 of 2 clips, replacing any mising file resource of 1 clip."));
    const QList<std::shared_ptr<KPOperation>> operations = made->modalOperations();
    ASSERT_EQ(operations.size(), 2);
    auto* registration = dynamic_cast<KXRegisterRelinkJobsAndTasksOperation*>(operations.first().get());
    ASSERT_TRUE(registration);
    const KPManagedObjectID resource = KUManagedObjectCopying::permanentObjectID(a->primaryResource());
    // This list and the path list run in parallel: entry 0 pairs A's resource with day1/A.mov and
    // entry 1 pairs the same resource with day2/A.mov. The ID must therefore appear twice, and B
    // adds nothing to either list.
    EXPECT_EQ(registration->verifyingResourceIDs(), (KXObjectIDList{resource, resource}));
    EXPECT_EQ(registration->verifyPaths(),
              (QStringList{found.filePath(QStringLiteral("day1/A.mov")), found.filePath(QStringLiteral("day2/A.mov"))}));
    EXPECT_TRUE(registration->replaceMissing());
    EXPECT_EQ(registration->sourcePath(), found.path());
    // The second operation waits for the registration, so it cannot start before the jobs and
    // tasks have been registered.
    EXPECT_TRUE(operations.last()->dependencies().contains(operations.first()));
}

// Changes only user defaults once the first match is made. The step has to notice each change by
// itself, since rematch is not called again.
TEST_F(KXRelinkStepFixture, ModeChangeTurnsReplacingOnUnlessTheUserChoseAndTheFolderTestRematches)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const auto a = clip(QStringLiteral("A"), {QStringLiteral("/old/X/B/A.mov")}, 7);
    keep(QStringLiteral("old/X/B/A.mov"), 7);
    write(QStringLiteral("A/B/A.mov"), 7);
    auto made = wizard({a});
    const auto step = made->matchingWizardStep();
    step->setFolderURL(found.path());
    step->addFilesFromFolderURL(found.path());
    step->rematch();
    EXPECT_EQ(step->numberOfMatchingPlaceholders(), 1);
    EXPECT_FALSE(defaults.boolForKey(KXRelinkMatchingWizardStep::replaceMissingResourcesKey));
    defaults.setInteger(1, KXRelinkMatchingWizardStep::modeKey);
    EXPECT_TRUE(defaults.boolForKey(KXRelinkMatchingWizardStep::replaceMissingResourcesKey));
    // Mode 1 lists only clips with a missing file: this one has none.
    EXPECT_TRUE(step->placeholderArrayController()->arrangedObjects().isEmpty());
    defaults.setBool(false, KXRelinkMatchingWizardStep::replaceMissingResourcesKey);
    // Passing through 0 makes the return to 1 a real change. Writing 1 over 1 would not show
    // whether a mode change respects the user's value.
    defaults.setInteger(0, KXRelinkMatchingWizardStep::modeKey);
    defaults.setInteger(1, KXRelinkMatchingWizardStep::modeKey);
    EXPECT_FALSE(defaults.boolForKey(KXRelinkMatchingWizardStep::replaceMissingResourcesKey)); // the user's value stays
    // Mode 0 brings the clip back into the list, so the count below depends on the folder test
    // alone.
    defaults.setInteger(0, KXRelinkMatchingWizardStep::modeKey);
    // The folder test: X/B/A.mov does not end with A/B/A.mov.
    defaults.setBool(true, KXRelinkMatchingWizardStep::matchByFoldersAboveKey);
    EXPECT_EQ(step->numberOfMatchingPlaceholders(), 0);
    // With 0 only the parent folder is compared: "X/B/A.mov" does end with "B/A.mov", so the clip
    // matches again.
    defaults.setInteger(0, KXRelinkMatchingWizardStep::matchByFoldersAboveNumberKey);
    EXPECT_EQ(step->numberOfMatchingPlaceholders(), 1);
}

TEST_F(KXRelinkStepFixture, TheWalkRunsOnAWorkerAndMatchesOnceAtTheEnd)
{
    const auto a = clip(QStringLiteral("A"), {QStringLiteral("/card/A.mov")}, 7);
    write(QStringLiteral("x/y/A.mov"), 7);
    auto made = wizard({a});
    const auto step = made->matchingWizardStep();
    bool finished = false;
    // Set before the scan starts so that its end cannot be missed. The handler writes to a local
    // variable by reference, so the test has to stay in scope until it has run.
    step->setScanFinishedHandler([&] { finished = true; });
    step->setFolderURL(found.path());
    step->startFileScanner();
    EXPECT_TRUE(step->isScanning());
    QElapsedTimer timer;
    timer.start();
    // The end of the scan arrives through this thread's event loop, so a plain blocking wait would
    // never see it. The ten-second limit turns a scan that hangs into a failed assertion. No
    // rematch call follows, so the match counted below comes from the scan's own end.
    while (!finished && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(finished);
    EXPECT_FALSE(step->isScanning());
    EXPECT_EQ(step->numberOfMatchingPlaceholders(), 1);
    EXPECT_EQ(step->scanStatusText(), QStringLiteral("1 files"));
}

// Takes the route through the current folder rather than passing clips in. One alert is expected
// for each kind of clip that cannot be relinked, checksums first, and the wizard still goes on
// with the one clip that is left.
TEST_F(KXRelinkStepFixture, ClipsWithoutChecksumsOrAsSequencesGetTheirNotices)
{
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(library.context.get(), QStringLiteral("P"));
    const KXFolderRef bin =
        XMManagedObjectContext::insertNewMediaBinWithParent(library.context.get(), project, QStringLiteral("Day 1"));
    for (const auto& owner : {clip(QStringLiteral("A"), {QStringLiteral("/A.mov")}, 10),
                              clip(QStringLiteral("B"), {QStringLiteral("/B.mov")}, 10, false),
                              clip(QStringLiteral("C"), {QStringLiteral("/C/C.[000-010].dpx")}, 10, true, 0)})
        XMManagedObjectContext::insertNewVersionWithResourceOwner(library.context.get(), owner, bin->mediaBinInfo());
    selection->setCurrentProject(project);
    selection->setCurrentFolder(bin);
    auto scripted = std::make_unique<KPScriptedPresenter>();
    // Installing moves ownership away, so this raw pointer is kept to read the recorded calls. It
    // must not be used once another presenter, or none, is installed.
    KPScriptedPresenter* presenter = scripted.get();
    KPPresenter::install(std::move(scripted));
    presenter->answerAlert(QStringLiteral("Missing Checksums"), KPAlertFirstButtonReturn);
    presenter->answerAlert(QStringLiteral("File Sequences not supported"), KPAlertFirstButtonReturn);
    auto made = std::make_shared<KXRelinkWizard>(selection);
    made->startWizard();
    QStringList alerts;
    for (const KPScriptedPresenter::Call& call : presenter->calls())
        if (call.kind == QLatin1String("alert"))
            alerts.append(call.alert.informativeText);
    EXPECT_EQ(alerts, (QStringList{QStringLiteral("Some clips have no checksum, they can't be relinked."),
                                   QStringLiteral("Some clips are file sequences, they can't be relinked.")}));
    ASSERT_TRUE(made->matchingWizardStep());
    EXPECT_EQ(made->matchingWizardStep()->numberOfPlaceholders(), 1);
    EXPECT_EQ(made->binName(), QStringLiteral("Day 1"));
    EXPECT_EQ(made->mediaBinObjectID(), KUManagedObjectCopying::permanentObjectID(bin));
    if (made->wizardPanelController())
        made->wizardPanelController()->hidePanel();
    KPPresenter::install(nullptr);
}

// Pins the limit from both sides: 1500 clips pass without a question, 1501 bring up the alert.
TEST_F(KXRelinkStepFixture, LargeFoldersAsk)
{
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(library.context.get(), QStringLiteral("P"));
    const KXFolderRef bin =
        XMManagedObjectContext::insertNewMediaBinWithParent(library.context.get(), project, QStringLiteral("Day 1"));
    selection->setCurrentFolder(bin);
    qsizetype made = 0;
    for (qsizetype count : {qsizetype(1500), qsizetype(1501)}) {
        // The counter carries over between passes, so the second one adds a single clip to the
        // same bin instead of building 1501 new ones.
        for (; made < count; ++made) {
            const auto owner = clip(QStringLiteral("C%1").arg(made), {QStringLiteral("/c.mov")}, 1);
            XMManagedObjectContext::insertNewVersionWithResourceOwner(library.context.get(), owner, bin->mediaBinInfo());
        }
        auto scripted = std::make_unique<KPScriptedPresenter>();
        KPScriptedPresenter* presenter = scripted.get();
        KPPresenter::install(std::move(scripted));
        // The answer is prepared in both passes. If it is still unused afterwards, no alert was
        // shown, which is what the 1500 pass has to prove.
        presenter->answerAlert(QStringLiteral("Selected folder is quite large"), KPAlertFirstButtonReturn);
        auto wizard = std::make_shared<KXRelinkWizard>(selection);
        // 1500 clips show the wizard at once; 1501 ask, and Cancel shows nothing.
        EXPECT_EQ(wizard->prepareWizard(), count == 1500) << count;
        EXPECT_EQ(presenter->hasUnusedAnswers(), count == 1500) << count;
        KPPresenter::install(nullptr);
    }
}

} // namespace
