// The ALEXA look export through its panel and a scripted presenter: the grade tree, the options,
// the file-name rule, and what is written on each conflict, read back by the look-file reader.
#include "app/browser/KXGradeBinPlaceholder.h"
#include "app/browser/KXGradePlaceholder.h"
#include "app/exchange/KXAlexaLookExportOptionsWizardStep.h"
#include "app/exchange/KXAlexaLookExportWizard.h"
#include "app/exchange/KXGradeSelectionWizardStep.h"
#include "app/exchange/formats/tests/KXExchangeTestLibrary.h"
#include "app/wizards/KXWizardPanelController.h"
#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "grading/model/formats/look/KXAlexaLookXMLFile.h"
#include "inputdevice/KIDAlexaFCPXFilterSidecarFile.h"
#include "model/KXGradeBinInfo.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Builds everything an export test needs: a project library, a selection pointing at it, a
// scripted presenter in place of real panels and alerts, and clean user defaults. The presenter,
// the defaults and the grade synchronizer are shared by the whole process, so the constructor sets
// them up and the destructor takes its presenter and proxies down again. A test adds bins and
// grades, sets the outputs, calls start(), ticks rows and then finishes the wizard.
struct KXLookExportFixture
{
    // Declared before the selection because the constructor builds the selection on this library's
    // context. Members are destroyed in reverse order, so the library also goes last.
    KXExchangeTestLibrary library;
    std::shared_ptr<KXSelectionController> selection;
    // Borrowed: the object belongs to whatever was handed to KPPresenter::install, so this must
    // not be deleted here or used once another presenter is installed.
    KPScriptedPresenter* presenter = nullptr;
    QString destination = KPFolders::makeTemporaryFolder(QStringLiteral("looks"));
    // Grades whose proxies were registered by grade(), kept so that the destructor can clear each
    // one by its uid.
    QList<KXGradeRef> synchronised;

    KXLookExportFixture()
    {
        selection = std::make_shared<KXSelectionController>(library.fixture.context);
        selection->initSingleton();
        selection->setCurrentProject(library.project);
        auto scripted = std::make_unique<KPScriptedPresenter>();
        // The raw pointer has to be taken before the move, which leaves the unique_ptr empty.
        presenter = scripted.get();
        KPPresenter::install(std::move(scripted));
        KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
        // Values left by an earlier test would otherwise decide the outputs or the folder of this
        // one. The path key is cleared too and then set to the temporary destination below.
        for (const QString& key :
             {KXAlexaLookExportOptionsWizardStep::pathKey, KXAlexaLookExportOptionsWizardStep::lookFilesKey,
              KXAlexaLookExportOptionsWizardStep::templatesKey, KXAlexaLookExportOptionsWizardStep::overwriteKey,
              KXAlexaLookExportOptionsWizardStep::templateOverwriteKey})
            defaults.removeObjectForKey(key);
        // Templates go to a temporary folder as well. The value comes first and the key second in
        // these setters.
        defaults.setString(KPFolders::makeTemporaryFolder(QStringLiteral("templates")),
                           KIDAlexaFCPXFilterSidecarFile::lookTemplatesPathKey);
        defaults.setString(destination, KXAlexaLookExportOptionsWizardStep::pathKey);
    }
    ~KXLookExportFixture()
    {
        // The synchronizer is shared and outlives the fixture, so a proxy left in it would stay
        // registered under the uid of a grade that is gone.
        for (const KXGradeRef& grade : synchronised)
            KIDGradeSynchronizer::sharedSynchronizer()->setGradeProxy(nullptr, grade->uid());
        KPUserDefaults::standardUserDefaults().removeObjectForKey(KIDAlexaFCPXFilterSidecarFile::lookTemplatesPathKey);
        selection.reset();
        KPPresenter::install(nullptr);
    }

