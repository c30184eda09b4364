#pragma once

#include "platform/core/KPError.h"
#include "platform/rendering/KRFrameRate.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <memory>

// The QuickTime movie of a render: one video track encoded by libavcodec (ProRes 4444, 422 and
// 422 Proxy through prores_ks, H.264 through libx264 at an average bit rate), tagged BT.709 in
// limited range, muxed by libavformat's MOV muxer, with an optional sound track of the PCM
// samples of an AIFF or WAV file at their own rate, cut to the video's length. Frames are float
// RGBA buffers filled top row first, written bottom row first (the render flip's row y = 0 is
// the picture's top); the sides of the movie are those of the frames rounded down to even.
// The writer writes the path it is given; where the movie goes in the end is its caller's
// business.
class KRMovieWriter
{
public:
    enum class Codec { proRes4444, proRes422, proRes422Proxy, H264 };

    struct Settings
    {
        Codec codec = Codec::proRes422;
        QSize size;
        KRFrameRate frameRate;
        // H.264's average bit rate in Mbit/s; 0 leaves libx264's own rate control.
        double bitrateMbps = 0;
        // Empty: no sound track.
        QString soundFilePath;
        // The encoder's threads; 0 lets libavcodec choose.
        int threads = 0;
    };

    // The movie at the path (made or emptied); null with an error for a codec, size or sound
    // file that cannot be used.
    static std::unique_ptr<KRMovieWriter> movieWriterAtPath(const QString& path, const Settings& settings,
                                                            KPError* error = nullptr);
    ~KRMovieWriter();
    KRMovieWriter(const KRMovieWriter&) = delete;
    KRMovieWriter& operator=(const KRMovieWriter&) = delete;

    // The encoded size.
    QSize frameSize() const;
    // One frame of straight float RGBA, top row first; a larger buffer is cut at its right and
    // top edges, a smaller one fails.
    bool appendFrame(const QByteArray& pixels, const QSize& size, KPError* error = nullptr);
    // Drains the encoder, adds the sound up to the video's end, writes the movie's index and
    // syncs the file. Nothing may be appended afterwards.
    bool finish(KPError* error = nullptr);
    std::int64_t framesWritten() const;

    // The rate as a fraction: 23.976, 29.97 and 59.94 (within 0.005) as n × 1000 / 1001, whole
    // rates over 1, others over 1000.
    static void rationalForFrameRate(const KRFrameRate& rate, int* numerator, int* denominator);

private:
    KRMovieWriter();
    struct Impl;
    std::unique_ptr<Impl> d;
};
