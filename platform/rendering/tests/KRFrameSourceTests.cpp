#include "platform/image/KPImage.h"
#include "platform/image/KPImageContext.h"
#include "platform/rendering/KRFrameSource.h"
#include "platform/rendering/KRFrameSourceRegistry.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/sources/KRMovieFrameSource.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

constexpr int kSourceTestFrames = 60;

// The fixtures of this program, made with ffmpeg on first use.
class SourceTestFixtures
{
public:
    static SourceTestFixtures& shared()
    {
        static SourceTestFixtures fixtures;
        return fixtures;
    }
    bool available() const { return !mFfmpeg.isEmpty() && !mFfprobe.isEmpty() && mFolder.isValid(); }
    QString path(const QString& name) const { return mFolder.filePath(name); }

    // Runs a tool; its standard output, or empty with a test failure.
    QByteArray run(const QString& tool, const QStringList& arguments) const
    {
        QProcess process;
        process.start(tool == QLatin1String("ffprobe") ? mFfprobe : mFfmpeg, arguments);
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            ADD_FAILURE() << tool.toStdString() << " " << arguments.join(u' ').toStdString() << ": "
                          << process.readAllStandardError().constData();
            return QByteArray();
        }
        return process.readAllStandardOutput();
    }

    // A clip of 60 flat frames whose luma is 16 + 3n, encoded by the arguments given.
    QString rampClip(const QString& name, const QStringList& encoding)
    {
        const QString file = path(name);
        if (!QFile::exists(file))
            run(QStringLiteral("ffmpeg"),
                QStringList{"-v", "error", "-y", "-f", "lavfi", "-i",
                            "color=c=black:s=256x144:r=24:d=3,format=yuv420p,geq=lum='16+N*3':cb=128:cr=128", "-frames:v",
                            QString::number(kSourceTestFrames)} +
                    encoding + QStringList{file});
        return file;
    }

private:
    SourceTestFixtures()
        : mFfmpeg(QStandardPaths::findExecutable(QStringLiteral("ffmpeg"))),
          mFfprobe(QStandardPaths::findExecutable(QStringLiteral("ffprobe")))
    {
    }
    QString mFfmpeg;
    QString mFfprobe;
    QTemporaryDir mFolder;
};

#define SOURCE_TEST_NEEDS_FFMPEG()                                                                                          \
    if (!SourceTestFixtures::shared().available())                                                                          \
    GTEST_SKIP() << "ffmpeg and ffprobe are not installed"

KRPlayable sourceTestMovie(const QString& path)
{
    KRPlayable playable;
    playable.playingCateogory = 1;
    playable.movieFilePath = path;
    return playable;
}

// The red value at the centre of a frame.
float sourceTestCentre(const KPImage& image)
{
    const KPRect extent = image.extent();
    float pixel[4] = {};
    KPImageContext(1).render(image, {std::floor(extent.width / 2), std::floor(extent.height / 2), 1, 1}, pixel, 16,
                             KPPixelFormat::RGBAf);
    return pixel[0];
}

struct RampCodec
{
    const char* file;
    QStringList encoding;
};

const RampCodec kRampCodecs[] = {
    {"prores422.mov", {"-c:v", "prores_ks", "-profile:v", "2", "-pix_fmt", "yuv422p10le"}},
    {"prores4444.mov", {"-c:v", "prores_ks", "-profile:v", "4", "-pix_fmt", "yuva444p10le"}},
    {"dnxhr.mov", {"-c:v", "dnxhd", "-profile:v", "dnxhr_lb", "-pix_fmt", "yuv422p"}},
    {"h264.mov", {"-c:v", "libx264", "-g", "12", "-bf", "2", "-pix_fmt", "yuv420p"}},
    {"mpeg2.mxf", {"-c:v", "mpeg2video", "-pix_fmt", "yuv422p", "-g", "12", "-bf", "2", "-b:v", "5M", "-f", "mxf"}},
    {"mjpeg.mov", {"-c:v", "mjpeg", "-pix_fmt", "yuvj422p"}},
};

TEST(KRMovieFrameSource, everyFrameInAnyOrderIsItsOwnFrame)
{
    SOURCE_TEST_NEEDS_FFMPEG();
    auto& fixtures = SourceTestFixtures::shared();
    std::vector<std::uint32_t> shuffled(kSourceTestFrames);
    for (int i = 0; i < kSourceTestFrames; ++i)
        shuffled[size_t(i)] = std::uint32_t(i);
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(61));
    for (const RampCodec& codec : kRampCodecs) {
        SCOPED_TRACE(codec.file);
        const QString file = fixtures.rampClip(QString::fromLatin1(codec.file), codec.encoding);
        const QByteArray counted =
            fixtures.run(QStringLiteral("ffprobe"), {"-v", "error", "-count_frames", "-select_streams", "v:0",
                                                     "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", file});
        // The n-th data line of framemd5 holds the MD5 of frame n's planes.
        QList<QByteArray> md5s;
        for (const QByteArray& line :
             fixtures.run(QStringLiteral("ffmpeg"), {"-v", "error", "-i", file, "-f", "framemd5", "-"}).split('\n')) {
            if (!line.isEmpty() && !line.startsWith('#'))
                md5s.append(line.split(',').last().trimmed());
        }
        ASSERT_EQ(md5s.size(), kSourceTestFrames);

        KPError error;
        auto source = KRFrameSourceRegistry::shared().frameSourceForPlayable(sourceTestMovie(file), nullptr, &error);
        ASSERT_TRUE(source) << error.localizedFailureReason().toStdString();
        EXPECT_EQ(source->frameCount(), counted.trimmed().replace(",", "").toUInt());
        EXPECT_EQ(source->pixelSize(), QSizeF(256, 144));
        EXPECT_EQ(source->frameRate().framesPerSecond, 24.0);

        std::vector<std::uint32_t> forward, backward;
        for (std::uint32_t n = 0; n < kSourceTestFrames; ++n) {
            forward.push_back(n);
            backward.push_back(kSourceTestFrames - 1 - n);
        }
        for (const auto* order : {&forward, &backward, &shuffled}) {
            for (std::uint32_t n : *order) {
                auto image = source->imageForFrameAtIndex(n, &error);
                ASSERT_TRUE(image) << n << ": " << error.localizedFailureReason().toStdString();
                EXPECT_NEAR(sourceTestCentre(*image), 3.0f * float(n) / 219.0f, 1.5f / 255.0f) << "frame " << n;
            }
        }
        auto& movie = static_cast<KRMovieFrameSource&>(*source);
        for (std::uint32_t n : shuffled)
            EXPECT_EQ(movie.decodedPlanesMD5ForFrameAtIndex(n), md5s[int(n)]) << "frame " << n;
        EXPECT_FALSE(source->imageForFrameAtIndex(kSourceTestFrames, &error));
        EXPECT_EQ(error.domain(), KVErrorDomainKorvaneRendering);
        // A request past the end fails that request only.
        EXPECT_TRUE(source->imageForFrameAtIndex(kSourceTestFrames - 1));
        EXPECT_TRUE(source->imageForFrameAtIndex(0));
    }
}

} // namespace