    // Without a parent the bin goes directly under the project.
    KXFolderRef bin(const QString& name, const KXFolderRef& parent = nullptr)
    {
        return XMManagedObjectContext::insertNewGradeBinWithParent(library.context, parent ? parent : library.project, name);
    }
    // An ALEXA look grade whose slope's red is the value (a CDL grade when cdl is set).
    KXGradeRef grade(const KXFolderRef& bin, const QString& name, float slope, bool cdl = false)
    {
        // The entity name and the proxy class below must agree: both are chosen by the same flag.
        const KXGradeRef made = XMManagedObjectContext::insertNewGradeWithName(
            library.context, name, cdl ? QStringLiteral("CDLGrade") : QStringLiteral("AlexaLookGrade"));
        bin->gradeBinInfo()->addGradesObject(made);
        std::shared_ptr<XBThreeWayGradeProxy> proxy;
        if (cdl) {
            auto cdlProxy = std::make_shared<KIDExtendedCDLGradeProxy>();
            cdlProxy->setSlope(KURGBTriple::tripleWithRed(slope, 1.0f, 1.0f));
            proxy = cdlProxy;
        } else {
            // Look grades differ only in the red of their slope, as the printer lights are the
            // same for each, so that one number tells which grade a written file came from.
            auto look = std::make_shared<KIDAlexaLookGradeProxy>();
            look->setSlope(KURGBTriple::tripleWithRed(slope, 1.0f, 1.0f));
            look->setPrinterLights(KURGBTriple::tripleWithRed(0.01f, 0.02f, 0.03f));
            proxy = look;
        }
        // The slope lives in the proxy, which is found through the grade's uid, not in the managed
        // object made above.
        KIDGradeSynchronizer::sharedSynchronizer()->setGradeProxy(proxy, made->uid());
        synchronised.append(made);
        return made;
    }
    // Call this after adding the bins and grades, since it saves the context and prepares the
    // wizard in one go. A wizard that refuses to prepare comes back as null, which is why the
    // tests assert on the result before using it.
    std::shared_ptr<KXAlexaLookExportWizard> start()
    {
        library.context->save();
        auto wizard = std::make_shared<KXAlexaLookExportWizard>(selection);
        return wizard->prepareWizard() ? wizard : nullptr;
    }
    // Ticks the grade rows only. The bin rows are group headings and are left alone.
    static void tick(KXGradeSelectionWizardStep& step)
    {
        for (const auto& bin : step.binRows())
            for (const XBPlaceholderRef& row : bin->children())
                row->setEnabled(1);
    }
    // The overwrite flag covers look files only. The key for overwriting templates stays removed,
    // as the constructor left it.
    void outputs(bool files, bool templates, bool overwrite = false)
    {
        KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
        defaults.setBool(files, KXAlexaLookExportOptionsWizardStep::lookFilesKey);
        defaults.setBool(templates, KXAlexaLookExportOptionsWizardStep::templatesKey);
        defaults.setBool(overwrite, KXAlexaLookExportOptionsWizardStep::overwriteKey);
    }
    // The slope's red of the look file, or -1 when it does not read.
    float slopeOf(const QString& name) const
    {
        // No grade in these tests has a negative slope, so -1 cannot be mistaken for a value that
        // was read.
        const auto look = KXAlexaLookXMLFile::lookWithPath(destination + QLatin1Char('/') + name);
        return look && look->slope() ? look->slope()->red() : -1.0f;
    }
    QStringList files() const
    {
        // Folders are listed along with files so that a folder standing where a look file should
        // go shows up too. Sorting by name is case-sensitive, which puts "Zed.xml" before
        // "unnamed.xml".
        return QDir(destination).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
};

// Flattens the tree into one list, each bin name with a colon followed by its grades, so a single
// comparison checks both the grouping and the order.
QStringList kxRowNames(const KXGradeSelectionWizardStep& step)
{
    QStringList names;
    for (const auto& bin : step.binRows()) {
        names.append(bin->name() + QStringLiteral(":"));
        for (const XBPlaceholderRef& row : bin->children())
            names.append(std::static_pointer_cast<KXGradePlaceholder>(row)->name());
    }
    return names;
}

} // namespace

