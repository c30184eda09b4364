/*
 * Checks the card scanner from files on disk to reports: a test builds a small card in a temporary
 * folder, runs KIDPlaceholderImportFileScanner over it with a recording delegate, and compares the
 * clips, sidecars and residuals reported for a device. Where values read from a file matter, the
 * card holds movies made by ffmpeg or frames from the header writers; elsewhere filler bytes under
 * the right names are enough. A scan given device identifiers is limited to those devices, and one
 * without them uses the whole device list. Names are mostly sorted before comparing; the tests
 * about report order keep the order of arrival.
 */
#include "inputdevice/KIDInputDevice.h"
#include "inputdevice/KIDInputDeviceManager.h"
#include "inputdevice/KIDMovieClip.h"
#include "inputdevice/KIDSidecarFiles.h"
#include "inputdevice/formats/cards/KIDCardFormats.h"
#include "inputdevice/tests/KIDCardTestSupport.h"
#include "mediafiles/XBClip.h"
#include "mediafiles/XBFile.h"
#include "mediafiles/XBPlaceholder.h"
#include "mediafiles/tests/XBHeaderWriters.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPFileNames.h"
#include "platform/core/tests/main/KorvaneTestChild.h"
#include "platform/store/predicates/KPPredicate.h"
#include "utilities/timecode/KUTimecode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The case tables and calls below give device identifiers without this part.
const QString kPrefix = QStringLiteral("com.korvane.importPlugin.");

QString kidName(const QString& path)
{
    return QFileInfo(path).fileName();
}

// The cast is unchecked and relies on a clip's children being file placeholders. Sorting makes the
// result independent of the order in which the sidecars were attached to the clip.
QStringList kidChildNames(const std::shared_ptr<XBClipPlaceholder>& clip)
{
    QStringList names;
    for (const auto& child : clip->children())
        names.append(kidName(std::static_pointer_cast<XBFilePlaceholder>(child)->path()));
    names.sort();
    return names;
}

// Clip name → sorted sidecar names, of one device's clip placeholders.
QMap<QString, QStringList> kidClipTable(const KIDRecordingDelegate& delegate, const QString& identifier)
{
    QMap<QString, QStringList> table;
    // Keyed by bare file name: two clips of one name in different folders would fall into one
    // entry, the later replacing the earlier. The cards compared through this table therefore give
    // a device's clips different names.
    for (const auto& clip : delegate.clipsOf(identifier))
        table.insert(kidName(clip->path()), kidChildNames(clip));
    return table;
}

// Sorted file names with repeats kept, so a file reported twice makes a comparison fail, which the
// clip table could hide.
QStringList kidNames(const QList<std::shared_ptr<XBFilePlaceholder>>& placeholders)
{
    QStringList names;
    for (const auto& p : placeholders)
        names.append(kidName(p->path()));
    names.sort();
    return names;
}

// One card for one device. The paths in movies and otherFiles are relative to root; movies are
// made as playable files and otherFiles as small stand-alone ones. The last two fields are the
// expected outcome. A sidecar that serves several clips is listed under each of them, as the
// reel's .ale is in the ALEXA case.
struct KIDMovieLayoutCase
{
    const char* identifier;
    const char* root;
    QStringList movies;
    QStringList otherFiles;
    QMap<QString, QStringList> clips;
    QStringList residuals;
};

} // namespace

// Each movie layout on a card of its own: clips with their sidecars, the rest as residuals, and
// the clips' size, frame count and rate as ffprobe reads them.
TEST(KIDCardScanners, MovieLayoutsGroupFilesAndAgreeWithFFprobe)
{
    if (!kidHaveFFmpeg())
        GTEST_SKIP() << "ffmpeg or ffprobe is missing";
    // What counts as a sidecar depends on the device: the C300 takes the M01.XML but leaves the
    // .CIF as a residual, the F55 leaves MEDIAPRO.XML, the HERO takes both the .THM and the .LRV,
    // and the generic device takes nothing beside its movie. A change to one device's rules should
    // touch just its own row here.
    const QList<KIDMovieLayoutCase> cases = {
        {"arri.alexa",
         "ALEXA",
         {"A001R1AB/A001C001_140101_R1AB.mov", "A001R1AB/A001C002_140101_R1AB.mov"},
         {"A001R1AB/notes.txt", "A001R1AB/A001R1AB.ale"},
         {{"A001C001_140101_R1AB.mov", {"A001R1AB.ale"}}, {"A001C002_140101_R1AB.mov", {"A001R1AB.ale"}}},
         {"notes.txt"}},
        {"canon.c300",
         "C300",
         {"CONTENTS/CLIPS001/AA0001/AA0001.MXF"},
         {"CONTENTS/CLIPS001/AA0001/AA0001M01.XML", "CONTENTS/CLIPS001/AA0001/AA0001.CIF"},
         {{"AA0001.MXF", {"AA0001M01.XML"}}},
         {"AA0001.CIF"}},
        {"sony.f55",
         "F55",
         {"XDROOT/Clip/Clip0001.MXF"},
         {"XDROOT/Clip/Clip0001M01.XML", "XDROOT/MEDIAPRO.XML"},
         {{"Clip0001.MXF", {"Clip0001M01.XML"}}},
         {"MEDIAPRO.XML"}},
        {"gopro.hero",
         "HERO",
         {"DCIM/100GOPRO/GOPR0001.MP4"},
         {"DCIM/100GOPRO/GOPR0001.THM", "DCIM/100GOPRO/GOPR0001.LRV"},
         {{"GOPR0001.MP4", {"GOPR0001.LRV", "GOPR0001.THM"}}},
         {}},
        {"canon",
         "EOS",
         {"DCIM/100CANON/MVI_0001.MOV"},
         {"DCIM/100CANON/MVI_0001.THM", "DCIM/100CANON/IMG_0002.JPG"},
         {{"MVI_0001.MOV", {"MVI_0001.THM"}}},
         {"IMG_0002.JPG"}},
        {"nikon", "D800", {"DCIM/100ND800/DSC_0001.MOV"}, {"DCIM/100ND800/DSC_0001.THM"}, {{"DSC_0001.MOV", {"DSC_0001.THM"}}}, {}},
        {"aja.kiPro", "KIPRO", {"Media/REEL1_140101_01.mov"}, {}, {{"REEL1_140101_01.mov", {}}}, {}},
        {"atomos.general", "ATOMOS", {"Ninja_S001_S001_T001.MOV"}, {}, {{"Ninja_S001_S001_T001.MOV", {}}}, {}},
        {"qtake", "QTAKE", {"Day1/A_001_01.mov"}, {"Day1/A_001_01.xml"}, {{"A_001_01.mov", {"A_001_01.xml"}}}, {}},
        {"generic", "GENERIC", {"any/clip.mp4"}, {"any/readme.pdf"}, {{"clip.mp4", {}}}, {"readme.pdf"}},
    };
    QTemporaryDir dir;
    for (const KIDMovieLayoutCase& c : cases) {
        SCOPED_TRACE(c.identifier);
        // The cards lie side by side in one temporary folder under different roots, and a scan
        // starts at its own root, so no case sees the files of another.
        const QString root = dir.filePath(QLatin1String(c.root));
        for (const QString& movie : c.movies) {
            // The container follows from -f and not from the suffix: the .mov names in this table
            // hold MP4 data, and the scanner still has to read them. MXF gets MPEG-2 video instead
            // of Motion JPEG.
            const bool mxf = movie.endsWith(QLatin1String(".MXF"));
            ASSERT_TRUE(kidMakeMovie(root + QLatin1Char('/') + movie,
                                     mxf ? QStringLiteral("-c:v mpeg2video -f mxf") : QStringLiteral("-c:v mjpeg -f mp4")));
        }
        for (const QString& file : c.otherFiles) {
            // A clip XML has to name its movie, so AA0001M01.XML gets a Media element for
            // AA0001.MXF. Other files get a one-element stub. The blanks appended below bring the
            // content beyond the 200 bytes asked for and are harmless after the root element.
            const QByteArray xml = file.endsWith(QLatin1String("M01.XML"))
                                       ? QByteArray("<Clip><Media file=\"") +
                                             QFileInfo(file).fileName().replace("M01.XML", ".MXF").toUtf8() + "\"/></Clip>"
                                       : QByteArray("<x/>");
            ASSERT_TRUE(kidWriteFile(root + QLatin1Char('/') + file, 200, xml + QByteArray(200, ' ')));
        }
        const QString identifier = kPrefix + QLatin1String(c.identifier);
        const auto scannerRef = std::make_shared<KIDPlaceholderImportFileScanner>();
        KIDPlaceholderImportFileScanner& scanner = *scannerRef;
        KIDRecordingDelegate delegate;
        kidScan(scanner, delegate, root, {identifier});
        ASSERT_EQ(delegate.finished, 1);
        EXPECT_EQ(delegate.reportsOffMainThread, 0);
        EXPECT_EQ(kidClipTable(delegate, identifier), c.clips);
        EXPECT_EQ(kidNames(delegate.residualsOf(identifier)), c.residuals);
        // Frame count and rate are compared with what ffprobe says about the same file, so the
        // loop does not depend on the length or rate kidMakeMovie chooses. The size is compared
        // with the file on disk, and the width with the 64 pixels these movies have.
        for (const auto& clip : delegate.clipsOf(identifier)) {
            ASSERT_TRUE(clip->clip());
            EXPECT_EQ(clip->clip()->importPluginIdentifier(), identifier);
            EXPECT_EQ(clip->clip()->clipSize(), quint64(QFileInfo(clip->path()).size()));
            const auto [frames, rate] = kidProbeWithFFprobe(clip->path());
            EXPECT_EQ(clip->clip()->duration(), frames);
            EXPECT_NEAR(clip->clip()->fps().toDouble(), rate, 1e-3);
            // The probe's values travel to the library as the clip's header info.
            ASSERT_TRUE(clip->clip()->headerInfo());
            EXPECT_NEAR(clip->clip()->headerInfo()->clipFps().toDouble(), rate, 1e-3);
            EXPECT_EQ(clip->clip()->headerInfo()->pixelWidth().toInt(), 64);
        }
    }
}

