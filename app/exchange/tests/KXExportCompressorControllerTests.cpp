// The export tab and its Compressor settings over the exchange test library, with stub programs
// in place of Compressor: ticks reset to the browser's selection, the kind buttons, the batch
// name, clusters (a listing, a query that never ends), the submission's argument vectors in
// table order, refusals before any run, a failing run that stops the rest, the Motion project
// as the job, and the notes and alerts of unconfigured programs.
#include "app/exchange/KXExportCompressorController.h"
#include "app/exchange/KXMainExportViewController.h"
#include "app/exchange/tests/KXLibraryWizardFixture.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPArrayController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLayout>
#include <QMenu>
#include <QLineEdit>
#include "ui/kit/KIMenuButton.h" // needs QMenu complete: included after <QMenu>
#include <gtest/gtest.h>

namespace {

// Stub for the Compressor program. With -show it prints four clusters and exits before the log is
// touched, so the log holds submissions only. Any other call appends its arguments as one JSON
// line, and only then checks KX_STUB_FAIL_ON against argv[2], the value after -jobpath. A refused
// run is therefore logged too, and counts in runs().
const char* const kxStubBody = R"(
import json, os, sys
if '-show' in sys.argv:
    if os.environ.get('KX_STUB_HANG'):
        import time; time.sleep(60)
    print('<cluster name="This Computer" address="127.0.0.1:50000" kind="local"/>')
    print('<cluster name="Repeated" address="127.0.0.1:50000" kind="local"/>')
    print('<cluster name="No kind" address="10.0.0.9:1"/>')
    print('<cluster name="Farm" address="127.0.0.2:60000" kind="managed"/>')
    sys.exit(0)
with open(os.environ['KX_STUB_LOG'], 'a') as log:
    log.write(json.dumps(sys.argv[1:]) + '\n')
fail = os.environ.get('KX_STUB_FAIL_ON')
if fail and fail in sys.argv[2]:
    print('working')
    print('cluster refused the job', file=sys.stderr)
    sys.exit(3)
)";

// Each test gets its own library, a temporary folder with the stub and two preset groups, and an
// export tab wired to them. Tests drop a preset, tick versions and submit; then they read what
// happened from two records: the stub's log through runs() and the scripted presenter's calls
// through alerts(). Settings and environment variables are process-wide, so SetUp points them at
// this test's folder and TearDown clears them.
class KXExportCompressorTest : public ::testing::Test
{
protected:
    // The order matters: the stub, the presets and the defaults are in place before the tab is
    // initialized, and the compressor pointer is fetched last, from the initialized tab.
    void SetUp() override
    {
        folder = KPFolders::makeTemporaryFolder(QStringLiteral("compressor"));
        stub = folder + QStringLiteral("/compressor-stub");
        QFile file(stub);
        file.open(QIODevice::WriteOnly);
        // The interpreter line has to be the very first bytes of the file. The raw string starts
        // with a line break, so the line is put in front of it here.
        file.write(QByteArray("#!/usr/bin/python3\n") + kxStubBody);
        // Closing flushes the script to disk; a run started earlier could find it incomplete.
        file.close();
        QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        log = folder + QStringLiteral("/runs.jsonl");
        // The stub is a child process and inherits this variable, which is how it learns where to
        // log.
        qputenv("KX_STUB_LOG", QFile::encodeName(log));
        QDir().mkpath(folder + QStringLiteral("/presets/Apple"));
        // A folder without any setting file still counts as a group; the refusal test drops it as
        // a preset that has no file.
        QDir().mkpath(folder + QStringLiteral("/presets/Empty"));
        QFile preset(folder + QStringLiteral("/presets/Apple/hq.setting"));
        preset.open(QIODevice::WriteOnly);
        // The name carries two layers of percent encoding: ProRes%2520422%20HQ decodes to
        // "ProRes%20422 HQ", and a second time to "ProRes 422 HQ", the name the tests look up and
        // expect on screen.
        preset.write("<xmeml><setting name=\"ProRes%2520422%20HQ\"><description>HQ</description>"
                     "<file-extension>mov</file-extension></setting></xmeml>");
        preset.close();
        defaults().setString(stub, KXExportCompressorController::CompressorExecutablePathKey);
        defaults().setString(folder + QStringLiteral("/presets"), KXExportCompressorController::PresetsFolderPathKey);
        // This folder is deliberately not created; the submission test checks that it exists
        // afterwards.
        defaults().setString(folder + QStringLiteral("/out"), KXExportCompressorController::DestinationPathKey);
        tab.setSelectionController(fixture.selection);
        tab.initialize();
        compressor = tab.compressorController();
    }
    // Without this, a later test in the same process would start with this test's paths, or with a
    // stub told to hang or fail.
    void TearDown() override
    {
        for (const char* key : {"compressorExecutablePath", "compressorPresetsFolderPath", "compressorDestinationPath",
                                "batchMonitorCommand", "compressorUseGradeSettings", "compressorClusterQueryTimeout"})
            defaults().removeObjectForKey(QString::fromLatin1(key));
        qunsetenv("KX_STUB_HANG");
        qunsetenv("KX_STUB_FAIL_ON");
    }
    static KPUserDefaults& defaults() { return KPUserDefaults::standardUserDefaults(); }