// "b Warm" is added before "A cold", so the expected grade order cannot come from insertion. A
// case-sensitive sort of the bins would put "day" after "Night". The empty bin still gets its row.
TEST(KXAlexaLookExportWizard, ListsEveryGradeBinAndItsGradesByName)
{
    KXLookExportFixture f;
    const KXFolderRef day = f.bin(QStringLiteral("day"));
    f.grade(day, QStringLiteral("b Warm"), 1.1f);
    f.grade(day, QStringLiteral("A cold"), 1.2f);
    f.bin(QStringLiteral("Empty"));
    const KXFolderRef root =
        XMManagedObjectContext::insertNewFolderWithParent(f.library.context, f.library.project, QStringLiteral("Looks"));
    // With this type the "Looks" folder has no row of its own, while the "Night" bin inside it is
    // listed beside the bins of the project.
    root->setFolderType(KXFolderTypeGradeBinRoot);
    f.grade(f.bin(QStringLiteral("Night"), root), QStringLiteral("Blue"), 1.3f);
    const auto wizard = f.start();
    ASSERT_TRUE(wizard);
    KXGradeSelectionWizardStep& step = *wizard->gradeSelectionWizardStep();
    EXPECT_EQ(kxRowNames(step), (QStringList{"day:", "A cold", "b Warm", "Empty:", "Night:", "Blue"}));
    for (const auto& bin : step.binRows()) {
        EXPECT_FALSE(bin->isSelectable());
        EXPECT_EQ(bin->valueForKey(QStringLiteral("showsCheckBox")), QVariant(false)) << "a group row has no check box";
    }
    KXWizardPanelController& panel = *wizard->wizardPanelController();
    EXPECT_EQ(panel.title(), QStringLiteral("Select Alexa Looks to export"));
    EXPECT_EQ(panel.subTitle(), QStringLiteral("0 grades selected"));
    EXPECT_FALSE(step.canProceedToNextStep());
    // Row 2 is "Night" and its only child is "Blue". One tick is enough to proceed, and it also
    // checks the singular wording.
    step.binRows().value(2)->children().value(0)->setEnabled(1);
    EXPECT_EQ(wizard->wizardSubTitleForStep(panel, &step), QStringLiteral("1 grade selected"));
    EXPECT_TRUE(step.canProceedToNextStep());
    f.tick(step);
    EXPECT_EQ(wizard->wizardSubTitleForStep(panel, &step), QStringLiteral("3 grades selected"));
    QStringList ticked;
    for (const KXGradeRef& grade : step.selectedGrades())
        ticked.append(grade->name());
    // "Blue" was ticked first yet comes last: the selection follows the order of the rows, not of
    // the ticks.
    EXPECT_EQ(ticked, (QStringList{"A cold", "b Warm", "Blue"}));
}

TEST(KXAlexaLookExportWizard, TheOptionsChooseTheFolderAndProceedWithAnOutputOn)
{
    KXLookExportFixture f;
    f.grade(f.bin(QStringLiteral("Day")), QStringLiteral("Warm"), 1.1f);
    // Removes the folder set by the fixture, so the step has to fall back to the Documents folder.
    KPUserDefaults::standardUserDefaults().removeObjectForKey(KXAlexaLookExportOptionsWizardStep::pathKey);
    const auto wizard = f.start();
    ASSERT_TRUE(wizard);
    KXAlexaLookExportOptionsWizardStep& options = *wizard->lookExportOptionsWizardStep();
    EXPECT_EQ(options.destinationPath(), KPFolders::homeDirectory() + QStringLiteral("/Documents"));
    EXPECT_EQ(wizard->wizardTitleForStep(*wizard->wizardPanelController(), &options),
              QStringLiteral("Select Destination Folder"));
    // A folder alone is not enough: neither output is on yet. The calls below change the defaults
    // after the step exists, and its answer must follow them.
    EXPECT_FALSE(options.canProceedToNextStep());
    f.outputs(false, true);
    EXPECT_TRUE(options.canProceedToNextStep());
    f.outputs(false, false);
    EXPECT_FALSE(options.canProceedToNextStep());

    // The answer has to be queued before the panel is opened. Cancelling must leave the path as it
    // was.
    f.presenter->answerOpenPanel({KPModalResponseCancel, {}});
    options.chooseDestinationPath();
    EXPECT_EQ(options.destinationPath(), KPFolders::homeDirectory() + QStringLiteral("/Documents"));
    f.presenter->answerOpenPanel({KPModalResponseOK, {f.destination}});
    // The second choice goes through the button instead of the method, which checks that the two
    // are connected.
    options.view()->findChild<QPushButton*>(QStringLiteral("chooseDestinationPathButton"))->click();
    EXPECT_EQ(options.output(), (QVariantMap{{QStringLiteral("destinationPath"), f.destination}}));
    EXPECT_EQ(KPUserDefaults::standardUserDefaults().stringForKey(KXAlexaLookExportOptionsWizardStep::pathKey), f.destination);
    // Call 0 is the cancelled panel, call 1 the one opened by the button.
    EXPECT_TRUE(f.presenter->calls().value(1).openOptions.canChooseDirectories);
}

