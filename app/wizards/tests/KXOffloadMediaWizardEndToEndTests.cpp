// The offload wizard's main road on the real panel: a generated card offloaded with the generic
// device to two shuttle drives with an MHL history, then the files, the history, the library and
// the usage counters checked. Offscreen in this process, and the same under xvfb-run in a child.
#include "app/activity/KXStatusBarViewController.h"
#include "app/info/KXDataSummaryController.h"
#include "app/ingest/KXInputDevicePopUpButtonController.h"
#include "app/ingest/KXOffloadMediaFileSelectionWizardStep.h"
#include "app/wizards/KXDestinationPathSelectionWizardStep.h"
#include "app/wizards/KXOffloadMediaWizard.h"
#include "app/wizards/KXVolumePlaceholder.h"
#include "app/wizards/KXWizardPanelController.h"
#include "app/wizards/tests/KXCopyWizardTestSupport.h"
#include "app/wizards/tests/KXWizardTestSupport.h"
#include "datastore/KDManagedObjectContext.h"
#include "inputdevice/KIDInputDevice.h"
#include "inputdevice/KIDPlaceholderImportFileScanner.h"
#include "logging/KLUsageLogger.h"
#include "model/KXActivityJob.h"
#include "model/KXOffloadJob.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXProjectInfo.h"
#include "model/KXResourceOwner.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "model/KXWorkState.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/tests/main/KorvaneTestChild.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/store/KPFetchRequest.h"
#include "shared/library/KXSelectionController.h"
#include "tools/mhl/tests/KXMHLTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// Counts the checks that failed, printing each.
struct KXOffloadRoadChecks
{
    int failures = 0;
    // The exact words "CHECK FAILED" matter: the virtual-display test searches the child's merged
    // output for them, so the prefix and that search have to change together. Each line is flushed
    // at once, so the checks printed before a crash or a timeout still reach the parent. A failed
    // check only raises the count and the road goes on.
    void check(bool holds, const QString& what)
    {
        std::printf("%s %s\n", holds ? "CHECK ok" : "CHECK FAILED", qPrintable(what));
        std::fflush(stdout);
        if (!holds)
            ++failures;
    }
};

// Writes a test pattern of 48 frames at 24 frames a second, so 48 / 24 = 2 seconds. The display
// checks rest on these numbers: a range of 48 frames and a duration of "2s 0f". With -y an
// existing file is overwritten instead of ffmpeg asking.
bool kxOffloadRoadMovie(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=320x180:rate=24"),
                  QStringLiteral("-frames:v"), QStringLiteral("48"), path});
    // All three tests are needed: the wait is false when ffmpeg never started or ran past 60
    // seconds, the exit status tells a crash from an ordinary end, and the exit code carries
    // ffmpeg's own errors.
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// With -s cmp prints nothing and answers by its exit code: 0 for equal bytes, 1 for a difference,
// more for trouble such as a missing file. A copy that was never made is therefore reported as not
// equal.
bool kxOffloadRoadSameFile(const QString& a, const QString& b)
{
    QProcess cmp;
    cmp.start(QStringLiteral("cmp"), {QStringLiteral("-s"), a, b});
    return cmp.waitForFinished(60000) && cmp.exitStatus() == QProcess::NormalExit && cmp.exitCode() == 0;
}

// The counters are read back from the user defaults after a synchronize, not from the logger's
// memory. A key never counted gives an invalid value, which converts to 0, so the later comparison
// with 1 fails and prints that 0.
qint64 kxOffloadRoadUsageCount(const QString& key)
{
    KPUserDefaults::standardUserDefaults().synchronize();
    const QVariantMap usage = KPUserDefaults::standardUserDefaults().dictionaryForKey(QStringLiteral("AnonymousUsageInfo"));
    return usage.value(KLUsageLogger::fullUsageKey(KPBundle::mainBundle().bundleIdentifier(), key)).toLongLong();
}

