/*
 * Tests the export of rendered clips as an fcpxml document, from single time values up to the file
 * a job writes, and the flattened form of a video version used for playing. The document tests
 * build tasks, name and create their output files, and export. They then hand the text to xmllint,
 * where it is installed, and to a Python script that returns a JSON summary. Expected values are
 * compared with that summary, so they are judged as a parser reads them. Tests that depend on an
 * outside program skip themselves when it is missing, apart from the optional xmllint pass.
 */
#include "jobs/engine/tests/KXRenderTestSupport.h"

#include "jobs/engine/fcpxml/KXFCPXExtensions.h"
#include "jobs/engine/fcpxml/KXGeneralFCPXXMLExporter.h"
#include "jobs/engine/fcpxml/internal/KXRenderJobFCPXXML.h"
#include "jobs/engine/internal/KXRenderJobOperation.h"
#include "jobs/engine/KXVideoVersionPlayableExtensions.h"
#include "model/KXCuePoint.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXMetadata.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderJob.h"
#include "model/KXRenderTask.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
using namespace KXFCPXExtensions;

const QString kFCPXFixtures = QStringLiteral(KORVANE_TEST_SOURCE_DIR "/engine/tests/fixtures/");

// Runs a program; its standard output, or none when it failed.
std::optional<QString> fcpxRun(const QString& program, const QStringList& arguments, QString* errors = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    // A program that could not be started ends up here too, because waitForFinished then returns
    // false. The wait is limited to a minute so that a hanging program fails the test instead of
    // blocking it.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // Both streams are handed over, since a script may print its complaint to either.
        if (errors)
            *errors = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(KXFCPXExtensions, RationalTimesAgreeWithPythonFractions)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    QTemporaryDir dir;
    QFile cases(dir.filePath(QStringLiteral("times.txt")));
    ASSERT_TRUE(cases.open(QIODevice::WriteOnly));
    // Nine rates with six frame counts make 54 lines. The rate 0 is included because it has to
    // produce a usable fraction as well.
    for (const double fps : {0.0, 23.976, 24.0, 25.0, 29.97, 30.0, 50.0, 59.94, 60.0})
        for (const qint64 frames : {0LL, 1LL, 48LL, 100LL, 2145339LL, 5000000LL}) {
            const KXFCPXRate rate = fcpxRateForFps(fps);
            // Each line carries the rate, the frame count and the finished text, so the script can
            // work out the fraction on its own and compare.
            cases.write(QStringLiteral("%1 %2 %3 %4\n")
                            .arg(rate.numerator)
                            .arg(rate.denominator)
                            .arg(frames)
                            .arg(fcpxRationalTime(rate, frames))
                            .toUtf8());
        }
    // Closing writes out what is still buffered; the script reads the file as a separate process.
    cases.close();
    QString errors;
    // A failed run becomes an empty string, which differs from "ok" and brings the collected
    // output into the message.
    EXPECT_EQ(fcpxRun(QStringLiteral("python3"), {kFCPXFixtures + QStringLiteral("fcpx-fractions.py"), cases.fileName()},
                      &errors)
                  .value_or(QString())
                  .trimmed(),
              QStringLiteral("ok"))
        << errors.toStdString();
}

