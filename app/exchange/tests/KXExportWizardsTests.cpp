// The ALE and FCP 7 XML export wizards through their panels and a scripted presenter: titles and
// subtitles, the ticked rows, the finish button of each import mode, cancelled and failed saves,
// a writer that yields nothing, the remembered folders and the opening program.
#include "app/exchange/KXALEExportOptionsWizardStep.h"
#include "app/exchange/KXALEExportWizard.h"
#include "app/exchange/KXFCP7XMLExportOptionsWizardStep.h"
#include "app/exchange/KXFCP7XMLExportWizard.h"
#include "app/exchange/tests/KXLibraryWizardFixture.h"
#include "app/shell/KXActionTargetTransfer.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "app/wizards/KXResourceSelectionPlaceholder.h"
#include "app/wizards/KXVideoResourceSelectionWizardStep.h"
#include "app/wizards/KXWizardPanelController.h"
#include "app/wizards/tests/KXWizardTestSupport.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"

#include <QComboBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// The library fixture plus an empty output folder, with the export settings cleared. Remembered
// folders, the import mode and the opening program are stored in process-wide defaults, so without
// the clearing one test's choices would become the next one's starting point.
struct KXExportWizardFixture : KXLibraryWizardFixture
{
    QString out;

    KXExportWizardFixture()
    {
        out = KPFolders::makeTemporaryFolder(QStringLiteral("exports"));
        // Without fcpXMLFCPImportMode the FCP 7 wizard starts in its open mode, and without
        // fcp7XMLOpenCommand that mode has no program to start; the tests below count on both.
        for (const char* key : {"exportALEPath", "exportFCP7XMLPath", "fcp7XMLOpenCommand", "fcpXMLFCPImportMode"})
            KPUserDefaults::standardUserDefaults().removeObjectForKey(QString::fromLatin1(key));
    }
};

} // namespace

TEST(KXALEExportWizard, TitlesTicksAndASavedFileThatIsRemembered)
{
    KXExportWizardFixture f;
    // The transfer commands find wizards by class name, so the class has to be registered and not
    // merely linked in.
    EXPECT_TRUE(KPClassRegistry::shared().classExists(QStringLiteral("KXALEExportWizard")));
    f.select({f.library.versions[0]});
    // The usage counter may already hold a value from elsewhere, so the tests compare with a
    // reading taken beforehand rather than with a fixed number.
    const int counted = f.usage(QStringLiteral("transfer.ale"));
    auto wizard = std::make_shared<KXALEExportWizard>(f.selection);
    wizard->startWizard();
    // A borrowed pointer: it does not keep the panel alive, so the wizard stays in scope until the
    // panel is closed.
    KXWizardPanelController* panel = wizard->wizardPanelController().get();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->title(), QStringLiteral("Choose Clips and Media Files for ALE Export"));
    // Built from the number of clips and the kind and name of the folder they are in; with no
    // selection in a project it reads "3 Clips selected from Project Feature".
    EXPECT_EQ(panel->subTitle(), QStringLiteral("1 Clip selected from Bin Day 1"));
    EXPECT_EQ(kxTickedRows(*wizard->resourceSelectionWizardStepController()), 1);
    panel->nextStep();
    EXPECT_EQ(panel->title(), QStringLiteral("Choose ALE Export Options"));
    EXPECT_EQ(panel->subTitle(), QString());
    EXPECT_EQ(panel->nextButton()->text(), QStringLiteral("Save ALE…"));

    // Cancelled: nothing written, the wizard stays.
    f.presenter->answerSavePanel({KPModalResponseCancel, {}});
    // The tests ask wizardShouldFinish directly instead of clicking the button. False means that
    // the panel stays open, and the same wizard can be asked again with another answer queued.
    EXPECT_FALSE(wizard->wizardShouldFinish(*panel));
    const QString path = f.out + QStringLiteral("/Day 1.ale");
    f.presenter->answerSavePanel({KPModalResponseOK, {path}});
    EXPECT_TRUE(wizard->wizardShouldFinish(*panel));
    const auto& calls = f.presenter->calls();
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.last().saveOptions.title, QStringLiteral("Save ALE File"));
    // The proposed name is the current folder's name with the format's extension.
    EXPECT_EQ(calls.last().saveOptions.nameFieldStringValue, QStringLiteral("Day 1.ale"));
    EXPECT_EQ(calls.last().saveOptions.allowedFileTypes, QStringList{QStringLiteral("ale")});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("Heading\n")));
    // The tabs on both sides show that the name fills a whole column, and the ampersand that it is
    // written as it is, without escaping.
    EXPECT_TRUE(text.contains(QStringLiteral("\tA001C001_R&D take.mov\t")));
    // The second version was not selected, so it was not ticked and must not appear.
    EXPECT_FALSE(text.contains(QStringLiteral("A001C002.mov")));
    // What is remembered is the folder alone: saving to "Day 1.ale" in the output folder stores
    // that folder without the file name.
    EXPECT_EQ(KPUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("exportALEPath")), f.out);
    // Exactly one more, although the wizard was asked twice: the cancelled attempt did not count.
    EXPECT_EQ(f.usage(QStringLiteral("transfer.ale")), counted + 1);
    f.close(panel);

    // The next export proposes the remembered folder.
    auto next = std::make_shared<KXALEExportWizard>(f.selection);
    next->startWizard();
    f.presenter->answerSavePanel({KPModalResponseCancel, {}});
    EXPECT_FALSE(next->wizardShouldFinish(*next->wizardPanelController()));
    // Even a cancelled panel is recorded with its options, so the proposed folder can be read
    // without writing a second file.
    EXPECT_EQ(f.presenter->calls().last().saveOptions.directory, f.out);
    f.close(next->wizardPanelController().get());
}

