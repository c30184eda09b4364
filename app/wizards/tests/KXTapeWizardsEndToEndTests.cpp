// The tape archive and restore wizards end to end: the job engine's changer controller reads a
// virtual tape library through the real kvnarchive --stub, the archive wizard writes two clips to
// a new tape set (the second one across both tapes), and the restore wizard waits for a tape taken
// out of its slot, restores both clips and refuses a folder that already holds them.
#include "app/wizards/KXArchiveResourceSelectionWizardStep.h"
#include "app/wizards/KXArchiveWizard.h"
#include "app/wizards/KXDestinationPathSelectionWizardStep.h"
#include "app/wizards/KXRequiredTapesWizardStep.h"
#include "app/wizards/KXResourceSelectionPlaceholder.h"
#include "app/wizards/KXRestoreWizard.h"
#include "app/wizards/KXTapePlaceholders.h"
#include "app/wizards/KXTapeSetSelectionWizardStep.h"
#include "app/wizards/KXWizardPanelController.h"
#include "app/wizards/KXWizardSheetController.h"
#include "app/wizards/tests/KXCopyWizardTestSupport.h"
#include "app/wizards/tests/KXWizardTestSupport.h"
#include "datastore/KDManagedObjectContext.h"
#include "jobs/engine/KXChangers.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXArchiveResource.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXProjectInfo.h"
#include "model/KXTape.h"
#include "model/KXTapeSet.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXWorkState.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "platform/store/KPFetchRequest.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

constexpr qint64 kKXTapeWizardsMiB = 1024 * 1024;

