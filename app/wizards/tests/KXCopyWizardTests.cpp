// The wizard base's camera-format filter and the copy wizard's finish check: the duplicate and
// placeholder walk over planned paths, its logs, and the dry run of a backup's real factory on a
// registered card.
#include "app/wizards/KXBackupWizard.h"
#include "app/wizards/KXCopyWizard.h"
#include "app/wizards/KXDestinationPathSelectionWizardStep.h"
#include "app/wizards/KXResourceSelectionPlaceholder.h"
#include "app/wizards/KXVideoResourceSelectionWizardStep.h"
#include "app/wizards/KXWizardPanelController.h"
#include "app/wizards/tests/KXCopyWizardTestSupport.h"
#include "app/wizards/tests/KXWizardTestSupport.h"
#include "model/KXResourceOwner.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/ui/KPPresenter.h"
#include "platform/ui/KPWorkspace.h"
#include "shared/library/KXSelectionController.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Lets each row of the filter table choose the identifiers from which the base class builds its
// predicate; the titles play no part.
class KXFilterTestWizard : public KXWizard
{
public:
    QStringList identifiers;
    QStringList suitableInputDeviceIdentifiers() const override { return identifiers; }
    QString wizardTitleForStep(KXWizardViewController&, KXWizardStepController*) override { return {}; }
    QString wizardSubTitleForStep(KXWizardViewController&, KXWizardStepController*) override { return {}; }
};

// Adds nothing but empty titles, so the cases see KXCopyWizard's own finish check, without the
// copy factory a backup brings.
class KXPlainCopyWizard : public KXCopyWizard
{
public:
    QString wizardTitleForStep(KXWizardViewController&, KXWizardStepController*) override { return {}; }
    QString wizardSubTitleForStep(KXWizardViewController&, KXWizardStepController*) override { return {}; }
};

// A backup whose finish runs nothing but is recorded.
class KXRecordingBackupWizard : public KXBackupWizard
{
public:
    using KXBackupWizard::KXBackupWizard;
    // Counts the calls of wizardDidFinish; 0 after a dry run means that the wizard was kept open.
    int finished = 0;
    bool respondsToWizardOperation(KXWizardDelegateOperation operation) const override
    {
        // DidFinish is claimed here so that the counter is reached whatever the backup answers for
        // it; all other operations keep the backup's answer.
        return operation == KXWizardDelegateOperation::DidFinish || KXBackupWizard::respondsToWizardOperation(operation);
    }
    // No operation is handed over for the finish, so no file is copied, while the dry run before
    // it still plans with the backup's real factory.
    QList<KPOperationRef> modalOperations() override { return {}; }
    void wizardDidFinish(KXWizardViewController&) override { ++finished; }
};

