// The FCP X XML export wizard through its panel and a scripted presenter: titles, subtitle, the
// finish button of each mode, nothing written (templates included) on a cancelled save or a
// refused open, the failed save, the open command one second later, the counters; the project
// without selection and a writer that yields nothing.
#include "app/exchange/KXFCPXXMLExportOptionsWizardStep.h"
#include "app/exchange/KXFCPXXMLExportWizard.h"
#include "app/exchange/tests/KXLibraryWizardFixture.h"
#include "app/wizards/KXResourceSelectionPlaceholder.h"
#include "app/wizards/KXVideoResourceSelectionWizardStep.h"
#include "app/wizards/KXWizardPanelController.h"
#include "app/wizards/tests/KXWizardTestSupport.h"
#include "inputdevice/KIDAlexaFCPXFilterSidecarFile.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

// The library fixture with an output folder and a private folder for clip grade templates. The
// writer leaves template files there as a side effect, so templateFiles() tells a test whether the
// writer ran at all, even when no XML was saved.
struct KXFCPXWizardFixture : KXLibraryWizardFixture
{
    // Both folders are made by member initializers, which run before the constructor's body; the
    // templates path can therefore be stored there.
    QString out = KPFolders::makeTemporaryFolder(QStringLiteral("exports"));
    QString templates = KPFolders::makeTemporaryFolder(QStringLiteral("clip-grades"));

    KXFCPXWizardFixture()
    {
        KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
        for (const char* key : {"exportFCPXXMLPath", "fcpxXMLOpenCommand", "fcpxXMLFCPImportMode"})
            defaults.removeObjectForKey(QString::fromLatin1(key));
        defaults.setString(templates, KIDAlexaFCPXFilterSidecarFile::clipGradeTemplatesPathKey);
    }
    // The constructor sets the templates path, and a test may set the open command; both name this
    // fixture's folders and must not stay behind in the process-wide defaults.
    ~KXFCPXWizardFixture()
    {
        KPUserDefaults::standardUserDefaults().removeObjectForKey(KIDAlexaFCPXFilterSidecarFile::clipGradeTemplatesPathKey);
        KPUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("fcpxXMLOpenCommand"));
    }
    // Counts the files at every depth below the templates folder; the folders themselves are left
    // out, since each template sits in a subfolder of its own.
    int templateFiles() const
    {
        int files = 0;
        // next() stands in the loop's step, so each file is counted first and then passed over.
        for (QDirIterator it(templates, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
            ++files;
        return files;
    }
};

} // namespace

