// The report export sheet, its panes and the reports exporter over a small library, with the
// scripted presenter answering the panels and recording fakes in place of the generators.
#include "app/browser/KXMainActionServices.h"
#include "app/browser/KXVolumesController.h"
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "app/exchange/KXReportExportViewFormatTab.h"
#include "app/exchange/reports/KXClipTableColumns.h"
#include "app/exchange/reports/KXClipsReportExporter.h"
#include "app/exchange/reports/KXReportExportKeys.h"
#include "app/exchange/reports/KXReportExportPanes.h"
#include "app/exchange/reports/KXReportExportSheetController.h"
#include "app/exchange/reports/KXReportsExporter.h"
#include "logging/KLUsageLogger.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVersion.h"
#include "model/KXVolume.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPPresenter.h"
#include "reports/session/KXReportSession.h"
#include "shared/library/KXSelectionController.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

namespace {
// The defaults outlive a single test, so the fixture clears these keys before and after each one.
// A key that a test or the sheet comes to write has to be added here, or its value reaches the
// tests that run later.
const QStringList kxSheetKeys{KXReportExportViewFormatTabDefaultsKey,
                              KXReportExportViewExportTypeDefaultsKey,
                              KXReportExportIgnoreResidualsKey,
                              KXReportExportShowProductionInfoKey,
                              KXReportExportCSVExportPathKey,
                              QStringLiteral("com.korvane.reportExport.CSVSeparator"),
                              QStringLiteral("com.korvane.reportExport.shootingDay.visibleInformation.selectedIndexes"),
                              QStringLiteral("com.korvane.reportExport.volume.visibleInformation.selectedIndexes")};

void kxClearSheetDefaults()
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    for (const QString& key : kxSheetKeys)
        defaults.removeObjectForKey(key);
}

// The generators made are recorded and not started; the CSV exporters record what they got.
struct KXRecordedStart
{
    // One of "shootingDay", "volume", "clips", "versionsCSV" and "volumeCSV"; the last two come
    // from the CSV fakes.
    QString what;
    // Stays None for the CSV fakes, which have no generator to take a type from.
    KXReportExportType type = KXReportExportType::None;
    QStringList visibleInformation;
    bool showProductionInfo = false;
    // Read from the shared session for a generator and from the exporter itself for the volume
    // CSV. The versions CSV leaves it false, because its list arrives already filtered.
    bool showResiduals = false;
    bool includeOriginalVersion = false;
    // For the versions CSV the folder name followed by the owner name of each version; for the
    // volume CSV the volume's label. Empty for generators.
    QStringList names;
};

// Writes no file and does not finish by itself: the export stays in the exporter's list until a
// test calls finish(), which makes the state in between observable.
class KXFakeVersionsCSVExporter : public KXVersionsCSVExporter
{
public:
    explicit KXFakeVersionsCSVExporter(QList<KXRecordedStart>* starts) : mStarts(starts) {}
    void exportCSVWithFolderName(const QString& folderName, const QList<KXVersionRef>& versions) override
    {
        KXRecordedStart start{QStringLiteral("versionsCSV")};
        start.names.append(folderName);
        for (const KXVersionRef& version : versions)
            start.names.append(version->valueForKeyPath(QStringLiteral("owner.name")).toString());
        mStarts->append(start);
    }
    // Passes its own address, the key under which the exporter listed it. It needs the delegate
    // still set, so it may be called just while the export is running.
    void finish(bool success) { mDelegate->versionsCSVExporterDidFinishWithSuccess(this, success); }

private:
    // Not owned: points to the list of the recording exporter that made this object.
    QList<KXRecordedStart>* mStarts;
};

// Records the start and reports no completion, so its export stays listed until the exporter is
// destroyed.
class KXFakeVolumeCSVExporter : public KXVolumeCSVExporter
{
public:
    explicit KXFakeVolumeCSVExporter(QList<KXRecordedStart>* starts) : mStarts(starts) {}
    void exportCSVWithVolume(const KXVolumeRef& volume) override
    {
        KXRecordedStart start{QStringLiteral("volumeCSV")};
        // The exporter sets the switch before it calls the export, so the value is final here.
        start.showResiduals = mShowResiduals;
        start.names.append(volume ? volume->label() : QString());
        mStarts->append(start);
    }

private:
    QList<KXRecordedStart>* mStarts;
};

// Exporter and delegate in one, so that a test can set the answers and read the results on the
// same object. It replaces the steps where work would begin and leaves the choice of path, the
// settings and the bookkeeping of the base class in use.
class KXRecordingExporter : public KXReportsExporter, public KXReportsExporterDelegate
{
public:
    KXRecordingExporter() { setDelegate(this); }
    KXVolumeRef reportsExporterWantsVolumeToBeExported(KXReportsExporter&) override { return volume; }
    std::optional<QStringList> reportsExporterWantsVisibleInformation(KXReportsExporter&) override { return visible; }
    void reportsExporterDidFinishWithSucess(KXReportsExporter&, bool success, const KXReportOutcome& outcome) override
    {
        finishes.append(success);
        outcomes.append(outcome);
        // Compared with the application's thread at the time of the call, as the completion may
        // have been reported from another one.
        finishedOnMainThread = QThread::currentThread() == qApp->thread();
    }

