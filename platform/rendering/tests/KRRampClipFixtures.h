#pragma once

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

    // A clip of 60 flat frames whose luma is 16 + 3n, encoded by the arguments given, at 256 × 144
    // or the size given ("1920:1080": made at 256 × 144 and enlarged, the frames being flat).
    QString rampClip(const QString& name, const QStringList& encoding, const QString& size = QString())
    {
        const QString file = path(name);
        const QString enlarged = size.isEmpty() ? QString() : QStringLiteral(",scale=%1:flags=neighbor").arg(size);
        if (!QFile::exists(file))
            run(QStringLiteral("ffmpeg"),
                QStringList{"-v", "error", "-y", "-f", "lavfi", "-i",
                            "color=c=black:s=256x144:r=24:d=3,format=yuv420p,geq=lum='16+N*3':cb=128:cr=128" + enlarged,
                            "-frames:v", QString::number(kSourceTestFrames)} +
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

} // namespace
