#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// A codec component: one of FFmpeg's encoders ('imco', image compressor) or decoders ('imdc',
// image decompressor) for a four-character code of the movie file.
struct KPCodecComponent
{
    quint32 componentType = 0;
    quint32 subtype = 0;
    // FFmpeg's codec name ("prores_ks") and long name.
    QString name;
    QString longName;
    // The pixel-format codes of our table (32, '2vuy', 'yuvs', 'v210', 'v216', 'b64a', 'r4fl')
    // that one of the codec's pixel formats carries without loss, in our table's order.
    QList<quint32> pixelFormats;
};

// The codecs of the installed FFmpeg, by the four-character codes of QuickTime movies.
namespace KPCodecRegistry {
inline constexpr quint32 KPImageCompressorType = 0x696D636F;   // 'imco'
inline constexpr quint32 KPImageDecompressorType = 0x696D6463; // 'imdc'
// Software components of the type for the code (through FFmpeg's MOV video tags), in FFmpeg's
// iteration order; none with AV_CODEC_CAP_HARDWARE.
QList<KPCodecComponent> components(quint32 componentType, quint32 codecType);
// Opens the encoder at 1920 × 1080, time base 1/600, its first pixel format; true when it opens.
bool openEncoder(const KPCodecComponent& component);
// The display name: our resource table first, then FFmpeg's codec descriptor; none when neither
// knows the code. tableReadable (when given) tells whether the table could be read.
std::optional<QString> codecName(quint32 codecType, bool* tableReadable = nullptr);
// Our table's row of a pixel-format code as key and value pairs; empty for a code not in it.
QList<QPair<QString, QString>> pixelFormatDescription(quint32 pixelFormat);
} // namespace KPCodecRegistry