TEST(KXALEExportWizard, WithoutSelectionEveryVersionIsTickedAndFailuresKeepTheWizardOpen)
{
    KXExportWizardFixture f;
    // Set before the selection is emptied below, so that having no current version is allowed by
    // then.
    f.selection->setAllowNoCurrentVersion(true);
    f.selection->setCurrentFolder(f.library.project);
    // The list is rebuilt from iterators because a QList of video versions does not convert to a
    // QList of the base version references.
    f.selection->setVersions(QList<KXVersionRef>(f.library.versions.cbegin(), f.library.versions.cend()));
    f.select({});
    auto wizard = std::make_shared<KXALEExportWizard>(f.selection);
    wizard->startWizard();
    KXWizardPanelController* panel = wizard->wizardPanelController().get();
    ASSERT_TRUE(panel);
    // Nothing is selected, so all three versions of the current folder are ticked.
    EXPECT_EQ(kxTickedRows(*wizard->resourceSelectionWizardStepController()), 3);
    EXPECT_EQ(panel->subTitle(), QStringLiteral("3 Clips selected from Project Feature"));

    // A folder the file cannot be written to (a file stands in its place): the system's text,
    // nothing counted.
    const QString locked = f.out + QStringLiteral("/locked");
    // Opening creates an empty file, and the temporary object closes it at the end of the
    // statement. A path below a plain file fails for every user, whereas a folder without write
    // permission would not stop an administrator.
    QFile(locked).open(QIODevice::WriteOnly);
    const int saved = f.usage(QStringLiteral("transfer.ale"));
    // Two answers are queued for one attempt: first the save panel, then the alert about the
    // failed write.
    f.presenter->answerSavePanel({KPModalResponseOK, {locked + QStringLiteral("/Feature.ale")}});
    f.presenter->answerAlert(QStringLiteral("Could not save ALE file"), KPAlertFirstButtonReturn);
    EXPECT_FALSE(wizard->wizardShouldFinish(*panel));
    // An answer left over would mean that the expected alert was never shown.
    EXPECT_FALSE(f.presenter->hasUnusedAnswers());
    EXPECT_FALSE(f.presenter->calls().last().alert.informativeText.isEmpty());
    EXPECT_FALSE(QFile::exists(locked + QStringLiteral("/Feature.ale")));
    // The folder is remembered once the panel is confirmed, even though the write then fails.
    EXPECT_EQ(KPUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("exportALEPath")), locked);
    EXPECT_EQ(f.usage(QStringLiteral("transfer.ale")), saved);

    // A version that vanished meanwhile: "Could not export" with the writer's reason.
    f.library.context->deleteObject(f.library.versions[2]);
    f.library.context->save();
    // Only an alert is queued, no save panel: the ALE text is made before the operator is asked
    // for a target. The FCP X wizard works the other way round and asks first.
    f.presenter->answerAlert(QStringLiteral("Could not export"), KPAlertFirstButtonReturn);
    EXPECT_FALSE(wizard->wizardShouldFinish(*panel));
    EXPECT_FALSE(f.presenter->hasUnusedAnswers());
    EXPECT_TRUE(f.presenter->calls().last().alert.informativeText.startsWith(QStringLiteral("Could not find object")));
    f.close(panel);
}

