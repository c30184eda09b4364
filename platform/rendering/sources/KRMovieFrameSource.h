#pragma once

#include "platform/rendering/KRFrameSource.h"

#include <QByteArray>
#include <memory>

class KRPlayable;

// Movie files (MOV/MP4, MXF, AVI) through libavformat and libavcodec. Frame n is the frame whose
// presentation time less the stream's start is n frame durations. A request seeks to the last
// key frame at or before n and decodes forward, going back one more key frame when the first
// frame decoded is already past n (the leading B-frames of an open GOP); the next frame in order
// needs no seek. The last 4 frames are kept.
class KRMovieFrameSource : public KRFrameSource
{
public:
    ~KRMovieFrameSource() override;
    // True for a playable that plays a movie file.
    static bool takesPlayable(const KRPlayable& playable);
    static std::unique_ptr<KRFrameSource> open(const KRPlayable& playable, KPError* error);

    std::uint32_t frameCount() const override;
    QSizeF pixelSize() const override;
    KRFrameRate frameRate() const override;
    QString timecode() const override;
    std::shared_ptr<KPImage> imageForFrameAtIndex(std::uint32_t index, KPError* error = nullptr) override;

    // For tests: the MD5 of frame n's decoded planes (FFmpeg's framemd5).
    QByteArray decodedPlanesMD5ForFrameAtIndex(std::uint32_t index, KPError* error = nullptr);
    quint64 framesDecoded() const override;

private:
    KRMovieFrameSource();
    struct Impl;
    std::unique_ptr<Impl> d;
};