// Frame and raw layouts: DPX and ARRIRAW frames with the values their headers carry; R3D spans
// with their RMD, Magic Lantern spans and CinemaDNG frames with their sound, grouped by file.
TEST(KIDCardScanners, AMoviesTimecodeBecomesItsHeaderInfosRange)
{
    if (!kidHaveFFmpeg())
        GTEST_SKIP() << "ffmpeg or ffprobe is missing";
    // At 25 fps, 10 frames: the range from the movie's own timecode, and none without one.
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("GENERIC"));
    // The two movies are made alike except for the timecode, so a difference in their header info
    // comes from that option.
    ASSERT_TRUE(
        kidMakeMovie(root + QStringLiteral("/A001C001.mov"), QStringLiteral("-c:v mjpeg -timecode 01:00:10:05 -f mov")));
    ASSERT_TRUE(kidMakeMovie(root + QStringLiteral("/A001C002.mov"), QStringLiteral("-c:v mjpeg -f mov")));
    const QString identifier = kPrefix + QStringLiteral("generic");
    const auto scanner = std::make_shared<KIDPlaceholderImportFileScanner>();
    KIDRecordingDelegate delegate;
    kidScan(*scanner, delegate, root, {identifier});
    ASSERT_EQ(delegate.clipsOf(identifier).size(), 2);
    for (const auto& placeholder : delegate.clipsOf(identifier)) {
        SCOPED_TRACE(placeholder->path().toStdString());
        ASSERT_TRUE(placeholder->clip());
        const qint32 frames = placeholder->clip()->duration();
        const auto info = placeholder->clip()->headerInfo();
        ASSERT_TRUE(info);
        // Without a timecode in the movie the start has to stay unset; a start of zero would be a
        // claim the file does not make.
        if (placeholder->path().endsWith(QStringLiteral("A001C002.mov"))) {
            EXPECT_FALSE(info->startTimecode());
            continue;
        }
        ASSERT_TRUE(info->startTimecode());
        ASSERT_TRUE(info->endTimecodeInclusive());
        // 01:00:10:05 at 25 fps is (3600 + 10) * 25 + 5 = 90255. The end is inclusive, so ten
        // frames end at 90264 and not at 90265. The text has colons throughout, hence no drop
        // frame.
        EXPECT_EQ(info->startTimecode()->frame(), (3600 + 10) * 25 + 5);
        EXPECT_EQ(info->endTimecodeInclusive()->frame(), (3600 + 10) * 25 + 5 + frames - 1);
        EXPECT_FALSE(info->startTimecode()->drop());
    }
}

