#pragma once

// Test helper: FFmpeg makes the fixture movies of the media tests.
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

// The path of the file ffmpeg wrote with the arguments; empty when ffmpeg is missing or fails.
inline QString kpTestFFmpeg(const QTemporaryDir& dir, const QString& name, const QString& arguments)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return {};
    QProcess process;
    const QString path = dir.filePath(name);
    process.start(ffmpeg, QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} +
                              arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts) + QStringList{path});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return path;
}