TEST(KXAlexaLookExportWizard, LookFileNames)
{
    // Spaces, slashes, colons and backslashes each become one underscore, so ": " gives two. The
    // base name is cut to 25 characters before ".xml" is added: "Long_Look_Name_For_The_Ca" is
    // exactly 25. Empty or blank names and the exact name "None" give "unnamed", but " None" does
    // not, so the name is not trimmed before that comparison.
    const std::pair<QString, QString> names[] = {
        {"None", "unnamed.xml"},
        {"", "unnamed.xml"},
        {"   ", "unnamed.xml"},
        {" None", "_None.xml"},
        {"Day Look", "Day_Look.xml"},
        {"Day/Night: 1\\2", "Day_Night__1_2.xml"},
        {"Long Look Name For The Camera", "Long_Look_Name_For_The_Ca.xml"},
        {QStringLiteral("abcdefghijklmnopqrstuvwxyz0123"), "abcdefghijklmnopqrstuvwxy.xml"},
        {" lead", "_lead.xml"},
    };
    for (const auto& [name, file] : names)
        EXPECT_EQ(KXAlexaLookExportWizard::alexaCompatibleLookFileNameFromString(name), file) << name.toStdString();
}

TEST(KXAlexaLookExportWizard, WritesTheTickedGradesAsLookFilesAndTemplates)
{
    KXLookExportFixture f;
    const KXFolderRef day = f.bin(QStringLiteral("Day"));
    f.grade(day, QStringLiteral("Day Look"), 1.25f);
    f.grade(day, QStringLiteral("Day/Night: 1\\2"), 1.5f);
    f.outputs(true, true);
    const auto wizard = f.start();
    ASSERT_TRUE(wizard);
    f.tick(*wizard->gradeSelectionWizardStep());
    // Finishing is what writes the files; true means that the wizard may close.
    EXPECT_TRUE(wizard->wizardShouldFinish(*wizard->wizardPanelController()));
    EXPECT_EQ(f.files(), (QStringList{"Day_Look.xml", "Day_Night__1_2.xml"}));
    EXPECT_FLOAT_EQ(f.slopeOf(QStringLiteral("Day_Look.xml")), 1.25f);
    EXPECT_FLOAT_EQ(f.slopeOf(QStringLiteral("Day_Night__1_2.xml")), 1.5f);
    const QString templates = KIDAlexaFCPXFilterSidecarFile::lookTemplatesPath();
    // Each template gets a folder of its own, and both folder and file use the look file's name
    // without ".xml".
    EXPECT_TRUE(QFileInfo::exists(templates + QStringLiteral("/Day_Look/Day_Look.moef")));
    EXPECT_TRUE(QFileInfo::exists(templates + QStringLiteral("/Day_Night__1_2/Day_Night__1_2.moef")));
    // A successful export shows neither an alert nor a panel.
    EXPECT_TRUE(f.presenter->calls().isEmpty());
}

