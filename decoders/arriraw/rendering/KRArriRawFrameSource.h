#pragma once

#include "platform/rendering/KRFrameSource.h"

#include <QByteArray>
#include <QStringList>

#include <memory>

class KRImportSettings;
class KRPlayable;

// The frames of a numbered ".ari" run (any case), developed by our ARRIRAW decoder: float RGBA
// LogC3 in ALEXA Wide Gamut (the 16-bit codes ÷ 65535), the active area at full size or half size
// (decode modes 2 and 4), the header's project rate and the master record's time code. The frame
// source format "ARRIRAW".
class KRArriRawFrameSource : public KRFrameSource
{
public:
    static bool takesPlayable(const KRPlayable& playable);
    // The decode mode is the import settings' videoDecodeMode (0 without ARRIRAW settings).
    static std::unique_ptr<KRFrameSource> open(const KRPlayable& playable, const std::shared_ptr<KRImportSettings>& settings,
                                               KPError* error = nullptr);
    static std::unique_ptr<KRArriRawFrameSource> openFiles(const QStringList& paths, double framesPerSecond, int decodeMode,
                                                           KPError* error = nullptr);
    ~KRArriRawFrameSource() override;

    std::uint32_t frameCount() const override { return std::uint32_t(fPaths.size()); }
    QSizeF pixelSize() const override { return fSize; }
    KRFrameRate frameRate() const override { return fRate; }
    QString timecode() const override { return fTimecode; }
    int decodeMode() const { return fDecodeMode; }
    std::shared_ptr<KPImage> imageForFrameAtIndex(std::uint32_t index, KPError* error = nullptr) override;

private:
    KRArriRawFrameSource() = default;

    QStringList fPaths;
    QSizeF fSize;
    KRFrameRate fRate;
    QString fTimecode;
    int fDecodeMode = 0;
    // The frame file's bytes, one read a frame into the same buffer.
    QByteArray fBuffer;
};

// Puts the "ARRIRAW" format into the frame source registry; the programs call it at start.
void kvRegisterArriRawFrameSource();
