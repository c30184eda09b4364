// The backup wizard over a registered card: its steps and titles, and a backup run end to end
// through the dry run and the real kvncopy in SHA-1 mode.
#include "app/wizards/KXBackupWizard.h"
#include "app/wizards/KXDestinationPathSelectionWizardStep.h"
#include "app/wizards/KXResourceSelectionPlaceholder.h"
#include "app/wizards/KXVideoResourceSelectionWizardStep.h"
#include "app/wizards/KXWizardPanelController.h"
#include "app/wizards/tests/KXCopyWizardTestSupport.h"
#include "app/wizards/tests/KXWizardTestSupport.h"
#include "datastore/KDManagedObjectContext.h"
#include "jobs/common/KXCopyItem.h"
#include "jobs/common/KXGeneralCopyOptions.h"
#include "mediafiles/XBEnumerations.h"
#include "model/KXFolder.h"
#include "model/KXHashInfo.h"
#include "model/KXResourceOwner.h"
#include "model/KXVersion.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"
#include "utilities/values/KUEnum.h"

#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// Each case starts with two clips registered on the card, both shuttles set as ingest
// destinations, and a wizard built over the library's selection. SetUp keeps that order because
// registerCard is what creates library.selection; before it the pointer is null.
class KXBackupWizardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sizes are chosen for the titles, which count in decimal units: 1500000 bytes show as
        // 1.5 MB, and both clips together, 2200000 bytes, as 2.2 MB.
        ASSERT_TRUE(library.registerCard(
            {{QStringLiteral("CLIPS/A001C001.mov"), 1500000}, {QStringLiteral("CLIPS/A001C002.mov"), 700000}}));
        for (const char* shuttle : {"SHUTTLE A", "SHUTTLE B"})
            ASSERT_TRUE(
                library.addIngestDestination(QString::fromLatin1(shuttle), QStringLiteral("$sourceFolderName%u%$/")));
        wizard = std::make_shared<KXBackupWizard>(library.selection);
        wizard->setDummyCopyTasksContext(library.dummy);
    }
    void TearDown() override
    {
        // A case that stops at a failed assertion can leave its panel open, while one that ran to
        // the end has none left to hide. The wait that follows ignores its result, so a wizard
        // still open elsewhere in the process costs five seconds but fails nothing here.
        if (wizard && wizard->wizardPanelController() && wizard->wizardPanelController()->panel() &&
            wizard->wizardPanelController()->panel()->isVisible())
            wizard->wizardPanelController()->hidePanel();
        kxWizardWaitFor([] { return KXWizardViewController::openWizardCount() == 0; }, 5000);
    }
    KXVersionRef version(const char* name) const
    {
        // Compares the owner's name, which is the file name without its extension, and gives null
        // when no version of the roll has it.
        for (const KXVersionRef& candidate : library.roll->versions())
            if (candidate->owner()->name() == QString::fromLatin1(name))
                return candidate;
        return nullptr;
    }
    // Gives the program's standard output when it exits with 0 and the word "failed" otherwise.
    // cmp prints nothing for equal files and exits non-zero on a difference, so an empty string
    // can stand for equality below.
    static QString tool(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.start(QStandardPaths::findExecutable(program), arguments);
        process.waitForFinished(60000);
        return process.exitCode() == 0 ? QString::fromUtf8(process.readAllStandardOutput()) : QStringLiteral("failed");
    }

    // Declared before the wizard so that it is destroyed after it: the wizard works on the
    // library's selection and scratch context.
    KXCopyWizardLibrary library;
    std::shared_ptr<KXBackupWizard> wizard;
};

} // namespace

TEST_F(KXBackupWizardTest, TheSelectedClipsStartMarkedAndTheTitlesCountThem)
{
    // registerCard left both clips selected; narrowing the selection to one shows that the marks
    // follow it.
    library.selection->setSelectedVersions(QList<KXVersionRef>{version("A001C001")});
    wizard->startCopyBinWizard();
    KXWizardPanelController* panel = wizard->wizardPanelController().get();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->title(), QStringLiteral("Backing up Clips from A001"));
    EXPECT_EQ(panel->subTitle(), QStringLiteral("1 Clip, 1.5 MB selected"));
    // The step still lists both clips of the roll; the selection decides only which are marked.
    EXPECT_EQ(wizard->resourceSelectionWizardStepController()->rows().size(), 2);
    panel->nextStep();
    ASSERT_EQ(panel->currentStepController(), wizard->theCopyClipsWizardStepController().get());
    EXPECT_EQ(panel->title(), QStringLiteral("Backing up 1 clip, 1.5 MB "));
    EXPECT_EQ(panel->subTitle(), QStringLiteral("2 Volumes selected: SHUTTLE A, SHUTTLE B"));
    EXPECT_EQ(panel->nextButton()->text(), QStringLiteral("Backup Files"));
    // One marked clip for two volumes makes one item, not two: the item carries a single further
    // one in fallbackCopyItems.
    const QList<KXCopyItemRef> items = wizard->theCopyClipsWizardStepController()->providedCopyItems();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->sourceFolderName(), QStringLiteral("A001"));
    EXPECT_EQ(items[0]->fallbackCopyItems().size(), 1);

    // Back, every clip marked, on again: the items are made anew.
    panel->previousStep();
    wizard->resourceSelectionWizardStepController()->markAll();
    panel->nextStep();
    EXPECT_EQ(wizard->theCopyClipsWizardStepController()->providedCopyItems().size(), 2);
    EXPECT_EQ(panel->title(), QStringLiteral("Backing up 2 clips, 2.2 MB "));
}

