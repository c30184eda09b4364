// The IRCP export wizard through its panel, a scripted presenter and a LUT creator of the
// tests' own that answers with zip archives: the LUTs installed in the LUT folder, the project
// saved, and what happens when the creator fails, is missing, or the operator cancels.
#include "app/exchange/KXIRCPExportOptionsWizardStep.h"
#include "app/exchange/KXIRCPExportWizard.h"
#include "app/exchange/formats/KXLookLUTCreating.h"
#include "app/exchange/formats/tests/KXIRCPLibrary.h"
#include "app/exchange/formats/tests/KXLookLUTTestZips.h"
#include "app/wizards/KXVideoResourceSelectionWizardStep.h"
#include "app/wizards/KXWizardPanelController.h"
#include "app/wizards/KXWizardProgressPanelController.h"
#include "app/wizards/tests/KXWizardTestSupport.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// Answers each look with an archive holding one LUT titled by the look file's name (a copy of
// each archive is kept for the test), or as its mode says.
class KXTestLookLUTCreator : public KXLookLUTCreating
{
public:
    // Archives answers every look. Fails records the first look and then returns false. ErrorPage
    // writes a file that the export rejects as not being a zip archive. Unavailable changes
    // isAvailable, so the options step turns the conversion off.
    enum class Mode { Archives, Fails, ErrorPage, Unavailable };
    explicit KXTestLookLUTCreator(Mode mode = Mode::Archives)
        : mode(mode), copies(KPFolders::makeTemporaryFolder(QStringLiteral("creator-copies")))
    {
    }

    bool isAvailable() const override { return mode != Mode::Unavailable; }
    QString unavailableReason() const override { return QStringLiteral("Sign in to the LUT service first"); }
    // The two path lists run in parallel: the archive for look i goes to destination i, so
    // destinations must be at least as long as lookPaths. The first failure ends the call and
    // leaves later looks unrecorded. The lock keeps the recorded lists consistent if calls
    // overlap; the tests read them without it, once the operations have finished.
    bool writeLUTsForLooks(const QStringList& lookPaths, const QString& format, const QStringList& destinations) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        formats.append(format);
        for (qsizetype i = 0; i < lookPaths.size(); ++i) {
            // The look is recorded before the mode is checked, so a failing run still shows what
            // was asked for. Its text has to be read here because the look files are gone once the
            // export is done.
            looks.append(QFileInfo(lookPaths.at(i)).fileName());
            lookTexts.append(QString::fromUtf8(kxReadAll(lookPaths.at(i))));
            if (mode == Mode::Fails)
                return false;
            // For .../Day_Night.xml the title is Day_Night and the archive's one entry is named
            // Day_Night.cube.
            const QString title = QFileInfo(lookPaths.at(i)).completeBaseName();
            if (!kxMakeLUTZip(destinations.at(i),
                              mode == Mode::ErrorPage ? QStringLiteral("HTML")
                                                      : QStringLiteral("[('%1.cube', 'CUBE')]").arg(title),
                              title)
                     .isEmpty())
                return false;
            // The copy is taken at once, since the export leaves no archive behind in the LUT
            // folder. It keeps the destination's name, such as Day_Night.cube.zip, by which the
            // first test finds it again.
            QFile::copy(destinations.at(i), copies + QLatin1Char('/') + QFileInfo(destinations.at(i)).fileName());
        }
        return true;
    }
    QString status() const override
    {
        return mode == Mode::Fails ? QStringLiteral("The service did not answer") : QString();
    }

    // A file that cannot be opened reads as empty, so a missing file makes the contains checks
    // fail instead of stopping the test.
    static QByteArray kxReadAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    const Mode mode;
    const QString copies;
    std::mutex mutex;
    QStringList formats;
    QStringList looks;
    QStringList lookTexts;
};

// Sets up the library, selection, presenter, creator and user defaults for one test and undoes the
// global parts at its end. A test builds the fixture, then changes defaults or clips, calls start,
// queues the presenter's answers and finishes the wizard. Defaults changed before the fixture
// exists would be cleared by its constructor.
struct KXIRCPWizardFixture
{
    KXIRCPLibrary library;
    std::shared_ptr<KXSelectionController> selection;
    // Not owned here: the installed presenter belongs to KPPresenter, so this pointer must not be
    // used after another one is installed.
    KPScriptedPresenter* presenter = nullptr;
    std::shared_ptr<KXTestLookLUTCreator> creator;
    KXIRCPExportOptionsWizardStep::CreatorFactory previousFactory;
    QString lutFolder;