TEST(KXFCPXExtensions, RateClassesAndFormatNames)
{
    struct RateCase
    {
        std::optional<double> fps;
        const char* frameDuration;
        quint32 code;
    };
    // A missing rate, 0 and 0.2 all fall back to 24 frames. The fractional rates get a factor of
    // 1001 and a code of four digits, such as 2398 for 23.976.
    const RateCase rates[] = {{std::nullopt, "100/2400s", 24}, {0.0, "100/2400s", 24},   {23.976, "1001/24000s", 2398},
                              {24.0, "100/2400s", 24},         {25.0, "100/2500s", 25},  {29.97, "1001/30000s", 2997},
                              {59.94, "1001/60000s", 5994},    {60.0, "100/6000s", 60}, {0.2, "100/2400s", 24}};
    for (const RateCase& c : rates) {
        EXPECT_EQ(fcpxRateForFps(c.fps).frameDuration, QLatin1String(c.frameDuration)) << c.fps.value_or(-1);
        EXPECT_EQ(fcpxRateForFps(c.fps).rateCode, c.code);
    }
    // At 25 frames per second, 50 frames are simply 50/25.
    EXPECT_EQ(fcpxRationalTime(fcpxRateForFps(25.0), 50), QStringLiteral("50/25s"));
    // 48 × 1001 = 48048 over 24000. The fraction is not brought to lowest terms, although 48
    // divides both numbers.
    EXPECT_EQ(fcpxRationalTime(fcpxRateForFps(23.976), 48), QStringLiteral("48048/24000s"));
    // 100 × 1001 = 100100 over 24000, and here the common factor of 100 is taken out, which leaves
    // 1001/240.
    EXPECT_EQ(fcpxRationalTime(fcpxRateForFps(23.976), 100), QStringLiteral("1001/240s"));

    struct FormatCase
    {
        qint64 width, height;
        quint32 code;
        const char* name;
    };
    // The size alone does not decide the name: 720 by 576 has a format at code 25 and none at 24,
    // where the undefined name is expected.
    const FormatCase formats[] = {
        {1920, 1080, 2398, "FFVideoFormat1080p2398"}, {720, 576, 25, "FFVideoFormat720x576p25"},
        {1280, 720, 50, "FFVideoFormat1280x720p50"},  {720, 480, 2997, "FFVideoFormatDV720x480p2997"},
        {720, 576, 24, "FFVideoFormatRateUndefined"}, {3840, 2160, 24, "FFVideoFormatRateUndefined"},
    };
    for (const FormatCase& c : formats) {
        // A new collector for each row keeps the message of one size from being found while
        // checking another.
        auto log = std::make_shared<KXCollectingAppender>();
        log->start();
        EXPECT_EQ(fcpxFormatNameForSize(c.width, c.height, c.code), QLatin1String(c.name));
        log->stop();
        const bool undefined = QLatin1String(c.name) == QLatin1String("FFVideoFormatRateUndefined");
        // A size without a format must also leave this message, at level 0. For the known formats
        // -1 is expected, the answer for a message that was not logged.
        EXPECT_EQ(log->levelOfMessage(QStringLiteral("Unknown video format for FCPXX transfer (FFVideoFormatRateUndefined): "
                                                    "%1x%2 %3 interlaced: 0")
                                         .arg(c.width)
                                         .arg(c.height)
                                         .arg(c.code)),
                  undefined ? 0 : -1);
    }
}

