#pragma once

// Our ARRIRAW development: the frame header, the decoder settings, the caller's RGB buffer and
// the decode from the packed 12-bit mosaic to 16-bit LogC3 RGB in ALEXA Wide Gamut.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace KVARRIRaw {

constexpr std::size_t kHeaderSize = 4096;

// The result of an operation: no error, or an error with its message.
class ErrorValue
{
public:
    ErrorValue() = default;
    explicit ErrorValue(std::string message) : fMessage(std::move(message)), fError(true) {}
    bool isError() const { return fError; }
    const char* getMsg() const { return fMessage.c_str(); }

private:
    std::string fMessage;
    bool fError = false;
};

// The 4096-byte header of one frame, as read from its bytes or its file.
class RawImageMetadata
{
public:
    const std::uint8_t* arriFileHeader() const { return fHeader.data(); }
    bool isValid() const { return fValid; }

    std::uint32_t u32(int offset) const;
    float f32(int offset) const;
    // The text of a field: empty when its first byte is 0xFF, else its bytes up to the first zero
    // byte or the field's end.
    std::string text(int offset, int width) const;

private:
    friend class ArriRawImageDecoder;
    friend class ArriRawImageReader;
    ErrorValue readHeader(const std::uint8_t* bytes, std::size_t length);

    std::array<std::uint8_t, kHeaderSize> fHeader{};
    bool fValid = false;
};

// The settings of a decode; the numbers keep the places the decoder's callers give them.
class ArriRawDecoderSettings
{
public:
    enum DownscaleMode { Downscale0 = 0, Downscale1 = 1, Downscale2 = 2 };
    // 0: bilinear, 2: Malvar-He-Cutler.
    enum DeBayeringMode { DeBayerBilinear = 0, DeBayerMHC = 2 };

    ErrorValue setFromFileHeader(const RawImageMetadata& metadata);
    ErrorValue setDownscaleMode(int mode);
    ErrorValue setDeBayeringMode(int mode);
    ErrorValue setColorSpace(int space);
    ErrorValue setAnamorphFactor(double factor);
    // Factor 2 with proxy mode on decodes at half size, each 2 × 2 cell binned into one pixel.
    ErrorValue setProxyFactor(int factor);
    ErrorValue setProxyMode(bool on);
    // The header's version field.
    double getProcessingSettingsVersion() const { return fVersion; }

    // Recorded; the downscale mode, colour space and anamorphic factor change nothing in our output.
    int downscaleMode() const { return fDownscale; }
    int deBayeringMode() const { return fDeBayering; }
    int colorSpace() const { return fColorSpace; }
    double anamorphFactor() const { return fAnamorph; }
    int proxyFactor() const { return fProxyFactor; }
    bool proxyMode() const { return fProxyMode; }
    bool halfSize() const { return fProxyMode && fProxyFactor == 2; }

private:
    double fVersion = 0;
    int fDownscale = 1;
    int fDeBayering = 0;
    int fColorSpace = 0;
    double fAnamorph = 1.0;
    int fProxyFactor = 1;
    bool fProxyMode = false;
};

// The caller's buffer of interleaved R, G, B unsigned 16-bit samples, row after row.
template <typename T> class RgbImageDataTpl
{
public:
    ErrorValue map(T* buffer, std::size_t sizeInBytes, int height, int width, const char* layout, int unused)
    {
        (void)unused;
        if (std::string(layout ? layout : "") != "RGB") {
            return ErrorValue("KVARRIRAW - unsupported buffer layout");
        }
        if (width <= 0 || height <= 0 || sizeInBytes < std::size_t(width) * std::size_t(height) * 3 * sizeof(T)) {
            return ErrorValue("KVARRIRAW - buffer too small");
        }
        mChannelMem = buffer;
        mWidth = width;
        mHeight = height;
        mSize = sizeInBytes;
        return {};
    }
    T* mChannelMem = nullptr;
    int mWidth = 0;
    int mHeight = 0;
    std::size_t mSize = 0;
};

// Reads the header of a frame file by path.
class ArriRawImageReader
{
public:
    ErrorValue read(RawImageMetadata& metadata, const char* path);
};

class ArriRawImageDecoder
{
public:
    ErrorValue read(RawImageMetadata& metadata, const std::uint8_t* bytes, std::size_t length);
    ErrorValue setup(const ArriRawDecoderSettings& settings);
    ErrorValue setNumCpus(int count);
    // Decodes the frame into the mapped buffer, which must have the output size: the active area,
    // or half of it in the half-size mode.
    ErrorValue read(RgbImageDataTpl<std::uint16_t>& image, const std::uint8_t* bytes, std::size_t length);

private:
    ArriRawDecoderSettings fSettings;
    int fCpus = 1;
};

// The geometry and levels of a frame, checked against its length; the refusal's text otherwise.
struct FrameLayout
{
    int rawWidth = 0;
    int rawHeight = 0;
    int activeLeft = 0;
    int activeTop = 0;
    int activeWidth = 0;
    int activeHeight = 0;
};
ErrorValue frameLayout(const RawImageMetadata& metadata, std::size_t length, FrameLayout* layout);

// The full raw mosaic, rawWidth × rawHeight samples: 32-bit little-endian words read from their most
// significant bit, 12 bits a sample, the two samples of each column pair swapped.
void unpack12(const std::uint8_t* data, std::size_t length, int rawWidth, int rawHeight, std::uint16_t* out);

// The frame developed up to the log encoding: width × height × 3 floats (R, G, B of the header's
// matrix applied to the white-balanced, debayered sensor signal, white 1), the output size.
ErrorValue developLinear(const RawImageMetadata& metadata, const std::uint8_t* bytes, std::size_t length,
                         const ArriRawDecoderSettings& settings, int cpus, std::vector<float>* rgb, int* width, int* height);

// The colour of site (x, y) of the full raw image: 0 red, 1 green, 2 blue (G R / B G from the origin).
inline int cfaColour(int x, int y)
{
    return (y & 1) == 0 ? ((x & 1) ? 0 : 1) : ((x & 1) ? 1 : 2);
}

// One row of the LogC3 scene-linear table: t = c log10(a L + b) + d above the cut, e L + f below.
struct LogC3Row
{
    int ei;
    double cut, a, b, c, d, e, f;
};
// The row of an exposure index: between rows the row below, below 160 the 160 row, above 1600
// the 1600 row.
const LogC3Row& logC3RowForASA(unsigned asa);
double logC3Encode(const LogC3Row& row, double linear);
double logC3Decode(const LogC3Row& row, double t);
// The sensor's clip in 12-bit LogC3 codes at an exposure index.
int maxCodeValueForASA(int asa);

} // namespace KVARRIRaw