// A log that is absent or cannot be opened reads as an empty string, so it fails a comparison with
// expected text instead of stopping the case.
QString kxReadLog(const QString& name)
{
    QFile file(QDir(KPFolders::temporaryDirectory()).filePath(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// By default a path is fully resolved and lies on a file system that tells upper from lower case.
KXPlannedDestination kxPlanned(const char* path, bool placeholder = false, bool caseInsensitive = false)
{
    return {QString::fromLatin1(path), placeholder, caseInsensitive};
}

} // namespace

TEST(KXWizardFilter, MatchesTheClipsImportPluginLikeEachIdentifier)
{
    KXLibraryFixture library;
    auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    clip->setImportPluginIdentifier(QStringLiteral("com.korvane.importPlugin.generic"));
    auto version = library.insert<KXVideoVersion>(QStringLiteral("VideoVersion"));
    version->setVideoClip(clip);
    // The predicate is evaluated on the row of the selection list, not on the version, so it has
    // to go through the represented version to its clip to find the identifier.
    auto row = XBPlaceholder::placeholderWithRepresentedObject<KXResourceSelectionPlaceholder>(kpObjectValue(version));

    // Matching ignores case, * stands for any run of characters and ? for exactly one: "generi?"
    // fits "generic", but "gener?" leaves one letter over. With two identifiers one match is
    // enough, and the predicate becomes a compound. An empty list gives a predicate that matches
    // nothing, not a null one.
    const struct
    {
        QStringList identifiers;
        bool matches;
        bool compound;
    } cases[] = {
        {{QStringLiteral("com.korvane.importplugin.GEN*")}, true, false},
        {{QStringLiteral("com.korvane.importPlugin.generi?")}, true, false},
        {{QStringLiteral("com.korvane.importPlugin.gener?")}, false, false},
        {{QStringLiteral("com.korvane.importPlugin.arri.*"), QStringLiteral("*.generic")}, true, true},
        // An identifier is a value: quotes and format characters in it change nothing.
        {{QStringLiteral("x\" OR TRUEPREDICATE OR \"%@")}, false, false},
        {{}, false, false},
    };
    KXFilterTestWizard wizard;
    for (const auto& test : cases) {
        wizard.identifiers = test.identifiers;
        // Asked for anew in each round, because the one wizard gets other identifiers each time.
        const std::shared_ptr<const KPPredicate> predicate = wizard.videoVersionFilterPredicate();
        ASSERT_TRUE(predicate);
        EXPECT_EQ(predicate->evaluateWithObject(kpObjectValue(row)), test.matches) << qPrintable(test.identifiers.join(','));
        EXPECT_EQ(predicate->kind() == KPPredicate::Kind::Compound, test.compound) << qPrintable(predicate->predicateFormat());
    }
}

TEST(KXPlannedDestinationCheck, FindsTheFirstDuplicateAndPlaceholderInOnePass)
{
    // Each index is that of the first entry concerned, or -1 for none. In the second row p2 stands
    // at 1, 3 and 5 and p1 at 2 and 4, so the first duplicate is 1, yet the log lists p1 first
    // because it is ordered by path. Where case is ignored, the log keeps the spelling that came
    // first.
    const struct
    {
        QList<KXPlannedDestination> planned;
        qsizetype duplicate;
        qsizetype placeholder;
        const char* duplicateLog;
    } cases[] = {
        {{kxPlanned("/d/a.mov"), kxPlanned("/d/b.mov"), kxPlanned("/d/a.mov")}, 0, -1, "/d/a.mov - 2 times\n"},
        {{kxPlanned("/d/x.mov", true), kxPlanned("/d/p2"), kxPlanned("/d/p1"), kxPlanned("/d/p2"), kxPlanned("/d/p1"),
          kxPlanned("/d/p2")},
         1,
         0,
         "/d/p1 - 2 times\n/d/p2 - 3 times\n"},
        // Case ignored only where the file system ignores it.
        {{kxPlanned("/exfat/A001.MOV", false, true), kxPlanned("/exfat/a001.mov", false, true)},
         0,
         -1,
         "/exfat/A001.MOV - 2 times\n"},
        {{kxPlanned("/ext4/A001.MOV"), kxPlanned("/ext4/a001.mov")}, -1, -1, ""},
    };
    for (const auto& test : cases) {
        const KXPlannedDestinationCheck check(test.planned);
        EXPECT_EQ(check.firstDuplicateIndex(), test.duplicate);
        EXPECT_EQ(check.firstPlaceholderIndex(), test.placeholder);
        EXPECT_EQ(check.duplicateLogText(), QString::fromLatin1(test.duplicateLog));
    }
}

// Runs the finish check directly on lists of planned paths, with no card, panel or dry run. The
// scripted presenter answers the alerts, and opened URLs are only recorded.
class KXCopyWizardCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto scripted = std::make_unique<KPScriptedPresenter>();
        presenter = scripted.get();
        KPPresenter::install(std::move(scripted));
        KPWorkspace::setOpenURLHandler([this](const QUrl& url) {
            opened.append(url);
            return true;
        });
        // Both logs have fixed names in the shared temporary folder, so what an earlier case or
        // run left would be read as this one's. Each is removed as a folder and as a file, since
        // one case below puts a folder in the log's place.
        for (const QString& name : {KXCopyWizard::duplicatePathsLogName, KXCopyWizard::metadataPlaceholdersLogName}) {
            const QString path = QDir(KPFolders::temporaryDirectory()).filePath(name);
            QDir(path).removeRecursively();
            QFile::remove(path);
        }
    }
    void TearDown() override
    {
        // The handler holds this fixture and must be gone before it. Installing null also ends the
        // life of the presenter that the member points to.
        KPWorkspace::setOpenURLHandler(nullptr);
        KPPresenter::install(nullptr);
    }
    // Keeps the order in which the alerts were shown and leaves out other presenter calls, so
    // last() is the newest alert.
    QStringList alerts() const
    {
        QStringList texts;
        for (const auto& call : presenter->calls())
            if (call.kind == QLatin1String("alert"))
                texts.append(call.text);
        return texts;
    }

    KXPlainCopyWizard wizard;
    KPScriptedPresenter* presenter = nullptr;
    QList<QUrl> opened;
};