// The tool's standard output, or none when it could not run or failed.
std::optional<QString> kxTapeWizardsRun(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // waitForFinished is also false when the program never started, so a missing tool, a run of
    // more than 60 seconds, a crash and a non-zero exit code all give no value. As cmp exits with
    // 1 when files differ, callers can use the presence of a value as "the files are equal".
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Each test gets its own tape library on disk, a card with two clips and a context to look at the
// results. The tests call archiveBothClips first, because restoreClips expects both clips to have
// a copy on tape already.
class KXTapeWizardsEndToEnd : public ::testing::Test
{
public:
    void SetUp() override
    {
        tapeLibrary = library.base + QStringLiteral("/tapes");
        // The library file and the default pointing to it are in place before a wizard is started,
        // since starting one is what the tests follow with a wait for the changers to be read.
        writeLibrary(true);
        KPUserDefaults::standardUserDefaults().setString(tapeLibrary, QStringLiteral("virtualTapeLibraryPath"));
        ASSERT_TRUE(library.registerCard({{QStringLiteral("CLIPS/A001C001.mov"), 2 * kKXTapeWizardsMiB},
                                          {QStringLiteral("CLIPS/A001C002.mov"), 2 * kKXTapeWizardsMiB}}));
        context = library.selection->mainContext();
    }
    void TearDown() override
    {
        // Both waits come before the default is removed, so a library read that is still running
        // or a wizard that is still closing does not lose the path under it. Their results are
        // ignored: a timeout lets the clean-up go on and does not fail the test. The defaults are
        // shared by the whole process, so the key must not stay behind for later tests.
        kxWizardWaitFor([] { return !KXChangers::isUpdatingLibraries(); }, 30000);
        kxWizardWaitFor([] { return KXWizardViewController::openWizardCount() == 0; }, 5000);
        KPUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("virtualTapeLibraryPath"));
    }

    // The fixture library: "Virtual Changer" with A00009L5 in its drive (home Slot4), A00001L5 to
    // A00003L6 in Slot1 to Slot3 (A00002L5 only when `secondTapeInSlot`). A00001L5 holds 4 MiB:
    // after the first clip (about 2.5 MiB with its headers and mark) it keeps room for the
    // tool's smallest slice (5 blocks), so the second clip starts there and goes on to A00002L5.
    void writeLibrary(bool secondTapeInSlot)
    {
        // mkpath also succeeds when the folder exists, so this method can be called again in the
        // middle of a test. Just library.plist is rewritten then; the tape files already written
        // beside it stay.
        QDir().mkpath(tapeLibrary);
        const auto slot = [](const char* name, const char* tape, const char* home = nullptr) {
            QString text = QStringLiteral("<dict><key>name</key><string>%1</string>").arg(QLatin1String(name));
            if (tape)
                text += QStringLiteral("<key>tape</key><string>%1</string>").arg(QLatin1String(tape));
            if (home)
                text += QStringLiteral("<key>home</key><string>%1</string>").arg(QLatin1String(home));
            return text + QStringLiteral("</dict>");
        };
        const auto capacity = [](const char* tape, qint64 bytes) {
            return QStringLiteral("<key>%1</key><dict><key>capacity</key><integer>%2</integer></dict>")
                .arg(QLatin1String(tape))
                .arg(bytes);
        };
        // The tapes part lists the capacity of A00002L5 even when its slot is written empty.
        // Taking the tape out thus changes nothing but the slot, and the tape comes back with the
        // same 64 MiB.
        const QString text =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>changers</key>"
                           "<array><dict><key>identifier</key><string>changer0</string><key>name</key>"
                           "<string>Virtual Changer</string><key>slots</key><array>") +
            slot("Drive0", "A00009L5", "Slot4") + slot("MailSlot0", nullptr) + slot("Slot1", "A00001L5") +
            slot("Slot2", secondTapeInSlot ? "A00002L5" : nullptr) + slot("Slot3", "A00003L6") + slot("Slot4", nullptr) +
            QStringLiteral("</array></dict></array><key>tapes</key><dict>") + capacity("A00001L5", 4 * kKXTapeWizardsMiB) +
            capacity("A00002L5", 64 * kKXTapeWizardsMiB) + capacity("A00003L6", 64 * kKXTapeWizardsMiB) +
            capacity("A00009L5", 64 * kKXTapeWizardsMiB) + QStringLiteral("</dict></dict></plist>\n");
        QFile file(tapeLibrary + QStringLiteral("/library.plist"));
        // A failure here leaves this method but not its caller. On success the file is closed when
        // it goes out of scope, so the whole text is on disk before a caller presses reload.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
    static bool waitForLibraries()
    {
        // That no update is running is also true before the first one has begun, so a filled
        // changer list is asked for as well. Where changers from an earlier read are still listed,
        // the updating flag alone holds this wait back.
        return kxWizardWaitFor([] { return !KXChangers::isUpdatingLibraries() && !KXChangers::changers().isEmpty(); }, 30000);
    }
    // Looks through the versions of the roll for an owner of that name, which is the file name
    // without its extension: "A001C001", not "A001C001.mov". The answer is null when no owner
    // matches or the match is not a video clip.
    KXVideoClipRef clip(const QString& name) const
    {
        for (const KXVersionRef& version : library.roll->versions())
            if (version->owner() && version->owner()->name() == name)
                return std::dynamic_pointer_cast<KXVideoClip>(version->owner());
        return nullptr;
    }
    // The restore jobs' restore tasks, of every job so far.
    QList<KXActivityTaskRef> restoreTasks() const
    {
        // Goes through the direct children of each restore job in the context and keeps those of
        // the restore class. Jobs of earlier runs stay in the context, so with two clips a run
        // there are two tasks after the first restore and four after the second.
        QList<KXActivityTaskRef> tasks;
        for (const KPManagedObjectRef& object : context->executeFetchRequest(KPFetchRequest(QStringLiteral("RestoreJob"))))
            if (const auto job = std::dynamic_pointer_cast<KXActivityJob>(object))
                for (const KXActivityTaskRef& task : job->children())
                    if (task->className() == QLatin1String("KXRestoreTask"))
                        tasks.append(task);
        return tasks;
    }

    // Through the archive wizard: a new set of A00001L5 and A00002L5 made in the tape sheet,
    // both clips archived to it.
    void archiveBothClips()
    {
        auto wizard = std::make_shared<KXArchiveWizard>(library.selection);
        wizard->startArchiveBinWizard();
        ASSERT_TRUE(waitForLibraries());
        KXWizardPanelController* panel = wizard->wizardPanelController().get();
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->title(), QStringLiteral("Backing up Clips from A001"));
        panel->nextStep();
        // The size is in decimal units while the clips are made in binary ones: two clips of 2 MiB
        // are 4,194,304 bytes, which reads as 4.2 MB. The blank at the end belongs to the title.
        EXPECT_EQ(panel->title(), QStringLiteral("Select Tape Sets to Backup 2 clips, 4.2 MB "));
        auto step = wizard->tapeSetSelectionWizardStepController();
        ASSERT_EQ(panel->currentStepController(), step.get());

        step->createNewTapeSet();
        ASSERT_TRUE(step->tapeSelectionWizardPanelController());
        auto sheetStep = step->tapeSelectionWizardPanelController()->tapeSelectionWizardStepController();
        ASSERT_EQ(sheetStep->changerRows().size(), 1);
        const auto changerRow = sheetStep->changerRows()[0];
        EXPECT_EQ(changerRow->valueForKey(QStringLiteral("name")), QStringLiteral("Virtual Changer"));
        // The changer ticks the tapes of its slots, not the one in its drive.
        changerRow->setEnabled(1);
        QStringList ticked;
        XBPlaceholderRef third;
        for (const XBPlaceholderRef& row : changerRow->children()) {
            const QString name = row->valueForKey(QStringLiteral("name")).toString();
            if (row->enabled() != 0)
                ticked.append(name);
            if (name == QLatin1String("A00003L6"))
                third = row;
        }
        // MailSlot0 and Slot4 are empty and add nothing here, and A00009L5 stays unticked because
        // it sits in the drive, although its home is Slot4.
        EXPECT_EQ(ticked, (QStringList{QStringLiteral("A00001L5"), QStringLiteral("A00002L5"), QStringLiteral("A00003L6")}));
        ASSERT_TRUE(third);
        // Leaves the set with just A00001L5 and A00002L5. The first holds 4 MiB and the two clips
        // alone fill that, so with their headers the second clip has to go on to the other tape.
        third->setEnabled(0);
        KXWizardSheetController& sheet = *step->tapeSelectionWizardPanelController()->wizardSheetController();
        sheet.nextStep();
        // The row for the new set need not be there when the sheet's nextStep returns, so the test
        // gives it up to five seconds before it reads the set from row 0.
        ASSERT_TRUE(kxWizardWaitFor([&] { return step->tapeSetRows().size() == 1; }, 5000));
        const KXTapeSetRef set = step->tapeSetRows()[0]->tapeSet();
        EXPECT_EQ(set->name(), QStringLiteral("Untitled"));
        EXPECT_EQ(set->orderedTapes().size(), 2);

        step->tapeSetRows()[0]->setEnabled(1);
        EXPECT_EQ(panel->subTitle(), QStringLiteral("1 Tape Set selected"));
        EXPECT_EQ(panel->nextButton()->text(), QStringLiteral("Backup clips"));
        ASSERT_TRUE(panel->nextButton()->isEnabled());
        panel->nextStep();
        // The archive jobs have to be done before this method returns, since its callers list the
        // tape files or start a restore straight away. Two minutes is the limit.
        ASSERT_TRUE(KXCopyWizardLibrary::runUntilIdle({}, 120000));
    }

    // Through the restore wizard into the project's one offload destination: the steps as the
    // operator goes through them, then the finish; A00002L5 is taken out of its slot and put back
    // on the way.
    void restoreClips()
    {
        auto wizard = std::make_shared<KXRestoreWizard>(library.selection);
        wizard->startRestoreBinWizard();
        ASSERT_TRUE(waitForLibraries());
        KXWizardPanelController* panel = wizard->wizardPanelController().get();
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->title(), QStringLiteral("Select Clips to Restore from A001"));
        const auto rows = wizard->tapeSelectionWizardStepController()->rows();
        ASSERT_EQ(rows.size(), 2);
        // Each clip has been archived once, so its row offers a single copy, and the menu shows
        // that copy's media identifier, for instance "[A00001L5] A001C001.mov".
        for (const auto& row : rows) {
            const auto copy = std::dynamic_pointer_cast<KXArchiveResource>(row->fileResources().value(0));
            ASSERT_TRUE(copy);
            EXPECT_EQ(KXArchiveResourceSelectionWizardStep::menuTitlesForRow(*row), QStringList{copy->mediaIdentifier()});
        }

        panel->nextStep();
        auto destinations = wizard->destinationSelectionWizardStepController();
        ASSERT_EQ(panel->currentStepController(), destinations.get());
        ASSERT_EQ(destinations->placeholders().size(), 1);
        // The single placeholder is the offload path the calling test added to the project.
        // Without a path, or with a second one, the size check above ends the restore here.
        destinations->placeholders()[0]->setEnabled(1);
        EXPECT_EQ(panel->subTitle(), QStringLiteral("1 Destination Path selected"));

        panel->nextStep();
        auto tapes = wizard->requiredTapesWizardStepController();
        ASSERT_EQ(panel->currentStepController(), tapes.get());
        QStringList names;
        for (const KXTapeRef& tape : tapes->tapes())
            names.append(tape->identifier());
        // The comparison covers the order as well as the names: A00002L5 is listed ahead of
        // A00001L5, so this is not a list sorted by name.
        EXPECT_EQ(names, (QStringList{QStringLiteral("A00002L5"), QStringLiteral("A00001L5")}));
        QPushButton* reload = tapes->view()->findChild<QPushButton*>(QStringLiteral("reloadButton"));
        ASSERT_TRUE(reload);

        // A00001L5 keeps its slot while A00002L5 loses its own, hence one of two tapes. The wizard
        // stays on this step and blocks Next until a reload finds the missing tape.
        writeLibrary(false);
        reload->click();
        ASSERT_TRUE(waitForLibraries());
        EXPECT_EQ(panel->title(), QStringLiteral("Please Insert the Offline Tapes into the Changer"));
        EXPECT_EQ(panel->subTitle(), QStringLiteral("1 of 2 tapes in changer"));
        EXPECT_FALSE(panel->nextButton()->isEnabled());

        // With the tape back in Slot2, a second reload is enough for the same step to unlock Next;
        // the wizard does not have to be started again.
        writeLibrary(true);
        reload->click();
        ASSERT_TRUE(waitForLibraries());
        EXPECT_EQ(panel->title(), QStringLiteral("Ready to Restore from the following Tapes"));
        EXPECT_EQ(panel->subTitle(), QStringLiteral("2 of 2 tapes in changer"));
        EXPECT_EQ(panel->nextButton()->text(), QStringLiteral("Restore clips"));
        ASSERT_TRUE(panel->nextButton()->isEnabled());
        panel->nextStep();
        ASSERT_TRUE(KXCopyWizardLibrary::runUntilIdle({}, 120000));
    }

    KXCopyWizardLibrary library;
    // Borrowed from the selection of the library fixture in SetUp, so it is not deleted here and
    // is of use only while that fixture lives.
    KDManagedObjectContext* context = nullptr;
    QString tapeLibrary;
};

} // namespace

