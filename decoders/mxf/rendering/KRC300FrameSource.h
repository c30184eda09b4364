#pragma once

#include "platform/core/KPOperation.h"
#include "platform/rendering/KRFrameSource.h"

#include <QByteArray>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class KvnMXFFileC300;
class KRPlayable;
struct AVCodecContext;
struct AVFrame;

// A spanned Canon C300 clip (stream files NAME01.MXF, NAME02.MXF …) played as one: the frames
// come from our MXF reader and are decoded by one libavcodec MPEG-2 decoder into float RGBA, in
// display order from the reader's frame entries. The frame source format "C300".
class KRC300FrameSource : public KRFrameSource
{
public:
    // A movie whose file is a first stream file, "NAME01.MXF".
    static bool takesPlayable(const KRPlayable& playable);
    static std::unique_ptr<KRC300FrameSource> open(const KRPlayable& playable, KPError* error = nullptr);
    ~KRC300FrameSource() override;

    std::uint32_t frameCount() const override { return fFrameCount; }
    QSizeF pixelSize() const override { return fSize; }
    KRFrameRate frameRate() const override { return fRate; }
    std::shared_ptr<KPImage> imageForFrameAtIndex(std::uint32_t index, KPError* error = nullptr) override;
    // The MD5 of frame n's decoded planes, as FFmpeg's framemd5 hashes them; empty with the error.
    QByteArray planesMD5ForFrameAtIndex(std::uint32_t index, KPError* error = nullptr);
    // The key-frame spacing assumed where the index marks no key frames (the playable's, else 12).
    int keyFrameInterval() const { return fKeyFrameInterval; }
    std::uint64_t packetsFed() const { return fPacketsFed; }

private:
    KRC300FrameSource() = default;
    const AVFrame* frameAtIndex(std::uint32_t index, KPError* error);
    // The stored frame at which decoding must start to show stored frame s.
    std::uint32_t decodeStartFor(std::uint32_t stored, std::int64_t display) const;
    bool feed(std::uint32_t stored, KPError* error);
    void reset();

    QString fPath;
    std::unique_ptr<KvnMXFFileC300> fReader;
    std::uint32_t fFrameCount = 0;
    QSizeF fSize;
    KRFrameRate fRate;
    int fKeyFrameInterval = 12;
    bool fIndexHasKeyFrames = false;
    // Per stored frame: its display position over the clip and its key-frame flag.
    std::vector<std::int64_t> fDisplay;
    std::vector<bool> fKey;
    // Display position → stored frame.
    std::vector<std::uint32_t> fStoredOfDisplay;
    AVCodecContext* fCodec = nullptr;
    std::optional<std::uint32_t> fNextStored;
    std::int64_t fLastOutput = -1;
    std::map<std::int64_t, AVFrame*> fDecoded;
    std::uint64_t fPacketsFed = 0;
};

// The compressed bytes of frame n of a C300 reader, by its videoDataForIndex:.
class KRMXFFrameExtractOperation : public KPOperation
{
    KP_OBJECT(KRMXFFrameExtractOperation)
public:
    KRMXFFrameExtractOperation() = default;
    void setReader(std::shared_ptr<KvnMXFFileC300> reader) { fReader = std::move(reader); }
    void setFrameIndex(std::uint32_t index) { fIndex = index; }
    void main() override;
    // Null when the frame does not exist.
    QByteArray frameData() const { return fData; }

private:
    std::shared_ptr<KvnMXFFileC300> fReader;
    std::uint32_t fIndex = 0;
    QByteArray fData;
};

// One compressed MPEG-2 frame (an intra frame, or one that needs no other) decoded by libavcodec
// into a float RGBA image.
class KRFrameDecompressOperation : public KPOperation
{
    KP_OBJECT(KRFrameDecompressOperation)
public:
    KRFrameDecompressOperation() = default;
    void setFrameData(const QByteArray& data) { fData = data; }
    void main() override;
    // Null with error() set when the bytes do not decode.
    std::shared_ptr<KPImage> image() const { return fImage; }
    KPError error() const { return fError; }

private:
    QByteArray fData;
    std::shared_ptr<KPImage> fImage;
    KPError fError;
};

// Puts the "C300" format into the frame source registry; the programs call it at start.
void kvRegisterC300FrameSource();