// Hidden files are included, so a leftover whose name starts with a dot is listed too; folders
// themselves are not. QDirIterator promises no order, hence the sort, which keeps the printed list
// the same from run to run.
QStringList kxOffloadRoadFiles(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// What the panes show of the offloaded clips: each 48-frame movie lasts "2s 0f" from
// 00:00:00:00, its two copies are two backups, and the status line counts each file once in
// the bin and in the project (whose camera roll holds a second version of every file).
void kxOffloadRoadDisplayChecks(KXOffloadRoadChecks& checks, KXCopyWizardLibrary& library, const KXFolderRef& bin)
{
    // A version's name lies on its owner, so the clip is found through the owner, and the cast
    // passes over versions that are not video. Should several match, the last one is kept.
    KXVideoVersionRef movie;
    for (const KXVersionRef& version : bin->versions())
        if (auto video = std::dynamic_pointer_cast<KXVideoVersion>(version);
            video && video->owner() && video->owner()->name() == QLatin1String("A001C001"))
            movie = video;
    checks.check(bool(movie), QStringLiteral("A001C001 is a clip of the bin"));
    if (!movie)
        return;
    const KXVideoClipRef clip = movie->videoClip();
    // A missing clip or range stays null here, and the next check then fails and prints -1 instead
    // of dereferencing it.
    const KXTimecodeRangeRef range = clip ? clip->timecodeRange() : nullptr;
    checks.check(range && range->tcDuration() == 48,
                 QStringLiteral("the timecode range lasts 48 frames (%1)").arg(range ? range->tcDuration() : -1));
    // The ends of the range are indexes 0 and 47 for 48 frames. A negative timecode would begin
    // with a minus sign, so looking at the first character is enough.
    if (range)
        for (const QString& timecode : {range->tcStringAtIndex(0), range->tcStringAtIndex(range->tcDuration() - 1)})
            checks.check(!timecode.startsWith(QLatin1Char('-')), QStringLiteral("timecode %1 is not negative").arg(timecode));
    // The events are run before the controllers are read, so whatever the selection change queued
    // has been delivered by then.
    library.selection->setSelectedVersions(QList<KXVersionRef>{movie});
    QApplication::processEvents();
    KXDataSummaryController summary(library.selection);
    checks.check(summary.durationString() == QStringLiteral("2s 0f"),
                 QStringLiteral("the clip pane's duration \"%1\"").arg(summary.durationString()));
    checks.check(summary.backupString() == QStringLiteral("1 file with 2 backups"),
                 QStringLiteral("the clip pane's backups \"%1\"").arg(summary.backupString()));
    KXStatusBarViewController status(library.selection);
    status.updateStatus();
    checks.check(status.statusTextField()->text() == QStringLiteral("1 of 3 versions selected"),
                 QStringLiteral("the bin's status line \"%1\"").arg(status.statusTextField()->text()));
    // The movie is selected again after the folder changes, so the "1 of" part does not depend on
    // whether a selection survives a change of folder. The 3 stands for the two movies and
    // notes.txt.
    library.selection->setCurrentFolder(library.project);
    library.selection->setSelectedVersions(QList<KXVersionRef>{movie});
    QApplication::processEvents();
    status.updateStatus();
    checks.check(status.statusTextField()->text() == QStringLiteral("1 of 3 versions selected"),
                 QStringLiteral("the project's status line \"%1\"").arg(status.statusTextField()->text()));
}

// The whole road; the number of failed checks (-1 when the machine lacks a tool).
int kxOffloadMainRoad()
{
    // The tools are looked for before anything is set up, so a machine without one of them ends as
    // a skipped test and not as a failed check halfway through.
    for (const char* tool : {"ffmpeg", "cmp", "openssl", "xmllint"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::printf("SKIP %s is not installed\n", tool);
            return -1;
        }
    KXOffloadRoadChecks checks;
    KXCopyWizardLibrary library;
    // Preparations that fail return 100 to 104, one code for each kind, in place of the count of
    // failed checks. Being nonzero they fail both tests, and none of them is 77, the child's code
    // for a skip.
    if (!library.registerCard({}))
        return 100;
    // The project's two offload destinations, one on each shuttle.
    for (const char* shuttle : {"SHUTTLE A", "SHUTTLE B"}) {
        // The pattern begins with the source folder's name, which is why the copies are later
        // looked for in a folder A001R1 on each shuttle.
        const KXDestinationPathRef path = library.addIngestDestination(
            QString::fromLatin1(shuttle), QStringLiteral("$sourceFolderName%u%$/$sourceFolderStructure$/"));
        if (!path)
            return 101;
        // The helper files the path under the project's ingest destinations, so it is moved over
        // to the offload ones. The wizard should then offer two destinations, and its subtitle and
        // the usage key ending in "count.2" are checked against that.
        library.project->projectInfo()->removeIngestDestinationPathsObject(path);
        library.project->projectInfo()->addOffloadDestinationPathsObject(path);
    }
    // Saved before the wizard starts, so the destinations are in the store for other contexts to
    // read and not only pending in this one.
    library.library.context->save();
    const QString card = library.base + QStringLiteral("/cards/A001R1");
    // mkpath makes the missing parents too, so the card folder exists for the movies written next.
    // EMPTY holds no file, so copying files alone would never bring it to the shuttles.
    QDir().mkpath(card + QStringLiteral("/EMPTY"));
    for (const char* movie : {"A001C001.mov", "A001C002.mov"})
        if (!kxOffloadRoadMovie(card + QLatin1Char('/') + QLatin1String(movie)))
            return 102;
    {
        // The braces close the file before the wizard scans the card. While it was open, the 8
        // bytes could still sit in QFile's buffer and the scan or the copy would meet an empty
        // file.
        QFile notes(card + QStringLiteral("/notes.txt"));
        if (!notes.open(QIODevice::WriteOnly) || notes.write("day one\n") < 0)
            return 103;
    }
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    defaults.setString(QStringLiteral("com.korvane.copyOption.hashMode.mhl"), QStringLiteral("copyHashModeIdentifier"));
    defaults.setBool(true, QStringLiteral("dontWarnNoC300Codec"));
    // The end of the road expects exactly 1 for each usage key, so what earlier offloads may have
    // counted has to go first.
    KLUsageLogger::sharedUsageLogger().resetUsageInformation();

    auto wizard = KXOffloadMediaWizard::create(library.selection);
    if (!wizard)
        return 104;
    wizard->startWizardWithFilePath(card);
    KXWizardPanelController* panel = wizard->wizardPanelController().get();
    checks.check(panel && panel->panel() && panel->panel()->isVisible(), QStringLiteral("the panel shows"));
    // Returning here protects the dereferences below. The check just above has already failed in
    // this case, so the count returned is at least 1 and the test cannot pass by leaving early.
    if (!panel || !panel->panel())
        return checks.failures;
    KXOffloadMediaFileSelectionWizardStep& media = *wizard->mediaFileWizardStepController();
    // Both halves of the condition count: a scanner that does not exist yet means that the scan
    // has not begun, and one that exists must also have stopped. Without the null test the first
    // look could dereference nothing.
    checks.check(kxWizardWaitFor([&] { return media.fileScanner() && !media.fileScanner()->scanning(); }, 60000),
                 QStringLiteral("step 0's scan ends"));
    QApplication::processEvents();

    // "Generic" in the device pop-up refilters with both clips checked.
    QComboBox* devices = media.inputDevicePopUpButtonController()->inputDevicePopUpButton();
    const QList<std::shared_ptr<KIDInputDevice>> menu = media.inputDevicePopUpButtonController()->menuDevices();
    // The position found in the device list is used as the index in the combo box, so this relies
    // on the two having the same order. A null entry is passed over but still takes up an index;
    // -1 means that Generic is not offered.
    int generic = -1;
    for (int i = 0; i < menu.size(); ++i)
        if (menu[i] && menu[i]->identifier() == KXOffloadMediaWizard::genericPluginIdentifier)
            generic = i;
    checks.check(devices && generic >= 0, QStringLiteral("the pop-up offers Generic"));
    if (!devices || generic < 0)
        return checks.failures;
    devices->setCurrentIndex(generic);
    // Qt emits activated only when a user picks an entry, not when the index is set from code, so
    // the signal is sent by hand to play the user's choice.
    emit devices->activated(generic);
    checks.check(kxWizardWaitFor([&] { return panel->nextButton()->isEnabled(); }, 30000),
                 QStringLiteral("Continue is on after choosing Generic"));
    // The card holds three files, but notes.txt is no clip, so two clip items are expected.
    checks.check(wizard->clipImportItems().size() == 2,
                 QStringLiteral("both clips checked (%1)").arg(wizard->clipImportItems().size()));
    QTest::mouseClick(panel->nextButton(), Qt::LeftButton);
    QApplication::processEvents();
    KXDestinationPathSelectionWizardStep* copy = wizard->clipsCopyWizardStepController().get();
    checks.check(panel->currentStepController() == copy, QStringLiteral("step 2 shows, step 1 passed over"));
    // Turns on every row the step offers. With one destination on each shuttle the subtitle has to
    // count 2, and Backup Files has to be enabled before it is clicked.
    for (const auto& row : copy->volumePlaceholders())
        row->setEnabled(1);
    QApplication::processEvents();
    checks.check(panel->subTitle() == QStringLiteral("2 Destination Paths selected"),
                 QStringLiteral("subtitle \"%1\"").arg(panel->subTitle()));
    checks.check(panel->nextButton()->text() == QStringLiteral("Backup Files") && panel->nextButton()->isEnabled(),
                 QStringLiteral("Backup Files is on"));
    QTest::mouseClick(panel->nextButton(), Qt::LeftButton);

    QStringList destinations;
    for (const char* shuttle : {"SHUTTLE A", "SHUTTLE B"})
        destinations << library.shuttleFolder(QString::fromLatin1(shuttle)) + QStringLiteral("/A001R1");
    // The views read the clips' files as each registration's save is merged, as the tables,
    // the overview and the panes do; the copies registered later must reach those lists.
    KPNotificationObservation reading(
        KXSelectionControllerDidFollowBackgroundSavesNotification, library.selection.get(), [&library](const KPNotification&) {
            // Only the act of reading matters, so the size is thrown away. If a list kept what it
            // held at an early read, the clip pane, which works on the main context, could not
            // show "2 backups" later on.
            for (const KPManagedObjectRef& object :
                 library.library.context->executeFetchRequest(KPFetchRequest(QStringLiteral("VideoClip"))))
                if (auto* clip = dynamic_cast<KXResourceOwner*>(object.get()))
                    (void)clip->resources().size();
        });
    // The click on Backup Files only starts the work, and every check below needs its result. A
    // run over 180 seconds counts as one failed check, and the later ones then show how far the
    // work got.
    checks.check(KXCopyWizardLibrary::runUntilIdle({}, 180000), QStringLiteral("the chain and the job ended"));
    // The offload job re-creates the card's empty folders after the copy.
    for (const QString& destination : destinations)
        checks.check(QFileInfo(destination + QStringLiteral("/EMPTY")).isDir(),
                     QStringLiteral("%1/EMPTY re-created").arg(destination));
    checks.check(!panel->panel()->isVisible(), QStringLiteral("the panel closed"));

    // Files on disk.
    for (const QString& destination : destinations) {
        for (const char* name : {"A001C001.mov", "A001C002.mov", "notes.txt"}) {
            const QString source = card + QLatin1Char('/') + QLatin1String(name);
            checks.check(kxOffloadRoadSameFile(source, destination + QLatin1Char('/') + QLatin1String(name)),
                         QStringLiteral("%1/%2 equals its source").arg(destination, QLatin1String(name)));
        }
        // Looks through the parent of the copied folder, so a leftover lying beside A001R1 is
        // found as well as one inside it.
        const QStringList all = kxOffloadRoadFiles(QFileInfo(destination).path());
        checks.check(!all.join(QLatin1Char('\n')).contains(QStringLiteral(".kvncopy")),
                     QStringLiteral("no .kvncopy left: %1").arg(all.join(QStringLiteral(", "))));
        // The history lies in an "ascmhl" folder at or above the copied folder.
        QString history;
        // Climbs one folder at a time from the copied one and takes the nearest history. The loop
        // ends by itself: each step shortens the path, and once it is above the library's base the
        // prefix no longer matches.
        for (QString folder = destination; folder.startsWith(library.base); folder = QFileInfo(folder).path())
            if (QFileInfo(folder + QStringLiteral("/ascmhl")).isDir()) {
                history = folder + QStringLiteral("/ascmhl");
                break;
            }
        checks.check(!history.isEmpty(), QStringLiteral("an ascmhl history under %1").arg(destination));
        if (history.isEmpty())
            continue;
        // The helper is given the folder that holds "ascmhl", not "ascmhl" itself. A single
        // offload onto a fresh shuttle should have written a single manifest.
        const QStringList manifests = KXMHLTestSupport::manifests(QFileInfo(history).path());
        checks.check(manifests.size() == 1, QStringLiteral("one manifest (%1)").arg(manifests.size()));
        for (const QString& manifest : manifests) {
            const QString errors = KXMHLTestSupport::schemaErrors(KXMHLTestSupport::manifestSchema(), manifest);
            checks.check(errors.isEmpty(), QStringLiteral("the manifest validates: %1").arg(errors));
            for (const KXMHLManifestEntry& entry : KXMHLTestSupport::manifestEntries(manifest)) {
                // Entries are matched to the card by file name alone, which works because the
                // card's files all lie at its top. An entry whose name is no file there, such as
                // the folder EMPTY, is passed over.
                const QString source = card + QLatin1Char('/') + QFileInfo(entry.path).fileName();
                if (QFileInfo(source).isFile())
                    checks.check(entry.md5 == KXMHLTestSupport::opensslMD5(source),
                                 QStringLiteral("the MD5 of %1 equals openssl's").arg(entry.path));
            }
        }
        const QString chain = history + QStringLiteral("/ascmhl_chain.xml");
        const QString chainErrors = KXMHLTestSupport::schemaErrors(KXMHLTestSupport::chainSchema(), chain);
        checks.check(chainErrors.isEmpty(), QStringLiteral("the chain validates: %1").arg(chainErrors));
    }

    // The library in a fresh context.
    const KDManagedObjectContextRef fresh =
        library.library.manager->registerNewManagedObjectContextWithName(QStringLiteral("offloadRoadCheck"));
    // An object belongs to the context that read it, so the project is carried over by its ID. A
    // null here means that the store cannot give it back, and the bin and camera roll checks are
    // then left out.
    const auto project =
        std::dynamic_pointer_cast<KXFolder>(fresh->existingObjectWithPermanentID(library.project->objectID()));
    checks.check(bool(project), QStringLiteral("the project reads back"));
    // The job's end is in the file, not only in the main context.
    bool finishedOnDisk = false;
    // The identifiers are gathered only for the message, so a failure shows which states were
    // stored. One finished offload job is enough for the check, whatever other jobs the store
    // holds.
    QStringList stored;
    for (const KPManagedObjectRef& object : fresh->executeFetchRequest(KPFetchRequest(QStringLiteral("ActivityJob"))))
        if (auto job = std::dynamic_pointer_cast<KXOffloadJob>(object)) {
            stored << (job->state() ? job->state()->identifier() : QStringLiteral("none"));
            finishedOnDisk = finishedOnDisk || job->state() == KXWorkState::finishedSuccessfullyWorkState();
        }
    checks.check(finishedOnDisk,
                 QStringLiteral("the offload job is stored as finished (%1)").arg(stored.join(QStringLiteral(", "))));
    if (project) {
        KXFolderRef bin;
        for (const KXFolderRef& folder : project->subFoldersOfFolderType(KXFolderTypeMediaBin))
            if (folder->name() == QLatin1String("A001R1"))
                bin = folder;
        checks.check(bool(bin), QStringLiteral("a media bin A001R1 under the project"));
        bool rollNamed = false;
        // The first part of the name comes from the clock while the job is made and cannot be
        // known here, so only the ending is compared.
        for (const KXFolderRef& roll : project->cameraRollFolder()->subFoldersOfFolderType(KXFolderTypeCameraRoll))
            rollNamed = rollNamed || roll->name().endsWith(QStringLiteral(" A001R1"));
        checks.check(rollNamed, QStringLiteral("a camera roll named with the date, time and A001R1"));
        if (bin) {
            QStringList owners;
            // Each file should have three resources: the original on the card and one copy on each
            // shuttle. A version without an owner is not counted, so it shows up as a total other
            // than 3.
            for (const KXVersionRef& version : bin->versions())
                if (const auto owner = version->owner()) {
                    owners << owner->name();
                    checks.check(owner->numberOfResources() == 3,
                                 QStringLiteral("%1 has its source and two destination resources (%2)")
                                     .arg(owner->name())
                                     .arg(owner->numberOfResources()));
                }
            owners.sort();
            checks.check(owners.size() == 3, QStringLiteral("the bin holds %1").arg(owners.join(QStringLiteral(", "))));
            // Made the current folder, the bin lists exactly those versions.
            const auto mainBin =
                std::dynamic_pointer_cast<KXFolder>(library.library.context->existingObjectWithPermanentID(bin->objectID()));
            // The bin found above belongs to the fresh context, while the selection works on the
            // main one, so the same bin is fetched there by its ID before it becomes the current
            // folder.
            if (mainBin) {
                library.selection->setCurrentFolder(mainBin);
                QApplication::processEvents();
                const auto listed = library.selection->versions();
                checks.check(listed && listed->size() == 3,
                             QStringLiteral("the selection controller lists the bin's versions"));
                kxOffloadRoadDisplayChecks(checks, library, mainBin);
            }
        }
    }

    // Two clips fall into the bucket "1-5", and two destinations have a key of their own. A count
    // of 2 would mean that one offload was logged twice.
    for (const char* key :
         {"offload.device.com.korvane.importPlugin.generic", "offload.clips.count.1-5", "offload.destinationPaths.count.2"})
        checks.check(kxOffloadRoadUsageCount(QString::fromLatin1(key)) == 1,
                     QStringLiteral("%1 counted once (%2)")
                         .arg(QLatin1String(key))
                         .arg(kxOffloadRoadUsageCount(QString::fromLatin1(key))));
    wizard.reset();
    return checks.failures;
}

} // namespace

KORVANE_TEST_CHILD(kxOffloadMainRoad)
{
    const int failures = kxOffloadMainRoad();
    // An exit status keeps only 8 bits, so -1 would arrive as 255 and look like a failure. 77 is
    // the value that the virtual-display test takes for a skip.
    return failures < 0 ? 77 : failures;
}

// Runs the road inside the test process, so a failed check's printed line stands directly in this
// test's output. A negative result is turned into a skip before the comparison with 0.
TEST(KXOffloadMediaWizardEndToEnd, TheMainRoadOffscreen)
{
    const int failures = kxOffloadMainRoad();
    if (failures < 0)
        GTEST_SKIP() << "a tool the road needs is not installed";
    EXPECT_EQ(failures, 0);
}

// Starts this same executable again under xvfb-run. The variable KORVANE_TEST_CHILD names the
// function to run, so its text has to match the name given to the macro above, and the xcb
// platform makes Qt draw on the virtual X display.
TEST(KXOffloadMediaWizardEndToEnd, TheMainRoadOnAVirtualDisplay)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed: the road on a real display needs a virtual one";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORVANE_TEST_CHILD"), QStringLiteral("kxOffloadMainRoad"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // With -a xvfb-run picks a free display number itself, so runs at the same time do not
    // collide.
    child.start(xvfb, {QStringLiteral("-a"), QCoreApplication::applicationFilePath()});
    // The limit is longer than the 180 seconds the road allows for its job, so a slow job is
    // reported by its own check and not cut off here. It has to leave room for the road's other
    // waits too.
    ASSERT_TRUE(child.waitForFinished(240000)) << "the run did not end";
    const QString output = QString::fromLocal8Bit(child.readAll());
    // Tested before the comparison with 0, since 77 is itself nonzero and would otherwise be
    // reported as a failure.
    if (child.exitCode() == 77)
        GTEST_SKIP() << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The text is searched as well as the code, because the exit status holds only the low 8 bits
    // of the number of failed checks.
    EXPECT_FALSE(output.contains(QStringLiteral("CHECK FAILED"))) << output.toStdString();
}