// Five camera layouts share one card and are scanned with the whole device list, so a device has
// to find its own files and leave the others alone. R3D, Magic Lantern and DNG files are filler
// here: their grouping is tested by name, while DPX and ARRIRAW frames carry real headers.
TEST(KIDCardScanners, FrameAndRawLayoutsGroupTheirFiles)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QDir().mkpath(root + QStringLiteral("/DPX"));
    DPXHeaderWriter dpx(true);
    // Stores 25.0 as the television frame rate in the DPX header; the check on fps below depends
    // on it, as the default rate would be 24.
    dpx.f32Ordered(1940, 25.0f, true);
    for (int frame = 1; frame <= 5; ++frame)
        ASSERT_TRUE(dpx.writeFile(root + QStringLiteral("/DPX/A001C003_%1.dpx").arg(frame, 7, 10, QLatin1Char('0')),
                                  QByteArray(100, 'd')));
    ARIHeaderWriter ari(3);
    QDir().mkpath(root + QStringLiteral("/ARRI/A002C001_140101_R2AB"));
    for (int frame = 0; frame < 4; ++frame)
        ASSERT_TRUE(ari.writeFile(
            root +
            QStringLiteral("/ARRI/A002C001_140101_R2AB/A002C001_140101_R2AB.%1.ari").arg(frame, 7, 10, QLatin1Char('0'))));
    // Two spans of one clip, told apart by the _001 and _002 before the suffix, and an RMD that
    // carries the clip's name without a span number.
    const QString rdc = root + QStringLiteral("/RED/A001_0101AB.RDM/A001_C001_0101AB.RDC/");
    for (const QString& name : {QStringLiteral("A001_C001_0101AB_001.R3D"), QStringLiteral("A001_C001_0101AB_002.R3D")})
        ASSERT_TRUE(kidWriteFile(rdc + name, 1000));
    ASSERT_TRUE(kidWriteFile(rdc + QStringLiteral("A001_C001_0101AB.RMD"), 50));
    // M19C0001.M00 continues the .MLV of the same stem, so the two make one clip of 300 + 200 =
    // 500 bytes. M19-0002.RAW is a second clip by itself.
    ASSERT_TRUE(kidWriteFile(root + QStringLiteral("/ML/M19C0001.MLV"), 300));
    ASSERT_TRUE(kidWriteFile(root + QStringLiteral("/ML/M19C0001.M00"), 200));
    ASSERT_TRUE(kidWriteFile(root + QStringLiteral("/ML/M19-0002.RAW"), 100));
    const QString bmd = root + QStringLiteral("/BMD/A001_2014-01-01_1200_C0001/");
    for (int frame = 0; frame < 3; ++frame)
        ASSERT_TRUE(
            kidWriteFile(bmd + QStringLiteral("A001_2014-01-01_1200_C0001_%1.dng").arg(frame, 6, 10, QLatin1Char('0')), 64));
    ASSERT_TRUE(kidWriteFile(bmd + QStringLiteral("A001_2014-01-01_1200_C0001.wav"), 44));

    const auto scannerRef = std::make_shared<KIDPlaceholderImportFileScanner>();
    KIDPlaceholderImportFileScanner& scanner = *scannerRef;
    KIDRecordingDelegate delegate;
    kidScan(scanner, delegate, root);
    ASSERT_EQ(delegate.finished, 1);

    // The generic device takes the DNG run as well (any numbered DPX, TIFF, EXR or DNG run).
    QList<std::shared_ptr<XBClipPlaceholder>> dpxClips;
    for (const auto& clip : delegate.clipsOf(kPrefix + QStringLiteral("generic")))
        if (clip->path().endsWith(QLatin1String(".dpx")))
            dpxClips.append(clip);
    ASSERT_EQ(dpxClips.size(), 1);
    EXPECT_EQ(dpxClips[0]->clip()->duration(), 5);
    // The rate the header carries where the reader reads it (its television frame rate), not the default 24.
    EXPECT_NEAR(dpxClips[0]->clip()->fps().toDouble(), 25.0, 1e-6);
    // Each frame is a 2048-byte header and 100 bytes of payload, so five of them make 10740 bytes:
    // the clip's size is summed over the run and not taken from its first file.
    EXPECT_EQ(dpxClips[0]->clip()->clipSize(), quint64(5 * (2048 + 100)));
    EXPECT_EQ(dpxClips[0]->fileCount(), 5u);

    const auto ariClips = delegate.clipsOf(kPrefix + QStringLiteral("arri.arriraw"));
    ASSERT_EQ(ariClips.size(), 1);
    EXPECT_EQ(ariClips[0]->clip()->duration(), 4);
    // These frames were written without a payload and are 4096 bytes each, 16384 for the four.
    EXPECT_EQ(ariClips[0]->clip()->clipSize(), quint64(4 * 4096));

    const auto red = delegate.clipsOf(kPrefix + QStringLiteral("r3d"));
    ASSERT_EQ(red.size(), 1);
    // The spans add up to 2 * 1000 bytes; the RMD hangs under the clip as a sidecar and its 50
    // bytes are not counted. The spans hold no real R3D data, so the rate has to stay invalid
    // instead of falling back to a default.
    EXPECT_EQ(red[0]->clip()->relatedFiles().size(), 2);
    EXPECT_EQ(red[0]->clip()->clipSize(), 2000u);
    EXPECT_FALSE(red[0]->clip()->fps().isValid());
    EXPECT_EQ(kidChildNames(red[0]), QStringList{"A001_C001_0101AB.RMD"});
    // The RMD's path is derived from a span's path by dropping the span number and changing the
    // suffix.
    EXPECT_EQ(KIDR3DImportFileScannerItem::rmdFilePathForClipAtPath(rdc + QStringLiteral("A001_C001_0101AB_001.R3D")),
              rdc + QStringLiteral("A001_C001_0101AB.RMD"));
    // The RMD sorts before its first span: reported on its own, then nested under the clip.
    EXPECT_EQ(kidNames(delegate.sidecarsOf(kPrefix + QStringLiteral("r3d"))), QStringList{"A001_C001_0101AB.RMD"});
    // Nesting works in both directions: the clip lists the sidecar, and the sidecar's parent is
    // that same placeholder.
    EXPECT_EQ(red[0]->children().value(0)->parent(), red[0]);

    EXPECT_EQ(kidClipTable(delegate, kPrefix + QStringLiteral("canon.magicLantern.raw")),
              (QMap<QString, QStringList>{{"M19C0001.MLV", {}}, {"M19-0002.RAW", {}}}));
    const auto mlv = delegate.clipsOf(kPrefix + QStringLiteral("canon.magicLantern.raw"));
    for (const auto& clip : mlv)
        if (clip->path().endsWith(QLatin1String(".MLV")))
            EXPECT_EQ(clip->clip()->clipSize(), 500u);

    // The sound file shares the frames' stem and becomes the clip's sidecar. The folder's name
    // fits the Blackmagic pattern, so the other CinemaDNG camera device has to report no clip for
    // it.
    const auto dng = delegate.clipsOf(kPrefix + QStringLiteral("dng.blackmagic"));
    ASSERT_EQ(dng.size(), 1);
    EXPECT_EQ(dng[0]->clip()->duration(), 3);
    EXPECT_EQ(kidChildNames(dng[0]), QStringList{"A001_2014-01-01_1200_C0001.wav"});
    EXPECT_TRUE(delegate.clipsOf(kPrefix + QStringLiteral("dng.ikonoskop")).isEmpty());

    // Every device reports the whole card: the ALEXA device sees the DPX frames as one residual run.
    const QStringList alexaResiduals = kidNames(delegate.residualsOf(kPrefix + QStringLiteral("arri.alexa")));
    EXPECT_TRUE(alexaResiduals.contains(QStringLiteral("A001C003_1-5#######.dpx"))) << alexaResiduals.join(',').toStdString();
    // Magic Lantern has the most clips (two); the generic device never counts.
    EXPECT_EQ(scanner.mostCommonInputDeviceIdentifier().toStdString(),
              (kPrefix + QStringLiteral("canon.magicLantern.raw")).toStdString());
}

// A C300 clip its XML names but whose MXF is missing, and an XML that names files outside its
// folder, which the scanner does not follow.
TEST(KIDCardScanners, C300XMLNamesImplyClipsInsideTheirFolderOnly)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("CONTENTS/CLIPS001/AA0002/"));
    // Written empty first so that the folders exist, since QFile::open does not create them; the
    // real content follows.
    ASSERT_TRUE(kidWriteFile(folder + QStringLiteral("AA0002M01.XML"), 0));
    QFile xml(folder + QStringLiteral("AA0002M01.XML"));
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
    // Three names in one XML: a plain one that lies in the XML's own folder, a relative one that
    // climbs out of it, and an absolute one. The first has to give a clip; the other two must give
    // neither a clip nor a residual, whether or not such files exist.
    xml.write("<Clip><Media file=\"AA0002.MXF\"/><Other>../../../../etc/passwd.MXF</Other><x a=\"/tmp/evil.MXF\"/></Clip>");
    xml.close();
    const auto scannerRef = std::make_shared<KIDPlaceholderImportFileScanner>();
    KIDPlaceholderImportFileScanner& scanner = *scannerRef;
    KIDRecordingDelegate delegate;
    const QString identifier = kPrefix + QStringLiteral("canon.c300");
    kidScan(scanner, delegate, dir.path(), {identifier});
    ASSERT_EQ(delegate.clips.size(), 1);
    // The movie does not exist, so there is no clip object to describe it, but the placeholder
    // still carries the path where the file belongs and has the XML under it.
    EXPECT_FALSE(delegate.clips[0]->clip());
    EXPECT_EQ(delegate.clips[0]->path(), folder + QStringLiteral("AA0002.MXF"));
    EXPECT_EQ(kidChildNames(delegate.clips[0]), QStringList{"AA0002M01.XML"});
    EXPECT_TRUE(delegate.residuals.isEmpty());
}