    // Without a mode no creator is made and the factory returns null, which is how a test gets the
    // case of a missing creator.
    explicit KXIRCPWizardFixture(std::optional<KXTestLookLUTCreator::Mode> mode = KXTestLookLUTCreator::Mode::Archives)
    {
        selection = std::make_shared<KXSelectionController>(library.fixture.context);
        selection->initSingleton();
        selection->setCurrentProject(library.project);
        selection->setCurrentFolder(library.bin);
        // No version selected: every version of the bin is ticked.
        selection->setAllowNoCurrentVersion(true);
        selection->setVersions(QList<KXVersionRef>(library.versions.cbegin(), library.versions.cend()));
        selection->setSelectedVersions({});
        auto scripted = std::make_unique<KPScriptedPresenter>();
        presenter = scripted.get();
        KPPresenter::install(std::move(scripted));
        if (mode)
            creator = std::make_shared<KXTestLookLUTCreator>(*mode);
        // The setter hands back the former factory, which the destructor needs. The lambda
        // captures this, so it must not stay installed longer than the fixture lives.
        previousFactory = KXIRCPExportOptionsWizardStep::setLookLUTCreatorFactory(
            [this]() -> std::shared_ptr<KXLookLUTCreating> { return creator; });
        // Only the path of the LUTs subfolder is made up here, inside a new temporary folder, so
        // each fixture starts with no installed LUTs.
        lutFolder = KPFolders::makeTemporaryFolder(QStringLiteral("speedgrade")) + QStringLiteral("/LUTs");
        KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
        defaults.setString(lutFolder, KXIRCPExportOptionsWizardStep::lutFolderPathKey);
        // Choices stored by an earlier test would otherwise decide what this one exports. The
        // destructor does not remove these keys, so this clearing is what separates the tests.
        for (const QString& key :
             {KXIRCPExportOptionsWizardStep::includeLumbrelKey, KXIRCPExportOptionsWizardStep::includeCinestyleKey,
              KXIRCPExportOptionsWizardStep::includeAlexaLooksKey, KXIRCPExportOptionsWizardStep::convertAlexaLooksKey,
              KXIRCPExportOptionsWizardStep::overwriteLUTsKey, QStringLiteral("exportIRCPPath")})
            defaults.removeObjectForKey(key);
    }
    ~KXIRCPWizardFixture()
    {
        // The former factory goes back first, because the installed one reads the creator member
        // of this object.
        KXIRCPExportOptionsWizardStep::setLookLUTCreatorFactory(previousFactory);
        KPUserDefaults::standardUserDefaults().removeObjectForKey(KXIRCPExportOptionsWizardStep::lutFolderPathKey);
        selection.reset();
        KPPresenter::install(nullptr);
    }

    std::shared_ptr<KXIRCPExportWizard> start()
    {
        auto wizard = std::make_shared<KXIRCPExportWizard>(selection);
        // A null result means that the wizard refused to start, so callers assert on the pointer
        // before using it.
        if (!wizard->prepareWizard())
            return nullptr;
        // Moves from the clip selection to the export options, the step that looks into whether
        // LUTs can be created.
        wizard->wizardPanelController()->nextStep();
        KXIRCPExportOptionsWizardStep& options = *wizard->exportOptionsWizardStepController();
        // Availability becomes known only after the step is shown. Checking the box, the note or
        // the modal operations before that would look at an undecided state.
        kxWizardWaitFor([&options] { return options.availabilityKnown(); });
        return wizard;
    }
    // What the finish button does: the creator's operation behind the sheet, then the finish.
    void finish(KXIRCPExportWizard& wizard)
    {
        // The operations run one after the other, each waited for up to a minute, and
        // wizardDidFinish comes last. That order matters: LUTs are installed and failures
        // collected by the time the save panel is asked for. The list is empty when no conversion
        // is to be done.
        const QList<std::shared_ptr<KPOperation>> operations = wizard.modalOperations();
        for (const auto& operation : operations) {
            KPOperation::startOperation(operation);
            kxWizardWaitFor([&operation] { return operation->isFinished(); }, 60000);
        }
        wizard.wizardDidFinish(*wizard.wizardPanelController());
    }
    // Lies beside the media folder, not in it: for media at /x/media the file is /x/Day 1.ircp.
    QString savePath() const { return library.media + QStringLiteral("/../Day 1.ircp"); }
};