TEST(KXAlexaLookExportWizard, ConflictsStopTheExportWhereTheyHappen)
{
    const QString keep = QStringLiteral("Error while writing Alexa Look files, you may want to enable overwriting");
    const QString permissions =
        QStringLiteral("Error while writing Alexa Look files, check the file permissions on the destination");
    const QString templatesText =
        QStringLiteral("Error while writing Alexa Filter Templates, you may want to enable overwriting");
    // An empty alert means that the export is expected to succeed. The cdl flag affects only the
    // grade called "None", and folderInTheWay puts a directory where "unnamed.xml" would be
    // written. The slope is compared only when a readable look file is expected.
    struct Case
    {
        const char* what;
        bool files, templates, overwrite, folderInTheWay, cdl;
        QString alert;
        QStringList written;
        float unnamedSlope;
    };
    // "  " and "None" both map to "unnamed.xml". With overwriting on, the first writes 1.1, the
    // second replaces it with 1.2, and "Zed" is still written. Overwriting does not replace a
    // folder, so that case stops at the first grade, before "Zed.xml". A CDL grade can be written
    // as a look file, and its slope of 1.2 reads back.
    const Case cases[] = {
        // "  " sorts before "None": it is written, "None" fails, "Zed" is never reached.
        {"same name, no overwriting", true, false, false, false, false, keep, {"unnamed.xml"}, 1.1f},
        {"same name, overwriting", true, false, true, false, false, QString(), {"Zed.xml", "unnamed.xml"}, 1.2f},
        {"a folder in the way", true, false, true, true, false, permissions, {"unnamed.xml"}, -1.0f},
        {"a CDL grade as a template", false, true, false, false, true, templatesText, {}, -1.0f},
        {"a CDL grade as a look file", true, false, true, false, true, QString(), {"Zed.xml", "unnamed.xml"}, 1.2f},
    };
    for (const Case& c : cases) {
        // A new fixture for each case clears the option keys and drops the proxies of the case
        // before.
        KXLookExportFixture f;
        const KXFolderRef bin = f.bin(QStringLiteral("Day"));
        f.grade(bin, QStringLiteral("  "), 1.1f);
        f.grade(bin, QStringLiteral("None"), 1.2f, c.cdl);
        f.grade(bin, QStringLiteral("Zed"), 1.3f);
        if (c.folderInTheWay)
            QDir().mkpath(f.destination + QStringLiteral("/unnamed.xml"));
        f.outputs(c.files, c.templates, c.overwrite);
        const auto wizard = f.start();
        ASSERT_TRUE(wizard) << c.what;
        f.tick(*wizard->gradeSelectionWizardStep());
        // Queued only when a failure is expected. The check for unused answers below then proves
        // that the alert was really shown.
        if (!c.alert.isEmpty())
            f.presenter->answerAlert(QStringLiteral("Export failed"), KPAlertFirstButtonReturn);
        EXPECT_EQ(wizard->wizardShouldFinish(*wizard->wizardPanelController()), c.alert.isEmpty()) << c.what;
        EXPECT_FALSE(f.presenter->hasUnusedAnswers()) << c.what;
        if (!c.alert.isEmpty())
            EXPECT_EQ(f.presenter->calls().value(0).alert.informativeText, c.alert) << c.what;
        QStringList written = f.files();
        // The listing shows the same name for a file and a folder, so this confirms that the
        // folder is still there and was not replaced.
        if (c.folderInTheWay)
            EXPECT_TRUE(QFileInfo(f.destination + QStringLiteral("/unnamed.xml")).isDir()) << c.what;
        EXPECT_EQ(written, c.written) << c.what;
        // Skipped where "unnamed.xml" is a folder or nothing was written, as there is no slope to
        // read.
        if (!c.folderInTheWay && !c.written.isEmpty())
            EXPECT_FLOAT_EQ(f.slopeOf(QStringLiteral("unnamed.xml")), c.unnamedSlope) << c.what;
    }
}
