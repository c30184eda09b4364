/*
 * Answers questions about FFmpeg's codecs in terms of QuickTime four-character codes. A code is
 * turned into an FFmpeg codec ID through the MOV video tags; that ID selects the components to
 * list and serves as the fallback when looking up a display name. A listed component carries
 * FFmpeg's codec name, which openEncoder looks up again for a trial opening. Two constant tables
 * support this: the pixel formats compiled in here, and the names parsed from a Qt resource on
 * first use and then kept.
 */
#include "platform/media/KPCodecRegistry.h"

#include "platform/media/KPMediaTypes.h"

#include <QFile>
#include <QHash>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace {

struct KPCodecPixelFormatRow
{
    quint32 code;
    const char* name;
    const char* description;
    // FFmpeg's pixel formats that carry the code's samples without loss; AV_PIX_FMT_NONE ends.
    AVPixelFormat carriers[5];
};

// Our own table: the codes the QuickTime helpers ask about, with FFmpeg's lossless carriers.
const KPCodecPixelFormatRow kpCodecPixelFormats[] = {
    {32, "32ARGB", "8-bit ARGB, 4 bytes per pixel",
     {AV_PIX_FMT_ARGB, AV_PIX_FMT_BGRA, AV_PIX_FMT_RGBA, AV_PIX_FMT_ABGR, AV_PIX_FMT_NONE}},
    {kpFourCC("2vuy"), "2vuy", "8-bit Y'CbCr 4:2:2, Cb Y'0 Cr Y'1",
     {AV_PIX_FMT_UYVY422, AV_PIX_FMT_YUV422P, AV_PIX_FMT_NONE}},
    {kpFourCC("yuvs"), "yuvs", "8-bit Y'CbCr 4:2:2, Y'0 Cb Y'1 Cr",
     {AV_PIX_FMT_YUYV422, AV_PIX_FMT_YUV422P, AV_PIX_FMT_NONE}},
    {kpFourCC("v210"), "v210", "10-bit Y'CbCr 4:2:2, 6 pixels in 16 bytes",
     {AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUV422P10BE, AV_PIX_FMT_NONE}},
    {kpFourCC("v216"), "v216", "16-bit Y'CbCr 4:2:2, little-endian Cb Y'0 Cr Y'1",
     {AV_PIX_FMT_YUV422P16LE, AV_PIX_FMT_YUV422P16BE, AV_PIX_FMT_NONE}},
    {kpFourCC("b64a"), "b64a", "16-bit big-endian ARGB, 8 bytes per pixel",
     {AV_PIX_FMT_RGBA64BE, AV_PIX_FMT_RGBA64LE, AV_PIX_FMT_BGRA64BE, AV_PIX_FMT_BGRA64LE, AV_PIX_FMT_NONE}},
    {kpFourCC("r4fl"), "r4fl", "32-bit float A Y'CbCr 4:4:4:4",
     {AV_PIX_FMT_GBRAPF32LE, AV_PIX_FMT_GBRAPF32BE, AV_PIX_FMT_NONE}},
};

// MKTAG puts its first argument in the least significant byte, so the code's top byte goes first.
// '2vuy' is 0x32767579 here and becomes the tag 0x79757632. An unknown code gives
// AV_CODEC_ID_NONE, which callers test for.
AVCodecID kpCodecIDForCode(quint32 code)
{
    const AVCodecTag* const tags[] = {avformat_get_mov_video_tags(), nullptr};
    const unsigned tag = MKTAG(char(code >> 24), char(code >> 16), char(code >> 8), char(code));
    return av_codec_get_id(tags, tag);
}

QList<quint32> kpCodecPixelFormatsOf(const AVCodec* codec)
{
    QList<quint32> result;
    // A codec that lists no formats gets an empty result; this says nothing about what it accepts.
    if (!codec->pix_fmts)
        return result;
    for (const KPCodecPixelFormatRow& row : kpCodecPixelFormats) {
        bool carried = false;
        // Both lists end at AV_PIX_FMT_NONE. Once one pair matches, carried stops both loops, so a
        // row is added at most once however many of its carriers the codec has.
        for (const AVPixelFormat* format = codec->pix_fmts; *format != AV_PIX_FMT_NONE && !carried; ++format)
            for (const AVPixelFormat* carrier = row.carriers; *carrier != AV_PIX_FMT_NONE && !carried; ++carrier)
                carried = *format == *carrier;
        if (carried)
            result.append(row.code);
    }
    return result;
}

struct KPCodecNameTable
{
    bool readable = false;
    QHash<quint32, QString> names;
};