// The one entry of the archive as python's zipfile reads it.
QByteArray kxZipEntry(const QString& archive)
{
    // Reading the archive with a second zip implementation keeps the comparison independent of the
    // code that unpacked the LUT for the export.
    return kxRunPython(QStringLiteral("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
                                      "sys.stdout.write(z.read(z.namelist()[0]).decode())"),
                       {archive})
        .toUtf8();
}

// The anonymous usage counter of the key.
int kxUsage(const QString& key)
{
    // Stored keys carry a prefix, so the lookup compares the end after a dot: a key ending in
    // .transfer.ircp matches transfer.ircp. The first match in key order counts, and a counter not
    // yet stored gives 0.
    const QVariantMap counters =
        KPUserDefaults::standardUserDefaults().dictionaryForKey(QStringLiteral("AnonymousUsageInfo"));
    for (auto it = counters.cbegin(); it != counters.cend(); ++it)
        if (it.key().endsWith(QLatin1Char('.') + key))
            return it.value().toInt();
    return 0;
}

} // namespace

TEST(KXIRCPExportWizard, CreatesInstallsAndNamesTheLookLUTsThenSavesTheProject)
{
    KXIRCPWizardFixture f;
    const std::shared_ptr<KXIRCPExportWizard> wizard = f.start();
    ASSERT_TRUE(wizard);
    KXWizardPanelController* panel = wizard->wizardPanelController().get();
    EXPECT_EQ(panel->title(), QStringLiteral("Choose SpeedGrade/FrameCycler Export Options"));
    EXPECT_EQ(panel->nextButton()->text(), QStringLiteral("Save IRCP…"));
    EXPECT_EQ(wizard->wizardTitleForStep(*panel, wizard->resourceSelectionWizardStepController().get()),
              QStringLiteral("Choose Clips for SpeedGrade/FrameCycler Export"));
    EXPECT_EQ(wizard->wizardSubTitleForStep(*panel, wizard->resourceSelectionWizardStepController().get()),
              QStringLiteral("4 Clips selected from Bin Day 1"));
    EXPECT_TRUE(wizard->exportOptionsWizardStepController()->canCreateLookLUTs());

    // The counter lives in the user defaults and the fixture does not clear it, so the test checks
    // for an increase by one and not for a fixed number.
    const int counted = kxUsage(QStringLiteral("transfer.ircp"));
    // Answers are queued before the wizard finishes, because the presenter is asked while finish
    // is still running.
    f.presenter->answerSavePanel({KPModalResponseOK, {f.savePath()}});
    f.finish(*wizard);
    EXPECT_EQ(kxUsage(QStringLiteral("transfer.ircp")), counted + 1);
    EXPECT_EQ(f.creator->looks, (QStringList{"Day_Night.xml", "My_Look.xml"}));
    // The creator appends a format once per call, so two entries show that each look was sent in a
    // call of its own.
    EXPECT_EQ(f.creator->formats, (QStringList{"iridas", "iridas"}));
    // Index 0 is the text of Day_Night.xml, as the order of the looks above shows. value gives an
    // empty string if nothing was recorded, so the check fails without an index error.
    EXPECT_TRUE(f.creator->lookTexts.value(0).contains(QStringLiteral("<Slope>1.10000 1.00000 0.90000</Slope>")));
    EXPECT_EQ(wizard->lutFailures(), QStringList());
    // No archive, no temporary file, no look file left.
    EXPECT_EQ(kxFilesBelow(f.lutFolder), (QStringList{"Day_Night.cube", "My_Look.cube"}));
    for (const QString& file : kxFilesBelow(KPFolders::temporaryDirectory()))
        EXPECT_FALSE(file.contains(QStringLiteral("ircp-looks"))) << file.toStdString();
    // The installed LUT must equal the archive's entry byte for byte, so unpacking may neither
    // alter nor retitle the content.
    for (const QString& name : {QStringLiteral("Day_Night.cube"), QStringLiteral("My_Look.cube")}) {
        EXPECT_EQ(KXTestLookLUTCreator::kxReadAll(f.lutFolder + QLatin1Char('/') + name),
                  kxZipEntry(f.creator->copies + QLatin1Char('/') + name + QStringLiteral(".zip")))
            << name.toStdString();
        // Where the OpenColorIO tool is installed, it must also be able to load the LUT and bake
        // it into another format. Without the tool this part is skipped and the byte comparison
        // above stands alone.
        if (!QStandardPaths::findExecutable(QStringLiteral("ociobakelut")).isEmpty()) {
            QProcess bake;
            bake.start(QStringLiteral("ociobakelut"),
                       {QStringLiteral("--lut"), f.lutFolder + QLatin1Char('/') + name, QStringLiteral("--format"),
                        QStringLiteral("cinespace"),
                        KPFolders::makeTemporaryFolder(QStringLiteral("bake")) + QStringLiteral("/out.csp")});
            bake.waitForFinished(60000);
            EXPECT_EQ(bake.exitCode(), 0) << name.toStdString() << bake.readAllStandardError().toStdString();
        }
    }
    const QByteArray project = KXTestLookLUTCreator::kxReadAll(f.savePath());
    EXPECT_TRUE(project.contains("<lut>Day_Night.cube</lut>"));
    EXPECT_TRUE(project.contains("<lut>My_Look.cube</lut>"));
    // The fixture removed this key, so the folder found here can only come from this save.
    EXPECT_EQ(KPUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("exportIRCPPath")),
              QFileInfo(f.savePath()).absolutePath());
    EXPECT_FALSE(f.presenter->hasUnusedAnswers());
}