TEST_F(KXTapeWizardsEndToEnd, ArchiveWritesBothClipsToTheNewSetTheSecondAcrossBothTapes)
{
    // Checked before the archive run, so a machine without the tool skips at once and does not go
    // through the whole backup first.
    if (QStandardPaths::findExecutable(QStringLiteral("bsdtar")).isEmpty())
        GTEST_SKIP() << "bsdtar is not installed: the tape files cannot be listed";
    archiveBothClips();
    // An ASSERT inside archiveBothClips returns from that method alone. Without this line the test
    // would carry on with clips that were never archived and report misleading failures.
    ASSERT_FALSE(HasFatalFailure());

    // Each tape file of the library is a tar archive of its members. The clip archived first
    // lies whole on A00001L5; the other starts behind it and ends on A00002L5.
    const auto members = [&](const QString& tapeFile) {
        // When the listing fails, the answer is a text that matches none of the expected member
        // names, so the comparison fails and its message says why.
        const std::optional<QString> listing = kxTapeWizardsRun(QStringLiteral("bsdtar"), {QStringLiteral("-tf"), tapeFile});
        return listing ? listing->trimmed().toStdString() : std::string("(unreadable)");
    };
    const QString firstTape = tapeLibrary + QStringLiteral("/A00001L5/");
    const std::string first = members(firstTape + QStringLiteral("0"));
    // Which clip is archived first is not fixed, so the test reads it from file 0 of the first
    // tape and works out the other. The later checks use first and second and hold for either
    // order.
    ASSERT_TRUE(first == "A001C001.mov" || first == "A001C002.mov") << first;
    const std::string second = first == "A001C001.mov" ? "A001C002.mov" : "A001C001.mov";
    // Once file 0 is taken away exactly one file may be left on the first tape, the start of the
    // split clip. Its name is taken from the folder listing, so the test does not depend on how
    // the tool numbers it.
    QStringList firstTapeFiles = QDir(firstTape).entryList(QDir::Files);
    firstTapeFiles.removeAll(QStringLiteral("0"));
    ASSERT_EQ(firstTapeFiles.size(), 1);
    EXPECT_EQ(members(firstTape + firstTapeFiles[0]), second + ".kvnpart-0");
    // The second tape begins with the rest of the split clip, so its file 0 holds part 1. Finding
    // part 0 or the other clip here would mean the backup did not continue across the tapes.
    EXPECT_EQ(members(tapeLibrary + QStringLiteral("/A00002L5/0")), second + ".kvnpart-1");
    for (const std::string& name : {first, second}) {
        const QString base = QFileInfo(QString::fromStdString(name)).completeBaseName();
        const KXVideoClipRef archived = clip(base);
        ASSERT_TRUE(archived) << name;
        ASSERT_EQ(archived->archiveResources().size(), 1) << name;
        // A split clip still has one archive resource, not one for each part. Its identifier lists
        // the tapes in writing order, for example "[A00001L5; A00002L5] A001C002.mov".
        const std::string tapes = name == first ? "[A00001L5] " : "[A00001L5; A00002L5] ";
        EXPECT_EQ(archived->archiveResources()[0]->mediaIdentifier().toStdString(), tapes + name);
    }
}

