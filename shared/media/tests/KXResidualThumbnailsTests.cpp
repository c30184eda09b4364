/*
 * Runs the thumbnail operation for residual files on real files and checks the posters and
 * notifications it leaves behind. The sample files are made once per process; each run inserts
 * some of them into a fresh library as versions, calls the operation directly and records what it
 * posts, so the tests only look at finished results. The expected pictures follow from how the
 * samples are built: grey levels that give away the frame number, known sizes, and JPEG tables
 * computed here independently. The last test calls the preview reader alone, with damaged,
 * unsupported and oversized input.
 */
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/registration/KXRegisterResourceOwnerOperation.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXResidual.h"
#include "model/KXVersion.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/quicklook/KPQuickLook.h"
#include "shared/media/KXCreateResidualThumbnailsOperation.h"
#include "shared/media/KXThumbnailDefaults.h"
#include "shared/media/KXVersionThumbnail.h"
#include "shared/media/tests/KXMediaTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QUrl>
#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>

using namespace XMManagedObjectContext;

namespace {

bool kxRun(const QString& program, const QStringList& arguments)
{
    return kxRunTool(program, arguments) == 0;
}

// CRC-32 as PNG uses it, worked out bit by bit with the reflected polynomial. The register starts
// with all bits set and is inverted at the end, so empty input gives 0.
quint32 kxCrc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        // The cast matters where char is signed: a byte such as 0x89 would otherwise be
        // sign-extended and flip the upper 24 bits as well.
        crc ^= quint8(byte);
        // The mask 0 - (crc & 1) is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is applied just for set bits.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Builds length, type, data and checksum. The length counts the data alone, while the checksum
// covers type and data, so an IEND chunk has length 0 but still a checksum over its four letters.
QByteArray kxPngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    const QByteArray body = QByteArray(type) + data;
    QByteArray crc(4, '\0');
    qToBigEndian(kxCrc32(body), crc.data());
    return chunk + body + crc;
}

// The residual files of one card, made once per run: a DPX sequence whose file n is flat grey
// 2n, a ProRes movie, a JPEG, a PDF, a text file and an XML sidecar, and the damaged files.
struct KXResidualFiles
{
    QString folder;
    // Stays false when ffmpeg is not installed and also when one of its two runs fails. The other
    // samples are made with Qt and exist in either case.
    bool haveFfmpeg = false;
    QString sequence, movie, jpeg, pdf, text, xml;
    QString emptyMovie, truncatedJpeg, hugePng, damagedPdf, thm;

