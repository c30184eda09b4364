#pragma once

#include "platform/core/KPError.h"
#include "platform/image/KPImage.h"

class KPColorSpace;

inline const QString KPImageErrorDomain = QStringLiteral("KPImageErrorDomain");
// Codes of KPImageErrorDomain.
inline constexpr qint64 KPImageErrorInvalidRect = 1;     // infinite, empty or oversized rect
inline constexpr qint64 KPImageErrorInvalidBuffer = 2;   // no buffer or rows too short
inline constexpr qint64 KPImageErrorTooLarge = 3;        // an intermediate would be too large
inline constexpr qint64 KPImageErrorColorConversion = 4; // no transform between the spaces

// Renders images into a caller's buffer (top row first) on a pool of worker threads, by bands
// of rows; runs of pointwise kernels are applied in one pass over blocks of each row.
class KPImageContext
{
public:
    // 0 threads: one per core the process may run on.
    explicit KPImageContext(int threads = 0);
    int numberOfThreads() const { return mThreads; }
    void setNumberOfThreads(int threads);
    // Band height in rows (default 16).
    void setBandHeight(int rows) { mBandHeight = rows > 0 ? rows : 16; }

    // The largest rect a render accepts: sides up to 65536 pixels and 2^28 pixels in all.
    static bool isRenderableRect(const KPRect& rect);

    // Renders the whole-pixel rect (image coordinates) into buffer. With an output space other
    // than the image's, pixels are converted on the way.
    bool render(const KPImage& image, const KPRect& rect, void* buffer, qsizetype bytesPerRow, KPPixelFormat format,
                const std::shared_ptr<const KPColorSpace>& outputSpace = nullptr, KPError* error = nullptr) const;

private:
    int mThreads;
    int mBandHeight = 16;
};