TEST(KXFCPXExtensions, ValuesOfLibraryEntities)
{
    KXRenderLibrary library;
    KXVideoClipRef clip = library.makeClip(QStringLiteral("A001C003"), QString(), 25.0);
    clip->timecodeRange()->setStartFrame(75);
    clip->setScene(QStringLiteral("12"));
    clip->setTake(QStringLiteral("3"));
    // Scene and take are joined with a hyphen. The shot set alone further down stands without one.
    EXPECT_EQ(slateInfoString(*clip), QStringLiteral("12-3"));
    clip->setScene(QString());
    clip->setTake(QString());
    clip->setShot(QStringLiteral("A"));
    EXPECT_EQ(slateInfoString(*clip), QStringLiteral("A"));
    EXPECT_EQ(fcpxFrameDuration(*clip), QStringLiteral("100/2500s"));
    EXPECT_EQ(fcpxFormatName(*clip), QStringLiteral("FFVideoFormat1080p25"));

    KXVideoVersionRef version = library.makeVersion(clip);
    version->setInPoint(25);
    version->setOutPointInclusive(49);
    // The in point counts from the start of the clip, so the clip's first timecode frame is added:
    // 75 + 25 = 100.
    EXPECT_EQ(fcpxInPoint(*version), QStringLiteral("100/25s"));
    // The out point belongs to the range: 49 - 25 + 1 = 25 frames.
    EXPECT_EQ(fcpxInOutDuration(*version), QStringLiteral("25/25s"));
    // An unset in point is the clip's first frame, an unset out point its last.
    version->setInPoint(-1);
    EXPECT_EQ(fcpxInPoint(*version), QStringLiteral("75/25s"));
    // From the first frame to frame 49 inclusive there are 50 frames.
    EXPECT_EQ(fcpxInOutDuration(*version), QStringLiteral("50/25s"));
    version->setOutPointInclusive(-1);
    // With both points unset the duration is that of the whole clip, 100 frames.
    EXPECT_EQ(fcpxInOutDuration(*version), QStringLiteral("100/25s"));
    // For this import plugin the timecode start of 75 is left out, so the in point of 25 comes out
    // as 25/25 and not as 100/25.
    clip->setImportPluginIdentifier(QStringLiteral("com.korvane.importPlugin.canon"));
    version->setInPoint(25);
    EXPECT_EQ(fcpxInPoint(*version), QStringLiteral("25/25s"));

    auto cue = library.insert<KXCuePoint>(QStringLiteral("CuePoint"));
    cue->setVideoClip(clip);
    cue->setFramePosition(10);
    // A cue point of no length still gets one frame in the export, hence 1/25.
    cue->setDuration(0);
    EXPECT_EQ(fcpxDuration(*cue), QStringLiteral("1/25s"));
    EXPECT_EQ(fcpxStartFrame(*cue), QStringLiteral("10/25s"));
    clip->setImportPluginIdentifier(QString());
    // With the plugin identifier cleared the timecode start counts again: 75 + 10 = 85.
    EXPECT_EQ(fcpxStartFrame(*cue), QStringLiteral("85/25s"));
}

// Render tasks whose outputs are named, their movie files present, as after a render.
class KXFCPXDocumentTest : public ::testing::Test
{
protected:
    // A skip during setup also keeps the test body from running, so the body can rely on the
    // configuration being there.
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            GTEST_SKIP() << "python3 is not installed";
        // The folder name has spaces and a number sign so that the file addresses in the document
        // need escaping.
        configuration = library.makeConfiguration(QStringLiteral("ProRes"), QStringLiteral("/Out #1/Day A"));
    }
    KXRenderTaskRef addTask(const QString& clipName)
    {
        KXVideoClipRef clip = library.makeClip(clipName);
        // The date moves on by one second with each task already in the list, so tasks made in
        // quick succession still have different dates in list order.
        KXRenderTaskRef task = library.makeTask({library.makeVersion(clip)}, {configuration},
                                                QDateTime::currentDateTime().addSecs(tasks.size()));
        tasks.append(task);
        return task;
    }
    // The job, its outputs named and written.
    KXRenderJobRef finishRender()
    {
        KXRenderJobRef job = library.makeJob(tasks, {configuration});
        auto operation = std::make_shared<KXRenderJobOperation>(*job);
        QList<KXActivityTaskRef> list(tasks.cbegin(), tasks.cend());
        // This names the output files and has to come before the loop below, which asks each task
        // for its destination path.
        operation->uniquifyDestinationPathsForTasks(list);
        // Opening for writing is enough to create an empty file, and the tests ask only whether
        // the file exists.
        for (const KXRenderTaskRef& task : std::as_const(tasks))
            QFile(task->renderConfigurations().first()->destinationPath()->absolutePath()).open(QIODevice::WriteOnly);
        library.context->save();
        return job;
    }
    // Writes the document to a file and returns its JSON summary. Should a program fail, the
    // failure is recorded and an empty object comes back, so the caller's own checks fail as well
    // instead of crashing.
    QJsonObject summaryOf(const QString& document)
    {
        QFile file(QDir(library.folder).filePath(QStringLiteral("document.fcpxml")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(document.toUtf8());
        // The file must be closed here, since the programs below read it from disk.
        file.close();
        // This pass is optional. It finds malformed XML and shows the parser's own message.
        if (!QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty()) {
            QString errors;
            EXPECT_TRUE(fcpxRun(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file.fileName()}, &errors))
                << errors.toStdString();
        }
        QString errors;
        const std::optional<QString> json =
            fcpxRun(QStringLiteral("python3"), {kFCPXFixtures + QStringLiteral("fcpxml-summary.py"), file.fileName()}, &errors);
        EXPECT_TRUE(json) << errors.toStdString() << document.toStdString();
        return QJsonDocument::fromJson(json.value_or(QString()).toUtf8()).object();
    }
    // No options and an empty map are different requests, so the optional is passed on as it is.
    // An export without a result becomes an empty string.
    QString documentOf(const std::optional<QVariantMap>& options)
    {
        return KXGeneralFCPXXMLExporter::fcpXmlForRenderTasks(tasks, configuration, library.sourceFolder, options)
            .value_or(QString());
    }

    // Declared first and therefore destroyed last, after the configuration and the tasks that were
    // made in it.
    KXRenderLibrary library;
    KXRenderConfigurationRef configuration;
    QList<KXRenderTaskRef> tasks;
};