// C300 stream files: each run NAME01.MXF, NAME02.MXF … is one clip named after its first file,
// with every file of the run, its frames counted over the run; files after a gap, runs that do
// not start at 01 and ".mxf" in lower case are residual; the clip XML links the run's clip
// when it names any file of the run, and nothing when it names a file that is in no run.
TEST(KIDCardScanners, C300StreamFilesOfARunAreOneClip)
{
    if (!kidHaveFFmpeg())
        GTEST_SKIP() << "ffmpeg or ffprobe is missing";
    QTemporaryDir dir;
    const QString clips = dir.filePath(QStringLiteral("CONTENTS/CLIPS001/"));
    // One folder per rule. AA0001 has a run of two and a third file after a gap, AB0001 a
    // lower-case suffix, AC0001 a run that starts at 02, and AD0001 a plain run of two. The second
    // file of a run starts at frame 10, where the ten frames of the first end.
    struct File
    {
        const char* path;
        const char* timecode;
    } movies[] = {{"AA0001/AA000101.MXF", "00:00:00:00"}, {"AA0001/AA000102.MXF", "00:00:00:10"},
                  {"AA0001/AA000104.MXF", "00:00:01:00"}, {"AB0001/AB000101.mxf", "00:00:00:00"},
                  {"AC0001/AC000102.MXF", "00:00:00:00"}, {"AD0001/AD000101.MXF", "00:00:00:00"},
                  {"AD0001/AD000102.MXF", "00:00:00:10"}};
    for (const File& movie : movies)
        ASSERT_TRUE(kidMakeMovie(
            clips + QLatin1String(movie.path),
            QStringLiteral("-c:v mpeg2video -pix_fmt yuv422p -timecode %1 -f mxf").arg(QLatin1String(movie.timecode))));
    // False when the file cannot be opened or nothing is written. It creates no folders, so it has
    // to be called after the movies are made.
    auto xml = [&clips](const QString& path, const QStringList& names) {
        QByteArray text = "<Clip>";
        for (const QString& name : names)
            text += "<Media file=\"" + name.toUtf8() + "\"/>";
        QFile file(clips + path);
        return file.open(QIODevice::WriteOnly) && file.write(text + "</Clip>") > 0;
    };
    // The XML of AA0001 names both files of its run, that of AD0001 just the second, and that of
    // AB0001 an upper-case name that belongs to no run. The first two have to end up under their
    // run's first file, and the third under no clip.
    ASSERT_TRUE(
        xml(QStringLiteral("AA0001/AA0001M01.XML"), {QStringLiteral("AA000101.MXF"), QStringLiteral("AA000102.MXF")}));
    ASSERT_TRUE(xml(QStringLiteral("AB0001/AB0001M01.XML"), {QStringLiteral("AB000101.MXF")}));
    ASSERT_TRUE(xml(QStringLiteral("AD0001/AD0001M01.XML"), {QStringLiteral("AD000102.MXF")}));
    const auto scannerRef = std::make_shared<KIDPlaceholderImportFileScanner>();
    KIDPlaceholderImportFileScanner& scanner = *scannerRef;
    KIDRecordingDelegate delegate;
    const QString identifier = kPrefix + QStringLiteral("canon.c300");
    kidScan(scanner, delegate, dir.path(), {identifier});
    ASSERT_EQ(delegate.finished, 1);
    EXPECT_EQ(kidClipTable(delegate, identifier),
              (QMap<QString, QStringList>{{"AA000101.MXF", {"AA0001M01.XML"}}, {"AD000101.MXF", {"AD0001M01.XML"}}}));
    // AB0001M01.XML is not in this list either: an XML that links to nothing is not reported as a
    // residual.
    EXPECT_EQ(kidNames(delegate.residualsOf(identifier)), (QStringList{"AA000104.MXF", "AB000101.mxf", "AC000102.MXF"}));
    for (const auto& placeholder : delegate.clipsOf(identifier)) {
        const auto clip = std::dynamic_pointer_cast<KIDMovieClip>(placeholder->clip());
        ASSERT_TRUE(clip);
        const QString folder = QFileInfo(clip->path()).path() + QLatin1Char('/');
        // The first six characters are what the files of a run have in common, "AA0001" of
        // "AA000101.MXF". Both runs on this card have exactly two files, so one expected list
        // built from the stem fits both.
        const QString stem = QFileInfo(clip->path()).fileName().left(6);
        EXPECT_EQ(clip->spanPaths(), (QStringList{folder + stem + "01.MXF", folder + stem + "02.MXF"}));
        EXPECT_EQ(clip->relatedFiles(), clip->spanPaths());
        EXPECT_EQ(clip->name(), stem + QStringLiteral("01"));
        // Counted over both files on first use; rate and size stay the first file's.
        EXPECT_EQ(clip->duration(), kidProbeWithFFprobe(folder + stem + "01.MXF").first * 2);
        EXPECT_EQ(clip->frameCount().toLongLong(), clip->duration());
        ASSERT_TRUE(clip->headerInfo());
        // The header info has to follow the count over the whole run too; left at the first file's
        // count it would disagree with the clip's duration.
        EXPECT_EQ(clip->headerInfo()->frameCount().toLongLong(), clip->duration());
        EXPECT_EQ(clip->pixelWidth().toInt(), 64);
    }
}

// Of two devices on one card the one with more clips is the most common; ties go to the
// earlier device of the list.
TEST(KIDCardScanners, MostCommonDeviceHasTheMostClips)
{
    QTemporaryDir dir;
    // Names alone decide here: two fit the Atomos pattern and one the AJA pattern, and ten bytes
    // of filler are enough to be counted as a clip.
    for (const QString& name : {QStringLiteral("A_S001_S001_T001.mov"), QStringLiteral("A_S001_S001_T002.mov"),
                                QStringLiteral("REEL1_140101_01.mov")})
        ASSERT_TRUE(kidWriteFile(dir.filePath(name), 10));
    const auto scannerRef = std::make_shared<KIDPlaceholderImportFileScanner>();
    KIDPlaceholderImportFileScanner& scanner = *scannerRef;
    KIDRecordingDelegate delegate;
    kidScan(scanner, delegate, dir.path());
    EXPECT_EQ(scanner.clipPlaceholderCountForIdentifier(kPrefix + QStringLiteral("atomos.general")), 2);
    EXPECT_EQ(scanner.clipPlaceholderCountForIdentifier(kPrefix + QStringLiteral("aja.kiPro")), 1);
    // The generic device takes all three movies and would win with 3 against 2 if it took part in
    // the choice, yet the answer below has to be the Atomos device.
    EXPECT_EQ(scanner.clipPlaceholderCountForIdentifier(kPrefix + QStringLiteral("generic")), 3);
    const auto device = scanner.getMostCommonInputDevice();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->identifier(), kPrefix + QStringLiteral("atomos.general"));

    // Leaves one clip for each of the two devices, so the order of the device list decides. The
    // same scanner runs again: had the first scan's counts been kept, Atomos would lead with 3 to
    // 2 and the tie would not come about.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("A_S001_S001_T002.mov"))));
    KIDRecordingDelegate tie;
    kidScan(scanner, tie, dir.path());
    EXPECT_EQ(scanner.mostCommonInputDeviceIdentifier(), kPrefix + QStringLiteral("aja.kiPro"));
}