TEST(KXIRCPExportWizard, WithoutConversionNoLookFileIsWrittenAndTheCreatorIsNotAsked)
{
    KXIRCPWizardFixture f;
    // Has to follow the fixture, whose constructor removes this key, and precede start, which
    // builds the options step.
    KPUserDefaults::standardUserDefaults().setBool(false, KXIRCPExportOptionsWizardStep::convertAlexaLooksKey);
    const std::shared_ptr<KXIRCPExportWizard> wizard = f.start();
    ASSERT_TRUE(wizard);
    // With no operation to run there is nothing to wait for, so the test calls wizardDidFinish
    // directly.
    EXPECT_TRUE(wizard->modalOperations().isEmpty());
    f.presenter->answerSavePanel({KPModalResponseOK, {f.savePath()}});
    wizard->wizardDidFinish(*wizard->wizardPanelController());
    EXPECT_EQ(f.creator->looks, QStringList());
    EXPECT_EQ(kxFilesBelow(f.lutFolder), QStringList());
    // The project refers to the LUT by name even though none was made, so a LUT already present on
    // the grading system can be used.
    EXPECT_TRUE(KXTestLookLUTCreator::kxReadAll(f.savePath()).contains("<lut>My_Look.cube</lut>"));
}

TEST(KXIRCPExportWizard, ClipsSharingALookShareOneLUT)
{
    KXIRCPWizardFixture f;
    // Clip 0 was the only one with the Day_Night look, so after this change a single look remains
    // among the clips.
    f.library.clips[0]->setLookName(QStringLiteral("My Look"));
    const std::shared_ptr<KXIRCPExportWizard> wizard = f.start();
    ASSERT_TRUE(wizard);
    f.presenter->answerSavePanel({KPModalResponseOK, {f.savePath()}});
    f.finish(*wizard);
    // One recorded look, not one per clip, shows that the names are merged before the creator is
    // asked.
    EXPECT_EQ(f.creator->looks, QStringList{QStringLiteral("My_Look.xml")});
    EXPECT_EQ(kxFilesBelow(f.lutFolder), QStringList{QStringLiteral("My_Look.cube")});
    EXPECT_EQ(wizard->lutFailures(), QStringList());
}

TEST(KXIRCPExportWizard, ACancelledSaveKeepsTheInstalledLUTs)
{
    KXIRCPWizardFixture f;
    const std::shared_ptr<KXIRCPExportWizard> wizard = f.start();
    ASSERT_TRUE(wizard);
    // The panel appears after the operations have installed the LUTs, so cancelling stops the
    // project file alone.
    f.presenter->answerSavePanel({KPModalResponseCancel, {}});
    f.finish(*wizard);
    EXPECT_EQ(kxFilesBelow(f.lutFolder), (QStringList{"Day_Night.cube", "My_Look.cube"}));
    EXPECT_FALSE(QFileInfo::exists(f.savePath()));
}