// A missing key or a value that is no array gives an empty list, so a comparison fails with a
// readable difference.
QStringList fcpxStrings(const QJsonValue& value)
{
    QStringList strings;
    for (const QJsonValue& item : value.toArray())
        strings.append(item.toString());
    return strings;
}

TEST_F(KXFCPXDocumentTest, IdentifiersRefsAndSources)
{
    addTask(QStringLiteral("A001"));
    addTask(QStringLiteral("A002"));
    // A task without a configuration of the preset's name takes no identifier.
    KXRenderConfigurationRef other = library.makeConfiguration(QStringLiteral("DNx"), QStringLiteral("/Other"));
    // Appended directly and not through addTask, which would have given the task the preset's own
    // configuration.
    tasks.append(library.makeTask({library.makeVersion(library.makeClip(QStringLiteral("X")))}, {other},
                                  QDateTime::currentDateTime()));
    library.sourceFolder->setName(QStringLiteral("Day 1/Unit: B"));
    finishRender();
    auto log = std::make_shared<KXCollectingAppender>();
    log->start();
    const QString document = documentOf(std::nullopt);
    log->stop();
    ASSERT_FALSE(document.isEmpty());
    EXPECT_TRUE(document.startsWith(QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n")));
    // The skipped task is reported by its uid, so its absence from the document does not go
    // unnoticed.
    EXPECT_TRUE(log->containsMessage(
        QStringLiteral("no render configuration named ProRes in task %1").arg(tasks.last()->uid())));

    const QJsonObject summary = summaryOf(document);
    EXPECT_EQ(summary.value("version").toString(), QStringLiteral("1.3"));
    // Identifiers run on without gaps: one format, then an asset for each of the two exported
    // tasks, then a media entry for each. The skipped third task would show here as a gap or as an
    // extra number.
    EXPECT_EQ(fcpxStrings(summary.value("formats")), QStringList({"r1"}));
    EXPECT_EQ(fcpxStrings(summary.value("assets")), QStringList({"r2", "r3"}));
    EXPECT_EQ(fcpxStrings(summary.value("media")), QStringList({"r4", "r5"}));
    // Each asset is referred to twice and each media entry once, and no reference may be left
    // without its target.
    EXPECT_EQ(fcpxStrings(summary.value("refs")), QStringList({"r2", "r2", "r3", "r3", "r4", "r5"}));
    EXPECT_TRUE(summary.value("unresolved").toArray().isEmpty());
    // The slash and the colon each become a hyphen, while the spaces stay.
    EXPECT_EQ(summary.value("event").toObject().value("name").toString(), QStringLiteral("Day 1-Unit- B"));
    EXPECT_EQ(summary.value("event").toObject().value("uid").toString(), library.sourceFolder->uid());
    const QJsonArray files = summary.value("assetFiles").toArray();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].toObject().value("scheme").toString(), QStringLiteral("file"));
    // The path is compared after unescaping, so it has to lead to the real file on disk.
    EXPECT_EQ(files[0].toObject().value("path").toString(), library.destination(QStringLiteral("/Out #1/Day A/A001.mov")));
    EXPECT_TRUE(files[0].toObject().value("exists").toBool());
    // The raw text is checked too: an unescaped number sign would begin a fragment and cut the
    // path short.
    EXPECT_TRUE(document.contains(QLatin1String("Out%20%231/Day%20A/A001.mov")));
}