// Ignore and sequence predicates; odd names; a run with a huge gap; an unreadable folder; a link
// loop and a link out of the root.
TEST(KIDCardScanners, WalkStaysSafeOnOddTrees)
{
    // The second folder lies beside the root and is reached just through a link, so a file
    // reported from it would mean that the scanner left the card.
    QTemporaryDir dir, outside;
    const QString root = dir.path();
    ASSERT_TRUE(kidWriteFile(root + QStringLiteral("/keep/.DS_Store"), 4));
    ASSERT_TRUE(kidWriteFile(root + QStringLiteral("/keep/bad\x01name.txt"), 4));
    ASSERT_TRUE(kidWriteFile(root + QStringLiteral("/keep/still_0001.jpg"), 4));
    ASSERT_TRUE(kidWriteFile(root + QStringLiteral("/keep/still_0002.jpg"), 4));
    ASSERT_TRUE(kidWriteFile(root + QStringLiteral("/keep/log_01.txt"), 4));
    ASSERT_TRUE(kidWriteFile(root + QStringLiteral("/keep/log_02.txt"), 4));
    // Same stem and digit count, but a thousand million numbers apart. Treating them as one run
    // with missing frames would mean going through or claiming all of these, so the run has to
    // break at the gap.
    ASSERT_TRUE(kidWriteFile(root + QStringLiteral("/gap/F_0000000001.dpx"), 10));
    ASSERT_TRUE(kidWriteFile(root + QStringLiteral("/gap/F_1000000001.dpx"), 10));
    ASSERT_TRUE(kidWriteFile(outside.filePath(QStringLiteral("secret.mov")), 10));
    // One link leads from inside the tree back to its root, which would make an endless path if
    // followed; the other leads out of the root to the folder with secret.mov.
    ASSERT_EQ(
        ::symlink(QFile::encodeName(root).constData(), QFile::encodeName(root + QStringLiteral("/keep/loop")).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(),
                        QFile::encodeName(root + QStringLiteral("/out")).constData()),
              0);
    QDir().mkpath(root + QStringLiteral("/locked"));
    ASSERT_TRUE(kidWriteFile(root + QStringLiteral("/locked/hidden.mov"), 10));
    ::chmod(QFile::encodeName(root + QStringLiteral("/locked")).constData(), 0);
    // Permission bits do not stop root, so the test asks whether the folder is really closed to
    // this process and adjusts its expectations below.
    const bool lockHolds = ::access(QFile::encodeName(root + QStringLiteral("/locked")).constData(), R_OK) != 0;

    const auto scannerRef = std::make_shared<KIDPlaceholderImportFileScanner>();
    KIDPlaceholderImportFileScanner& scanner = *scannerRef;
    scanner.setIgnorePredicate(KPPredicate::predicateWithFormat(QStringLiteral("SELF ENDSWITH '.DS_Store'")));
    scanner.setSequencePredicate(KPPredicate::predicateWithFormat(QStringLiteral("SELF ENDSWITH '.txt'")));
    KIDRecordingDelegate delegate;
    kidScan(scanner, delegate, root, {kPrefix + QStringLiteral("generic")});
    ::chmod(QFile::encodeName(root + QStringLiteral("/locked")).constData(), 0755);
    // The folder's mode is set back before the first check that can leave the test, so the
    // temporary folder can be removed even after a failure.
    ASSERT_EQ(delegate.finished, 1);

    EXPECT_EQ(scanner.ignoredFiles().filter(QStringLiteral(".DS_Store")).size(), 1);
    // The link out of the root is recorded as ignored and not passed over in silence, so a user
    // can learn why its files are absent.
    EXPECT_TRUE(scanner.ignoredFolders().contains(root + QStringLiteral("/out")));
    if (lockHolds)
        EXPECT_TRUE(scanner.ignoredFolders().contains(root + QStringLiteral("/locked")));
    // The sequence predicate groups the numbered text files; the pictures stay single files.
    const QStringList residuals = kidNames(delegate.residuals);
    EXPECT_EQ(residuals, (QStringList{"bad\x01name.txt", "log_1-2##.txt", "still_0001.jpg", "still_0002.jpg"}));
    // The gap splits the frames into two clips of one frame each; the loop is walked once.
    QList<std::shared_ptr<XBClipPlaceholder>> clips;
    for (const auto& clip : delegate.clips)
        if (clip->path().endsWith(QLatin1String(".dpx")))
            clips.append(clip);
    // The two DPX clips, and hidden.mov as a third where the lock does not hold. secret.mov and
    // the tree seen a second time through the loop would raise the number.
    EXPECT_EQ(delegate.clips.size(), lockHolds ? 2 : 3);
    ASSERT_EQ(clips.size(), 2);
    for (const auto& clip : clips) {
        EXPECT_EQ(clip->clip()->duration(), 1);
        EXPECT_TRUE(clip->path().startsWith(root));
    }
    // Had the loop been followed, "keep" would turn up again as /keep/loop/keep, and this filter
    // would find more than one entry.
    EXPECT_EQ(delegate.folders.filter(QStringLiteral("/keep")).size(), 1);
}

// Scans the card of the first argument with the generic device, as the unprivileged user
// "nobody" when started as root (permissions bind it then), and prints each ignored path with its
// reason and each reported file.
KORVANE_TEST_CHILD(kidScanAsAnotherUser)
{
    // The order is required: supplementary groups and group ids go first, because after setresuid
    // the process no longer has the right to change them. The chain stops at the first call that
    // fails. A process not started as root skips the whole step and scans as the user it is.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)) {
        std::printf("cannot become nobody\n");
        // The parent test turns 77 into a skip, since without the change of user the permissions
        // would prove nothing. An unfinished scan ends with 3 instead and fails the parent.
        return 77;
    }
    const auto scannerRef = std::make_shared<KIDPlaceholderImportFileScanner>();
    KIDRecordingDelegate delegate;
    kidScan(*scannerRef, delegate, arguments.value(0), {kPrefix + QStringLiteral("generic")});
    const QHash<QString, QString> reasons = scannerRef->ignoredReasons();
    // The parent test matches these lines as text, including the brackets and the line end, so the
    // format cannot change here alone.
    for (const QString& path : scannerRef->ignoredFolders() + scannerRef->ignoredFiles())
        std::printf("ignored %s (%s)\n", qPrintable(path), qPrintable(reasons.value(path)));
    for (const auto& clip : delegate.clips)
        std::printf("found %s\n", qPrintable(clip->path()));
    for (const auto& residual : delegate.residuals)
        std::printf("found %s\n", qPrintable(residual->path()));
    return delegate.finished == 1 ? 0 : 3;
}

// A folder that can be listed but not entered, and one that can be entered but not listed: each
// is listed as ignored with its reason, and no file of theirs is reported or lost silently.
TEST(KIDCardScanners, FoldersThatCannotBeEnteredOrReadAreIgnoredWithTheReason)
{
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards. The folder is
    // created for its owner alone and is opened to 0755 next, because the child may run as another
    // user and has to get in at the root.
    QByteArray pattern = "/tmp/kid-permissions-XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    const QString root = QString::fromLocal8Bit(pattern);
    ::chmod(pattern.constData(), 0755);
    ASSERT_TRUE(kidWriteFile(root + QStringLiteral("/open/A.mov"), 10));
    ASSERT_TRUE(kidWriteFile(root + QStringLiteral("/listable/B.mov"), 10));
    ASSERT_TRUE(kidWriteFile(root + QStringLiteral("/listable/notes.txt"), 10));
    ASSERT_TRUE(kidWriteFile(root + QStringLiteral("/enterable/C.mov"), 10));
    // The modes are set explicitly, so that a strict umask does not shut the child out of a folder
    // meant to be open.
    for (const char* folder : {"", "/open", "/listable", "/enterable"})
        ::chmod(QFile::encodeName(root + QLatin1String(folder)).constData(), 0755);
    ::chmod(QFile::encodeName(root + QStringLiteral("/listable")).constData(), 0644);
    ::chmod(QFile::encodeName(root + QStringLiteral("/enterable")).constData(), 0311);
    // The child runs between two changes of mode. 0644 lets a folder be listed but not entered, so
    // the names in it are visible while its files cannot be reached; 0311 lets it be entered but
    // not listed. Both hold for the owner as well as for others, so the test also works when not
    // started as root. The modes are reset right after, as the removal needs them.
    const KorvaneChildResult child = korvaneRunTestChild(QStringLiteral("kidScanAsAnotherUser"), {root});
    ::chmod(QFile::encodeName(root + QStringLiteral("/listable")).constData(), 0755);
    ::chmod(QFile::encodeName(root + QStringLiteral("/enterable")).constData(), 0755);
    // Removed before the child's result is looked at, so that a skip or a failure from here on
    // does not leave the tree in /tmp.
    QDir(root).removeRecursively();
    if (child.exitCode == 77)
        GTEST_SKIP() << child.output.constData();
    ASSERT_EQ(child.exitCode, 0) << child.output.constData();
    const QString output = QString::fromLocal8Bit(child.output);
    if (output.contains(QStringLiteral("found ") + root + QStringLiteral("/listable/B.mov")))
        GTEST_SKIP() << "permissions do not bind the scan here";
    // The counterpart to the two checks below: a neighbouring folder with ordinary permissions is
    // still scanned, so the two closed ones do not end the walk.
    EXPECT_TRUE(output.contains(QStringLiteral("found %1/open/A.mov\n").arg(root))) << qPrintable(output);
    EXPECT_TRUE(output.contains(QStringLiteral("ignored %1/listable (cannot be entered: Permission denied)\n").arg(root)))
        << qPrintable(output);
    EXPECT_TRUE(output.contains(QStringLiteral("ignored %1/enterable (cannot be read: Permission denied)\n").arg(root)))
        << qPrintable(output);
    // One file in all: open/A.mov. Neither B.mov and notes.txt nor C.mov may appear, and counting
    // the word catches them under whatever path they were printed.
    EXPECT_EQ(output.count(QStringLiteral("found ")), 1) << qPrintable(output);
}