TEST_F(KXTapeWizardsEndToEnd, RestoreWaitsForEveryTapeThenRestoresAndRefusesAFolderHoldingTheFiles)
{
    if (QStandardPaths::findExecutable(QStringLiteral("cmp")).isEmpty())
        GTEST_SKIP() << "cmp is not installed: the restored files cannot be compared";
    archiveBothClips();
    ASSERT_FALSE(HasFatalFailure());
    const QString folder = library.base + QStringLiteral("/restored");
    QDir().mkpath(folder);
    // The path is added to the project and saved before the wizard starts, because the destination
    // step of the wizard offers the project's offload paths.
    const KXDestinationPathRef destination = XMManagedObjectContext::insertNewPathWithFilePath(context, folder);
    ASSERT_TRUE(destination);
    library.project->projectInfo()->addOffloadDestinationPathsObject(destination);
    context->save();

    restoreClips();
    ASSERT_FALSE(HasFatalFailure());
    for (const KXActivityTaskRef& task : restoreTasks())
        EXPECT_EQ(task->state(), KXWorkState::finishedSuccessfullyWorkState()) << task->error().toStdString();
    QHash<QString, QDateTime> restored;
    for (const char* name : {"A001C001.mov", "A001C002.mov"}) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(name));
        // Compares each restored file byte by byte with the one on the card, the split clip
        // included. The modification times noted below serve the second restore, which must leave
        // them as they are.
        EXPECT_TRUE(kxTapeWizardsRun(QStringLiteral("cmp"),
                                     {library.cardFile(QStringLiteral("CLIPS/") + QLatin1String(name)), path}))
            << name;
        restored.insert(path, QFileInfo(path).lastModified());
    }

    // The same folder again: the tool refuses it (57) and overwrites nothing.
    restoreClips();
    ASSERT_FALSE(HasFatalFailure());
    const QList<KXActivityTaskRef> tasks = restoreTasks();
    // Two clips restored twice make four tasks. The loop below counts the failed ones wherever
    // they stand in the list, so it does not rely on the order in which the jobs are fetched.
    ASSERT_EQ(tasks.size(), 4);
    int refused = 0;
    for (const KXActivityTaskRef& task : tasks)
        if (task->state() == KXWorkState::finishedUnsuccessfullyWorkState()) {
            ++refused;
            EXPECT_TRUE(task->error().contains(QStringLiteral("(57)"))) << task->error().toStdString();
        }
    EXPECT_EQ(refused, 2);
    for (auto it = restored.cbegin(); it != restored.cend(); ++it) {
        // An unchanged time together with equal contents shows that the refused restore neither
        // rewrote nor cut short the files of the first one.
        EXPECT_EQ(QFileInfo(it.key()).lastModified(), it.value()) << it.key().toStdString();
        EXPECT_TRUE(kxTapeWizardsRun(
            QStringLiteral("cmp"), {library.cardFile(QStringLiteral("CLIPS/") + QFileInfo(it.key()).fileName()), it.key()}));
    }
}
