// The timecode-track wizard through its panel and a scripted presenter: titles, the start
// marking, the devices and file types offered; one file's write (old tracks replaced, read back)
// and its refusals; the warning's Cancel, its suppression, and the failure report. The movies
// are made with ffmpeg and read back with ffprobe (skipped without them).
#include "app/exchange/tests/KXLibraryWizardFixture.h"
#include "app/ingest/KUProgressPanel.h"
#include "app/ingest/KXTimecodeTrackWizard.h"
#include "app/wizards/KXResourceSelectionPlaceholder.h"
#include "app/wizards/KXVideoResourceSelectionWizardStep.h"
#include "app/wizards/KXWizardPanelController.h"
#include "app/wizards/tests/KXWizardTestSupport.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/media/KPMovieEditing.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPPresenter.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "shared/library/KXSelectionController.h"
#include "tools/timecode/KVTimecodeTrack.h"

#include <QCheckBox>
#include <QPushButton>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Given to two of the fixture's clips so that the wizard offers them; a clip of another device is
// left out of the list.
const QString kxAlexa = QStringLiteral("com.korvane.importPlugin.arri.alexa");

// Both tools are needed: ffmpeg makes the movies and ffprobe reads the written tracks back.
bool kxTimecodeHaveFfmpeg()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty();
}

// A small movie at the path, with a timecode track when one is given.
void kxTimecodeMakeMovie(const QString& path, const QString& timecode = QString())
{
    // Twelve frames at 24 fps give half a second of pictures. The "-y" matters because some tests
    // make the movie over a file that already exists, which ffmpeg would otherwise not overwrite.
    QStringList arguments{"-v",        "error", "-y",   "-f",   "lavfi", "-i", "testsrc=s=64x36:r=24",
                          "-frames:v", "12",    "-c:v", "mjpeg"};
    if (!timecode.isEmpty())
        arguments << QStringLiteral("-timecode") << timecode;
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), arguments << path);
    // A failed ASSERT here leaves only this helper; the calling test is marked as failed but runs
    // on.
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
}

// "reel,timecode" of each timecode stream ffprobe finds.
QStringList kxTimecodeStreams(const QString& path)
{
    // Timecode tracks are data streams, hence "d", and "csv=p=0" drops the section name from each
    // line. A stream without a reel name prints its timecode alone. If ffprobe fails the list is
    // empty, so a caller has to check for the exact tracks it expects.
    QProcess process;
    process.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "d", "-show_entries",
                                              "stream_tags=timecode,reel_name", "-of", "csv=p=0", path});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray kxTimecodeRead(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Adds two things to the library fixture: clips of a device the wizard accepts, and a clean state
// of the "don't show again" default. That default outlives a wizard, so it is removed both before
// and after each test.
struct KXTimecodeWizardFixture : KXLibraryWizardFixture
{
    KXTimecodeWizardFixture()
    {
        KPUserDefaults::standardUserDefaults().removeObjectForKey(KXTimecodeTrackWizard::dontShowWarningKey);
        // Two ALEXA movies; the third clip stays the generic device's.
        for (int index : {0, 1})
            library.clips[index]->setImportPluginIdentifier(kxAlexa);
    }
    ~KXTimecodeWizardFixture()
    {
        // A test that ticks the warning's box leaves the default set; without this, the warning
        // would stay away from later tests that expect it.
        KPUserDefaults::standardUserDefaults().removeObjectForKey(KXTimecodeTrackWizard::dontShowWarningKey);
    }
    std::shared_ptr<KXTimecodeTrackWizard> start()
    {
        // The wizard reads the fixture's selection, so a test sets the selection and the clips'
        // properties before it calls this.
        auto wizard = std::make_shared<KXTimecodeTrackWizard>(selection);
        EXPECT_TRUE(wizard->prepareWizard());
        return wizard;
    }
};

} // namespace

