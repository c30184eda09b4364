/*
 * Checks the report session, the XML documents built from its run, and the helpers behind the
 * report's images and small texts. The session tests start a run on a worker through startRun and
 * then compare the run's own copy of the folder with the object in the main context. Document
 * tests generate their XML on the worker too and look into it by text search or xmllint. Locale,
 * time zone and clock are fixed during the session tests, so titles and dates can be compared
 * exactly.
 */
#include "datastore/KDXMLGenerate.h"
#include "model/KXClock.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVolume.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXProjectInfo.h"
#include "model/KXProductionInfo.h"
#include "model/KXMediaBinInfo.h"
#include "extensions/foundation/KUDateExtensions.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPLocale.h"
#include "platform/store/KPManagedObjectModel.h"
#include "reports/KXReportPropertyKeys.h"
#include "reports/attributes/KXReportAttributes.h"
#include "reports/session/KXReportHelper.h"
#include "reports/session/KXReportSession.h"
#include "reports/tests/KXReportTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

KXReportSession& session()
{
    return KXReportSession::sharedSession();
}

// Gives each session test a saved project and a fixed moment, and leaves the process-wide settings
// as they were.
class KXReportSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Locale and time zone belong to the whole process, so the old values are kept for
        // TearDown.
        mLocale = KPLocale::currentLocaleIdentifier();
        mZone = KPLocale::currentTimeZone();
        KPLocale::setCurrentLocaleIdentifier(QStringLiteral("en_US"));
        KPLocale::setCurrentTimeZone(QTimeZone::utc());
        // 3 December 2013, 14:05 UTC; the titles below show it as 12/3/13 and 2-05 PM.
        KXClock::setCurrentDateTimeFunction([] { return QDateTime(QDate(2013, 12, 3), QTime(14, 5), QTimeZone::utc()); });
        context = KXReportTestModelManager::mainContext();
        // The folder called day is really a project, with "Day 3" as its name. It is saved because
        // a run looks it up by identifier from a context of its own.
        day = XMManagedObjectContext::insertNewProjectWithName(context.get(), QStringLiteral("Day 3"));
        ASSERT_TRUE(context->save());
    }
    void TearDown() override
    {
        // Comes before the types are set to 0, because the export type decides whether clearing
        // removes the temporary folder. It goes to a worker, where the run was started.
        kxReportOnWorker([] { session().clearReportData(); });
        session().setReportExportType(0);
        session().setReportType(0);
        session().setShowResiduals(false);
        session().setIncludeOriginalVersion(false);
        // An empty function takes the fixed clock away again.
        KXClock::setCurrentDateTimeFunction({});
        KPLocale::setCurrentLocaleIdentifier(mLocale);
        KPLocale::setCurrentTimeZone(mZone);
    }
    // Prepares and starts a run on the object on a worker, as the report queue does.
    void startRun(const KPManagedObjectRef& object, int reportType, int exportType, const KXFolderRef& folder = nullptr)
    {
        // Only identifiers are handed to the run, not objects, since it works in another context.
        // Without a folder the project is used. Info, kind and switches must be set before start,
        // which reads them.
        session().setSessionInfo(object->objectID(), (folder ? folder : day)->objectID(), exportType);
        session().setReportType(reportType);
        // Returns when the worker is done, so callers can look at the run's state on their next
        // line.
        kxReportOnWorker([] {
            session().reset();
            session().start();
        });
    }

    KDManagedObjectContextRef context;
    KXFolderRef day;
    QString mLocale;
    QTimeZone mZone;
};