TEST_F(KXBackupWizardTest, BacksUpEndToEndWithVerifiedSha1Copies)
{
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        GTEST_SKIP() << "openssl is not installed";
    // Wizards other cases of the process left open are not this case's.
    const int openBefore = KXWizardViewController::openWizardCount();
    wizard->startCopyBinWizard();
    std::shared_ptr<KXWizardPanelController> panel = wizard->wizardPanelController();
    ASSERT_TRUE(panel);
    panel->nextStep();
    // The hash mode belongs to the copy step's options, so it is set after the first nextStep has
    // reached that step and before the second one finishes the wizard.
    wizard->theCopyClipsWizardStepController()->options()->hashMode()->setSelectedElement(XBEnumHashModeSHA1());
    panel->nextStep();
    // The second nextStep only starts the dry run, which goes on while the main loop turns. The
    // alerts are looked at once it has ended.
    ASSERT_TRUE(kxWizardWaitFor([&] { return !wizard->isCheckingDestinations(); }, 60000));
    for (const auto& call : library.presenter->calls())
        EXPECT_NE(call.kind, QStringLiteral("alert"))
            << qPrintable(call.text) << ": " << qPrintable(call.alert.informativeText);
    // Gives up the test's own reference, so that it cannot keep the panel alive during the waits
    // for the copy and for the wizard count.
    panel.reset();
    // With no operations named, the job queues alone decide when the backup is over.
    ASSERT_TRUE(KXCopyWizardLibrary::runUntilIdle({}, 240000));
    ASSERT_TRUE(kxWizardWaitFor([&] { return KXWizardViewController::openWizardCount() == openBefore; }, 10000));

    for (const char* name : {"A001C001", "A001C002"}) {
        const KXVersionRef clip = version(name);
        ASSERT_TRUE(clip);
        const QString source = library.cardFile(QStringLiteral("CLIPS/") + QString::fromLatin1(name) + QStringLiteral(".mov"));
        QStringList copies;
        for (const char* shuttle : {"SHUTTLE A", "SHUTTLE B"}) {
            // The folder made from the naming pattern is not spelled out here; the copy is
            // searched for by name at any depth below the shuttle's backup folder.
            QDirIterator files(library.shuttleFolder(QString::fromLatin1(shuttle)), {QString::fromLatin1(name) + ".mov"},
                               QDir::Files, QDirIterator::Subdirectories);
            ASSERT_TRUE(files.hasNext()) << name << " on " << shuttle;
            const QString copy = files.next();
            EXPECT_EQ(tool(QStringLiteral("cmp"), {source, copy}), QString()) << qPrintable(copy);
            copies.append(copy);
        }
        // openssl prints a line of the form "SHA1(file)= digest", so the part after the last
        // equals sign, trimmed, is the digest. Had the tool failed, the word "failed" would remain
        // and match no stored hash.
        const QString digest = tool(QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-sha1"), source})
                                   .section(QLatin1Char('='), -1)
                                   .trimmed();
        QStringList hashes;
        for (const KXHashInfoRef& info : clip->owner()->hashInfos())
            hashes.append(info->sha1());
        EXPECT_TRUE(hashes.contains(digest)) << qPrintable(hashes.join(',')) << " vs " << qPrintable(digest);
        // A copy on disk is not enough: the clip's owner must also list each copy's path among its
        // video resources, next to whatever else it holds.
        QStringList resources;
        for (const KXVideoResourceRef& resource : clip->owner()->videoResources())
            resources.append(resource->absolutePath());
        for (const QString& copy : copies)
            EXPECT_TRUE(resources.contains(copy)) << qPrintable(copy) << " not in " << qPrintable(resources.join(','));
    }
}