    // The answers to the exporter's two questions. Left alone, they mean no volume chosen and no
    // visible information given.
    KXVolumeRef volume;
    std::optional<QStringList> visible;
    QList<bool> finishes;
    QList<KXReportOutcome> outcomes;
    bool finishedOnMainThread = false;
    QList<KXRecordedStart> starts;
    // Holds the generator beyond the exporter's own list, so that a test can still hand in its
    // address as the one that finished.
    std::shared_ptr<KXReportGenerator> lastGenerator;
    std::shared_ptr<KXFakeVersionsCSVExporter> lastVersionsCSV;

protected:
    std::shared_ptr<KXReportGenerator> makeClipsReportGenerator(const KPManagedObjectID& folderID,
                                                                KXReportExportType type) override
    {
        // Goes through the ordinary factory with the clip kind, which leaves the clip table's
        // columns and order out of these tests.
        return makeGenerator(KXReportTypeClip, type, folderID, folderID);
    }
    // The exporter calls this last, after the generator and the shared session have been set, so
    // the record shows what a real start would find. As generate() is not called, the export stays
    // listed until a test reports its end.
    void startGenerator(const std::shared_ptr<KXReportGenerator>& generator) override
    {
        KXRecordedStart start;
        start.what = generator->reportType() == KXReportTypeShootingDay ? QStringLiteral("shootingDay")
                     : generator->reportType() == KXReportTypeVolume    ? QStringLiteral("volume")
                                                                        : QStringLiteral("clips");
        start.type = generator->exportType();
        start.visibleInformation = generator->visibleInformation();
        start.showProductionInfo = generator->showProductionInfo();
        // These two are copied out of the shared session at once, because the next export
        // overwrites them there.
        start.showResiduals = KXReportSession::sharedSession().showResiduals();
        start.includeOriginalVersion = KXReportSession::sharedSession().includeOriginalVersion();
        starts.append(start);
        lastGenerator = generator;
    }
    std::shared_ptr<KXVersionsCSVExporter> makeVersionsCSVExporter() override
    {
        lastVersionsCSV = std::make_shared<KXFakeVersionsCSVExporter>(&starts);
        return lastVersionsCSV;
    }
    std::shared_ptr<KXVolumeCSVExporter> makeVolumeCSVExporter() override
    {
        return std::make_shared<KXFakeVolumeCSVExporter>(&starts);
    }
};

// Finds the first row whose key ends in the given one and returns zero when there is none. The
// suffix keeps the two counters apart: "report.type_shootingDay.format_pdf" does not end in
// "report.format_pdf".
qint64 kxReportUsageCount(const QString& key)
{
    for (const QVariant& row : KLUsageLogger::sharedUsageLogger().updaterProfileData()) {
        const QVariantMap map = row.toMap();
        if (map.value(QStringLiteral("key")).toString().endsWith(key))
            return map.value(QStringLiteral("value")).toLongLong();
    }
    return 0;
}

// A small library with two volumes and a project, whose "Day 1" holds two clips on the first
// volume. Services, presenter and column provider are replaced for the whole process, so the
// destructor has to put them back.
struct KXReportExportSheetTest : public ::testing::Test
{
    KXReportExportSheetTest()
    {
        // Cleared before anything is built, in case something run earlier left a choice behind.
        kxClearSheetDefaults();
        shuttleA = lib.insertVolume(QStringLiteral("SHUTTLE A"), folder.filePath(QStringLiteral("a")));
        shuttleB = lib.insertVolume(QStringLiteral("shuttle b"), folder.filePath(QStringLiteral("b")));
        // The volumes are handed over with b first, so a list that shows A first must have been
        // sorted.
        project = lib.insertProject(QStringLiteral("Feature"), {shuttleB, shuttleA});
        day = XMManagedObjectContext::insertNewMediaBinWithParent(lib.library.context.get(), project, QStringLiteral("Day 1"));
        // Two clips make the counts in the CSV tests: one line or name for the heading or folder,
        // and two for the clips.
        lib.insertClip(day, shuttleA);
        lib.insertClip(day, shuttleA);
        cameraRoll = KXVolumesTestLibrary::childOfType(project, KXFolderTypeCameraRollRoot);
        volumes = std::make_shared<KXVolumesController>(lib.library.context, lib.selection);
        volumes->initSingleton();
        // The exporter and the sheet look up the selection through these services, so lib.select()
        // decides which folder they see. The former overrides are kept for the destructor.
        previous = KXMainActionServices::setOverrides({lib.selection, nullptr, volumes.get(), {}});
        auto scripted = std::make_unique<KPScriptedPresenter>();
        // The plain pointer is taken before the move, since install() takes over the presenter and
        // leaves the unique pointer empty.
        presenter = scripted.get();
        KPPresenter::install(std::move(scripted));
        // A single column stands in for the clip table, so a written clip CSV has just the heading
        // "Name".
        KXClipTableColumns::setColumnsProvider([] {
            return QList<KXClipTableColumn>{{QStringLiteral("owner.name"), QStringLiteral("Name")}};
        });
        // "Day 1" is the folder in every test that selects no other.
        lib.select(day);
    }
    ~KXReportExportSheetTest() override
    {
        // Runs before the members are destroyed. The overrides hold plain pointers to the
        // selection and the volumes controller, so they must be gone while both still exist.
        KXClipTableColumns::setColumnsProvider(nullptr);
        KPPresenter::install(nullptr);
        KXMainActionServices::setOverrides(previous);
        kxClearSheetDefaults();
    }
    // Lists the titles in the order of the buttons, so a comparison checks the order as well as
    // the enabled state.
    QStringList enabledKinds(KXReportExportSheetController& sheet) const
    {
        QStringList enabled;
        for (QRadioButton* radio : sheet.reportTypesMatrix())
            if (radio->isEnabled())
                enabled.append(radio->text());
        return enabled;
    }