TEST(KXIRCPExportWizard, CreatorFailuresAreShownAndTheProjectIsStillSaved)
{
    // Fails makes the creator itself report an error, while ErrorPage gets as far as unpacking.
    // Each mode has its own fixture, so no LUT or answer carries over.
    for (const auto mode : {KXTestLookLUTCreator::Mode::Fails, KXTestLookLUTCreator::Mode::ErrorPage}) {
        KXIRCPWizardFixture f(mode);
        const std::shared_ptr<KXIRCPExportWizard> wizard = f.start();
        ASSERT_TRUE(wizard);
        f.presenter->answerAlert(KXIRCPExportWizard::lutFailureMessage, KPAlertFirstButtonReturn);
        f.presenter->answerSavePanel({KPModalResponseOK, {f.savePath()}});
        f.finish(*wizard);
        EXPECT_FALSE(f.presenter->hasUnusedAnswers());
        // Call 0 has to be the alert, so the failure is shown before the operator is asked where
        // to save.
        const QString text = f.presenter->calls().value(0).alert.informativeText;
        EXPECT_TRUE(text.startsWith(KXIRCPExportWizard::lutFailureText)) << text.toStdString();
        if (mode == KXTestLookLUTCreator::Mode::Fails)
            EXPECT_TRUE(text.contains(QStringLiteral("The service did not answer"))) << text.toStdString();
        else
            EXPECT_TRUE(text.contains(QStringLiteral("Day_Night.cube.zip: not a zip archive"))) << text.toStdString();
        // An archive that could not be unpacked must not stay in the LUT folder either.
        EXPECT_EQ(kxFilesBelow(f.lutFolder), QStringList());
        EXPECT_TRUE(QFileInfo::exists(f.savePath()));
    }
}

TEST(KXIRCPExportWizard, TheConversionIsDisabledWithANoteWhileItCannotBeDone)
{
    struct Case
    {
        const char* what;
        std::optional<KXTestLookLUTCreator::Mode> mode;
        bool emptyFolder;
        QString note;
    };
    const Case cases[] = {
        {"no creator", std::nullopt, false, KXIRCPExportOptionsWizardStep::noCreatorNote},
        {"an unavailable creator", KXTestLookLUTCreator::Mode::Unavailable, false,
         QStringLiteral("Sign in to the LUT service first")},
        {"no LUT folder", KXTestLookLUTCreator::Mode::Archives, true, KXIRCPExportOptionsWizardStep::noFolderNote},
    };
    for (const Case& c : cases) {
        KXIRCPWizardFixture f(c.mode);
        // Replaces the folder the fixture has just stored, and must come before start so that the
        // step finds it empty.
        if (c.emptyFolder)
            KPUserDefaults::standardUserDefaults().setString(QString(), KXIRCPExportOptionsWizardStep::lutFolderPathKey);
        const std::shared_ptr<KXIRCPExportWizard> wizard = f.start();
        ASSERT_TRUE(wizard) << c.what;
        KXIRCPExportOptionsWizardStep& options = *wizard->exportOptionsWizardStepController();
        // The checkbox carries its defaults key as object name. Renaming either one alone makes
        // findChild return null, which the assertion below catches.
        auto* box = options.view()->findChild<QCheckBox*>(KXIRCPExportOptionsWizardStep::convertAlexaLooksKey);
        auto* note = options.view()->findChild<QLabel*>(QStringLiteral("lookLUTNote"));
        ASSERT_TRUE(box && note) << c.what;
        EXPECT_FALSE(box->isEnabled()) << c.what;
        EXPECT_FALSE(box->isChecked()) << c.what;
        EXPECT_EQ(note->text(), c.note) << c.what;
        // The step's output says no while the stored choice stays yes. The fixture removed that
        // key, so the true expected below also shows that the unticked box was not written back as
        // false.
        EXPECT_FALSE(options.output().value(QStringLiteral("convertAlexaLooks2LUTs")).toBool()) << c.what;
        // The stored choice stays for when LUTs can be made again.
        EXPECT_TRUE(KPUserDefaults::standardUserDefaults().boolForKey(KXIRCPExportOptionsWizardStep::convertAlexaLooksKey))
            << c.what;
        EXPECT_TRUE(wizard->modalOperations().isEmpty()) << c.what;
        f.presenter->answerSavePanel({KPModalResponseOK, {f.savePath()}});
        wizard->wizardDidFinish(*wizard->wizardPanelController());
        // The grading sections still name the LUT files.
        EXPECT_TRUE(KXTestLookLUTCreator::kxReadAll(f.savePath()).contains("<lut>My_Look.cube</lut>")) << c.what;
    }
}