TEST(KXTimecodeTrackWizard, TitlesMarkingAndTheClipsOffered)
{
    KXTimecodeWizardFixture f;
    EXPECT_TRUE(KPClassRegistry::shared().classExists(QStringLiteral("KXTimecodeTrackWizard")));
    {
        // Nothing selected: every offered version starts marked; the generic clip is not offered.
        f.selection->setAllowNoCurrentVersion(true);
        f.select({});
        auto wizard = f.start();
        KXWizardPanelController* panel = wizard->wizardPanelController().get();
        panel->showPanel();
        EXPECT_EQ(panel->title(), QStringLiteral("Choose clips for adding timecode"));
        // Two of the three clips, because the third still has the generic device.
        EXPECT_EQ(panel->subTitle(), QStringLiteral("2 Clips selected"));
        EXPECT_EQ(wizard->binName(), QStringLiteral("Day 1"));
        f.close(panel);
    }
    {
        f.select({f.library.versions[1]});
        auto wizard = f.start();
        KXWizardPanelController* panel = wizard->wizardPanelController().get();
        panel->showPanel();
        EXPECT_EQ(panel->subTitle(), QStringLiteral("1 Clip selected"));
        // Both ALEXA clips are on offer here, but only the row of the selected version starts
        // ticked.
        EXPECT_EQ(kxTickedRows(*wizard->resourceSelectionWizardStepController()), 1);
        f.close(panel);
    }
    {
        // An MXF file of a suitable device is not a movie the track can be written into.
        f.select({});
        // The change stays in the fixture's library, so this block has to come after those that
        // count two suitable clips. One ALEXA clip is left.
        f.library.resources[0]->setFileType(QStringLiteral("mxf"));
        auto wizard = f.start();
        KXWizardPanelController* panel = wizard->wizardPanelController().get();
        panel->showPanel();
        EXPECT_EQ(panel->subTitle(), QStringLiteral("1 Clip selected"));
        f.library.clips[1]->setImportPluginIdentifier(QStringLiteral("com.korvane.importPlugin.r3d"));
        // The step is already on screen when the device changes, so its list and its output are
        // refreshed by hand. The subtitle is then asked of the wizard directly instead of being
        // read from the panel.
        wizard->resourceSelectionWizardStepController()->updateSearchString();
        wizard->resourceSelectionWizardStepController()->updateOutput();
        EXPECT_EQ(wizard->wizardSubTitleForStep(*panel, wizard->resourceSelectionWizardStepController().get()),
                  QStringLiteral("0 Clips selected"));
        f.close(panel);
    }
}

TEST(KXTimecodeTrackWizard, OneFileGetsExactlyTheTrackWrittenOrAReason)
{
    if (!kxTimecodeHaveFfmpeg())
        GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("timecode-wizard"));
    KXTimecodeTrackWizard::Item item;
    item.path = folder + QStringLiteral("/A001C001.mov");
    kxTimecodeMakeMovie(item.path, QStringLiteral("10:00:00:00"));
    item.fps = 25.0;
    // 90000 frames at 25 fps are 3600 seconds, so the track has to start at 01:00:00:00. The rate
    // comes from the item and not from the movie, which was made at 24 fps.
    item.startFrame = 90000;
    item.reelName = QStringLiteral("A001");
    item.comment = QStringLiteral("Shot 12");
    // An existing track is replaced, not joined: one track, the new start and reel.
    EXPECT_FALSE(KXTimecodeTrackWizard::writeTimecodeTrack(item));
    EXPECT_EQ(kxTimecodeStreams(item.path), QStringList{QStringLiteral("A001,01:00:00:00")});
    // Drop frame at 29.97 follows the calculator's drop-frame rules.
    item.fps = double(float(29.97));
    item.drop = true;
    // Drop frame counts 17982 frames in ten minutes and 107892 in an hour. Frame 107890 is
    // therefore two frames short of the hour, which reads 00:59:59;28; the semicolon marks drop
    // frame.
    item.startFrame = 107890;
    EXPECT_FALSE(KXTimecodeTrackWizard::writeTimecodeTrack(item));
    EXPECT_EQ(kxTimecodeStreams(item.path), QStringList{QStringLiteral("A001,00:59:59;28")});

    // One way to spoil a good item. The change is applied to a copy, and the name shows in the
    // trace when a check fails.
    struct Refusal
    {
        const char* name;
        std::function<void(KXTimecodeTrackWizard::Item&)> change;
    };
    // The base item is still the drop-frame one from above, so each entry sets only what it needs
    // to be refused. At 25 fps a day has 2160000 frames, and 25 * 3600 * 25 = 2250000 is the start
    // of a 25th hour.
    const Refusal refusals[] = {
        {"drop frame at 25", [](auto& i) { i.fps = 25.0, i.drop = true; }},
        {"beyond 24 hours", [](auto& i) { i.fps = 25.0, i.drop = false, i.startFrame = 25LL * 3600 * 25; }},
        {"no timecode", [](auto& i) { i.startFrame.reset(); }},
        {"no movie", [&folder](auto& i) { i.path = folder + QStringLiteral("/missing.mov"); }},
    };
    // Holds the file after both successful writes; each refusal has to leave exactly these bytes.
    const QByteArray before = kxTimecodeRead(item.path);
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        KXTimecodeTrackWizard::Item changed = item;
        refusal.change(changed);
        const KPError error = KXTimecodeTrackWizard::writeTimecodeTrack(changed);
        EXPECT_TRUE(error);
        // The error must carry some text, either a reason or a description, since the report has
        // to tell the user why a file was refused.
        EXPECT_FALSE(error.localizedFailureReason().isEmpty() && error.localizedDescription().isEmpty());
        EXPECT_EQ(kxTimecodeRead(item.path), before);
    }
}