TEST(KXFCP7XMLExportWizard, TheFinishButtonFollowsTheModeAndSaveModeWritesTheFile)
{
    KXExportWizardFixture f;
    EXPECT_TRUE(KPClassRegistry::shared().classExists(QStringLiteral("KXFCP7XMLExportWizard")));
    f.select({f.library.versions[0], f.library.versions[1], f.library.versions[2]});
    const int counted = f.usage(QStringLiteral("transfer.fcp7.saveFile"));
    auto wizard = std::make_shared<KXFCP7XMLExportWizard>(f.selection);
    wizard->startWizard();
    KXWizardPanelController* panel = wizard->wizardPanelController().get();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->title(), QStringLiteral("Choose Clips and Media Files for FCP 7 XML Export"));
    EXPECT_EQ(panel->subTitle(), QStringLiteral("3 Clips selected from Bin Day 1"));
    panel->nextStep();
    EXPECT_EQ(panel->title(), QStringLiteral("Choose FCP 7 XML Export Options"));
    // No mode is stored, so the wizard begins by opening the file directly.
    EXPECT_EQ(panel->nextButton()->text(), QStringLiteral("Open in FCP"));
    // The combo box is found by its object name, which is also the key of the stored mode;
    // renaming the widget breaks this lookup.
    auto* mode = wizard->fcpXMLExportOptionsWizardStepController()->view()->findChild<QComboBox*>(
        QStringLiteral("fcpXMLFCPImportMode"));
    ASSERT_TRUE(mode);
    // Index 1 is the save mode. The finish button has to follow at once, without leaving the step.
    mode->setCurrentIndex(1);
    EXPECT_EQ(panel->nextButton()->text(), QStringLiteral("Save FCP XML…"));
    EXPECT_EQ(wizard->fcpXMLExportOptionsWizardStepController()->output().value(QStringLiteral("importMode")).toInt(), 1);

    f.presenter->answerSavePanel({KPModalResponseCancel, {}});
    EXPECT_FALSE(wizard->wizardShouldFinish(*panel));
    const QString path = f.out + QStringLiteral("/Day 1.xml");
    f.presenter->answerSavePanel({KPModalResponseOK, {path}});
    EXPECT_TRUE(wizard->wizardShouldFinish(*panel));
    EXPECT_EQ(f.presenter->calls().last().saveOptions.title, QStringLiteral("Save FCP 7 XML File"));
    EXPECT_EQ(f.presenter->calls().last().saveOptions.nameFieldStringValue, QStringLiteral("Day 1.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // One clip element for each of the three versions.
    EXPECT_EQ(QString::fromUtf8(file.readAll()).count(QStringLiteral("<clip id=")), 3);
    EXPECT_EQ(KPUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("exportFCP7XMLPath")), f.out);
    EXPECT_EQ(f.usage(QStringLiteral("transfer.fcp7.saveFile")), counted + 1);

    // A folder the file cannot be written to.
    const QString locked = f.out + QStringLiteral("/locked");
    // The wizard has already finished once, but its panel is still open, so a further attempt can
    // be made; this one has to fail and keep it open.
    QFile(locked).open(QIODevice::WriteOnly);
    f.presenter->answerSavePanel({KPModalResponseOK, {locked + QStringLiteral("/Day 1.xml")}});
    f.presenter->answerAlert(QStringLiteral("Could not save FCP 7 XML file"), KPAlertFirstButtonReturn);
    EXPECT_FALSE(wizard->wizardShouldFinish(*panel));
    EXPECT_FALSE(f.presenter->hasUnusedAnswers());
    f.close(panel);
}