    static const KXResidualFiles& shared()
    {
        // Built on the first call and shared by later ones, so the slow ffmpeg runs happen once
        // however many tests ask for the files.
        static const KXResidualFiles files;
        return files;
    }

private:
    KXResidualFiles()
    {
        folder = KPFolders::makeTemporaryFolder(QStringLiteral("residuals"));
        const QDir dir(folder);
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        QDir().mkpath(dir.filePath(QStringLiteral("seq")));
        // This is not the name of a file but a pattern for the whole sequence: frames 0 to 99 with
        // four digits, matching the f_0000.dpx to f_0099.dpx that ffmpeg writes below.
        sequence = dir.filePath(QStringLiteral("seq/f_0-99####.dpx"));
        movie = dir.filePath(QStringLiteral("movie.mov"));
        haveFfmpeg =
            !ffmpeg.isEmpty() &&
            kxRun(ffmpeg, {"-v", "error", "-f", "lavfi", "-i",
                           "color=c=black:s=64x36:r=25,format=gbrp,geq=r='2*N':g='2*N':b='2*N'", "-frames:v", "100",
                           "-start_number", "0", "-pix_fmt", "rgb24", dir.filePath(QStringLiteral("seq/f_%04d.dpx"))}) &&
            // Tagged with the matrix ffmpeg converts with and reads back by default (BT.601).
            kxRun(ffmpeg, {"-v", "error", "-f", "lavfi", "-i", "testsrc2=s=960x540:r=24", "-vf",
                           "setparams=colorspace=smpte170m:color_primaries=smpte170m:color_trc=smpte170m", "-frames:v", "24",
                           "-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuv444p10le", movie});

        QImage picture(800, 600, QImage::Format_RGB32);
        QPainter painter(&picture);
        // Blue all over with the upper left quarter yellow. The test of the truncated JPEG relies
        // on this, since the top of the picture is stored first.
        painter.fillRect(picture.rect(), QColor(30, 90, 160));
        painter.fillRect(QRect(0, 0, 400, 300), QColor(220, 200, 40));
        painter.end();
        jpeg = dir.filePath(QStringLiteral("still.jpg"));
        picture.save(jpeg, "JPEG", 90);
        thm = dir.filePath(QStringLiteral("clip.thm"));
        QFile::copy(jpeg, thm);

        pdf = dir.filePath(QStringLiteral("report.pdf"));
        {
            // The block ends the painter and then the writer, which completes the PDF on disk. The
            // file is read again further down to make the damaged one, so it has to be finished by
            // then.
            QPdfWriter writer(pdf);
            writer.setResolution(72);
            QPainter page(&writer);
            page.fillRect(QRect(50, 50, 300, 200), QColor(200, 0, 0));
        }
        text = dir.filePath(QStringLiteral("notes.txt"));
        kxWriteFile(text, "shot notes\n");
        xml = dir.filePath(QStringLiteral("clip.xml"));
        kxWriteFile(xml, "<?xml version=\"1.0\"?><clip/>\n");

        emptyMovie = dir.filePath(QStringLiteral("empty.mov"));
        kxWriteFile(emptyMovie, {});
        truncatedJpeg = dir.filePath(QStringLiteral("truncated.jpg"));
        const QByteArray whole = kxReadFile(jpeg);
        // Half of the bytes keeps the headers and the upper rows, so a decoder knows the full size
        // but runs out of picture data.
        kxWriteFile(truncatedJpeg, whole.left(whole.size() / 2));
        // An IHDR for 100000 x 100000 pixels. At three bytes each that would be about 30 GB
        // decoded, from a file of well under 100 bytes. The signature and the checksums are
        // correct, so the file is recognisable as a PNG and its size can be read.
        QByteArray header(13, '\0');
        qToBigEndian(quint32(100000), header.data());
        qToBigEndian(quint32(100000), header.data() + 4);
        header[8] = 8; // bit depth
        header[9] = 2; // RGB
        hugePng = dir.filePath(QStringLiteral("huge.png"));
        kxWriteFile(hugePng, QByteArray("\x89PNG\r\n\x1a\n", 8) + kxPngChunk("IHDR", header) +
                                 kxPngChunk("IDAT", QByteArray(16, '\0')) + kxPngChunk("IEND", {}));
        damagedPdf = dir.filePath(QStringLiteral("damaged.pdf"));
        // The beginning still looks like a PDF, but the cross-reference table and trailer at the
        // end are replaced by filler.
        kxWriteFile(damagedPdf, kxReadFile(pdf).left(200) + QByteArray(300, 'x'));
    }
};

// Averages the grey values of the pixels. For the flat sequence frames this gives 2n for file n,
// within JPEG rounding, so the mean tells which file was used. Rows are fetched one at a time
// because Qt may pad them.
double kxMeanGrey(const QImage& image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            sum += grey.constScanLine(y)[x];
    return sum / (double(grey.width()) * grey.height());
}

// The quantisation tables of a JPEG's DQT segments, in file (zig-zag) order.
QList<QByteArray> kxQuantisationTables(const QByteArray& jpeg)
{
    QList<QByteArray> tables;
    // Skips the two-byte start marker, which has no length field. From here on the segments follow
    // each other directly.
    qsizetype i = 2;
    while (i + 4 <= jpeg.size() && quint8(jpeg[i]) == 0xff) {
        const quint8 marker = quint8(jpeg[i + 1]);
        const int length = (quint8(jpeg[i + 2]) << 8) | quint8(jpeg[i + 3]);
        // One segment may hold several tables, each an identifying byte followed by 64 values, 65
        // bytes in all. With a single table the length is 67, so the first pass ends exactly at i
        // + 2 + 67 and the loop stops there.
        if (marker == 0xdb)
            for (qsizetype t = i + 4; t + 65 <= i + 2 + length; t += 65)
                tables.append(jpeg.mid(t + 1, 64));
        // After the start of scan comes compressed picture data, which can't be walked by segment
        // lengths.
        if (marker == 0xda)
            break;
        // The length includes its own two bytes but not the two of the marker, hence the extra 2.
        i += 2 + length;
    }
    return tables;
}