    QTemporaryDir temporary;
    // Initialised from temporary.path(), so it must stay declared after temporary: members are
    // made in the order of their declaration.
    QDir folder{temporary.path()};
    KXVolumesTestLibrary lib;
    KXVolumeRef shuttleA;
    KXVolumeRef shuttleB;
    KXFolderRef project;
    KXFolderRef day;
    KXFolderRef cameraRoll;
    std::shared_ptr<KXVolumesController> volumes;
    KXMainActionServices::Overrides previous;
    // Owned by KPPresenter once installed; not valid after the destructor has installed null.
    KPScriptedPresenter* presenter = nullptr;
};
} // namespace

// Every case stores a format and a kind, selects a folder and makes a new sheet. CSV disables the
// shooting day and the volumes root leaves just the volume report, so a stored kind that is
// disabled gives way to one that is enabled.
TEST_F(KXReportExportSheetTest, KindsFollowTheFormatAndTheFolder)
{
    const QString day = QStringLiteral("Shooting Day Report");
    const QString clips = QStringLiteral("Clips Report");
    const QString volume = QStringLiteral("Volume Report");
    struct Case
    {
        const char* name;
        QString format; // stored; empty: none
        QString kind;   // stored; empty: none
        bool volumesRoot;
        QStringList enabled;
        QString selected;
        int tab;
    };
    // The last number is the tab's place: CSV 0, XML 1, HTML 2, PDF 3, Print 4. With nothing
    // stored the sheet opens on Print with the shooting day. A stored shooting day under CSV
    // becomes clips in "Day 1" and volume in the volumes root.
    const QList<Case> cases{
        {"nothing stored", {}, {}, false, {day, clips, volume}, day, 4},
        {"csv with a stored shooting day", "format_csv", "reportExportSheet_exportType_shootingDay", false, {clips, volume}, clips, 0},
        {"csv in the volumes root", "format_csv", "reportExportSheet_exportType_shootingDay", true, {volume}, volume, 0},
        {"xml in the volumes root", "format_xml", "reportExportSheet_exportType_clips", true, {volume}, volume, 1},
        {"html in the volumes root", "format_html", {}, true, {volume}, volume, 2},
        {"pdf in the volumes root", "format_pdf", {}, true, {volume}, volume, 3},
        {"print in the volumes root", "format_print", {}, true, {volume}, volume, 4},
        {"pdf keeps the stored volume", "format_pdf", "reportExportSheet_exportType_volume", false, {day, clips, volume}, volume, 3},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Cleared for each case, so that an empty format or kind really means that nothing is
        // stored and not that the previous case's choice is still there.
        kxClearSheetDefaults();
        KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
        if (!test.format.isEmpty())
            defaults.setString(test.format, KXReportExportViewFormatTabDefaultsKey);
        if (!test.kind.isEmpty())
            defaults.setString(test.kind, KXReportExportViewExportTypeDefaultsKey);
        // this-> is needed because the local string day hides the fixture's folder of the same
        // name.
        lib.select(test.volumesRoot ? lib.fixedFolders.volumesRoot : this->day);
        // Made after the defaults and the selection are in place, as the checks below look at the
        // state it has straight after construction.
        KXReportExportSheetController sheet;
        EXPECT_EQ(sheet.window()->windowTitle(), QStringLiteral("Export Reports"));
        EXPECT_EQ(enabledKinds(sheet), test.enabled);
        EXPECT_EQ(sheet.exportType().selectedName(), test.selected);
        EXPECT_EQ(sheet.tabBar()->currentIndex(), test.tab);
        // Stays -1 when no button is checked, so a sheet that selects a kind without checking its
        // button fails the comparison below.
        int checked = -1;
        for (int i = 0; i < sheet.reportTypesMatrix().size(); ++i)
            if (sheet.reportTypesMatrix()[i]->isChecked())
                checked = i;
        EXPECT_EQ(checked, int(sheet.exportType().selectedIndex()));
        // The CSV options only on the CSV tab; the information area 5 points for clips and never
        // above 250.
        EXPECT_EQ(sheet.exportFormatAccessoryViewHeight() == 5, test.format != QStringLiteral("format_csv"));
        EXPECT_LE(sheet.exportTypeInformationViewHeight(), 250);
        // Compares two conditions, so it fails both when the clips area is higher than 5 and when
        // the area of another kind shrinks to 5.
        EXPECT_EQ(sheet.exportTypeInformationViewHeight() == 5, test.selected == clips);
    }
}