// Three runs follow one another without being cleared in between; the reset inside startRun makes
// each start afresh.
TEST_F(KXReportSessionTest, TitleNamesTheKindTheObjectAndTheTimeWithoutColons)
{
    startRun(day, KXReportTypeShootingDay, KXReportExportTypeHTML);
    ASSERT_TRUE(session().sessionManagedObjectContext());
    EXPECT_EQ(session().sessionManagedObjectContext()->name(), QStringLiteral("xmlGeneration"));
    ASSERT_TRUE(session().reportFolder());
    // Same folder, different object: the run loads its own copy in the context named
    // xmlGeneration.
    EXPECT_NE(session().reportFolder().get(), day.get());
    // The time would read 2:05 PM; its colon becomes a hyphen, and the character before PM is a
    // narrow no-break space (U+202F). The slashes of the date stay in the title.
    EXPECT_EQ(session().exportTitle(), QStringLiteral("Shooting Day Report - Day 3 - 12/3/13, 2-05\u202FPM"));
    // In the file name the slashes are replaced as well, 12/3/13 becoming 12-3-13, because each
    // one would otherwise start a new folder level.
    EXPECT_EQ(QFileInfo(KXReportHelper::temporaryHTMLReportPath()).fileName(),
              QStringLiteral("Shooting Day Report - Day 3 - 12-3-13, 2-05\u202FPM.html"));

    const auto volume =
        std::dynamic_pointer_cast<KXVolume>(context->insertNewObjectForEntityForName(QStringLiteral("Volume")));
    volume->setLabel(QStringLiteral("A001"));
    ASSERT_TRUE(context->save());
    startRun(volume, KXReportTypeVolume, KXReportExportTypePDF);
    EXPECT_TRUE(session().exportTitle().startsWith(QStringLiteral("Volume Report - A001 - ")));

    // Started before the run, as the message about the missing name is written while the run
    // starts.
    const auto log = std::make_shared<KXCollectingAppender>();
    log->start();
    const auto nameless =
        std::dynamic_pointer_cast<KXVolume>(context->insertNewObjectForEntityForName(QStringLiteral("Volume")));
    ASSERT_TRUE(context->save());
    startRun(nameless, KXReportTypeVolume, KXReportExportTypePDF);
    EXPECT_EQ(log->levelOfMessage(QStringLiteral("no report name given")), 0);
    log->stop();
    // Without a label the title keeps both separators, with nothing between them.
    EXPECT_TRUE(session().exportTitle().startsWith(QStringLiteral("Volume Report -  - ")));
}

// Each computation returns the next number, so the value alone tells whether it came from the
// cache (the same number again) or was worked out anew.
TEST_F(KXReportSessionTest, CacheKeepsTheRunsValuesPerContextUntilTheRunsReset)
{
    startRun(day, KXReportTypeShootingDay, KXReportExportTypeXML);
    const KXFolderRef runFolder = session().reportFolder();
    int computed = 0;
    // The key is the same for both folders; only the object passed in differs.
    const auto value = [&](const KPManagedObject& object) {
        return session().cachedValue(object, kClipsCount, [&] { return QVariant(++computed); });
    };
    EXPECT_EQ(value(*runFolder).toInt(), 1);
    EXPECT_EQ(value(*runFolder).toInt(), 1);
    // The main context's figures are its own, though the uid is the same.
    EXPECT_EQ(value(*day).toInt(), 2);
    // One object for each of the two contexts.
    EXPECT_EQ(session().cachedObjectCount(), 2);

    // The overview's reset on the main thread leaves the run alone.
    session().reset();
    // The same call has a different effect on each thread: here it dropped only the main context's
    // entry, so the counts are 1 for the run and 0 for the main context, and the run still answers
    // 1 without computing.
    EXPECT_TRUE(session().sessionManagedObjectContext());
    EXPECT_EQ(session().cachedObjectCount(runFolder->managedObjectContext()), 1);
    EXPECT_EQ(session().cachedObjectCount(day->managedObjectContext()), 0);
    EXPECT_EQ(value(*runFolder).toInt(), 1);

    // The run's reset deregisters its context and empties the cache.
    const KDManagedObjectContextRef runContext = session().sessionManagedObjectContext();
    // The local reference taken above keeps the context alive after the session lets go of it, so
    // the last check compares against the very same object.
    kxReportOnWorker([] { session().reset(); });
    EXPECT_FALSE(session().sessionManagedObjectContext());
    EXPECT_EQ(session().cachedObjectCount(), 0);
    EXPECT_FALSE(KXReportTestModelManager::shared()->managedObjectContexts().values().contains(runContext));
}