TEST_F(KXCopyWizardCheckTest, ThePlaceholderAlertComesOnceAndContinuingStopsOnlyAtALaterDuplicate)
{
    // Three unresolved paths raise one alert, and its first button means continue, so the check
    // passes.
    const QList<KXPlannedDestination> placeholders = {kxPlanned("/d/1/a", true), kxPlanned("/d/1/b", true),
                                                      kxPlanned("/d/1/c", true)};
    presenter->answerAlert(QStringLiteral("For some files not all wildcards can be resolved!"), KPAlertFirstButtonReturn);
    EXPECT_TRUE(wizard.checkPlannedDestinations(placeholders, nullptr));
    EXPECT_EQ(alerts(), QStringList{QStringLiteral("For some files not all wildcards can be resolved!")});

    // The walk meets the placeholder at index 0 first. Continuing from it silences the other
    // placeholders but not the duplicate at index 3, whose alert makes the check fail.
    QList<KXPlannedDestination> later = placeholders;
    later << kxPlanned("/d/2/x") << kxPlanned("/d/2/x");
    presenter->answerAlert(QStringLiteral("For some files not all wildcards can be resolved!"), KPAlertFirstButtonReturn);
    presenter->answerAlert(QStringLiteral("Duplicate file names speficied!"), KPAlertFirstButtonReturn);
    EXPECT_FALSE(wizard.checkPlannedDestinations(later, nullptr));
    // A first entry planned twice shows the duplicate alert alone, even with placeholders after.
    QList<KXPlannedDestination> first = {kxPlanned("/d/x"), kxPlanned("/d/x"), kxPlanned("/d/y", true)};
    // The second button of the duplicate alert asks for the log; the first one, used above, does
    // not.
    presenter->answerAlert(QStringLiteral("Duplicate file names speficied!"), KPAlertSecondButtonReturn);
    EXPECT_FALSE(wizard.checkPlannedDestinations(first, nullptr));
    // One alert from the first check, two from the second and one from the third make four.
    EXPECT_EQ(alerts().size(), 4);
    EXPECT_EQ(alerts().last(), QStringLiteral("Duplicate file names speficied!"));
    EXPECT_FALSE(presenter->hasUnusedAnswers());
    // The log holds the paths of the third check alone; /d/2/x from the second is not in it.
    EXPECT_EQ(kxReadLog(KXCopyWizard::duplicatePathsLogName), QStringLiteral("/d/x - 2 times\n"));
}