// libjpeg's tables for a quality, in zig-zag order.
QList<QByteArray> kxLibjpegTables(int quality)
{
    // The base tables are written row by row. The zigzag array gives, for each position in the
    // file, the index into them.
    static const int luminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                      14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                      18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                      49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    static const int chrominance[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                        24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                        99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                        99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
    static const int zigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                                   41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                                   30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    // The quality must lie between 1 and 100. Quality 80 gives a scale of 40 percent, so the first
    // luminance value 16 becomes (16 * 40 + 50) / 100 = 6 and a chrominance 99 becomes 40.
    const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    QList<QByteArray> tables;
    // Luminance comes first, as in the files. The test compares whole lists, so both the order and
    // the number of tables count.
    for (const int* base : {luminance, chrominance}) {
        QByteArray table(64, '\0');
        for (int k = 0; k < 64; ++k)
            table[k] = char(std::clamp((base[zigzag[k]] * scale + 50) / 100, 1, 255));
        tables.append(table);
    }
    return tables;
}

// Hands the operation fixed lists of IDs in place of a preceding operation that would find them.
// The combined list puts the sidecars first, and the notifications are expected in that same
// order.
class KXFixedVersionsProvider : public KUOperation, public KXSidecarVersionProvider, public KXResidualVersionProvider
{
public:
    KXObjectIDList sidecars, residuals;
    KXObjectIDList versionIDs() const override { return sidecars + residuals; }
    KXObjectIDList sidecarVersionIDs() const override { return sidecars; }
    KXObjectIDList residualVersionIDs() const override { return residuals; }
};

// A notification as it was received, kept so that the tests can examine it after the operation has
// finished.
struct Step
{
    QString name;
    QVariantMap userInfo;
};

// Residual versions of the files in the media bin, the operation run on them, and what it
// posted.
struct KXResidualRun
{
    explicit KXResidualRun(const QStringList& paths, const QStringList& sidecarPaths = {})
    {
        // The operation reaches the library through this global access, so it is set before
        // anything runs and cleared at the end of the constructor, while the library is still
        // alive.
        KXJobsModelAccess::setModelManager(lib.library.manager.get());
        auto provider = std::make_shared<KXFixedVersionsProvider>();
        // Sidecars go to the front, so indexes into the versions follow the provider's order and
        // not the order of the constructor's arguments. With one sidecar, the first residual file
        // has index 1.
        const QStringList all = sidecarPaths + paths;
        for (const QString& path : all) {
            auto owner = std::dynamic_pointer_cast<KXResidual>(
                lib.context()->insertNewObjectForEntityForName(QStringLiteral("Residual")));
            const bool isSequence = path.contains(QLatin1Char('#'));
            KXVideoResourceRef resource = insertNewResourceWithPath(lib.context(), path, isSequence);
            EXPECT_TRUE(resource) << path.toStdString();
            if (resource)
                resource->setOwner(owner);
            KXVersionRef version = insertNewVersionWithResourceOwner(lib.context(), owner, lib.bin->mediaBinInfo());
            versions.append(version);
        }
        // Saved before the IDs are collected, so that the operation is given IDs of objects
        // already in the store.
        EXPECT_TRUE(lib.context()->save());
        for (qsizetype i = 0; i < versions.size(); ++i)
            (i < sidecarPaths.size() ? provider->sidecars : provider->residuals).append(versions[i]->objectID());
        operation = std::make_shared<KXCreateResidualThumbnailsOperation>(provider);
        EXPECT_EQ(operation->versionIDs(), provider->versionIDs());
        KPNotificationCenter& center = KPNotificationCenter::defaultCenter();
        // Casting to void this way yields the address of the complete object. A pointer to one of
        // several base classes may have a different address, and the observer would then not match
        // the sender.
        const void* object = dynamic_cast<const void*>(operation.get());
        QList<KPNotificationCenter::Token> tokens;
        // Both notifications go into one list, so the tests can check how they alternate and not
        // just how many there were.
        for (const QString& name : {KXCreateThumbnailsOperationStepFinished, KXModalOperationStepFinished})
            tokens << center.addObserver(name, object, [this](const KPNotification& note) {
                steps.append({note.name, note.userInfo});
            });
        // Called directly and not through a queue, so the work is done on this thread and the list
        // of steps is complete when the call returns.
        operation->main();
        for (const auto token : tokens)
            center.removeObserver(token);
        KXJobsModelAccess::setModelManager(nullptr);
    }
    // Gives a null image when no poster was written for that version.
    QImage poster(int index) const { return QImage(KXVersionThumbnail::posterPath(*versions[index])); }
    QByteArray posterData(int index) const { return kxReadFile(KXVersionThumbnail::posterPath(*versions[index])); }

    // Declared first and therefore destroyed last, so the versions and the operation are released
    // while their library still exists.
    KXMediaLibrary lib;
    QList<KXVersionRef> versions;
    std::shared_ptr<KXCreateResidualThumbnailsOperation> operation;
    QList<Step> steps;
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, which has
// to be the test itself.
#define KX_REQUIRE_FFMPEG()                                                                                                 \
    if (!KXResidualFiles::shared().haveFfmpeg)                                                                              \
    GTEST_SKIP() << "ffmpeg could not make the fixture files"

} // namespace

TEST(KXCreateResidualThumbnailsOperation, PostersOfEachKindOfFile)
{
    KX_REQUIRE_FFMPEG();
    const KXResidualFiles& files = KXResidualFiles::shared();
    // Clears any stored poster position, so the run uses the default one.
    KPUserDefaults::standardUserDefaults().removeObjectForKey(KXDefaultsThumbnailFrameIndex);
    // The sidecar moves to the front: 0 is the XML, 1 the sequence, 2 the movie, 3 the JPEG, 4 the
    // PDF and 5 the text file.
    KXResidualRun run({files.sequence, files.movie, files.jpeg, files.pdf, files.text}, {files.xml});

    // The sequence's poster is file 49 of 100 (grey 98), not its neighbours (96, 100).
    const QImage sequence = run.poster(1);
    ASSERT_FALSE(sequence.isNull());
    // Already smaller than 512 pixels, so it keeps its size.
    EXPECT_EQ(sequence.size(), QSize(64, 36));
    // Neighbouring files differ by 2 grey levels, so a tolerance of 1.25 allows for JPEG rounding
    // but still rejects 96 and 100.
    EXPECT_NEAR(kxMeanGrey(sequence), 98.0, 1.25);

    // The movie's is the frame at half its duration, as ffmpeg scales it.
    const QString reference = QDir(files.folder).filePath(QStringLiteral("reference.png"));
    // The movie has 24 frames at 24 per second and so lasts one second; half of it is 0.5. Scaling
    // 960 x 540 to a width of 512 gives a height of 288.
    ASSERT_TRUE(
        kxRun(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
              {"-v", "error", "-y", "-ss", "0.5", "-i", files.movie, "-frames:v", "1", "-vf", "scale=512:-2", reference}));
    ASSERT_EQ(run.poster(2).size(), QSize(512, 288));
    // Neighbouring frames of the movie differ by less than 20 dB.
    EXPECT_GE(kxPsnr(KXVersionThumbnail::posterPath(*run.versions[2]), reference), 35.0);

    // Stills and documents fit inside 512 pixels; every poster carries libjpeg's quality 80 tables.
    EXPECT_EQ(run.poster(3).size(), QSize(512, 384));
    const QImage pdf = run.poster(4);
    ASSERT_FALSE(pdf.isNull());
    // The page's proportions depend on the writer's default paper size, so only the longer side is
    // checked.
    EXPECT_EQ(std::max(pdf.width(), pdf.height()), 512);
    for (int i : {1, 2, 3, 4})
        EXPECT_EQ(kxQuantisationTables(run.posterData(i)), kxLibjpegTables(80)) << i;

    // Text and XML get no file but their notifications: six files, two notifications each.
    EXPECT_FALSE(QFileInfo::exists(KXVersionThumbnail::posterPath(*run.versions[0])));
    EXPECT_FALSE(QFileInfo::exists(KXVersionThumbnail::posterPath(*run.versions[5])));
    ASSERT_EQ(run.steps.size(), 12);
    // Version i owns entries 2i and 2i + 1: first the thumbnail step, which names the version,
    // then the modal step, which must not. Files without a poster take part like the others, so
    // progress does not stall on them.
    for (int i = 0; i < 6; ++i) {
        const Step& step = run.steps[2 * i];
        EXPECT_EQ(step.name, KXCreateThumbnailsOperationStepFinished);
        EXPECT_EQ(step.userInfo.value(QStringLiteral("versionID")).toUrl(), run.versions[i]->objectID().URIRepresentation());
        EXPECT_EQ(run.steps[2 * i + 1].name, KXModalOperationStepFinished);
        EXPECT_FALSE(run.steps[2 * i + 1].userInfo.contains(QStringLiteral("versionID")));
    }
    // No JPEG is left half-written beside the posters.
    EXPECT_EQ(QDir(KUPathUtility::thumbnailsFolder()).entryList(QDir::Files).size(), 4);
}

TEST(KXCreateResidualThumbnailsOperation, CountsItsFilesAndFollowsThePosterPosition)
{
    KX_REQUIRE_FFMPEG();
    const KXResidualFiles& files = KXResidualFiles::shared();
    // Set before the run is constructed, because the constructor already executes the operation.
    // It is removed right afterwards so that other tests don't inherit it. Position 1.0 means the
    // last file, number 99, with grey 198.
    KPUserDefaults::standardUserDefaults().setDouble(1.0, KXDefaultsThumbnailFrameIndex);
    KXResidualRun run({files.sequence, files.text, files.jpeg, files.xml});
    KPUserDefaults::standardUserDefaults().removeObjectForKey(KXDefaultsThumbnailFrameIndex);
    EXPECT_NEAR(kxMeanGrey(run.poster(0)), 198.0, 1.25); // the last file
    ASSERT_EQ(run.steps.size(), 8);
    for (int i = 0; i < 4; ++i)
        for (const Step& step : {run.steps[2 * i], run.steps[2 * i + 1]}) {
            // Both notifications of a file carry the same text and progress. The count starts at 1
            // and includes the text and XML files, so the progress goes 0.25, 0.5, 0.75 and
            // reaches 1.0 with the last file.
            EXPECT_EQ(step.userInfo.value(QStringLiteral("message")).toString(),
                      QString::fromUtf8("Creating thumbnails for %1 of 4 files\u2026").arg(i + 1));
            EXPECT_FLOAT_EQ(step.userInfo.value(QStringLiteral("progress")).toFloat(), float(i + 1) / 4.0f);
        }
}

// Needs no ffmpeg, since the samples used here are made with Qt or written byte by byte.
TEST(KPQuickLook, FilesThatCannotBeReadGiveNoPicture)
{
    const KXResidualFiles& files = KXResidualFiles::shared();
    const QSizeF size(512, 512);
    EXPECT_TRUE(KPQuickLook::imageWithPreviewOfFileAtPath(QString(), size, false).isNull());
    EXPECT_TRUE(KPQuickLook::imageWithPreviewOfFileAtPath(files.folder + QStringLiteral("/missing.jpg"), size, false).isNull());
    // Covers an empty file, an oversized picture, a broken document and two kinds that have no
    // preview. Each must end in a null image.
    for (const QString& path : {files.emptyMovie, files.hugePng, files.damagedPdf, files.text, files.xml})
        EXPECT_TRUE(KPQuickLook::imageWithPreviewOfFileAtPath(path, size, false).isNull()) << path.toStdString();
    // The truncated JPEG shows what it holds: its upper part is the yellow corner.
    const QImage truncated = KPQuickLook::imageWithPreviewOfFileAtPath(files.truncatedJpeg, size, false);
    // The size follows from the dimensions in the header, although half of the data is missing.
    ASSERT_EQ(truncated.size(), QSize(512, 384));
    // Pixel 20 of 512 lies at about 31 of 800, well inside the yellow quarter. Yellow has red 220
    // and blue 40, the background red 30 and blue 160, so the two limits tell them apart.
    const QColor corner = truncated.pixelColor(20, 20);
    EXPECT_GT(corner.red(), 180);
    EXPECT_LT(corner.blue(), 90);
    // ".thm" is read by its content; icon mode gives the same picture; nothing is enlarged.
    const QImage thm = KPQuickLook::imageWithPreviewOfFileAtPath(files.thm, QSizeF(100, 100), true);
    EXPECT_EQ(thm.size(), QSize(100, 75));
    EXPECT_EQ(KPQuickLook::imageWithPreviewOfFileAtPath(files.jpeg, QSizeF(2000, 2000), false).size(), QSize(800, 600));
    // A box without width leaves no room for a picture, so the result is null even for a readable
    // file.
    EXPECT_TRUE(KPQuickLook::imageWithPreviewOfFileAtPath(files.jpeg, QSizeF(0, 10), false).isNull());
}