const KPCodecNameTable& kpCodecNameTable()
{
    // The static initializer runs once, even with several threads calling. A failed open is kept
    // too: readable stays false and the file isn't tried again.
    static const KPCodecNameTable table = [] {
        KPCodecNameTable t;
        QFile file(QStringLiteral(":/platform/media/KPCodecNames.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return t;
        t.readable = true;
        for (const QByteArray& line : file.readAll().split('\n')) {
            // A usable line is four bytes of code, a tab and at least one more byte. The size test
            // comes first because at(4) needs that many bytes. A code that begins with '#' can't
            // be listed, since its line counts as a comment.
            if (line.size() < 6 || line.startsWith('#') || line.at(4) != '\t')
                continue;
            // The casts through quint8 keep bytes from 0x80 up from being sign-extended where char
            // is signed: 0xA9 must give 0x000000A9, not 0xFFFFFFA9, which would flood the other
            // three bytes.
            const quint32 code = (quint32(quint8(line[0])) << 24) | (quint32(quint8(line[1])) << 16) |
                                 (quint32(quint8(line[2])) << 8) | quint32(quint8(line[3]));
            // A later line for the same code replaces the earlier one. Trimming also drops the
            // carriage return of a file with CRLF line ends.
            t.names.insert(code, QString::fromUtf8(line.mid(5)).trimmed());
        }
        return t;
    }();
    return table;
}

} // namespace

QList<KPCodecComponent> KPCodecRegistry::components(quint32 componentType, quint32 codecType)
{
    QList<KPCodecComponent> result;
    const bool encoders = componentType == KPImageCompressorType;
    if (!encoders && componentType != KPImageDecompressorType)
        return result;
    const AVCodecID id = kpCodecIDForCode(codecType);
    if (id == AV_CODEC_ID_NONE)
        return result;
    // av_codec_iterate keeps its place in state, which must start as null and be left alone
    // between calls.
    void* state = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&state)) {
        if (codec->id != id || (encoders ? !av_codec_is_encoder(codec) : !av_codec_is_decoder(codec)))
            continue;
        if (codec->capabilities & AV_CODEC_CAP_HARDWARE)
            continue;
        KPCodecComponent component;
        component.componentType = componentType;
        component.subtype = codecType;
        component.name = QString::fromLatin1(codec->name);
        component.longName = QString::fromUtf8(codec->long_name ? codec->long_name : "");
        component.pixelFormats = kpCodecPixelFormatsOf(codec);
        result.append(component);
    }
    return result;
}

// Looks the encoder up by the component's name alone; componentType and subtype aren't consulted.
// The context exists just for the trial and is freed whether or not it opens.
bool KPCodecRegistry::openEncoder(const KPCodecComponent& component)
{
    const QByteArray name = component.name.toLatin1();
    const AVCodec* codec = avcodec_find_encoder_by_name(name.constData());
    if (!codec || codec->type != AVMEDIA_TYPE_VIDEO)
        return false;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context)
        return false;
    context->width = 1920;
    context->height = 1080;
    context->time_base = AVRational{1, 600};
    // The first listed format is the one tried, with 4:2:0 as the fallback for an encoder that
    // lists none.
    context->pix_fmt = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    const bool opened = avcodec_open2(context, codec, nullptr) == 0;
    avcodec_free_context(&context);
    return opened;
}

// tableReadable is set before the first return, so a caller can tell an unknown code from an
// unreadable table even when no name comes back.
std::optional<QString> KPCodecRegistry::codecName(quint32 codecType, bool* tableReadable)
{
    const KPCodecNameTable& table = kpCodecNameTable();
    if (tableReadable)
        *tableReadable = table.readable;
    const auto named = table.names.constFind(codecType);
    if (named != table.names.cend())
        return *named;
    const AVCodecID id = kpCodecIDForCode(codecType);
    const AVCodecDescriptor* descriptor = id == AV_CODEC_ID_NONE ? nullptr : avcodec_descriptor_get(id);
    if (!descriptor)
        return std::nullopt;
    return QString::fromUtf8(descriptor->long_name ? descriptor->long_name : descriptor->name);
}

// The carriers are joined under FFmpeg's own names, so 'v210' gives "yuv422p10le, yuv422p10be" as
// its third value.
QList<QPair<QString, QString>> KPCodecRegistry::pixelFormatDescription(quint32 pixelFormat)
{
    QList<QPair<QString, QString>> result;
    for (const KPCodecPixelFormatRow& row : kpCodecPixelFormats) {
        if (row.code != pixelFormat)
            continue;
        QStringList carriers;
        for (const AVPixelFormat* carrier = row.carriers; *carrier != AV_PIX_FMT_NONE; ++carrier)
            carriers.append(QString::fromLatin1(av_get_pix_fmt_name(*carrier)));
        result.append({QStringLiteral("PixelFormat"), QString::fromLatin1(row.name)});
        result.append({QStringLiteral("Description"), QString::fromLatin1(row.description)});
        result.append({QStringLiteral("FFmpegPixelFormats"), carriers.join(QStringLiteral(", "))});
    }
    return result;
}