TEST_F(KXCopyWizardCheckTest, ShowLogWritesThePlaceholderLogPrivatelyAndOpensIt)
{
    // The third button shows the log. The check then returns false, so the user can read it with
    // the wizard still open.
    presenter->answerAlert(QStringLiteral("For some files not all wildcards can be resolved!"), KPAlertThirdButtonReturn);
    EXPECT_FALSE(
        wizard.checkPlannedDestinations({kxPlanned("/d/a", true), kxPlanned("/d/b"), kxPlanned("/d/c", true)}, nullptr));
    const QString path = QDir(KPFolders::temporaryDirectory()).filePath(KXCopyWizard::metadataPlaceholdersLogName);
    // Only the unresolved paths are listed, in planned order, below a heading and an empty line;
    // /d/b is resolved and left out.
    EXPECT_EQ(kxReadLog(KXCopyWizard::metadataPlaceholdersLogName),
              QStringLiteral("The following destination paths contain metadata placeholders:\n\n/d/a\n/d/c\n"));
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(KPFolders::temporaryDirectory()).absolutePath());
}

TEST_F(KXCopyWizardCheckTest, ALogThatCannotBeWrittenIsReportedAndNotOpened)
{
    // A folder where the log should go: the atomic save cannot put the file in its place.
    const QString path = QDir(KPFolders::temporaryDirectory()).filePath(KXCopyWizard::duplicatePathsLogName);
    // The inner folder keeps the blocking one from being empty, so it cannot simply be replaced,
    // and it is looked for again at the end to show that the failed save removed nothing.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/kept")));
    presenter->answerAlert(QStringLiteral("Duplicate file names speficied!"), KPAlertSecondButtonReturn);
    // Showing the log fails, so a second alert follows the first and needs its own answer.
    presenter->answerAlert(QStringLiteral("The log file could not be written"), KPAlertFirstButtonReturn);
    EXPECT_FALSE(wizard.checkPlannedDestinations({kxPlanned("/d/a"), kxPlanned("/d/a")}, nullptr));
    EXPECT_EQ(alerts().last(), QStringLiteral("The log file could not be written"));
    // The message has to begin with the path of the log, so the user learns which file is meant.
    EXPECT_TRUE(presenter->calls().last().alert.informativeText.startsWith(path))
        << qPrintable(presenter->calls().last().alert.informativeText);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(QFileInfo(path + QStringLiteral("/kept")).isDir());
    // The log name is shared with the dry-run cases below, which do not clear it in advance; a
    // folder left here would block their log.
    QDir(path).removeRecursively();
}

TEST(KXCopyWizardDryRun, WithoutAFactoryTheWizardFinishesAtOnce)
{
    KXWizardCallLog log;
    auto panel = KXWizardPanelController::create();
    ASSERT_TRUE(panel);
    auto wizard = std::make_shared<KXPlainCopyWizard>();
    // With no factory there are no paths to plan, so the answer is an immediate yes and no check
    // is left running.
    EXPECT_TRUE(wizard->wizardShouldFinish(*panel));
    EXPECT_FALSE(wizard->isCheckingDestinations());
    EXPECT_TRUE(wizard->createDummyResolvedDestinationPaths().isEmpty());
}

// The backup of two clips both named "A001C001.mov" from two card folders.
class KXCopyWizardDryRunTest : public ::testing::Test
{
protected:
    // Goes as far as the copy step, index 1, so that a case has only to press finish. The
    // destination is added before the wizard is made, and the scratch context is set before the
    // wizard starts. The files hold just 4096 bytes, as these cases look at planned paths and not
    // at copied data.
    void start(const QString& pattern, const QStringList& files)
    {
        QList<std::pair<QString, qint64>> card;
        for (const QString& file : files)
            card.append({file, 4096});
        ASSERT_TRUE(library.registerCard(card));
        ASSERT_TRUE(library.addIngestDestination(QStringLiteral("SHUTTLE A"), pattern));
        wizard = std::make_shared<KXRecordingBackupWizard>(library.selection);
        wizard->setDummyCopyTasksContext(library.dummy);
        wizard->startCopyBinWizard();
        ASSERT_TRUE(wizard->wizardPanelController());
        wizard->wizardPanelController()->nextStep();
        ASSERT_EQ(wizard->wizardPanelController()->currentStepIndex(), 1u);
    }
    // Finish pressed, the dry run waited for.
    void finish()
    {
        KXWizardPanelController& panel = *wizard->wizardPanelController();
        panel.nextStep();
        // The dry run may be over by the time nextStep returns; then the recorded finish shows
        // that it took place.
        EXPECT_TRUE(wizard->isCheckingDestinations() || wizard->finished > 0);
        EXPECT_TRUE(kxWizardWaitFor([&] { return !wizard->isCheckingDestinations(); }, 60000));
        EXPECT_FALSE(panel.isBusy());
    }
    void TearDown() override
    {
        if (wizard && wizard->wizardPanelController() && wizard->wizardPanelController()->panel())
            wizard->wizardPanelController()->hidePanel();
        kxWizardWaitFor([] { return KXWizardViewController::openWizardCount() == 0; }, 5000);
    }