TEST(KXFCP7XMLExportWizard, OpenModeStartsTheConfiguredProgramOnAFreshTemporaryFile)
{
    KXExportWizardFixture f;
    f.select({f.library.versions[0]});
    const int counted = f.usage(QStringLiteral("transfer.fcp7.openDirectly"));
    auto wizard = std::make_shared<KXFCP7XMLExportWizard>(f.selection);
    wizard->startWizard();
    KXWizardPanelController* panel = wizard->wizardPanelController().get();
    ASSERT_TRUE(panel);
    panel->nextStep();
    // No program named: the alert, the wizard stays, the file goes when the wizard closes.
    f.presenter->answerAlert(QStringLiteral("Could not start Final Cut Pro 7"), KPAlertFirstButtonReturn);
    // The XML is written before the program is looked up, which is why a temporary file exists
    // below although nothing could be opened.
    EXPECT_FALSE(wizard->wizardShouldFinish(*panel));
    EXPECT_FALSE(f.presenter->hasUnusedAnswers());
    EXPECT_EQ(f.presenter->calls().last().alert.informativeText,
              QStringLiteral("Make sure Final Cut Pro 7 is installed on your system"));
    const QString first = wizard->temporaryFilePath();
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_TRUE(first.startsWith(KPFolders::temporaryDirectory()));

    // A program that cannot be started: the same alert.
    KPUserDefaults::standardUserDefaults().setObject(QStringList{QStringLiteral("/nonexistent/fcp-opener")},
                                                     QStringLiteral("fcp7XMLOpenCommand"));
    // The setting is a list with the program first and its fixed arguments after it; here the path
    // leads nowhere, so the start itself fails.
    f.presenter->answerAlert(QStringLiteral("Could not start Final Cut Pro 7"), KPAlertFirstButtonReturn);
    EXPECT_FALSE(wizard->wizardShouldFinish(*panel));
    EXPECT_FALSE(f.presenter->hasUnusedAnswers());
    // The second attempt removed the first file and wrote its own under another name.
    EXPECT_FALSE(QFile::exists(first)); // a fresh name each time

    // A program that starts: it gets the file as its last argument; the file stays.
    const QString copy = f.out + QStringLiteral("/opened.xml");
    // The program is a shell that copies the file it is given.
    KPUserDefaults::standardUserDefaults().setObject(QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                                                 QStringLiteral("cp \"$1\" \"%1\"").arg(copy),
                                                                 QStringLiteral("sh")},
                                                     QStringLiteral("fcp7XMLOpenCommand"));
    EXPECT_TRUE(wizard->wizardShouldFinish(*panel));
    EXPECT_EQ(f.usage(QStringLiteral("transfer.fcp7.openDirectly")), counted + 1);
    // On success the wizard gives up the path, so that closing it does not delete a file the
    // program may still be reading.
    EXPECT_TRUE(wizard->temporaryFilePath().isEmpty());
    // The program runs on its own, so the test waits up to five seconds for the copy. It asks for
    // the size because cp creates the file before filling it; a missing file also has size 0.
    EXPECT_TRUE(kxWizardWaitFor([&copy] { return QFileInfo(copy).size() > 0; }, 5000));
    // The command names a file in this test's folder and must not reach a later test.
    KPUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("fcp7XMLOpenCommand"));
    f.close(panel);
}

TEST(KXExportWizards, TheTransferCommandsStartThemByClassName)
{
    KXExportWizardFixture f;
    f.select({f.library.versions[0]});
    for (const char* name : {"KXALEExportWizard", "KXFCP7XMLExportWizard"})
        EXPECT_TRUE(KPClassRegistry::shared().classExists(QString::fromLatin1(name))) << name;
    // The wizards over this library's selection, made by class name as the registry would.
    QList<std::shared_ptr<KXWizard>> made;
    // Takes the place of the command's usual way of making objects, so that the wizards work on
    // this fixture's selection. It captures f and made by reference and has to be taken out before
    // they go.
    KXXandorackActionTarget::setObjectFactory([&](const QString& className) -> std::optional<std::shared_ptr<KPObject>> {
        std::shared_ptr<KXWizard> wizard;
        if (className == QLatin1String("KXALEExportWizard"))
            wizard = std::make_shared<KXALEExportWizard>(f.selection);
        else if (className == QLatin1String("KXFCP7XMLExportWizard"))
            wizard = std::make_shared<KXFCP7XMLExportWizard>(f.selection);
        // Any other class name is declined with an empty optional, not a null object.
        if (!wizard)
            return std::nullopt;
        // The list shares ownership, so the wizards outlive the commands and can be examined
        // afterwards.
        made.append(wizard);
        return wizard;
    });
    KXActionTargetTransfer transfer;
    transfer.tryToPerform(QStringLiteral("exportALE:"), nullptr);
    transfer.tryToPerform(QStringLiteral("exportFCP7XML:"), nullptr);
    // Removed before the assertions: a failing ASSERT leaves the test at once, and the factory
    // would then refer to variables that no longer exist.
    KXXandorackActionTarget::setObjectFactory(nullptr);
    ASSERT_EQ(made.size(), 2);
    // The commands ran in this order, so the ALE wizard comes first. A wrong class gives null,
    // which the assertions below catch before anything is dereferenced.
    const auto ale = std::dynamic_pointer_cast<KXALEExportWizard>(made[0]);
    const auto fcp = std::dynamic_pointer_cast<KXFCP7XMLExportWizard>(made[1]);
    ASSERT_TRUE(ale && ale->wizardPanelController());
    ASSERT_TRUE(fcp && fcp->wizardPanelController());
    EXPECT_EQ(ale->wizardPanelController()->title(), QStringLiteral("Choose Clips and Media Files for ALE Export"));
    EXPECT_EQ(fcp->wizardPanelController()->title(), QStringLiteral("Choose Clips and Media Files for FCP 7 XML Export"));
    ale->wizardPanelController()->hidePanel();
    f.close(fcp->wizardPanelController().get());
}