TEST_F(KXReportExportSheetTest, TheKindFollowsARadioButtonCheckedWithoutAClick)
{
    // An assistive technology's toggle checks the button and clicks nothing.
    KXReportExportSheetController sheet;
    ASSERT_EQ(sheet.reportTypesMatrix().size(), 3);
    // In Qt toggle() emits toggled() but not clicked(), so a sheet that listened for clicks alone
    // would keep the former kind here.
    sheet.reportTypesMatrix()[1]->toggle();
    EXPECT_EQ(sheet.exportType().selectedName(), QStringLiteral("Clips Report"));
    EXPECT_EQ(KPUserDefaults::standardUserDefaults().stringForKey(KXReportExportViewExportTypeDefaultsKey),
              QStringLiteral("reportExportSheet_exportType_clips"));
    // An ordinary click has to work as well, and it must clear the button checked before.
    sheet.reportTypesMatrix()[2]->click();
    EXPECT_EQ(sheet.exportType().selectedName(), QStringLiteral("Volume Report"));
    EXPECT_FALSE(sheet.reportTypesMatrix()[1]->isChecked());
}

TEST_F(KXReportExportSheetTest, TheReportCommandsMakeTheSheetByItsClassName)
{
    // The sheet is made from a string, so no compiler notices when the class is renamed or no
    // longer registered; this test does.
    const KPObjectRef made = KPClassRegistry::shared().createInstance(QStringLiteral("KXReportExportSheetController"));
    auto* sheet = dynamic_cast<KXReportExportSheet*>(made.get());
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->window(), nullptr);
    EXPECT_EQ(sheet->window()->windowTitle(), QStringLiteral("Export Reports"));
}

TEST_F(KXReportExportSheetTest, TabsSwitchFormatsAndEnableTheShootingDayAgainWithoutSelectingIt)
{
    // Stored before the sheet is made, so that it opens on CSV, where the default shooting day is
    // disabled and clips takes its place.
    KPUserDefaults::standardUserDefaults().setString(QStringLiteral("format_csv"), KXReportExportViewFormatTabDefaultsKey);
    KXReportExportSheetController sheet;
    ASSERT_EQ(sheet.tabBar()->count(), 5);
    const QStringList titles{"CSV", "XML", "HTML", "PDF", "Print"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(sheet.tabBar()->tabText(i), titles[i]);
        EXPECT_EQ(sheet.tabBar()->tabToolTip(i), titles[i]);
    }
    EXPECT_TRUE(sheet.explanatoryText()->text().contains(QStringLiteral("spreasheet application")));
    // The controller for the CSV options exists while the CSV tab is shown.
    ASSERT_NE(sheet.csvAccessoryViewController(), nullptr);
    EXPECT_EQ(sheet.exportType().selectedName(), QStringLiteral("Clips Report"));
    // Moves from CSV to PDF through the tab bar, as a user would; the format, its stored value and
    // the enabled kinds have to follow.
    sheet.tabBar()->setCurrentIndex(3);
    EXPECT_EQ(sheet.formatTab().selectedIdentifier(), QStringLiteral("format_pdf"));
    EXPECT_TRUE(sheet.reportTypesMatrix()[0]->isEnabled());
    // The shooting day can be chosen again, but the sheet does not go back to it: the clips that
    // CSV led to stay selected.
    EXPECT_FALSE(sheet.reportTypesMatrix()[0]->isChecked());
    EXPECT_EQ(sheet.exportType().selectedName(), QStringLiteral("Clips Report"));
    EXPECT_EQ(sheet.exportFormatAccessoryViewHeight(), 5);
    EXPECT_EQ(KPUserDefaults::standardUserDefaults().stringForKey(KXReportExportViewFormatTabDefaultsKey),
              QStringLiteral("format_pdf"));
    // A command that preselects XML.
    sheet.formatTab().setSelectedElement(KXReportExportViewFormatTab::xml());
    // The format was changed on the enumeration and not on the tab bar, so the tab and the text
    // are compared once the window is shown.
    sheet.showWindow();
    EXPECT_EQ(sheet.tabBar()->currentIndex(), 1);
    EXPECT_EQ(sheet.explanatoryText()->text(),
              KXReportExportSheetController::explanatoryTextForIdentifier(QStringLiteral("format_xml")));
    sheet.window()->hide();
}

