/*
 * Finds command-line tools on the search path, runs them and hands their output to tests as a
 * path, a JSON object or text. The wrappers go through run, which blocks until the tool ends and
 * reduces a failure to a null array; from there it becomes a null path, an empty object or an
 * empty string. Tests call has first when they want to skip rather than fail.
 */
#pragma once

// Test helpers: FFmpeg makes the fixtures; ffprobe, mediainfo and exiftool tell what they hold.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

namespace KQOracle {

inline bool has(const char* tool)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty();
}

// Standard output of a tool; a null array when it is missing or fails.
inline QByteArray run(const char* tool, const QStringList& arguments)
{
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(tool));
    if (program.isEmpty())
        return {};
    QProcess process;
    process.start(program, arguments);
    // Waits up to 120 seconds. A timeout, a crash and a nonzero exit code are treated alike, and
    // partial output is discarded.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    QByteArray out = process.readAllStandardOutput();
    // A tool that succeeds without printing must not look like a failure, since ffmpeg below tells
    // the two apart by isNull.
    return out.isNull() ? QByteArray("") : out;
}

inline QString ffmpeg(const QTemporaryDir& dir, const QString& name, const QString& arguments)
{
    const QString path = dir.filePath(name);
    // The arguments are split at spaces and quotes have no effect, so no single argument may
    // contain a space. The path is added as its own item and may.
    const QStringList args = QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} +
                             arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts) + QStringList{path};
    return run("ffmpeg", args).isNull() ? QString() : path;
}

inline QJsonObject ffprobe(const QString& path)
{
    const QByteArray out = run("ffprobe", {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                                           QStringLiteral("-show_format"), QStringLiteral("-of"), QStringLiteral("json"), path});
    // Output that is not JSON gives a null document, whose object is empty.
    return QJsonDocument::fromJson(out).object();
}

// The first stream of a codec tag ("tmcd").
inline QJsonObject ffprobeStream(const QJsonObject& probe, const QString& tag)
{
    for (const QJsonValue& stream : probe.value(QStringLiteral("streams")).toArray())
        if (stream.toObject().value(QStringLiteral("codec_tag_string")).toString() == tag)
            return stream.toObject();
    return {};
}

inline QJsonObject exiftool(const QString& path, const QStringList& tags)
{
    // -a keeps duplicate tags and -G1 puts the group before each name, so lookups need the form
    // "Keys:Name". Without output the array is empty and at(0) leads to an empty object.
    const QByteArray out = run("exiftool", QStringList{QStringLiteral("-j"), QStringLiteral("-n"), QStringLiteral("-a"),
                                                       QStringLiteral("-G1")} + tags + QStringList{path});
    return QJsonDocument::fromJson(out).array().at(0).toObject();
}

inline QString mediainfo(const QString& path, const QString& inform)
{
    return QString::fromUtf8(run("mediainfo", {QStringLiteral("--Inform=") + inform, path})).trimmed();
}

} // namespace KQOracle