TEST_F(KXFCPXDocumentTest, ValuesWithMarkupCharactersReadBackUnchanged)
{
    KXRenderTaskRef task = addTask(QStringLiteral("A&B <take>"));
    KXVideoClipRef clip = task->sourceVersions().first()->videoClip();
    clip->timecodeRange()->setReelName(QStringLiteral("A&B"));
    clip->setCamera(QStringLiteral("<1>"));
    clip->setScene(QStringLiteral("12"));
    clip->setShot(QStringLiteral("4\"x"));
    clip->setComment(QStringLiteral("focus \"soft\""));
    task->sourceVersions().first()->setCaption(QStringLiteral("Take 'good'"));
    // The name looks like a template mark and also has markup characters. It must come through as
    // plain text and not be filled in.
    library.sourceFolder->setName(QStringLiteral("%%_CLIPS__%% & <co>"));
    finishRender();
    const QJsonObject summary = summaryOf(documentOf(std::nullopt));
    EXPECT_EQ(summary.value("event").toObject().value("name").toString(), QStringLiteral("%%_CLIPS__%% & <co>"));
    const QJsonObject metadata = summary.value("metadata").toArray().first().toObject();
    EXPECT_EQ(metadata.value("com.apple.proapps.studio.reel").toString(), clip->reelName());
    EXPECT_EQ(metadata.value("com.apple.proapps.mio.cameraName").toString(), QStringLiteral("<1>"));
    EXPECT_EQ(metadata.value("com.apple.proapps.studio.shot").toString(), QStringLiteral("4\"x"));
    const QJsonObject refClip = summary.value("clips").toArray().first().toObject();
    // The note is made of the version's caption and the clip's comment, joined by a colon and a
    // space.
    EXPECT_EQ(refClip.value("note").toString(), QStringLiteral("Take 'good': focus \"soft\""));
    // The slate comes before the clip name. With no take set it is built from scene and shot.
    EXPECT_EQ(refClip.value("name").toString(), QStringLiteral("12-4\"x A&B <take>"));
}

