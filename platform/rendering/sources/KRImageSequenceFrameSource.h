#pragma once

#include "platform/rendering/KRFrameSource.h"

#include <memory>

class KRPlayable;

// A file per frame (DPX, TIFF, PNG, JPEG, EXR) through libavcodec's image decoders. Frame n is
// the file prefix + (startFrame + n, zero-padded to numberOfDigits) + postfix; every frame must
// have the size of the first.
class KRImageSequenceFrameSource : public KRFrameSource
{
public:
    ~KRImageSequenceFrameSource() override;
    // True for a sequence whose postfix names an image format taken here.
    static bool takesPlayable(const KRPlayable& playable);
    static std::unique_ptr<KRFrameSource> open(const KRPlayable& playable, KPError* error);
    // One file as a sequence of one frame, its format told by its extension (a still's file
    // name need not end in a frame number).
    static std::unique_ptr<KRFrameSource> openFile(const QString& path, KPError* error);

    std::uint32_t frameCount() const override;
    QSizeF pixelSize() const override;
    KRFrameRate frameRate() const override;
    std::shared_ptr<KPImage> imageForFrameAtIndex(std::uint32_t index, KPError* error = nullptr) override;
    quint64 framesDecoded() const override;

    QString pathOfFrameAtIndex(std::uint32_t index) const;

private:
    KRImageSequenceFrameSource();
    // The source once its first frame decodes; null (with its error) otherwise.
    static std::unique_ptr<KRFrameSource> withFirstFrame(std::unique_ptr<KRImageSequenceFrameSource> source, KPError* error);
    struct Impl;
    std::unique_ptr<Impl> d;
};