// Names that are not valid UTF-8 are reported like any other, under paths that name their files
// (KPFileNames): each reported path encodes to bytes that exist, with the file's size, and is
// shown with its undecodable bytes marked; nothing is ignored for its name.
TEST(KIDCardScanners, NamesThatAreNotUTF8AreReportedUnderTheirOwnBytes)
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    ASSERT_TRUE(kidWriteFile(dir.path() + QStringLiteral("/DCIM/plain.txt"), 4));
    ASSERT_TRUE(kidWriteFile(dir.path() + QStringLiteral("/DCIM/café.txt"), 4));
    // Latin-1, a broken sequence, an overlong slash, a surrogate in UTF-8, and a valid name
    // holding a character of the block that keeps bytes.
    const QList<QByteArray> names{"/DCIM/caf\xe9.txt", "/DCIM/clip\xff\xfe.txt", "/DCIM/over\xc0\xaf.txt",
                                  "/DCIM/sur\xed\xa0\x80.txt", "/DCIM/pua\xee\xbe\xa9.txt"};
    for (const QByteArray& name : names) {
        // Plain open and write take the name as bytes. A path held in a QString would pass through
        // Qt's file name encoding, which cannot be relied on to carry these sequences. The name
        // serves as the content, which gives the file a known size above zero.
        const int fd = ::open((root + name).constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, name.constData(), size_t(name.size())), name.size());
        ::close(fd);
    }
    ASSERT_EQ(::mkdir((root + "/bad\xe9folder").constData(), 0755), 0);
    // A failed open gives -1, which close refuses, so the one assertion covers both calls. The
    // folder's name is not valid UTF-8 here, while the name of the file in it is.
    ASSERT_EQ(::close(::open((root + "/bad\xe9folder/inside.txt").constData(), O_WRONLY | O_CREAT, 0644)), 0);

    const auto scannerRef = std::make_shared<KIDPlaceholderImportFileScanner>();
    KIDRecordingDelegate delegate;
    kidScan(*scannerRef, delegate, dir.path(), {kPrefix + QStringLiteral("generic")});
    ASSERT_EQ(delegate.finished, 1);
    EXPECT_TRUE(scannerRef->ignoredFiles().isEmpty()) << qPrintable(scannerRef->ignoredFiles().join(u' '));
    EXPECT_TRUE(scannerRef->ignoredFolders().isEmpty()) << qPrintable(scannerRef->ignoredFolders().join(u' '));
    QSet<QByteArray> reported;
    for (const auto& p : delegate.residuals) {
        // Each path goes back to bytes through KPFileNames and is handed to stat directly. That
        // proves the path names an existing file, and the size shows that the scanner read its
        // attributes under the same name.
        const QByteArray bytes = KPFileNames::encode(p->path());
        struct stat st;
        ASSERT_EQ(::stat(bytes.constData(), &st), 0) << bytes.toStdString();
        EXPECT_EQ(p->file()->fileSize().toLongLong(), qint64(st.st_size)) << bytes.toStdString();
        EXPECT_TRUE(p->file()->modificationDate().isValid()) << bytes.toStdString();
        // The root is cut off, which leaves the same form as the entries of names, with the
        // leading slash.
        reported.insert(bytes.mid(root.size()));
    }
    for (const QByteArray& name : names)
        EXPECT_TRUE(reported.contains(name)) << name.toStdString();
    EXPECT_TRUE(reported.contains("/bad\xe9folder/inside.txt"));
    EXPECT_TRUE(reported.contains(QFile::encodeName(QStringLiteral("/DCIM/café.txt"))));
    // Five names from the list, plain.txt, the valid café.txt and the file in the oddly named
    // folder make eight. Being a set, it would be smaller if two files had been reported under the
    // same bytes, as the two spellings of café could be.
    EXPECT_EQ(reported.size(), names.size() + 3);
    // For display, the one byte E9 turns into the four characters \xE9. This text is for showing;
    // the path itself is what leads back to the file.
    const QString latin = KPFileNames::decode(root + "/DCIM/caf\xe9.txt");
    EXPECT_TRUE(KPFileNames::displayName(latin).endsWith(QStringLiteral("/DCIM/caf\\xE9.txt")));
}

// A scan stopped amid ten thousand files ends with exactly one abort and nothing after it;
// stopping an idle scanner reports nothing.
TEST(KIDCardScanners, StopAmidAScanReportsOneAbort)
{
    QTemporaryDir dir;
    for (int folder = 0; folder < 100; ++folder)
        for (int file = 0; file < 100; ++file)
            ASSERT_TRUE(kidWriteFile(dir.filePath(QStringLiteral("F%1/doc%2.txt").arg(folder).arg(file)), 1));
    const auto scannerRef = std::make_shared<KIDPlaceholderImportFileScanner>();
    KIDPlaceholderImportFileScanner& scanner = *scannerRef;
    KIDRecordingDelegate delegate;
    scanner.setDelegate(&delegate);
    // Called while idle, with the delegate already set: a report from it would add to the
    // counters, and the check for exactly one abort below would fail.
    scanner.stopScanning();
    QList<KIDImportFileScannerItemRef> items;
    for (const auto& device : KIDInputDeviceManager::sharedManager()->allInputDevices())
        items.append(device->scannerItem());
    // The scan is set up by hand instead of through kidScan, because the test has to step in while
    // it is running. Devices, root and delegate are in place before startScanning.
    scanner.setInputDeviceFileScannerItems(items);
    scanner.setRootFolder(dir.path());
    scanner.startScanning();
    // Waiting for a first residual makes sure that the scan is under way and has already reported
    // something when the stop comes.
    ASSERT_TRUE(kidSpinUntil([&] { return delegate.residuals.size() > 0; }));
    scanner.stopScanning();
    ASSERT_TRUE(kidSpinUntil([&] { return delegate.aborted > 0; }));
    const qsizetype seen = delegate.residuals.size();
    // The condition never holds, so this lets the event loop run for the whole timeout. Reports
    // still queued after the abort would arrive now and change the counts compared below.
    kidSpinUntil([] { return false; }, 200);
    EXPECT_EQ(delegate.aborted, 1);
    EXPECT_EQ(delegate.finished, 0);
    EXPECT_EQ(delegate.residuals.size(), seen);
    EXPECT_LT(seen, 100 * 100 * items.size());
    EXPECT_FALSE(scanner.scanning());
    EXPECT_EQ(delegate.reportsOffMainThread, 0);
}