TEST(KXTimecodeTrackWizard, CancelWritesNothingSuppressedWarningWritesAndFailuresAreReported)
{
    if (!kxTimecodeHaveFfmpeg())
        GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    KXTimecodeWizardFixture f;
    f.selection->setAllowNoCurrentVersion(true);
    f.select({});
    kxTimecodeMakeMovie(f.library.paths[0]);
    // The second clip's file is no movie: it must be named in the report.
    const QByteArray notAMovie = kxTimecodeRead(f.library.paths[1]);
    // Wizards an earlier test of the process left closing are not this test's.
    const int open = KXWizardViewController::openWizardCount();
    auto wizard = f.start();
    KXWizardPanelController* panel = wizard->wizardPanelController().get();
    panel->showPanel();
    const QByteArray original = kxTimecodeRead(f.library.paths[0]);

    // The answer is queued first because the alert is asked for inside wizardShouldFinish. The
    // second button is Cancel.
    f.presenter->answerAlert(QStringLiteral("Warning"), KPAlertSecondButtonReturn);
    // The result is false after Cancel and also when the work starts, so it can't tell the two
    // apart; the running state, the file and the count of open wizards do.
    EXPECT_FALSE(wizard->wizardShouldFinish(*panel));
    EXPECT_FALSE(wizard->isRunning());
    EXPECT_EQ(kxTimecodeRead(f.library.paths[0]), original);
    // Cancel keeps the wizard open, and the same wizard is finished again below with OK.
    EXPECT_EQ(KXWizardViewController::openWizardCount(), open + 1);
    const auto& warning = f.presenter->calls().last();
    EXPECT_EQ(warning.alert.informativeText,
              QStringLiteral("You are about to change files in place. This wizard will not copy your files before "
                             "modifying them.\n\nPlease make sure you have backups of your files."));
    EXPECT_EQ(warning.alert.buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}));

    // The box ticked and OK: the work runs, the report names the file that is no movie.
    f.presenter->answerAlert(QStringLiteral("Warning"), KPAlertFirstButtonReturn, [](QWidget* accessory) {
        if (auto* box = qobject_cast<QCheckBox*>(accessory))
            box->setChecked(true);
    });
    // The report appears while the test waits for the work, so its answer must also be queued
    // beforehand. It is found by its text: one failure among two files.
    f.presenter->answerAlert(KXTimecodeTrackWizard::failureMessage(1, 2), KPAlertFirstButtonReturn);
    EXPECT_FALSE(wizard->wizardShouldFinish(*panel));
    // The wizard closes by itself once the report is answered. The test is "at most" because
    // wizards left over from earlier tests may close during the wait too.
    ASSERT_TRUE(kxWizardWaitFor([open] { return KXWizardViewController::openWizardCount() <= open; }, 60000));
    EXPECT_TRUE(KPUserDefaults::standardUserDefaults().boolForKey(KXTimecodeTrackWizard::dontShowWarningKey));
    EXPECT_EQ(kxTimecodeStreams(f.library.paths[0]), QStringList{QStringLiteral("A001,01:00:00:00")});
    ASSERT_EQ(wizard->failures().size(), 1);
    EXPECT_EQ(wizard->failures().first().path, f.library.paths[1]);
    EXPECT_EQ(kxTimecodeRead(f.library.paths[1]), notAMovie);
    EXPECT_EQ(f.presenter->calls().last().text, QStringLiteral("Timecode tracks were not added to 1 of 2 files"));
    EXPECT_TRUE(f.presenter->calls().last().alert.informativeText.startsWith(f.library.paths[1] + QStringLiteral(": ")));

    // Suppressed: no warning; a file the run is stopped before is left alone.
    const int calls = int(f.presenter->calls().size());
    // The second file is now a real movie that could be written, so only the stop can explain why
    // it stays unchanged.
    kxTimecodeMakeMovie(f.library.paths[1]);
    const QByteArray second = kxTimecodeRead(f.library.paths[1]);
    auto again = f.start();
    again->wizardPanelController()->showPanel();
    EXPECT_FALSE(again->wizardShouldFinish(*again->wizardPanelController()));
    // The first file may or may not be written by the time the stop takes effect, so only the
    // second one is checked. A file skipped this way does not count as a failure.
    again->stop();
    ASSERT_TRUE(kxWizardWaitFor([open] { return KXWizardViewController::openWizardCount() <= open; }, 60000));
    EXPECT_TRUE(again->failures().isEmpty());
    for (qsizetype index = calls; index < f.presenter->calls().size(); ++index)
        EXPECT_NE(f.presenter->calls()[index].text, QStringLiteral("Warning"));
    EXPECT_EQ(kxTimecodeRead(f.library.paths[1]), second);
}