TEST_F(KXFCPXDocumentTest, OptionalLinesFollowTheOptions)
{
    KXRenderTaskRef task = addTask(QStringLiteral("A001C003"));
    KXVideoVersionRef version = task->sourceVersions().first();
    KXVideoClipRef clip = version->videoClip();
    clip->setAsa(800);
    clip->setLookName(QStringLiteral("Rec709"));
    clip->setFlag(true);
    clip->setRating(1);
    // The three cue points have lengths 0, 1 and 25 and stand at frames 0, 2 and 50. Those of at
    // most one frame are expected as markers, the longer one as a keyword over its range.
    for (const qint64 duration : {0LL, 1LL, 25LL}) {
        auto cue = library.insert<KXCuePoint>(QStringLiteral("CuePoint"));
        cue->setVideoClip(clip);
        cue->setFramePosition(duration * 2);
        cue->setDuration(duration);
        // The cue of length 1 stays unnamed, which is why the expected list has the plain name
        // "Marker".
        cue->setName(duration == 1 ? QString() : QStringLiteral("cue %1").arg(duration));
    }
    // With neither point set the version covers the whole clip, and no In-Out keyword may appear.
    version->setInPoint(-1);
    version->setOutPointInclusive(-1);
    finishRender();

    struct Case
    {
        const char* name;
        std::optional<QVariantMap> options;
        QStringList keywords, markers, ratings;
        bool metadata;
    };
    // Leaving out the options switches everything on, while an empty map switches the optional
    // parts off. The favorite rating does not depend on the options and appears in all three rows;
    // the reject rating needs its option.
    const QList<Case> cases{
        {"no options: all on", std::nullopt, {"ASA800, " + clip->colorSpaceString() + ", Rec709", "cue 25"}, {"cue 0", "Marker"}, {"favorite", "reject"}, true},
        {"empty options: all off", QVariantMap(), {}, {}, {"favorite"}, false},
        {"reject only", QVariantMap{{KXFCPXXMLExporterMarkRejected, true}}, {}, {}, {"favorite", "reject"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject summary = summaryOf(documentOf(c.options));
        const QJsonObject refClip = summary.value("clips").toArray().first().toObject();
        EXPECT_EQ(fcpxStrings(refClip.value("keywords")), c.keywords);
        EXPECT_EQ(fcpxStrings(refClip.value("markers")), c.markers);
        EXPECT_EQ(fcpxStrings(refClip.value("ratings")), c.ratings);
        EXPECT_EQ(!summary.value("metadata").toArray().first().toObject().isEmpty(), c.metadata);
    }
    // One set point gives the In-Out keyword; without slate values the slate name begins with a space.
    version->setOutPointInclusive(50);
    const QJsonObject refClip = summaryOf(documentOf(QVariantMap{{KXFCPXXMLExporterAddSlateInfoToClipName, 1}}))
                                    .value("clips").toArray().first().toObject();
    // The map names only the slate option, so the camera and cue keywords are off, yet the In-Out
    // keyword appears.
    EXPECT_EQ(fcpxStrings(refClip.value("keywords")), QStringList({"In-Out"}));
    EXPECT_EQ(refClip.value("name").toString(), QStringLiteral(" A001C003"));
}

TEST_F(KXFCPXDocumentTest, TheJobWritesTheFileIntoTheDestinationFolder)
{
    addTask(QStringLiteral("A001"));
    KXRenderJobRef job = finishRender();
    QStringList alerts;
    // The presenter is shared and writes into a local list by reference, so it must be taken away
    // again before this test ends.
    KXRenderJobFCPXXML::setAlertPresenter([&alerts](const QString& title, const QString& message, const QString& button) {
        alerts << title << message << button;
    });
    // Asks the job to open the written file as well. Here that attempt is expected to fail, which
    // leads to the alert compared below.
    KPUserDefaults::standardUserDefaults().setBool(true, KXOpenClipsInFCPXAfterExportKey);
    const QString path = KXRenderJobFCPXXML::createFCXPXMLForConfiguration(job, configuration);
    // The setting and the presenter are put back before the first ASSERT, because a failing ASSERT
    // leaves the test at once and later tests would inherit them.
    KPUserDefaults::standardUserDefaults().removeObjectForKey(KXOpenClipsInFCPXAfterExportKey);
    KXRenderJobFCPXXML::setAlertPresenter({});
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.startsWith(library.destination(QStringLiteral("/Out #1/Day A/"))));
    EXPECT_TRUE(path.endsWith(QLatin1String(".fcpxml")));
    EXPECT_EQ(QDir(library.destination(QStringLiteral("/Out #1/Day A"))).entryList(QDir::Files).size(), 2); // movie, document
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // With a single task the format takes r1 and its asset r2.
    EXPECT_EQ(fcpxStrings(summaryOf(QString::fromUtf8(file.readAll())).value("assets")), QStringList({"r2"}));
    // The failed opening is only reported. The file stays in place and its path is still returned.
    EXPECT_EQ(alerts, QStringList({"Could not open file with Final Cut Pro X", "Make sure Final Cut Pro X is running", "OK"}));

    // A folder that cannot be written gets no file and no half-written one.
    KXRenderConfigurationRef gone = library.makeConfiguration(QStringLiteral("ProRes"), QStringLiteral("/Gone"));
    // The new configuration has the same name as the preset of the job's tasks, so it is the
    // missing folder and not the name that makes the export fail.
    QDir(library.destination(QStringLiteral("/Gone"))).removeRecursively();
    EXPECT_TRUE(KXRenderJobFCPXXML::createFCXPXMLForConfiguration(job, gone).isEmpty());
}

// XML 1.0 has no form for most control characters: they are dropped from every value, and the
// file the job writes is one that xmllint reads.
TEST_F(KXFCPXDocumentTest, ControlCharactersAreDroppedAndTheWrittenFileParses)
{
    // The fixture treats xmllint as optional, but this test is about the written file being
    // parsed, so it skips without it.
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        GTEST_SKIP() << "xmllint is not installed";
    // U+0001 and U+000C have to go, while the last character, which takes two UTF-16 units, must
    // survive whole. A filter that judged each unit alone could break it.
    KXRenderTaskRef task = addTask(QString::fromUtf16(u"A\u0001B\u000CC\U0001F3AC"));
    KXVideoClipRef clip = task->sourceVersions().first()->videoClip();
    // A tab is allowed in XML 1.0 and stays. U+FFFE is no control character but is not allowed
    // either, so it goes together with U+0002.
    clip->setComment(QString::fromUtf16(u"soft\u0002\tfocus\uFFFE"));
    clip->timecodeRange()->setReelName(QString::fromUtf16(u"\u001BA001"));
    library.sourceFolder->setName(QString::fromUtf16(u"Day\u0007 1"));
    KXRenderJobRef job = finishRender();
    const QString path = KXRenderJobFCPXXML::createFCXPXMLForConfiguration(job, configuration);
    ASSERT_FALSE(path.isEmpty());
    QString errors;
    EXPECT_TRUE(fcpxRun(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path}, &errors)) << errors.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject summary = summaryOf(QString::fromUtf8(file.readAll()));
    EXPECT_EQ(summary.value("event").toObject().value("name").toString(), QStringLiteral("Day 1"));
    const QJsonObject refClip = summary.value("clips").toArray().first().toObject();
    // The space at the front is the separator after an empty slate.
    EXPECT_EQ(refClip.value("name").toString(), QString::fromUtf16(u" ABC\U0001F3AC"));
    // The version's caption is the clip's name.
    EXPECT_EQ(refClip.value("note").toString(), QString::fromUtf16(u"ABC\U0001F3AC: soft\tfocus"));
    EXPECT_EQ(summary.value("metadata").toArray().first().toObject().value("com.apple.proapps.studio.reel").toString(),
              QStringLiteral("A001"));
}