// Sets one switch before the start and changes both afterwards, so the values of the run and the
// current ones differ in both switches.
TEST_F(KXReportSessionTest, RunReadsTheSwitchesAtItsStartAndTheyOutliveItsEnd)
{
    session().setShowResiduals(true);
    startRun(day, KXReportTypeShootingDay, KXReportExportTypeXML);
    session().setShowResiduals(false);
    session().setIncludeOriginalVersion(true);
    // The run's folder answers with the values at the start (residuals true, original version
    // false), the main context's folder with those set since (false and true).
    EXPECT_TRUE(session().showResidualsFor(*session().reportFolder()));
    EXPECT_FALSE(session().includeOriginalVersionFor(*session().reportFolder()));
    EXPECT_FALSE(session().showResidualsFor(*day));
    EXPECT_TRUE(session().includeOriginalVersionFor(*day));

    kxReportOnWorker([] { session().clearReportData(); });
    // Clearing empties the folder, identifier and title but leaves the switches at their latest
    // values, not those the run had read.
    EXPECT_FALSE(session().showResiduals());
    EXPECT_TRUE(session().includeOriginalVersion());
    EXPECT_FALSE(session().reportFolder());
    EXPECT_TRUE(session().folderID().isNull());
    EXPECT_TRUE(session().exportTitle().isEmpty());
}

TEST_F(KXReportSessionTest, TemporaryFolderRemainsAfterAnXMLExportOnly)
{
    for (const int exportType : {KXReportExportTypeXML, KXReportExportTypeHTML, KXReportExportTypePDF}) {
        startRun(day, KXReportTypeShootingDay, exportType);
        // Makes the folder by hand, with a subfolder, so that there is something to remove
        // although the run has written no image, and the removal has to deal with contents.
        ASSERT_TRUE(QDir().mkpath(KXReportHelper::temporaryReportDirectory() + QStringLiteral("/img")));
        kxReportOnWorker([] { session().clearReportData(); });
        EXPECT_EQ(QFileInfo::exists(KXReportHelper::temporaryReportDirectory()), exportType == KXReportExportTypeXML)
            << exportType;
    }
    // The last run was a PDF export, whose folder is already gone, so removing it once more fails
    // and must be logged at level 0.
    const auto log = std::make_shared<KXCollectingAppender>();
    log->start();
    session().removeTemporaryData();
    EXPECT_EQ(log->levelOfMessage(QStringLiteral("An error occured when tried to remove temporary report directory.")), 0);
    log->stop();
}

TEST_F(KXReportSessionTest, ReportFolderElementCarriesItsStatisticsBlocksOthersNone)
{
    // Must happen before a document is generated, since the providers supply the blocks that are
    // looked for below.
    KXReportAttributes::registerXMLGenerateProviders();
    // Takes in every entity of the model, so an element missing from a document can't be blamed on
    // an entity left out here.
    KDXMLEntityInstances entities;
    for (const KPEntityDescription* entity : KXReportTestModelManager::shared()->managedObjectModel()->entities())
        entities.insert(entity);
    // Generates on the worker, the thread the run was started on, and returns the finished bytes.
    const auto xml = [&](const KPManagedObject& folder) {
        QByteArray data;
        kxReportOnWorker([&] {
            data =
                KDXMLGenerate::xmlDataForDocument(KDXMLGenerate::xmlDocumentWithEntityInstances(folder, entities, {}).get());
        });
        return data;
    };
    startRun(day, KXReportTypeShootingDay, KXReportExportTypeXML);
    const QByteArray report = xml(*session().reportFolder());
    for (const char* block : {"statistics", "labelStats", "backupStats", "ratingStats", "formatStats", "cameraRollStats"})
        EXPECT_TRUE(report.contains(QByteArray("<stats id=\"") + block + '"')) << block << report.toStdString();
    // These two attributes of the folder are kept out of the document.
    EXPECT_FALSE(report.contains("<isExpanded") || report.contains("<folderType"));
    // A project's report carries the project's production info once, right under the folder (an
    // added structure, so without a relationship name).
    const QByteArray production = day->projectInfo()->productionInfo()->uid().toUtf8();
    // The closing bracket is part of the search: an element with a further attribute, such as a
    // relationship name, would not be counted. The uid can be taken from the main context because
    // it is the same in the run's copy.
    EXPECT_EQ(report.count("<ProductionInfo id=\"" + production + "\">"), 1) << report.toStdString();
    // The main context's object is not the session's report folder, so it gets no blocks even
    // while a run is active.
    EXPECT_FALSE(xml(*day).contains("<stats"));

    // The same project as a clip report: the summary of the versions takes the place of the
    // shooting day's statistics.
    startRun(day, KXReportTypeClip, KXReportExportTypeXML);
    const QByteArray clipReport = xml(*session().reportFolder());
    EXPECT_TRUE(clipReport.contains("<stats id=\"versionsSummary\""));
    EXPECT_FALSE(clipReport.contains("<stats id=\"statistics\""));
}