// Each block makes its own exporter and follows one way through generateReportWithReportType().
// The defaults and the selected folder carry over from block to block, so their order matters.
TEST_F(KXReportExportSheetTest, ExporterPathsForEachKindAndFormat)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // Switched on for all blocks, so that production information left off in the volumes root
    // cannot come from the stored switch.
    defaults.setBool(true, KXReportExportShowProductionInfoKey);
    // Both enumerations last just as long as the call, which is enough because the exporter reads
    // its choices before it returns.
    const auto run = [](KXRecordingExporter& exporter, const KUEnumElementRef& kind, const KUEnumElementRef& format) {
        const auto kinds = KUEnum::enumWithSelectedElement<KXReportExportViewExportType>(kind);
        const auto formats = KUEnum::enumWithSelectedElement<KXReportExportViewFormatTab>(format);
        exporter.generateReportWithReportType(*kinds, *formats);
    };
    {
        SCOPED_TRACE("an unknown format is XML");
        // A bare element equals none of the four formats that are compared, so the function
        // reaches its last line and returns XML.
        const auto other = KUEnum::enumWithSelectedElement<KUEnum>(std::make_shared<KUEnumElement>());
        EXPECT_EQ(KXReportsExporter::reportTypeForFormatTab(*other), KXReportExportTypeXML);
    }
    {
        SCOPED_TRACE("shooting day as PDF, residuals shown without the key, usage counted once");
        // The usage logger is shared and may hold counts from earlier exports, so the counts
        // before the run are noted and a rise of one is checked.
        const qint64 format = kxReportUsageCount(QStringLiteral("report.format_pdf"));
        const qint64 kind = kxReportUsageCount(QStringLiteral("report.type_shootingDay.format_pdf"));
        KXRecordingExporter exporter;
        exporter.visible = QStringList{"statistics", "labelStats"};
        run(exporter, KXReportExportViewExportType::shootingDay(), KXReportExportViewFormatTab::pdf());
        ASSERT_EQ(exporter.starts.size(), 1);
        EXPECT_EQ(exporter.starts[0].what, QStringLiteral("shootingDay"));
        EXPECT_EQ(exporter.starts[0].type, KXReportExportTypePDF);
        EXPECT_EQ(exporter.starts[0].visibleInformation, (QStringList{"statistics", "labelStats"}));
        EXPECT_TRUE(exporter.starts[0].showProductionInfo);
        // The ignore switch was cleared by the fixture and its registered value is false, so
        // residuals are shown.
        EXPECT_TRUE(exporter.starts[0].showResiduals);
        // "Day 1" is neither a camera roll nor the root of the camera rolls.
        EXPECT_FALSE(exporter.starts[0].includeOriginalVersion);
        // The recorded generator was not started, so the export is still counted as running.
        EXPECT_EQ(exporter.currentReportGeneratorCount(), 1);
        EXPECT_EQ(kxReportUsageCount(QStringLiteral("report.format_pdf")), format + 1);
        EXPECT_EQ(kxReportUsageCount(QStringLiteral("report.type_shootingDay.format_pdf")), kind + 1);
        // A completion from another thread reaches the delegate on the main thread.
        std::thread other([&] {
            exporter.reportGeneratorDidFinishWithSave(exporter.lastGenerator.get(), KXReportOutcome::savedOutcome());
        });
        // The main thread waits here and handles no events, so the completion can only be queued
        // by now. The empty list below shows that the other thread did not call the delegate
        // itself.
        other.join();
        EXPECT_TRUE(exporter.finishes.isEmpty());
        // Runs the queued completion on the main thread, which removes the entry and tells the
        // delegate.
        QCoreApplication::processEvents();
        EXPECT_EQ(exporter.finishes, QList<bool>{true});
        EXPECT_TRUE(exporter.finishedOnMainThread);
        EXPECT_EQ(exporter.currentReportGeneratorCount(), 0);
    }
    {
        SCOPED_TRACE("clips as CSV: the clip-list exporter and no generator; a cancel ends with NO");
        KXRecordingExporter exporter;
        run(exporter, KXReportExportViewExportType::clips(), KXReportExportViewFormatTab::csv());
        ASSERT_EQ(exporter.starts.size(), 1);
        EXPECT_EQ(exporter.starts[0].what, QStringLiteral("versionsCSV"));
        EXPECT_EQ(exporter.starts[0].names.value(0), QStringLiteral("Day 1"));
        // The folder name and one name for each of the two clips.
        EXPECT_EQ(exporter.starts[0].names.size(), 3);
        // False reaches the exporter as a cancelled outcome, so the delegate gets NO and the list
        // is emptied.
        exporter.lastVersionsCSV->finish(false);
        EXPECT_EQ(exporter.finishes, QList<bool>{false});
        EXPECT_EQ(exporter.outcomes.value(0).state, KXReportOutcome::State::Cancelled);
        EXPECT_EQ(exporter.currentReportGeneratorCount(), 0);
        // The same exporter is used again after the cancel. A count of one shows that nothing of
        // the first run was left behind.
        run(exporter, KXReportExportViewExportType::clips(), KXReportExportViewFormatTab::html());
        EXPECT_EQ(exporter.currentReportGeneratorCount(), 1);
        EXPECT_EQ(exporter.starts.last().what, QStringLiteral("clips"));
        EXPECT_EQ(exporter.starts.last().type, KXReportExportTypeHTML);
    }
    {
        SCOPED_TRACE("volume as CSV: the volume exporter with the residual switch");
        // Storing true for "ignore" must arrive as false for "show", which the record below
        // confirms.
        defaults.setBool(true, KXReportExportIgnoreResidualsKey);
        KXRecordingExporter exporter;
        exporter.volume = shuttleA;
        run(exporter, KXReportExportViewExportType::volume(), KXReportExportViewFormatTab::csv());
        ASSERT_EQ(exporter.starts.size(), 1);
        EXPECT_EQ(exporter.starts[0].what, QStringLiteral("volumeCSV"));
        EXPECT_FALSE(exporter.starts[0].showResiduals);
        EXPECT_EQ(exporter.starts[0].names, QStringList{"SHUTTLE A"});
        // Taken back at once, so that the blocks that follow run with the registered value again.
        defaults.removeObjectForKey(KXReportExportIgnoreResidualsKey);
    }
    {
        SCOPED_TRACE("no volume: NO at once, nothing kept");
        KXRecordingExporter exporter;
        // The volume was left null, so the export ends before a generator is made, and the
        // delegate has its answer when the call returns.
        run(exporter, KXReportExportViewExportType::volume(), KXReportExportViewFormatTab::pdf());
        EXPECT_TRUE(exporter.starts.isEmpty());
        EXPECT_EQ(exporter.finishes, QList<bool>{false});
        EXPECT_EQ(exporter.currentReportGeneratorCount(), 0);
    }
    {
        SCOPED_TRACE("a volume report in the volumes root leaves production information off");
        // Stays selected after this block; the next one selects its own folder.
        lib.select(lib.fixedFolders.volumesRoot);
        KXRecordingExporter exporter;
        exporter.volume = shuttleB;
        exporter.visible = QStringList{"md5"};
        run(exporter, KXReportExportViewExportType::volume(), KXReportExportViewFormatTab::xml());
        ASSERT_EQ(exporter.starts.size(), 1);
        EXPECT_EQ(exporter.starts[0].what, QStringLiteral("volume"));
        // The stored switch is on, so false shows that the exporter did not pass it to the
        // generator in this folder.
        EXPECT_FALSE(exporter.starts[0].showProductionInfo);
        EXPECT_EQ(exporter.starts[0].visibleInformation, QStringList{"md5"});
    }
    {
        SCOPED_TRACE("camera rolls include original versions");
        // Selected as the root of the camera rolls, one of the two kinds of folder for which the
        // exporter includes original versions.
        lib.select(cameraRoll);
        KXRecordingExporter exporter;
        run(exporter, KXReportExportViewExportType::shootingDay(), KXReportExportViewFormatTab::xml());
        ASSERT_EQ(exporter.starts.size(), 1);
        EXPECT_TRUE(exporter.starts[0].includeOriginalVersion);
    }
}

