#pragma once

#include <QMap>
#include <QString>
#include <optional>

// A probe through libavformat for movie files the atom reader refuses (fragmented movies and
// the like). Callers ask the atom reader first; nothing here is used for files it reads.
struct KPMediaProbeResult
{
    bool hasVideo = false;
    qint32 width = 0;
    qint32 height = 0;
    // The video stream's four-character code, most significant byte first; 0 when unknown.
    quint32 codecTag = 0;
    qint64 frameCount = 0;
    // Frames per second (average); 0 when unknown.
    double frameRate = 0;
    bool hasAudio = false;
    // The "timecode" and "reel_name" tags of the video, a timecode stream or the format.
    QString timecode;
    QString reelName;
    // The format's "creation_time" in whole seconds since 1970; none without one.
    std::optional<qint64> creationTime;
    // The format's tags, keys as they stand.
    QMap<QString, QString> formatTags;
};

// None (with the reason) when libavformat cannot open the file or finds no stream.
std::optional<KPMediaProbeResult> kpProbeMediaFile(const QString& path, QString* reason = nullptr);