// A child killed after each step of the replacing save leaves a movie with its pictures and one
// timecode track, the old or the new, never none or two; the finished edit changes only the old
// 'moov''s type within the old length and appends the rest.
TEST(KXTimecodeTrackWizard, AKilledTrackEditLeavesTheOldOrTheNewTrack)
{
    if (!kxTimecodeHaveFfmpeg())
        GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("timecode-crash"));
    const QString source = folder + QStringLiteral("/source.mov");
    kxTimecodeMakeMovie(source, QStringLiteral("10:00:00:00"));
    // Returns a checksum for each decoded picture, so changes in the movie's structure don't
    // matter as long as the frames survive. The map to "0:v" keeps the timecode stream out of the
    // comparison.
    const auto pictures = [](const QString& path) {
        QProcess process;
        process.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-map", "0:v", "-f", "framemd5", "-"});
        process.waitForFinished(60000);
        return process.readAllStandardOutput();
    };
    const QByteArray frames = pictures(source);
    // Without this check, an ffmpeg that failed each time would give equal empty outputs and the
    // comparisons below would pass.
    ASSERT_FALSE(frames.isEmpty());
    const KPMovieSaveStep steps[] = {KPMovieSaveStep::SizedLastAtom, KPMovieSaveStep::Appended, KPMovieSaveStep::SyncedAppend,
                                     KPMovieSaveStep::FlippedOldMovie, KPMovieSaveStep::SyncedFlip};
    for (KPMovieSaveStep step : steps) {
        SCOPED_TRACE(int(step));
        const QString path = folder + QStringLiteral("/killed%1.mov").arg(int(step));
        ASSERT_TRUE(QFile::copy(source, path));
        // The hook is set only in the child's copy of the process, so the parent's complete edit
        // further down runs through all steps.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // _exit ends the child on the spot, with no destructors and no flushing of buffers, so
            // the file keeps only what had reached the system by that step.
            kpSetMovieSaveStepHook([step](KPMovieSaveStep done) {
                if (done == step)
                    ::_exit(0);
            });
            KVTimecodeTrack::addTimecodeTrack(path, 25.0, false, 90000, QStringLiteral("A001"), true, QString(), true);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const QStringList streams = kxTimecodeStreams(path);
        ASSERT_EQ(streams.size(), 1) << streams.join(u'|').toStdString();
        // The source was made without a reel name of its own, so the old track is recognised by
        // its timecode alone, whereas the new one must match in full.
        EXPECT_TRUE(streams[0].endsWith(QStringLiteral("10:00:00:00")) || streams[0] == QStringLiteral("A001,01:00:00:00"))
            << streams[0].toStdString();
        EXPECT_EQ(pictures(path), frames);
    }

    const QString whole = folder + QStringLiteral("/whole.mov");
    ASSERT_TRUE(QFile::copy(source, whole));
    const QByteArray before = kxTimecodeRead(whole);
    EXPECT_FALSE(KVTimecodeTrack::addTimecodeTrack(whole, 25.0, false, 90000, QStringLiteral("A001"), true, QString(), true));
    const QByteArray after = kxTimecodeRead(whole);
    ASSERT_GT(after.size(), before.size());
    QList<qsizetype> changed;
    // Only the old length is compared; what lies beyond it is the appended part.
    for (qsizetype at = 0; at < before.size(); ++at)
        if (before[at] != after[at])
            changed.append(at);
    // 'moov' and 'free' differ in each of their four letters, so renaming the atom changes exactly
    // four bytes. Players skip a 'free' atom, which is how this small write retires the old movie
    // description.
    ASSERT_EQ(changed.size(), 4);
    EXPECT_EQ(after.mid(changed.first(), 4), QByteArray("free"));
    EXPECT_EQ(before.mid(changed.first(), 4), QByteArray("moov"));
}