TEST_F(KXReportExportSheetTest, PanesKeepTheirTicksInRowOrderAndFitTheVolumes)
{
    const QString key = QStringLiteral("com.korvane.reportExport.shootingDay.visibleInformation.selectedIndexes");
    {
        // Lives in a block of its own, so that the pane opened later can know the ticks only from
        // what was stored.
        KXReportExportShootingDayDetailViewController pane;
        // With nothing stored all six rows are ticked.
        EXPECT_EQ(pane.visibleInformationIdentifiersToExport(),
                  (QStringList{"statistics", "labelStats", "backupStats", "ratingStats", "formatStats", "cameraRollStats"}));
        // Row 2 is "backupStats"; without it the stored indexes are 0, 1, 3, 4, 5.
        pane.toggleRow(2);
        // Stored at once, before the pane goes.
        EXPECT_EQ(KPUserDefaults::standardUserDefaults().arrayForKey(key), (QVariantList{0, 1, 3, 4, 5}));
        // Unticks rows 5 and 0 and ticks them again in that order. A list kept in the order of
        // ticking would end as 1, 3, 4, 5, 0; kept in row order it is 0, 1, 3, 4, 5, which the
        // reopened pane has to show.
        pane.toggleRow(5);
        pane.toggleRow(0);
        pane.toggleRow(5);
        pane.toggleRow(0);
    }
    KXReportExportShootingDayDetailViewController reopened;
    EXPECT_EQ(reopened.visibleInformationIdentifiersToExport(),
              (QStringList{"statistics", "labelStats", "ratingStats", "formatStats", "cameraRollStats"}));
    EXPECT_EQ(reopened.visibleInformationTableView()->item(2)->text(), QStringLiteral("Backups"));
    EXPECT_EQ(reopened.visibleInformationTableView()->item(2)->checkState(), Qt::Unchecked);
    // A click on the check box toggles the row too.
    reopened.visibleInformationTableView()->item(2)->setCheckState(Qt::Checked);
    // The change came through the list item and not through toggleRow(), and must reach the export
    // in the same way.
    EXPECT_TRUE(reopened.visibleInformationIdentifiersToExport().contains(QStringLiteral("backupStats")));

    // The second argument has three forms, tried in turn here: nullopt takes the first volume in
    // sorted order, a volume takes that one, and a null reference takes none. With an empty list
    // even nullopt gives null.
    KXReportExportVolumeDetailViewController none(QList<KXVolumeRef>{}, std::nullopt);
    EXPECT_EQ(none.volumeToExport(), nullptr);
    EXPECT_EQ(none.volumesTableView()->count(), 0);
    KXReportExportVolumeDetailViewController sorted({shuttleB, shuttleA}, std::nullopt);
    EXPECT_EQ(sorted.volumeToExport(), shuttleA);
    KXReportExportVolumeDetailViewController chosen({shuttleB, shuttleA}, shuttleB);
    // The volumes were given as b, A and are sorted to A, b, so the preselected b is found at 1.
    EXPECT_EQ(chosen.indexOfSelectedVolume(), 1);
    // Ticking another row moves the choice: A is the volume to export from here on.
    chosen.volumesTableView()->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(chosen.volumeToExport(), shuttleA);
    KXReportExportVolumeDetailViewController other({shuttleA}, KXVolumeRef());
    EXPECT_EQ(other.volumeToExport(), nullptr);
    // A row takes its height plus the spacing, 17 + 2 = 19. Ten rows give 190; twenty would give
    // 380 and are held at 250.
    EXPECT_EQ(KXReportExportVolumeDetailViewController::fittedTableHeight(17, 2, 10), 190);
    EXPECT_EQ(KXReportExportVolumeDetailViewController::fittedTableHeight(17, 2, 20), 250);
    EXPECT_EQ(sorted.visibleInformationViewController().visibleInformationIdentifiersToExport(),
              (QStringList{"sourceTask", "destinationTasks", "md5", "sha1"}));

    // In the volumes root, the volume selected in the main window's list.
    lib.select(lib.fixedFolders.volumesRoot);
    // The pane made without arguments takes its choice from this controller, so the selection has
    // to be set before the pane is made.
    volumes->arrayController()->setSelectedObjects({QVariant::fromValue<KPObjectRef>(shuttleB)});
    KXReportExportVolumeDetailViewController root;
    EXPECT_EQ(root.volumeToExport(), shuttleB);
}

