#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

// What the renderer asks of a playable clip. Category 0 is frame-based playback, 1 movie-based.
class KRPlayingEssentials
{
public:
    virtual ~KRPlayingEssentials() = default;
    virtual QString name() const = 0;
    virtual QUrl URIIdentifier() const = 0;
    virtual qint32 playingCateogory() const = 0;
    virtual qint32 headerType() const = 0;
    virtual QString fileFormat() const = 0;
    virtual QString codec() const = 0;
    virtual QVariant fps() const = 0;
    virtual QVariant pixelWidth() const = 0;
    virtual QVariant pixelHeight() const = 0;
    virtual QVariant frameCount() const = 0;
    virtual QVariant inPoint() const = 0;
    virtual QVariant outPointInclusive() const = 0;
    virtual QString importPluginIdentifier() const = 0;
    // Optional operations: clips of the media-file model leave them unanswered.
    virtual QVariant rawPixelWidth() const { return QVariant(); }
    virtual QVariant rawPixelHeight() const { return QVariant(); }
    virtual QVariant keyFrameInterval() const { return QVariant(); }
};