TEST(KXIRCPExportWizard, AProjectTheWriterCannotMakeIsReportedAndNothingIsAsked)
{
    KXIRCPWizardFixture f;
    KPUserDefaults::standardUserDefaults().setBool(false, KXIRCPExportOptionsWizardStep::convertAlexaLooksKey);
    // The frame rate is taken from every clip, since one clip that still had a rate could be
    // enough for the writer.
    for (const KXVideoClipRef& clip : f.library.clips)
        clip->setFps(0.0);
    const std::shared_ptr<KXIRCPExportWizard> wizard = f.start();
    ASSERT_TRUE(wizard);
    // Only an alert is queued and no save panel answer: the project is built before a path is
    // asked for, so the failure ends the export there.
    f.presenter->answerAlert(QStringLiteral("Could not export"), KPAlertFirstButtonReturn);
    wizard->wizardDidFinish(*wizard->wizardPanelController());
    EXPECT_FALSE(f.presenter->hasUnusedAnswers());
    EXPECT_EQ(f.presenter->calls().value(0).alert.informativeText, QStringLiteral("The clips have no frame rate"));
    EXPECT_FALSE(QFileInfo::exists(f.savePath()));
}

TEST(KXIRCPExportWizard, TheSaveButtonRunsTheCreatorBehindTheProgressSheet)
{
    KXIRCPWizardFixture f;
    QWidget window;
    // The progress sheet needs a window to attach to. The provider captures a local variable, so
    // the former one must be back in place before the test returns.
    const auto previous = KXWizardProgressPanelController::setMainWindowProvider([&window] { return &window; });
    const std::shared_ptr<KXIRCPExportWizard> wizard = f.start();
    ASSERT_TRUE(wizard);
    f.presenter->answerSavePanel({KPModalResponseOK, {f.savePath()}});
    // This takes the operator's route instead of the fixture's finish. The export goes on after
    // click returns, so the test waits for the project file to appear.
    wizard->wizardPanelController()->nextButton()->click();
    EXPECT_TRUE(kxWizardWaitFor([&f] { return QFileInfo::exists(f.savePath()); }, 60000));
    EXPECT_EQ(kxFilesBelow(f.lutFolder), (QStringList{"Day_Night.cube", "My_Look.cube"}));
    QStringList kinds;
    for (const KPScriptedPresenter::Call& call : f.presenter->calls())
        kinds.append(call.kind);
    // The progress sheet comes first and the save panel second, with no alert in between.
    EXPECT_EQ(kinds, (QStringList{"sheet", "save"}));
    KXWizardProgressPanelController::setMainWindowProvider(previous);
    // The wizard closes a little after the file exists. Waiting for it keeps it from outliving the
    // window and the fixture.
    kxWizardWaitFor([] { return KXWizardViewController::openWizardCount() == 0; }, 5000);
}

TEST(KXIRCPExportWizard, AFailedWriteKeepsTheLastFolder)
{
    KXIRCPWizardFixture f;
    KPUserDefaults::standardUserDefaults().setBool(false, KXIRCPExportOptionsWizardStep::convertAlexaLooksKey);
    // Stored after the fixture, which removes this key, so there is an earlier folder that a
    // failed save could wrongly replace.
    KPUserDefaults::standardUserDefaults().setString(QStringLiteral("/earlier"), QStringLiteral("exportIRCPPath"));
    const std::shared_ptr<KXIRCPExportWizard> wizard = f.start();
    ASSERT_TRUE(wizard);
    // Folders cannot be created below /proc, so the write fails whatever rights the tests run
    // with.
    f.presenter->answerSavePanel({KPModalResponseOK, {QStringLiteral("/proc/no-such-folder/Day 1.ircp")}});
    f.presenter->answerAlert(QStringLiteral("Could not save SpeedGrade/FrameCycler IRCP file"), KPAlertFirstButtonReturn);
    wizard->wizardDidFinish(*wizard->wizardPanelController());
    EXPECT_FALSE(f.presenter->hasUnusedAnswers());
    EXPECT_EQ(KPUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("exportIRCPPath")),
              QStringLiteral("/earlier"));
}