// Three exports from one sheet, in an order that matters: the cancel and the failure must leave it
// open, or the next click would have nothing to act on.
TEST_F(KXReportExportSheetTest, AFailureShowsItsReasonACancelNothingAndASaveClosesTheSheet)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    defaults.setString(QStringLiteral("format_csv"), KXReportExportViewFormatTabDefaultsKey);
    defaults.setString(QStringLiteral("reportExportSheet_exportType_volume"), KXReportExportViewExportTypeDefaultsKey);
    lib.select(lib.fixedFolders.volumesRoot);
    KXReportExportSheetController sheet;
    // Collects the response the sheet ends with, so an empty list means that it is still open.
    QList<int> ended;
    KPPresenter::shared().beginSheet(sheet.window(), nullptr, [&ended](int response) { ended.append(response); });
    ASSERT_EQ(sheet.volumeDetailViewController()->volumes().size(), 2);

    // A cancelled save panel closes only the progress sheet.
    presenter->answerSavePanel({KPModalResponseCancel, {}});
    // The answer was queued before the click because the panel is answered from inside it; the
    // export is over when click() returns.
    sheet.exportButton()->click();
    EXPECT_FALSE(sheet.isExporting());
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_TRUE(presenter->hasOpenSheet());

    // A failure: the alert with the reason, the sheet still open with its choices.
    sheet.volumeDetailViewController()->chooseRow(-1);
    presenter->answerAlert(QStringLiteral("The report could not be created"), 0);
    sheet.exportButton()->click();
    // No answer left over means that the alert was really shown.
    EXPECT_FALSE(presenter->hasUnusedAnswers());
    const KPScriptedPresenter::Call alert = presenter->calls().last();
    EXPECT_EQ(alert.kind, QStringLiteral("alert"));
    EXPECT_EQ(alert.alert.informativeText, QStringLiteral("No volume is chosen."));
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_EQ(sheet.formatTab().selectedIdentifier(), QStringLiteral("format_csv"));

    // A written file closes the sheet.
    sheet.volumeDetailViewController()->chooseRow(0);
    const QString path = folder.filePath(QStringLiteral("volume.csv"));
    presenter->answerSavePanel({KPModalResponseOK, {path}});
    sheet.exportButton()->click();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(ended, QList<int>{KPModalResponseOK});
    // Counts over the whole test: the failure showed its alert, while the cancel before it and the
    // save after it showed none.
    int alerts = 0;
    for (const KPScriptedPresenter::Call& call : presenter->calls())
        alerts += call.kind == QStringLiteral("alert");
    EXPECT_EQ(alerts, 1);
}