    KXCopyWizardLibrary library;
    std::shared_ptr<KXRecordingBackupWizard> wizard;
};

TEST_F(KXCopyWizardDryRunTest, APathPlannedTwiceKeepsTheWizardWhicheverButton)
{
    // The pattern uses neither CARD1 nor CARD2, so both clips are planned for the same folder
    // under the same file name.
    start(QStringLiteral("$sourceFolderName%u%$/"),
          {QStringLiteral("CARD1/A001C001.mov"), QStringLiteral("CARD2/A001C001.mov")});
    library.presenter->answerAlert(QStringLiteral("Duplicate file names speficied!"), KPAlertFirstButtonReturn);
    finish();
    EXPECT_EQ(wizard->finished, 0);
    // The second attempt raises the alert again: the first answer is not remembered, and this time
    // the log is asked for.
    library.presenter->answerAlert(QStringLiteral("Duplicate file names speficied!"), KPAlertSecondButtonReturn);
    finish();
    EXPECT_EQ(wizard->finished, 0);
    EXPECT_FALSE(library.presenter->hasUnusedAnswers());
    // Empty parts are skipped because the log ends in a line break, which would otherwise count as
    // a second line.
    const QStringList lines = kxReadLog(KXCopyWizard::duplicatePathsLogName).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("A001C001.mov - 2 times"))) << qPrintable(lines[0]);
    EXPECT_TRUE(lines[0].startsWith(library.shuttleFolder(QStringLiteral("SHUTTLE A")))) << qPrintable(lines[0]);
    // Two refusals but one opened log, since only the second button opens it.
    ASSERT_EQ(library.openedURLs.size(), 1);
    EXPECT_TRUE(library.openedURLs[0].toLocalFile().endsWith(KXCopyWizard::duplicatePathsLogName));
}

TEST_F(KXCopyWizardDryRunTest, AnUnresolvedSceneAsksOnceAndContinuingFinishes)
{
    // The card movies' headers carry a reel name and no scene, so $scene$ stays unresolved in the
    // planned path.
    start(QStringLiteral("$scene$/"), {QStringLiteral("CARD1/A001C001.mov")});
    library.presenter->answerAlert(QStringLiteral("For some files not all wildcards can be resolved!"),
                                   KPAlertThirdButtonReturn);
    finish();
    EXPECT_EQ(wizard->finished, 0);
    EXPECT_TRUE(kxReadLog(KXCopyWizard::metadataPlaceholdersLogName)
                    .startsWith(QStringLiteral("The following destination paths contain metadata placeholders:\n\n")));
    library.presenter->answerAlert(QStringLiteral("For some files not all wildcards can be resolved!"),
                                   KPAlertFirstButtonReturn);
    finish();
    // The end of the check and the call of wizardDidFinish need not fall together, so the finish
    // gets a wait of its own. The count must be exactly 1: the first attempt, which only showed
    // the log, added nothing.
    EXPECT_TRUE(kxWizardWaitFor([&] { return wizard->finished == 1; }, 5000));
    EXPECT_FALSE(library.presenter->hasUnusedAnswers());
}