TEST(KXFCPXXMLExportWizard, SavesOnlyOnceTheTargetIsKnown)
{
    KXFCPXWizardFixture f;
    EXPECT_TRUE(KPClassRegistry::shared().classExists(QStringLiteral("KXFCPXXMLExportWizard")));
    f.selection->setSelectedVersions(QList<KXVersionRef>{f.library.versions[1]});
    auto wizard = std::make_shared<KXFCPXXMLExportWizard>(f.selection);
    wizard->startWizard();
    KXWizardPanelController* panel = wizard->wizardPanelController().get();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->title(), QStringLiteral("Choose Clips and Media Files for FCP X XML Export"));
    EXPECT_EQ(panel->subTitle(), QStringLiteral("1 Clip selected from Bin Day 1"));
    panel->nextStep();
    EXPECT_EQ(panel->title(), QStringLiteral("Choose FCP X XML Export Options"));
    EXPECT_EQ(panel->nextButton()->text(), QStringLiteral("Open in FCP"));

    // Open mode without a program: the alert, the panel stays, nothing written.
    f.presenter->answerAlert(QStringLiteral("Final Cut is not running"), KPAlertFirstButtonReturn);
    EXPECT_FALSE(wizard->wizardShouldFinish(*panel));
    EXPECT_FALSE(f.presenter->hasUnusedAnswers());
    EXPECT_EQ(f.presenter->calls().last().alert.informativeText,
              QStringLiteral("Final Cut has to be running to open the FCP XML directly."));
    // No template means that the writer was not started: the wizard looked for the program first.
    // The FCP 7 wizard, by contrast, writes its file before it looks.
    EXPECT_EQ(f.templateFiles(), 0);

    auto* save = wizard->fcpXMLExportOptionsWizardStepController()->view()->findChild<QRadioButton*>(
        QStringLiteral("fcpxXMLFCPImportModeSave"));
    ASSERT_TRUE(save);
    // Checking the radio button changes the finish button and also stores the mode as 1 straight
    // away, before anything is saved.
    save->setChecked(true);
    EXPECT_EQ(panel->nextButton()->text(), QStringLiteral("Save FCP XML…"));
    EXPECT_EQ(KPUserDefaults::standardUserDefaults().integerForKey(QStringLiteral("fcpxXMLFCPImportMode")), 1);

    // A cancelled save panel: nothing at all.
    f.presenter->answerSavePanel({KPModalResponseCancel, {}});
    EXPECT_FALSE(wizard->wizardShouldFinish(*panel));
    EXPECT_EQ(f.templateFiles(), 0);
    // Cancelling must not remember a folder either.
    EXPECT_TRUE(KPUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("exportFCPXXMLPath")).isEmpty());

    // A folder the file cannot go into.
    const QString locked = f.out + QStringLiteral("/locked");
    // A plain file takes the folder's place, so nothing can be created below it. The target is
    // known here, so the writer does run, and its template remains although the save fails.
    QFile(locked).open(QIODevice::WriteOnly);
    f.presenter->answerSavePanel({KPModalResponseOK, {locked + QStringLiteral("/Day 1.fcpxml")}});
    f.presenter->answerAlert(QStringLiteral("Could not save FCP X XML file"), KPAlertFirstButtonReturn);
    EXPECT_FALSE(wizard->wizardShouldFinish(*panel));
    EXPECT_FALSE(f.presenter->hasUnusedAnswers());

    // Read after the failed attempt, so the difference of one belongs to the successful save
    // alone.
    const int counted = f.usage(QStringLiteral("transfer.fcpx.saveFile"));
    const QString path = f.out + QStringLiteral("/Day 1.fcpxml");
    f.presenter->answerSavePanel({KPModalResponseOK, {path}});
    EXPECT_TRUE(wizard->wizardShouldFinish(*panel));
    EXPECT_EQ(f.presenter->calls().last().saveOptions.title, QStringLiteral("Save FCP X XML File"));
    EXPECT_EQ(f.presenter->calls().last().saveOptions.nameFieldStringValue, QStringLiteral("Day 1.fcpxml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // One element for the one selected version. The blank after the name keeps longer element
    // names from matching.
    EXPECT_EQ(QString::fromUtf8(file.readAll()).count(QStringLiteral("<ref-clip ")), 1);
    EXPECT_EQ(KPUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("exportFCPXXMLPath")), f.out);
    EXPECT_EQ(f.usage(QStringLiteral("transfer.fcpx.saveFile")), counted + 1);
    // The failed write had run the writer: this run numbers its template after that one.
    EXPECT_EQ(f.templateFiles(), 2);
    // The template has a folder of the same name, so the count has to look into subfolders.
    EXPECT_TRUE(QFileInfo::exists(f.templates + QStringLiteral("/Look 1/Look 1.moef")));
    panel->hidePanel();
    // Closing is finished by the event loop, so the test lets it run until no wizard is open;
    // otherwise the next test could begin with this one still counted.
    kxWizardWaitFor([] { return KXWizardViewController::openWizardCount() == 0; }, 5000);
}