    // Drops the preset element with the given name by walking the preset tree and then playing
    // both halves of a drag. Groups match as well as settings, which is how "Empty" can be
    // dropped. A name that is not in the tree hands a null element to the drag.
    void dropPreset(const QString& name)
    {
        // A std::function, because the search calls itself and a plain auto lambda cannot name
        // itself in its own body.
        std::function<KXCompressorPresetElementRef(const KXCompressorPresetElementRef&)> find =
            [&](const KXCompressorPresetElementRef& group) -> KXCompressorPresetElementRef {
            // Depth first: a child is compared before its descendants, and the first match in tree
            // order wins.
            for (const auto& child : group->children()) {
                if (child->name() == name)
                    return child;
                if (auto found = find(child))
                    return found;
            }
            return nullptr;
        };
        compressor->beginDraggingElement(find(compressor->presetRoot()));
        compressor->performedDrop();
    }
    // Sets the tick of every library version, so versions not listed are unticked. The numbers
    // index fixture.library.versions, which need not be the order of the table.
    void tick(const QList<int>& rows)
    {
        for (int i = 0; i < fixture.library.versions.size(); ++i)
            fixture.library.versions[i]->setSelected(rows.contains(i));
    }
    // Opens the submit panel, answers it with Submit, waits for the runs.
    void submitThroughPanel()
    {
        // The answer is queued before the panel opens, since the presenter plays it when the sheet
        // appears. Ending the sheet with OK stands for a click on Submit.
        fixture.presenter->answerSheet(QStringLiteral("Submit to Compressor"),
                                       [](QWidget* panel) { KPPresenter::shared().endSheet(panel, KPModalResponseOK); });
        compressor->openSubmitPanel();
        // The runs go on after the panel has closed; reading the log without waiting could miss
        // some of them.
        compressor->waitForSubmission();
    }
    // Reads the stub's log back as one argument list per run, in the order the runs started. The
    // program's own path is not included, so index 0 is "-jobpath" and index 1 the job.
    QList<QStringList> runs() const
    {
        QList<QStringList> made;
        QFile file(log);
        // No log file means that the stub never got as far as a submission, which the refusal
        // tests rely on as an empty list.
        if (!file.open(QIODevice::ReadOnly))
            return made;
        for (const QByteArray& line : file.readAll().split('\n')) {
            // Every record ends in a line break, so the split leaves an empty last piece.
            if (line.isEmpty())
                continue;
            QStringList arguments;
            for (const QJsonValue& value : QJsonDocument::fromJson(line).array())
                arguments.append(value.toString());
            made.append(arguments);
        }
        return made;
    }
    // The texts of the alerts alone, in the order shown. The presenter records other calls as
    // well, such as the submit sheet.
    QStringList alerts() const
    {
        QStringList texts;
        for (const auto& call : fixture.presenter->calls())
            if (call.kind == QLatin1String("alert"))
                texts.append(call.text);
        return texts;
    }

    // Declared before the tab so that it is destroyed after it: members go in reverse order, and
    // the tab works with this fixture's selection.
    KXLibraryWizardFixture fixture;
    QString folder, stub, log;
    KXMainExportViewController tab;
    // Borrowed from the tab and null until SetUp has run; it must not be used once the tab is
    // gone.
    KXExportCompressorController* compressor = nullptr;
};