// Duplicates from the library: a resource of the same volume, relative path and size is a
// certain duplicate, a clip of the same name and size elsewhere a likely one, others none.
TEST(KIDCardScanners, DuplicatesComeFromTheLibrary)
{
    KXLibraryFixture library;
    QTemporaryDir dir, elsewhere;
    const QString reel = dir.filePath(QStringLiteral("A001R1AB/"));
    // The sizes 1001, 1002 and 1003 differ, so a match by size can only join files that stand for
    // the same clip.
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(kidWriteFile(reel + QStringLiteral("A001C00%1_140101_R1AB.mov").arg(i), 1000 + i));
    // Clip 1 is in the library at this very place; clip 2 under its name elsewhere.
    const auto same = XMManagedObjectContext::insertNewResourceWithPath(
        library.context.get(), reel + QStringLiteral("A001C001_140101_R1AB.mov"), false);
    ASSERT_TRUE(same);
    const QString other = elsewhere.filePath(QStringLiteral("A001C002_140101_R1AB.mov"));
    // Name and size equal those of the second clip on the card, but the place differs, which is
    // what separates a likely duplicate from a certain one.
    ASSERT_TRUE(kidWriteFile(other, 1002));
    const auto moved = XMManagedObjectContext::insertNewResourceWithPath(library.context.get(), other, false);
    ASSERT_TRUE(moved);
    // A likely duplicate is found by the clip's name, so the moved resource needs an owner. That
    // name has no suffix, unlike the file's.
    auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    clip->setName(QStringLiteral("A001C002_140101_R1AB"));
    moved->setOwner(clip);
    // The scanner is given the library's manager and not this context, so the new objects are
    // saved before it looks for them.
    ASSERT_TRUE(library.context->save());

    const auto scannerRef = std::make_shared<KIDPlaceholderImportFileScanner>();
    scannerRef->setModelManager(library.manager.get());
    KIDRecordingDelegate delegate;
    kidScan(*scannerRef, delegate, dir.path(), {kPrefix + QStringLiteral("arri.alexa")});
    ASSERT_EQ(delegate.clips.size(), 3);
    QMap<QString, float> probabilities;
    for (const auto& placeholder : delegate.clips)
        probabilities.insert(kidName(placeholder->path()), placeholder->duplicateProbability());
    // The values are fixed grades that a float holds exactly, so plain equality is right. An
    // absent name would also read as 0 from the map, so the last check has meaning just because
    // three clips were counted above.
    EXPECT_EQ(probabilities.value("A001C001_140101_R1AB.mov"), 1.0f);
    EXPECT_EQ(probabilities.value("A001C002_140101_R1AB.mov"), 0.5f);
    EXPECT_EQ(probabilities.value("A001C003_140101_R1AB.mov"), 0.0f);
}

namespace {

// Every report in the order it came, as kind, device, relative path and (once the scan has
// ended) the sidecars under it.
struct KIDOrderedDelegate : KIDRecordingDelegate
{
    void fileScannerDidFindClipPlaceholder(KIDPlaceholderImportFileScanner* s,
                                           const std::shared_ptr<XBClipPlaceholder>& p) override
    {
        // The placeholder itself is kept and not its text, because sidecars can be nested under a
        // clip after the clip was reported. The base class is called as well, so its lists and
        // counters stay usable beside this order; the other overrides do the same.
        order.append({QStringLiteral("clip"), p});
        KIDRecordingDelegate::fileScannerDidFindClipPlaceholder(s, p);
    }
    void fileScannerDidFindResidualPlaceholder(KIDPlaceholderImportFileScanner* s,
                                               const std::shared_ptr<XBFilePlaceholder>& p) override
    {
        order.append({QStringLiteral("residual"), p});
        KIDRecordingDelegate::fileScannerDidFindResidualPlaceholder(s, p);
    }
    void fileScannerDidFindSidecarPlaceholder(KIDPlaceholderImportFileScanner* s,
                                              const std::shared_ptr<XBFilePlaceholder>& p) override
    {
        order.append({QStringLiteral("sidecar"), p});
        KIDRecordingDelegate::fileScannerDidFindSidecarPlaceholder(s, p);
    }
    void fileScannerDidUpdateClipPlaceholder(KIDPlaceholderImportFileScanner* s,
                                             const std::shared_ptr<XBClipPlaceholder>& p) override
    {
        order.append({QStringLiteral("updated"), p});
        KIDRecordingDelegate::fileScannerDidUpdateClipPlaceholder(s, p);
    }
    // One line per report, in order of arrival. Given an identifier, the rows of that device are
    // picked and a row shared by several devices is printed under the one asked for. That makes it
    // equal to the line from a scan with this device alone, where the row's own identifier is
    // used. Call it after the scan, when the children are complete.
    QStringList lines(const QString& identifier = QString()) const
    {
        QStringList out;
        for (const auto& [kind, placeholder] : order) {
            if (!identifier.isEmpty() && !placeholder->belongsToInputDevice(identifier))
                continue;
            QStringList children;
            for (const auto& child : placeholder->children())
                children.append(std::static_pointer_cast<XBFilePlaceholder>(child)->relativePath());
            out.append(QStringLiteral("%1 %2 %3 [%4]")
                           .arg(kind, identifier.isEmpty() ? placeholder->inputDeviceIdentifier() : identifier,
                                placeholder->relativePath(), children.join(',')));
        }
        return out;
    }
    QList<std::pair<QString, std::shared_ptr<XBFilePlaceholder>>> order;
};

} // namespace