TEST(KXFCPXXMLExportWizard, OpenModeStartsTheProgramASecondLater)
{
    KXFCPXWizardFixture f;
    f.selection->setSelectedVersions(QList<KXVersionRef>{f.library.versions[0], f.library.versions[1], f.library.versions[2]});
    auto wizard = std::make_shared<KXFCPXXMLExportWizard>(f.selection);
    wizard->startWizard();
    KXWizardPanelController* panel = wizard->wizardPanelController().get();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->subTitle(), QStringLiteral("3 Clips selected from Bin Day 1"));
    panel->nextStep();
    const QString copy = f.out + QStringLiteral("/opened.fcpxml");
    KPUserDefaults::standardUserDefaults().setObject(QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                                                 QStringLiteral("cp \"$1\" \"%1\"").arg(copy),
                                                                 QStringLiteral("sh")},
                                                     QStringLiteral("fcpxXMLOpenCommand"));
    // The counter goes up when the wizard finishes, not when the program starts, so it is compared
    // right after the call below.
    const int counted = f.usage(QStringLiteral("transfer.fcpx.openDirectly"));
    QElapsedTimer clock;
    // Started before the wizard finishes, so that the measured time contains the whole delay.
    clock.start();
    EXPECT_TRUE(wizard->wizardShouldFinish(*panel));
    EXPECT_EQ(f.usage(QStringLiteral("transfer.fcpx.openDirectly")), counted + 1);
    // The call returns before the program has run; no copy may exist yet.
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(kxWizardWaitFor([&copy] { return QFileInfo(copy).size() > 0; }, 5000));
    // The copy may not turn up before one second has passed; the five-second wait above leaves
    // about four more for the program itself.
    EXPECT_GE(clock.elapsed(), 1000);
    panel->hidePanel();
    kxWizardWaitFor([] { return KXWizardViewController::openWizardCount() == 0; }, 5000);
}

TEST(KXFCPXXMLExportWizard, WithoutSelectionEveryVersionIsTickedAndAWriterWithoutDocumentKeepsThePanel)
{
    KXFCPXWizardFixture f;
    f.selection->setAllowNoCurrentVersion(true);
    f.selection->setCurrentFolder(f.library.project);
    f.selection->setVersions(QList<KXVersionRef>(f.library.versions.cbegin(), f.library.versions.cend()));
    f.selection->setSelectedVersions({});
    auto wizard = std::make_shared<KXFCPXXMLExportWizard>(f.selection);
    wizard->startWizard();
    KXWizardPanelController* panel = wizard->wizardPanelController().get();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->subTitle(), QStringLiteral("3 Clips selected from Project Feature"));
    int ticked = 0;
    // Counts the rows whose enabled state is exactly 1; all three must be, since nothing was
    // selected.
    for (const auto& row : wizard->resourceSelectionWizardStepController()->rows())
        ticked += row->enabled() == 1 ? 1 : 0;
    EXPECT_EQ(ticked, 3);
    panel->nextStep();
    // The mode is set in the defaults after the options step has opened, without touching its
    // buttons; the wizard reads it when it finishes and therefore asks for a file.
    KPUserDefaults::standardUserDefaults().setInteger(1, QStringLiteral("fcpxXMLFCPImportMode"));

    // A version that vanished after the rows were made: the writer yields nothing, which the
    // operator sees; no file, nothing counted, the panel stays.
    f.library.context->deleteObject(f.library.versions[2]);
    // The rows still refer to the deleted version, so the writer meets an object that is no longer
    // there.
    f.library.context->save();
    const int counted = f.usage(QStringLiteral("transfer.fcpx.saveFile"));
    const QString path = f.out + QStringLiteral("/Feature.fcpxml");
    // The save panel is answered first and the alert second, because this wizard runs its writer
    // only after a target has been chosen.
    f.presenter->answerSavePanel({KPModalResponseOK, {path}});
    f.presenter->answerAlert(QStringLiteral("Could not export"), KPAlertFirstButtonReturn);
    EXPECT_FALSE(wizard->wizardShouldFinish(*panel));
    EXPECT_FALSE(f.presenter->hasUnusedAnswers());
    EXPECT_FALSE(f.presenter->calls().last().alert.informativeText.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(f.usage(QStringLiteral("transfer.fcpx.saveFile")), counted);
    // The writer gave up without leaving any template behind, so a failed export has no side
    // effects here.
    EXPECT_EQ(f.templateFiles(), 0);
    panel->hidePanel();
    kxWizardWaitFor([] { return KXWizardViewController::openWizardCount() == 0; }, 5000);
}