// The text of the XPath expression over the document, by xmllint.
QString kxXPath(const QByteArray& document, const QString& expression)
{
    // Lies beside the temporary folder and not in it, so this helper neither needs that folder nor
    // changes what the tests find there.
    const QString path = KXReportHelper::temporaryReportDirectory() + QStringLiteral("-lint.xml");
    QFile file(path);
    // Failures come back as texts in angle brackets, which no expected value equals, so the failed
    // comparison itself shows the reason.
    if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size())
        return QStringLiteral("<unwritten>");
    // Flushes the document to disk before xmllint opens it.
    file.close();
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expression, path});
    if (!lint.waitForFinished(60000))
        return QStringLiteral("<xmllint did not finish>");
    QFile::remove(path);
    QString text = QString::fromUtf8(lint.readAllStandardOutput());
    // xmllint ends its answer with a line break.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

// Builds one shooting day and reports it three times: as HTML, which must write the logos, as XML,
// which must not, and as a clip report.
TEST_F(KXReportSessionTest, ShootingDayElementHoldsItsHeaderAndMakesLogosOutsideXMLExportsOnly)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        GTEST_SKIP() << "xmllint is not installed";
    KXReportAttributes::registerXMLGenerateProviders();
    // A day below the project "Day 3" with two clips recorded at 9:00 and 11:00, and the
    // production's logo.
    const KXFolderRef shootingDay =
        XMManagedObjectContext::insertNewFolderWithParent(context.get(), day, QStringLiteral("Day 1"));
    const KXFolderRef bin =
        XMManagedObjectContext::insertNewMediaBinWithParent(context.get(), shootingDay, QStringLiteral("A"));
    const QDateTime nine(QDate(2013, 12, 3), QTime(9, 0), QTimeZone::utc());
    // The later clip is inserted first, so start and end dates must come from comparing the clips
    // and not from the order in which they were made.
    for (const int hours : {2, 0}) {
        const auto clip =
            std::dynamic_pointer_cast<KXVideoClip>(context->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        clip->setCreationDate(nine.addSecs(3600 * hours));
        clip->setDuration(100);
        clip->setFps(25);
        const auto file = std::dynamic_pointer_cast<KXVideoResource>(
            context->insertNewObjectForEntityForName(QStringLiteral("VideoResource")));
        file->setFileSize(1000);
        file->setOwner(clip);
        XMManagedObjectContext::insertNewVersionWithResourceOwner(context.get(), clip, bin->mediaBinInfo());
    }
    const KXProductionInfoRef production = day->projectInfo()->productionInfo();
    ASSERT_TRUE(production);
    QImage logo(400, 200, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    // Saving an image doesn't create folders, so the logo's folder has to exist first.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(production->logoPath()).path()));
    ASSERT_TRUE(logo.save(production->logoPath(), "PNG"));
    ASSERT_TRUE(context->save());

    KDXMLEntityInstances entities;
    for (const KPEntityDescription* entity : KXReportTestModelManager::shared()->managedObjectModel()->entities())
        entities.insert(entity);
    const auto report = [&](int exportType, int reportType = KXReportTypeShootingDay) {
        // The run is left open on return: its temporary folder must still be there when the images
        // are checked. Callers clear it themselves where that matters.
        startRun(shootingDay, reportType, exportType, shootingDay);
        QByteArray data;
        kxReportOnWorker([&] {
            data = KDXMLGenerate::xmlDataForDocument(
                KDXMLGenerate::xmlDocumentWithEntityInstances(*session().reportFolder(), entities, {}).get());
        });
        return data;
    };

    const QByteArray html = report(KXReportExportTypeHTML);
    // The project's name, though the folder reported on is called "Day 1".
    EXPECT_EQ(kxXPath(html, QStringLiteral("string(/Folder/projectTitle)")), QStringLiteral("Day 3"));
    EXPECT_EQ(kxXPath(html, QStringLiteral("string(/Folder/projectUID)")), day->uid());
    EXPECT_EQ(kxXPath(html, QStringLiteral("string(/Folder/reportName)")), QStringLiteral("Shooting Day Report"));
    EXPECT_EQ(kxXPath(html, QStringLiteral("string(/Folder/productName)")),
              KXReportHelper::productName().value(kProductName).toString());
    // Exact to the second only because SetUp has fixed the clock.
    EXPECT_EQ(kxXPath(html, QStringLiteral("string(/Folder/reportDate)")),
              KUDateExtensions::xmlConformString(KXClock::currentDateTimeUtc()));
    EXPECT_EQ(kxXPath(html, QStringLiteral("count(/Folder/reportDateHumanReadable)")), QStringLiteral("1"));
    EXPECT_EQ(kxXPath(html, QStringLiteral("string(/Folder/startDate)")), KUDateExtensions::xmlConformString(nine));
    // The end is the later clip's creation date, 9:00 plus 7200 seconds, so 11:00; the clip's
    // duration is not added.
    EXPECT_EQ(kxXPath(html, QStringLiteral("string(/Folder/endDate)")),
              KUDateExtensions::xmlConformString(nine.addSecs(7200)));
    EXPECT_EQ(kxXPath(html, QStringLiteral("string(/Folder/startDateString)")), KUDateExtensions::reportConformString(nine));
    EXPECT_EQ(kxXPath(html, QStringLiteral("count(/Folder/stats[@id='statistics']/stat)")), QStringLiteral("5"));
    // The project's info (and with it its crew) enters the report of a folder below the project.
    EXPECT_EQ(kxXPath(html, QStringLiteral("count(/Folder/ProjectInfo/ProductionInfo)")), QStringLiteral("1"));
    // In an HTML export the addresses are relative to the page, while the files themselves lie
    // below the run's temporary folder.
    EXPECT_EQ(kxXPath(html, QStringLiteral("string(/Folder/folderLogoURL)")), QStringLiteral("img/FolderIcon.svg"));
    EXPECT_EQ(kxXPath(html, QStringLiteral("string(/Folder/productionLogoURL)")), QStringLiteral("img/production_logo.png"));
    const QString img = KXReportHelper::temporaryReportDirectory() + QStringLiteral("/img/");
    EXPECT_TRUE(QFileInfo::exists(img + QStringLiteral("FolderIcon.svg")));
    // The logo of 400 × 200 is scaled by 0.32 to 128 × 64 and keeps its shape.
    EXPECT_EQ(QImage(img + QStringLiteral("production_logo.png")).size(), QSize(128, 64));

    // The HTML run's end removes its temporary folder.
    kxReportOnWorker([] { session().clearReportData(); });
    const QByteArray xml = report(KXReportExportTypeXML);
    EXPECT_EQ(kxXPath(xml, QStringLiteral("string(/Folder/projectTitle)")), QStringLiteral("Day 3"));
    // The union counts each kind of image element at any depth, so a single one anywhere makes the
    // result differ from 0.
    EXPECT_EQ(
        kxXPath(xml, QStringLiteral("count(//folderLogoURL | //productionLogoURL | //thumbURL | //playStatusIconPath)")),
        QStringLiteral("0"));
    // The HTML run's copy went with its folder, so a file here could only come from the XML run.
    EXPECT_FALSE(QFileInfo::exists(img + QStringLiteral("production_logo.png")));

    // The listed clips of a clip report, each with its file infos.
    const QByteArray clipReport = report(KXReportExportTypeXML, KXReportTypeClip);
    EXPECT_EQ(kxXPath(clipReport, QStringLiteral("count(/Folder/versionsDependingOnShowingResiduals/VideoVersion)")),
              QStringLiteral("2"));
    // Each of the two clips was given one file.
    EXPECT_EQ(kxXPath(clipReport, QStringLiteral("count(//VideoClip/stats[@id='fileResourceInfos']/fileResource)")),
              QStringLiteral("2"));
    EXPECT_EQ(kxXPath(clipReport, QStringLiteral("string(/Folder/stats[@id='versionsSummary']/stat/count)")),
              QStringLiteral("2"));
}

// A plain test without the fixture: it starts no run, sets the export type directly and has to put
// it back and remove its files itself.
TEST(KXReportHelper, ImagesAreScaledWithTheirAspectAndWrittenAsPNGAtTheExportsPath)
{
    struct Case
    {
        QSize image;
        QSizeF constraint;
        QSize written;
    };
    // 1920 × 1080 fits exactly at a twelfth. For 1080 × 1920 the height decides: 90 / 1920 × 1080
    // = 50.6, rounded to 51. A constraint with a zero side means no scaling, so the last image
    // keeps 300 × 200.
    const Case cases[] = {
        {{1920, 1080}, {160, 90}, {160, 90}},
        {{1080, 1920}, {160, 90}, {51, 90}},
        {{300, 200}, {0, 90}, {300, 200}},
    };
    session().setReportExportType(KXReportExportTypePDF);
    for (const Case& c : cases) {
        QImage image(c.image, QImage::Format_RGB32);
        image.fill(Qt::red);
        // The name is the same each time, so each image replaces the one before; for PDF the
        // returned path is absolute.
        const QString path = KXReportHelper::urlOfTemporaryImageCopyWithImage(image, QStringLiteral("thumb"), c.constraint);
        EXPECT_EQ(path, KXReportHelper::temporaryReportDirectory() + QStringLiteral("/img/thumb.png"));
        QImageReader reader(path);
        // Reads the format from the data, not from the extension.
        EXPECT_EQ(reader.format(), QByteArray("png"));
        EXPECT_EQ(reader.read().size(), c.written) << c.image.width() << "x" << c.image.height();
    }
    // Only this part depends on the tool, so it is left out instead of skipping the test. The file
    // still holds the last case's image, hence 300 x 200.
    if (!QStandardPaths::findExecutable(QStringLiteral("file")).isEmpty()) {
        QProcess file;
        file.start(QStringLiteral("file"), {KXReportHelper::temporaryReportDirectory() + QStringLiteral("/img/thumb.png")});
        ASSERT_TRUE(file.waitForFinished());
        EXPECT_TRUE(file.readAllStandardOutput().contains("PNG image data, 300 x 200"));
    }
    session().setReportExportType(KXReportExportTypeHTML);
    QImage image(10, 10, QImage::Format_RGB32);
    // For HTML the same helper returns the path relative to the page. Only the path matters here,
    // so the image is not filled.
    EXPECT_EQ(KXReportHelper::urlOfTemporaryImageCopyWithImage(image, QStringLiteral("logo"), {}),
              QStringLiteral("img/logo.png"));
    // A null image gives an empty path.
    EXPECT_TRUE(KXReportHelper::urlOfTemporaryImageCopyWithImage(QImage(), QStringLiteral("none"), {}).isEmpty());
    session().setReportExportType(0);
    session().removeTemporaryData();
}

TEST(KXReportHelper, SmallValuesOfTheReport)
{
    // Filled stars up to the rating, then empty ones up to five: 3 gives three and two. A rating
    // above five is not cut off, so 7 gives seven filled stars. The stars are written as character
    // references.
    EXPECT_EQ(KXReportHelper::ratingIconStringForRating(0), QStringLiteral("&#9734;").repeated(5));
    EXPECT_EQ(KXReportHelper::ratingIconStringForRating(3), QStringLiteral("&#9733;&#9733;&#9733;&#9734;&#9734;"));
    EXPECT_EQ(KXReportHelper::ratingIconStringForRating(5), QStringLiteral("&#9733;").repeated(5));
    EXPECT_EQ(KXReportHelper::ratingIconStringForRating(7), QStringLiteral("&#9733;").repeated(7));
    EXPECT_EQ(KXReportHelper::flagIconURLForFlag(true), QStringLiteral("img/flagon.png"));
    EXPECT_EQ(KXReportHelper::flagIconURLForFlag(false), QStringLiteral("img/flagoff.png"));
    EXPECT_EQ(KXReportHelper::labelIconURLForLabelValue(2), QStringLiteral("img/label2.png"));

    // Of these keys only the date itself is typed as a date; its readable counterpart ending in
    // String is ordinary text.
    EXPECT_EQ(KXReportHelper::attributeTypeForKey(QStringLiteral("creationDate")), KPAttributeType::Date);
    EXPECT_EQ(KXReportHelper::attributeTypeForKey(QStringLiteral("creationDateString")), KPAttributeType::String);
    EXPECT_EQ(KXReportHelper::attributeTypeForKey(QStringLiteral("name")), KPAttributeType::String);

    // A grade bin has no icon, and the answer is an empty path.
    EXPECT_TRUE(KXReportHelper::folderIconPathForFolderType(KXFolderTypeGradeBin).isEmpty());
    EXPECT_EQ(KXReportHelper::folderIconPathForFolderType(KXFolderTypeCameraRoll), QStringLiteral("img/CameraRoll.svg"));
    // A second copy over the first is passed over.
    EXPECT_EQ(KXReportHelper::folderIconPathForFolderType(KXFolderTypeCameraRoll), QStringLiteral("img/CameraRoll.svg"));
    // Looks into the copied file, since a returned path alone doesn't show that the icon's
    // contents arrived.
    QFile icon(KXReportHelper::temporaryReportDirectory() + QStringLiteral("/img/CameraRoll.svg"));
    ASSERT_TRUE(icon.open(QIODevice::ReadOnly));
    EXPECT_TRUE(icon.readAll().contains("<svg"));
    session().removeTemporaryData();

    // Takes the block by value, sorts it and returns just the row names in their new order.
    const auto names = [](QVariantMap block) {
        QStringList sorted;
        for (const QVariant& row : KXReportHelper::sortStatValuesDictionary(block).value(QStringLiteral("stat")).toList())
            sorted.append(row.toMap().value(QStringLiteral("name")).toString());
        return sorted;
    };
    // The input order A, N/A, B is neither of the expected ones. Formats puts the names in
    // ascending order with N/A last: A, B, N/A. Ratings gives exactly the reverse: N/A, B, A.
    const QVariantList rows = {QVariantMap{{QStringLiteral("name"), QStringLiteral("A")}},
                               QVariantMap{{QStringLiteral("name"), QStringLiteral("N/A")}},
                               QVariantMap{{QStringLiteral("name"), QStringLiteral("B")}}};
    EXPECT_EQ(names({{QStringLiteral("name"), QStringLiteral("Formats")}, {QStringLiteral("stat"), rows}}),
              QStringList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("N/A")}));
    EXPECT_EQ(names({{QStringLiteral("name"), QStringLiteral("Ratings")}, {QStringLiteral("stat"), rows}}),
              QStringList({QStringLiteral("N/A"), QStringLiteral("B"), QStringLiteral("A")}));
    // A block without rows comes back unchanged, with no empty stat entry added.
    QVariantMap empty{{QStringLiteral("name"), QStringLiteral("Formats")}};
    EXPECT_EQ(KXReportHelper::sortStatValuesDictionary(empty),
              QVariantMap({{QStringLiteral("name"), QStringLiteral("Formats")}}));
}

} // namespace