// Every device reports the whole card as it does when it scans the card alone (what the devices
// of a folder share, its runs and relative paths, changes none of them), device by device in the
// devices' order within each folder; the residual rows that several devices share come after
// them, one row for all of them.
TEST(KIDCardScanners, EachDeviceReportsTheCardAsWhenScannedAlone)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // Enough files for several devices to find clips in one card, with notes that are no device's
    // clip beside the movies, and a DPX run and GoPro triples in folders of their own.
    for (int i = 1; i <= 40; ++i) {
        ASSERT_TRUE(
            kidWriteFile(root + QStringLiteral("/A001R1AB/A001C%1_140101_R1AB.mov").arg(i, 3, 10, QLatin1Char('0')), 10));
        ASSERT_TRUE(kidWriteFile(root + QStringLiteral("/A001R1AB/note%1.txt").arg(i), 3));
        ASSERT_TRUE(kidWriteFile(root + QStringLiteral("/F/F_%1.dpx").arg(i, 4, 10, QLatin1Char('0')), 8));
    }
    ASSERT_TRUE(kidWriteFile(root + QStringLiteral("/A001R1AB/A001R1AB.ale"), 20));
    for (int i = 1; i <= 15; ++i)
        for (const char* ext : {"MP4", "THM", "LRV"})
            ASSERT_TRUE(kidWriteFile(
                root + QStringLiteral("/DCIM/100GOPRO/GOPR%1.%2").arg(i, 4, 10, QLatin1Char('0')).arg(QLatin1String(ext)), 10));

    // One scan with all devices is the subject; below, a new scanner runs for each device to give
    // the result it is measured against.
    const auto together = std::make_shared<KIDPlaceholderImportFileScanner>();
    KIDOrderedDelegate all;
    kidScan(*together, all, root);
    ASSERT_EQ(all.finished, 1);
    QStringList identifiers;
    for (const auto& item : together->inputDeviceFileScannerItems())
        identifiers.append(item->inputDeviceIdentifier());
    ASSERT_GT(identifiers.size(), 2);
    for (const QString& identifier : identifiers) {
        SCOPED_TRACE(qPrintable(identifier));
        const auto alone = std::make_shared<KIDPlaceholderImportFileScanner>();
        KIDOrderedDelegate one;
        kidScan(*alone, one, root, {identifier});
        ASSERT_EQ(one.finished, 1);
        // The lists are compared unsorted, so the order within a device has to agree as well as
        // the files, their kinds and the sidecars nested under them.
        EXPECT_EQ(all.lines(identifier), one.lines());
        EXPECT_EQ(together->clipPlaceholderCountForIdentifier(identifier),
                  alone->clipPlaceholderCountForIdentifier(identifier));
    }
    // Within a folder, the devices come in their order, then the shared rows.
    qsizetype last = -1;
    QString folder;
    QSet<QString> sharedPaths;
    int sharedRows = 0;
    for (const auto& [kind, placeholder] : all.order) {
        const bool shared = placeholder->inputDeviceIdentifiers().size() > 1;
        // A shared row gets the index after the last device, so one rule covers both claims:
        // within a folder the index may not fall. With ten devices they rank 0 to 9 and a shared
        // row 10. The ranking starts anew when the folder changes.
        const qsizetype index = shared ? identifiers.size() : identifiers.indexOf(placeholder->inputDeviceIdentifier());
        if (placeholder->folderPath() != folder) {
            folder = placeholder->folderPath();
            last = -1;
        }
        EXPECT_GE(index, last) << qPrintable(placeholder->relativePath());
        last = index;
        if (shared) {
            ++sharedRows;
            // Only residuals may be shared, as a clip belongs to one device's reading of the card.
            // A path seen twice among the shared rows would mean that the devices' residuals were
            // not merged into one row.
            EXPECT_EQ(kind, QStringLiteral("residual"));
            EXPECT_TRUE(!sharedPaths.contains(placeholder->path()));
            sharedPaths.insert(placeholder->path());
        }
    }
    // The notes beside the movies are residuals of every device: one row each.
    EXPECT_GE(sharedRows, 40);
    EXPECT_EQ(all.reportsOffMainThread, 0);
}

// One-frame DPX, ARRIRAW and CinemaDNG runs are sequences as much as long ones; a DNG folder named
// outside the cameras' patterns is the generic device's.
TEST(KIDCardScanners, OneFrameRunsAreSequences)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QDir().mkpath(root + QStringLiteral("/DPX"));
    DPXHeaderWriter dpx(true);
    dpx.f32Ordered(1940, 25.0f, true);
    ASSERT_TRUE(dpx.writeFile(root + QStringLiteral("/DPX/A001C007_0000001.dpx"), QByteArray(100, 'd')));
    ARIHeaderWriter ari(3);
    QDir().mkpath(root + QStringLiteral("/ARRI/A002C001_140101_R2AB"));
    ASSERT_TRUE(ari.writeFile(root + QStringLiteral("/ARRI/A002C001_140101_R2AB/A002C001_140101_R2AB.0000000.ari")));
    const QString dng = root + QStringLiteral("/DNG/A001_01011200_C001/");
    // The content starts with the mark of a little-endian TIFF, on which DNG is built. The length
    // of 4 is given because the mark ends in a zero byte, which a plain C string would lose.
    ASSERT_TRUE(kidWriteFile(dng + QStringLiteral("A001_01011200_C001_000000.dng"), 64, QByteArray("II*\0", 4)));
    ASSERT_TRUE(kidWriteFile(dng + QStringLiteral("A001_01011200_C001_000001.dng"), 64, QByteArray("II*\0", 4)));

    const auto scannerRef = std::make_shared<KIDPlaceholderImportFileScanner>();
    KIDRecordingDelegate delegate;
    kidScan(*scannerRef, delegate, root);
    ASSERT_EQ(delegate.finished, 1);
    // Device and file name lead to whether the clip is a sequence and how many files it has. The
    // count alone would not do: a single movie has one file too.
    QMap<QString, std::pair<bool, quint32>> found;
    for (const QString& device : {QStringLiteral("generic"), QStringLiteral("arri.arriraw")})
        for (const auto& clip : delegate.clipsOf(kPrefix + device))
            found.insert(device + QLatin1Char(' ') + QFileInfo(clip->path()).fileName(),
                         {clip->isSequence(), clip->fileCount()});
    // The range is written out even for one frame, "1-1" or "0-0", and a # stands for each digit
    // of the number. The DNG run has two frames because it tests something else: its folder name
    // fits no camera pattern, so the generic device has to take it.
    const QMap<QString, std::pair<bool, quint32>> expected = {
        {QStringLiteral("generic A001C007_1-1#######.dpx"), {true, 1u}},
        {QStringLiteral("generic A001_01011200_C001_0-1######.dng"), {true, 2u}},
        {QStringLiteral("arri.arriraw A002C001_140101_R2AB.0-0#######.ari"), {true, 1u}},
    };
    // Goes through the expected clips, so further clips on the card do not fail the test; a
    // missing one is reported together with the names that were found.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        ASSERT_TRUE(found.contains(it.key())) << it.key().toStdString() << " among " << found.keys().join(',').toStdString();
        EXPECT_EQ(found.value(it.key()), it.value()) << it.key().toStdString();
    }
}

// ALEXA and AMIRA reels share a layout: the camera model in the movies' metadata (as ffprobe reads it)
// tells them apart.
TEST(KIDCardScanners, AnAmiraReelIsOfferedAsAmira)
{
    if (!kidHaveFFmpeg())
        GTEST_SKIP() << "ffmpeg or ffprobe is missing";
    struct Case
    {
        const char* model;
        const char* device;
    };
    // The file names are the same in all three cases, so the model alone can make the difference.
    // A model other than AMIRA and a movie with no model at all both have to come out as ALEXA.
    for (const Case& c : {Case{"AMIRA", "arri.amira"}, Case{"ALEXA_Mini", "arri.alexa"}, Case{nullptr, "arri.alexa"}}) {
        SCOPED_TRACE(c.device);
        QTemporaryDir dir;
        QString arguments = QStringLiteral("-c:v mjpeg -f mov");
        // The movflags option is needed because ffmpeg's MOV writer otherwise drops metadata keys
        // it does not know, such as this one. A null model leaves the movie without the key.
        if (c.model)
            arguments += QStringLiteral(" -movflags use_metadata_tags -metadata com.arri.camera.CameraModel=%1")
                             .arg(QLatin1String(c.model));
        for (const char* name : {"A001C001_140101_R1AB.mov", "A001C002_140101_R1AB.mov"})
            ASSERT_TRUE(kidMakeMovie(dir.filePath(QStringLiteral("A001R1AB/") + QLatin1String(name)), arguments));
        const auto scannerRef = std::make_shared<KIDPlaceholderImportFileScanner>();
        KIDRecordingDelegate delegate;
        kidScan(*scannerRef, delegate, dir.path());
        ASSERT_EQ(delegate.finished, 1);
        EXPECT_EQ(scannerRef->mostCommonInputDeviceIdentifier(), kPrefix + QLatin1String(c.device));
        EXPECT_EQ(delegate.clipsOf(kPrefix + QLatin1String(c.device)).size(), 2);
        // The sibling device has to report no clips at all; with the shared layout, the reel would
        // otherwise be offered under both cameras.
        const QString other = QLatin1String(c.device) == QLatin1String("arri.amira") ? QStringLiteral("arri.alexa")
                                                                                     : QStringLiteral("arri.amira");
        EXPECT_TRUE(delegate.clipsOf(kPrefix + other).isEmpty());
    }
}