TEST_F(KXExportCompressorTest, TicksFollowTheBrowserAndTheKindButtonsSwitchTheArea)
{
    fixture.select({fixture.library.versions[1]});
    // A stray tick on a version that is not selected in the browser; activating the tab has to
    // remove it and tick version 1 instead.
    fixture.library.versions[0]->setSelected(true);
    tab.viewWillBecomeActive(QVariant());
    EXPECT_FALSE(fixture.library.versions[0]->selected());
    EXPECT_TRUE(fixture.library.versions[1]->selected());
    EXPECT_EQ(tab.versionsTable()->model()->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

    EXPECT_EQ(tab.exportTabIndex(), 0);
    EXPECT_EQ(tab.exportSettingsView()->layout()->count(), 1);
    // Kinds 1 and 2 leave the settings area empty, so the count falls from 1 to 0. The inner loop
    // checks that exactly the button of the current kind is selected.
    for (int kind : {1, 2}) {
        tab.setExportTabIndex(kind);
        EXPECT_EQ(tab.exportSettingsView()->layout()->count(), 0);
        for (int button = 0; button < 3; ++button)
            EXPECT_EQ(tab.settingsButton(button)->isSelected(), button == kind);
    }
    // Back to the Compressor kind: its view returns to the area once, not a second time beside an
    // old one.
    tab.chooseCompressorSettings();
    EXPECT_EQ(tab.exportSettingsView()->layout()->count(), 1);
    EXPECT_EQ(compressor->destinationControl()->text(), QStringLiteral("Drop Compressor Preset here!"));
    // The two groups are Apple and Empty; the single setting lies one level down and is not
    // counted here.
    EXPECT_EQ(compressor->presetRoot()->children().size(), 2);
}

TEST_F(KXExportCompressorTest, SubmitsEveryTickedVersionInTableOrder)
{
    dropPreset(QStringLiteral("ProRes 422 HQ"));
    EXPECT_EQ(compressor->destinationControl()->text(), QStringLiteral("ProRes 422 HQ"));
    // Version 1 stays unticked, so a submission that ignored the ticks would show up as a third
    // run.
    tick({0, 2});
    compressor->setPriorityIndex(5);
    submitThroughPanel();
    // The test never sets a batch name; the controller fills it in itself.
    EXPECT_EQ(compressor->batchName(), QStringLiteral("Day 1"));
    // The stub lists four clusters. "Repeated" is dropped because its address is already taken by
    // "This Computer", and "No kind" because it lacks the kind attribute.
    EXPECT_EQ(compressor->clusterNames(), (QStringList{"This Computer", "Farm"}));
    EXPECT_TRUE(alerts().isEmpty()) << alerts().join(QLatin1Char('|')).toStdString();
    const QString preset = folder + QStringLiteral("/presets/Apple/hq.setting");
    const QList<QStringList> made = runs();
    ASSERT_EQ(made.size(), 2);
    // The table's order, whatever the library's.
    QList<int> order;
    // Walks the rows as the table arranges them and maps each one back to its library index,
    // keeping the two that were ticked. The result is [0, 2] or [2, 0], depending on the table's
    // sorting.
    for (const QVariant& value : tab.listedVersions()->arrangedObjects()) {
        const int row = int(fixture.library.versions.indexOf(kpObjectFromValue<KXVideoVersion>(value)));
        if (row == 0 || row == 2)
            order.append(row);
    }
    // The loop below indexes order and made up to 1, so both sizes are asserted first.
    ASSERT_EQ(order.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const int row = order[i];
        const QString clip = fixture.library.clips[row]->name();
        // The destination is folder, clip name, underscore, preset name and the preset's
        // extension: a clip A001C002 would give out/A001C002_ProRes 422 HQ.mov. The cluster id is
        // the address of the first listed cluster, as none was chosen, and priority index 5 comes
        // out as "high".
        EXPECT_EQ(made[i], (QStringList{"-jobpath", fixture.library.paths[row], "-settingpath", preset, "-destinationpath",
                                        folder + "/out/" + clip + "_ProRes 422 HQ.mov", "-batchname", "Day 1", "-clusterid",
                                        "127.0.0.1:50000", "-priority", "high", "-timeout", "1"}));
    }
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/out")).isDir());
}

TEST_F(KXExportCompressorTest, RefusesASubmissionWithSomethingMissing)
{
    tick({0});
    dropPreset(QStringLiteral("Empty")); // a group has no preset file
    fixture.presenter->answerAlert(QStringLiteral("Couldn't submit to Compressor"), KPAlertFirstButtonReturn);
    submitThroughPanel();
    EXPECT_TRUE(runs().isEmpty());
    ASSERT_EQ(alerts(), QStringList{"Couldn't submit to Compressor"});
    // The alert is the last recorded call, and its text has to name the missing preset file, not
    // just any refusal.
    EXPECT_TRUE(fixture.presenter->calls().last().alert.informativeText.contains(QStringLiteral("preset file")));

    // canSubmit follows the batch name but not the preset: with "B" it is true although the
    // dropped element is still the empty group. That lack is only caught on submission.
    compressor->setBatchName(QString());
    EXPECT_FALSE(compressor->canSubmit());
    compressor->setBatchName(QStringLiteral("B"));
    EXPECT_TRUE(compressor->canSubmit());
}

TEST_F(KXExportCompressorTest, AFailingRunStopsTheRestWithItsLastLine)
{
    dropPreset(QStringLiteral("ProRes 422 HQ"));
    tick({0, 1, 2});
    // The stub looks for this text inside the job path, so only the run for that clip fails.
    qputenv("KX_STUB_FAIL_ON", "A001C002");
    fixture.presenter->answerAlert(QStringLiteral("Compressor couldn't submit “A001C002”"), KPAlertFirstButtonReturn);
    submitThroughPanel();
    // The first version succeeds, the second is logged and then exits with 3, and the third never
    // starts: two records for three ticks.
    EXPECT_EQ(runs().size(), 2);
    ASSERT_EQ(alerts().size(), 1);
    // The stub prints "working" on its standard output and the refusal on standard error; only the
    // refusal reaches the operator.
    EXPECT_EQ(fixture.presenter->calls().last().alert.informativeText, QStringLiteral("cluster refused the job"));
}

TEST_F(KXExportCompressorTest, SubmitsTheMotionProjectWhenGradesAreWanted)
{
    defaults().setBool(true, KXExportCompressorController::UseGradeSettingsKey);
    dropPreset(QStringLiteral("ProRes 422 HQ"));
    tick({1});
    submitThroughPanel();
    const QList<QStringList> made = runs();
    ASSERT_EQ(made.size(), 1);
    // The project is expected beside the clip's media file, named after the clip. The submission
    // has to write it, since it is checked on disk after being passed as the job.
    const QString project = QFileInfo(fixture.library.paths[1]).path() + QStringLiteral("/A001C002.motn");
    EXPECT_EQ(made[0].at(1), project);
    EXPECT_TRUE(QFileInfo::exists(project));
}

TEST_F(KXExportCompressorTest, StopEndsTheSubmissionBeforeTheNextVersion)
{
    dropPreset(QStringLiteral("ProRes 422 HQ"));
    tick({0, 1, 2});
    // The steps of submitThroughPanel are written out here because that helper waits for the end,
    // and the stop has to come while the submission is still running.
    fixture.presenter->answerSheet(QStringLiteral("Submit to Compressor"),
                                   [](QWidget* panel) { KPPresenter::shared().endSheet(panel, KPModalResponseOK); });
    compressor->openSubmitPanel();
    ASSERT_TRUE(compressor->isSubmitting());
    compressor->stopSubmission();
    // Stopping only asks for the end; the submission still has to wind down before the log and the
    // state can be compared.
    compressor->waitForSubmission();
    // How many runs were logged before the stop took hold depends on timing, so the test only
    // demands that not all three were.
    EXPECT_LT(runs().size(), 3);
    EXPECT_FALSE(compressor->isSubmitting());

    // The panel's Submit button follows the batch name.
    QPushButton* submit = nullptr;
    for (QPushButton* button : compressor->submitPanel()->findChildren<QPushButton*>())
        if (button->text() == QLatin1String("Submit"))
            submit = button;
    // Stays null when no button carries that text; the checks below would then dereference it.
    ASSERT_TRUE(submit);
    compressor->setBatchName(QString());
    EXPECT_FALSE(submit->isEnabled());
    compressor->setBatchName(QStringLiteral("Day 2"));
    EXPECT_TRUE(submit->isEnabled());
}

TEST_F(KXExportCompressorTest, ASequenceInAnotherFormatIsRefused)
{
    KXExchangeTestLibrary& library = fixture.library;
    // The context hands out objects by entity name under a base type, so each one is cast to its
    // class before its own setters can be used.
    auto clip = std::dynamic_pointer_cast<KXVideoClip>(
        library.context->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
    clip->setName(QStringLiteral("A001C010"));
    clip->setDuration(1);
    const auto version = std::dynamic_pointer_cast<KXVideoVersion>(
        XMManagedObjectContext::insertNewVersionWithResourceOwner(library.context, clip, library.bin->mediaBinInfo()));
    // A sequence resource as the registration leaves it: its type and file type.
    const auto resource = std::dynamic_pointer_cast<KXVideoResource>(
        library.context->insertNewObjectForEntityForName(QStringLiteral("VideoResource")));
    resource->setResourceType(0);
    resource->setOwner(clip);
    resource->setFileType(QStringLiteral("tif"));
    // The new clip, version and resource are saved before the selection is updated, and the tab is
    // activated last, so that it works on the updated list.
    library.context->save();
    fixture.selection->updateVersions();
    fixture.selection->updateVideoVersions();
    tab.viewWillBecomeActive(QVariant());
    dropPreset(QStringLiteral("ProRes 422 HQ"));
    // Comes after the activation, which resets the ticks to the browser's selection. The new
    // version is not in fixture.library.versions, so it is ticked separately below.
    tick({});
    version->setSelected(true);
    fixture.presenter->answerAlert(QStringLiteral("Can't submit image sequences!"), KPAlertFirstButtonReturn);
    submitThroughPanel();
    EXPECT_TRUE(runs().isEmpty());
    ASSERT_EQ(alerts(), QStringList{"Can't submit image sequences!"});
    EXPECT_EQ(fixture.presenter->calls().last().alert.informativeText,
              QStringLiteral("Fix me in KXExportCompressorController"));
}

TEST_F(KXExportCompressorTest, AClusterQueryThatNeverEndsIsKilled)
{
    // Set before the query starts, because the stub reads it from the environment it inherits; it
    // then sleeps for 60 seconds.
    qputenv("KX_STUB_HANG", "1");
    defaults().setDouble(0.2, KXExportCompressorController::ClusterQueryTimeoutKey);
    fixture.presenter->answerAlert(QStringLiteral("Couldn't get list of clusters!"), KPAlertFirstButtonReturn);
    QElapsedTimer clock;
    clock.start();
    compressor->updateClusters();
    // The bound lies far above the 0.2 timeout, to allow for a slow machine, and far below the
    // stub's 60 seconds, so passing shows that the query did not wait for the program.
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_TRUE(compressor->clusters().isEmpty());
    EXPECT_EQ(alerts(), QStringList{"Couldn't get list of clusters!"});
}

TEST_F(KXExportCompressorTest, UnconfiguredProgramsShowTheNoteAndTheAlert)
{
    // An empty path counts as not configured. The setting is read again on each activation, so the
    // same controller can go from disabled to enabled within this test.
    defaults().setString(QString(), KXExportCompressorController::CompressorExecutablePathKey);
    compressor->viewWillBecomeActive(QVariant());
    EXPECT_FALSE(compressor->submitButton()->isEnabled());
    // isHidden is asked rather than isVisible, since a widget whose window was never shown is not
    // visible even when it is meant to be seen.
    EXPECT_FALSE(compressor->configurationNote()->isHidden());
    EXPECT_EQ(compressor->configurationNote()->text(), QStringLiteral("Compressor is not configured on this computer"));
    defaults().setString(stub, KXExportCompressorController::CompressorExecutablePathKey);
    compressor->viewWillBecomeActive(QVariant());
    EXPECT_TRUE(compressor->submitButton()->isEnabled());

    fixture.presenter->answerAlert(QStringLiteral("Couldn't open Batch Monitor"), KPAlertFirstButtonReturn);
    compressor->openBatchMonitor();
    ASSERT_EQ(alerts(), QStringList{"Couldn't open Batch Monitor"});
    EXPECT_EQ(fixture.presenter->calls().last().alert.informativeText,
              QStringLiteral("Batch Monitor couldn't be found. Please male sure Compressor and QMaster are installed."));
}

} // namespace