TEST(KXVideoVersionFlattenedPlayable, TypeCodesAndCopiedValues)
{
    KXRenderLibrary library;
    const QString card = library.mount + QStringLiteral("/CARD");
    QDir().mkpath(card + QStringLiteral("/A001"));
    // Makes A001_0000100.dpx to A001_0000102.dpx, the number padded with zeros to seven digits.
    for (int frame = 100; frame <= 102; ++frame)
        QFile(card + QStringLiteral("/A001/A001_%1.dpx").arg(frame, 7, 10, QLatin1Char('0'))).open(QIODevice::WriteOnly);
    QFile(card + QStringLiteral("/B001.mov")).open(QIODevice::WriteOnly);
    // Builds a version whose clip has either an image sequence or a single movie as its resource.
    // Without a header type the clip gets no metadata object from here, which is a case of its own
    // below.
    auto makeVersion = [&](std::optional<qint64> headerType, bool sequence) {
        KXVideoClipRef clip = library.makeClip(QStringLiteral("A001"));
        if (headerType) {
            auto metadata = library.insert<KXMetadata>(QStringLiteral("Metadata"));
            metadata->setHeaderType(*headerType);
            clip->setMetadata(metadata);
        }
        auto resource = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
        resource->setVolume(library.volume);
        // The sequence path holds the frame range and one number sign for each digit: 100-102 and
        // seven signs stand for the three files made above.
        resource->setRelativePath(sequence ? QStringLiteral("/CARD/A001/A001_100-102#######.dpx")
                                           : QStringLiteral("/CARD/B001.mov"));
        resource->setResourceType(sequence ? 0 : 1);
        resource->setOwner(clip);
        return library.makeVersion(clip);
    };
    struct Case
    {
        std::optional<qint64> headerType;
        bool sequence;
        qint64 type, category;
        bool logged;
    };
    // In these rows the category follows the resource: 1 for the movie, 0 for the sequence. A
    // missing header type reads as 0 without a message. The unknown type 9 is passed on unchanged
    // but must be logged, whichever resource it comes with.
    const Case cases[] = {
        {4, false, 4, 1, false}, {2, true, 2, 0, false}, {std::nullopt, true, 0, 0, false},
        {9, false, 9, 1, true},  {9, true, 9, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headerType.value_or(-1));
        KXVideoVersionRef version = makeVersion(c.headerType, c.sequence);
        auto log = std::make_shared<KXCollectingAppender>();
        log->start();
        EXPECT_EQ(KXVideoVersionPlayableExtensions::headerType(*version), c.type);
        EXPECT_EQ(KXVideoVersionPlayableExtensions::playingCateogory(*version), c.category);
        log->stop();
        // The message is looked for at level 0 in the rows with type 9, and -1 is expected in the
        // others, where it must not appear.
        EXPECT_EQ(log->levelOfMessage(QStringLiteral("Unknown header type 9 of version %1, played as category %2")
                                         .arg(version->uid())
                                         .arg(c.category)),
                  c.logged ? 0 : -1);
    }

    KXVideoVersionRef sequence = makeVersion(2, true);
    KXVideoClipRef clip = sequence->videoClip();
    clip->setScene(QStringLiteral("12"));
    clip->setRating(3);
    library.context->save();
    const KXVideoVersionFlattenedPlayableRef playable = KXVideoVersionPlayableExtensions::flattenedPlayable(sequence);
    ASSERT_TRUE(playable);
    EXPECT_EQ(playable->objectID(), sequence->objectID());
    EXPECT_EQ(playable->URIIdentifier, sequence->objectID().URIRepresentation());
    EXPECT_EQ(playable->info.scene, QStringLiteral("12"));
    EXPECT_EQ(playable->info.rating, std::optional<qint64>(3));
    EXPECT_EQ(playable->name, QStringLiteral("A001"));
    EXPECT_EQ(playable->playingCateogory, 0);
    // A sequence has no single movie file. The player gets the parts around the frame number
    // instead, checked in the next lines.
    EXPECT_TRUE(playable->movieFilePath.isEmpty());
    // Prefix, seven padded digits and postfix together give a file name again: frame 100 becomes
    // A001_0000100.dpx.
    EXPECT_EQ(playable->prefix, card + QStringLiteral("/A001/A001_"));
    EXPECT_EQ(playable->postfix, QStringLiteral(".dpx"));
    EXPECT_EQ(playable->numberOfDigits, 7);
    EXPECT_EQ(playable->startFrame, 100);
    EXPECT_EQ(playable->endFrameInclusive, 102);
    // The frame count is 100 and not 3, so it is not worked out from the range 100 to 102 in the
    // path.
    EXPECT_EQ(playable->frameCount, std::optional<qint64>(100));
}

} // namespace