// Eight columns become six headers. The scene column, whose third field is true, and
// "binTypeImage" are left out; the others keep their order, and some get a key path or title
// better suited to a report.
TEST(KXClipsReportHeaders, TableColumnsBecomeReportColumns)
{
    const QList<KXClipTableColumn> columns{
        {QStringLiteral("poster"), QStringLiteral("Poster")},
        {QStringLiteral("owner.name"), QStringLiteral("Name")},
        {QStringLiteral("videoClip.scene"), QStringLiteral("Scene"), true},
        {QStringLiteral("binTypeImage"), QStringLiteral("Kind")},
        {QStringLiteral("videoClip.durationInSeconds"), QStringLiteral("Duration")},
        {QStringLiteral("videoClip.countCuePoints"), QStringLiteral("Cue Points")},
        {QStringLiteral("owner.playStatusIconName"), QStringLiteral("Play Status"), false, QStringLiteral("Play Status")},
        {QStringLiteral("owner.userInfo.label"), QStringLiteral("Label")},
    };
    const QList<KXReportHeader> headers = KXClipsReportExporter::headersForColumns(columns);
    QStringList made;
    // Path and title are joined, so that one comparison covers both and the order. The play status
    // has a single blank as its title, hence "owner.playStatusIconPath= ".
    for (const KXReportHeader& header : headers)
        made.append(header.keyPath + QLatin1Char('=') + header.title);
    EXPECT_EQ(made, (QStringList{"thumbURL=Poster", "owner.name=Name", "videoClip.durationHumanReadable=Duration",
                                 "videoClip.cuePointsReportSummary=Cue Points (Frame | Type | Duration | Name)",
                                 "owner.playStatusIconPath= ", "owner.userInfo.labelString=Label"}));
}

TEST_F(KXReportExportSheetTest, ClipCSVFailureKeepsTheFolderAndAWrittenFileRemembersIt)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    defaults.setString(QStringLiteral("format_csv"), KXReportExportViewFormatTabDefaultsKey);
    defaults.setString(QStringLiteral("reportExportSheet_exportType_clips"), KXReportExportViewExportTypeDefaultsKey);
    KXReportExportSheetController sheet;
    QList<int> ended;
    KPPresenter::shared().beginSheet(sheet.window(), nullptr, [&ended](int response) { ended.append(response); });
    // The path is noted before the first export, so that the failed one can be shown to leave it
    // unchanged. With nothing stored it is the home directory.
    const QString before = defaults.stringForKey(KXReportExportCSVExportPathKey);
    EXPECT_EQ(before, QDir::homePath());

    // A file that cannot be written: the exporter's own alert, nothing stored, the sheet open.
    presenter->answerSavePanel({KPModalResponseOK, {folder.filePath(QStringLiteral("missing/clips.csv"))}});
    // Two answers are queued, for the save panel and then for the alert: the directory "missing"
    // does not exist, so the file cannot be opened for writing.
    presenter->answerAlert(QStringLiteral("Could not save CSV file"), 0);
    sheet.exportButton()->click();
    EXPECT_FALSE(presenter->hasUnusedAnswers());
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_EQ(defaults.stringForKey(KXReportExportCSVExportPathKey), before);
    // The alert is the last call, so the save panel is the one before it.
    const KPScriptedPresenter::Call save = presenter->calls()[presenter->calls().size() - 2];
    EXPECT_EQ(save.kind, QStringLiteral("save"));
    EXPECT_EQ(save.saveOptions.title, QStringLiteral("Save Resource List"));
    EXPECT_TRUE(save.saveOptions.nameFieldStringValue.startsWith(QStringLiteral("Clip Report - Day 1 - ")));
    EXPECT_EQ(save.saveOptions.directory, before);

    // Made beforehand, so that the second attempt, from the sheet that is still open, can write
    // its file.
    QDir().mkpath(folder.filePath(QStringLiteral("out")));
    const QString path = folder.filePath(QStringLiteral("out/clips.csv"));
    presenter->answerSavePanel({KPModalResponseOK, {path}});
    sheet.exportButton()->click();
    EXPECT_EQ(ended, QList<int>{KPModalResponseOK});
    // The directory of the file is stored, not the path of the file itself.
    EXPECT_EQ(defaults.stringForKey(KXReportExportCSVExportPathKey), folder.filePath(QStringLiteral("out")));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Empty parts are skipped, so a line break at the end of the file does not count as a line.
    // That leaves the heading and one line for each of the two clips.
    const QStringList lines = QString::fromUtf8(written.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.value(0), QStringLiteral("Name"));
}
