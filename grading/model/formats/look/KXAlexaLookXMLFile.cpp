#include "grading/model/formats/look/KXAlexaLookXMLFile.h"

#include "platform/core/KPFormat.h"
#include "platform/core/KPLog.h"
#include "utilities/colour/KUTriple.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QtEndian>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool isSpace(QChar c)
{
    return c.isSpace();
}

// A number at the start of text[at …] after white space, in the C locale: [+-]digits[.digits]
// [e[+-]digits]; advances at past it. False (at unchanged) when none begins there.
bool scanNumber(QStringView text, qsizetype& at, double& value)
{
    qsizetype i = at;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    const qsizetype start = i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    const qsizetype digitsStart = i;
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
        ++i;
    qsizetype digits = i - digitsStart;
    if (i < text.size() && text[i] == u'.') {
        ++i;
        const qsizetype fractionStart = i;
        while (i < text.size() && text[i].unicode() >= '0' && text[i].unicode() <= '9')
            ++i;
        digits += i - fractionStart;
    }
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype e = i + 1;
        if (e < text.size() && (text[e] == u'+' || text[e] == u'-'))
            ++e;
        const qsizetype exponentStart = e;
        while (e < text.size() && text[e].unicode() >= '0' && text[e].unicode() <= '9')
            ++e;
        if (e > exponentStart)
            i = e;
    }
    // The number's characters are ASCII here; a longer one than any float needs is refused.
    char buffer[128];
    qsizetype length = 0;
    for (qsizetype k = start; k < i; ++k) {
        if (length == qsizetype(sizeof buffer))
            return false;
        const char c = char(text[k].unicode());
        if (length == 0 && c == '+')
            continue;
        buffer[length++] = c;
    }
    double parsed = 0.0;
    const auto result = std::from_chars(buffer, buffer + length, parsed);
    if (result.ec != std::errc() || !std::isfinite(parsed) || std::abs(parsed) > std::numeric_limits<float>::max())
        return false;
    value = parsed;
    at = i;
    return true;
}

// The float a text begins with, 0 when it does not begin with a number.
float floatValue(QStringView text)
{
    qsizetype at = 0;
    double value = 0.0;
    return scanNumber(text, at, value) ? float(value) : 0.0f;
}

// The integer a text begins with (a fraction cut off), 0 when it does not begin with one.
long long integerValue(QStringView text)
{
    qsizetype at = 0;
    double value = 0.0;
    if (!scanNumber(text, at, value))
        return 0;
    return (long long)std::trunc(std::clamp(value, -1e15, 1e15));
}

// The value of the line at data when it is the form this file writes, two tabs, four digits and
// a line feed (eight bytes readable there): read with a few word operations.
inline bool writtenLineValue(const char* data, unsigned& value)
{
    quint64 word;
    std::memcpy(&word, data, sizeof word);
    word = qFromLittleEndian(word);
    // A digit's high nibble is 3 and stays 3 with 6 added to it.
    const quint64 digits = 0x0000F0F0F0F00000ull;
    if ((((word & 0x00FF00000000FFFFull) ^ 0x000A000000000909ull) | ((word & digits) ^ 0x0000303030300000ull) |
         (((word + 0x0000060606060000ull) & digits) ^ 0x0000303030300000ull)) != 0)
        return false;
    // Digit pairs, then the pairs, by multiplication (the first digit is the lowest byte).
    const quint64 pairs = ((((word >> 16) & 0x0F0F0F0Full) * 0xA01) >> 8) & 0x00FF00FFull;
    value = unsigned(((pairs * 0x640001) >> 16) & 0xFFFF);
    return true;
}

// The same for two tabs, three digits and a line feed (the lower values of a tone map).
inline bool writtenShortLineValue(const char* data, unsigned& value)
{
    quint64 word;
    std::memcpy(&word, data, sizeof word);
    word = qFromLittleEndian(word);
    const quint64 digits = 0x000000F0F0F00000ull;
    if ((word & 0x0000FF000000FFFFull) != 0x00000A0000000909ull || (word & digits) != 0x0000003030300000ull ||
        ((word + 0x0000000606060000ull) & digits) != 0x0000003030300000ull)
        return false;
    value = unsigned(((word >> 16) & 0x0F) * 100 + ((word >> 24) & 0x0F) * 10 + ((word >> 32) & 0x0F));
    return true;
}

#if defined(__SSE2__)
// Two lines at data in the written form (sixteen bytes readable there), read together: their
// values, or false when either is another form.
inline bool writtenLinePairValues(const char* data, quint16* values)
{
    // Each byte against the form: a tab or line feed must be that byte, a digit XOR '0' is 0 to 9.
    const __m128i form = _mm_setr_epi8('\t', '\t', '0', '0', '0', '0', '\n', '\t', '\t', '0', '0', '0', '0', '\n', 0, 0);
    const __m128i limit = _mm_setr_epi8(0, 0, 9, 9, 9, 9, 0, 0, 0, 9, 9, 9, 9, 0, -1, -1);
    const __m128i bytes = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)), form);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(bytes, limit), limit)) != 0xFFFF)
        return false;
    // The digits, now 0 to 9 (the other bytes 0), weighted and summed line by line.
    const __m128i zero = _mm_setzero_si128();
    const __m128i first = _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), _mm_setr_epi16(0, 0, 1000, 100, 10, 1, 0, 0));
    const __m128i second = _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), _mm_setr_epi16(0, 1000, 100, 10, 1, 0, 0, 0));
    const __m128i sums = _mm_madd_epi16(_mm_packs_epi32(first, second), _mm_set1_epi16(1));
    const __m128i both = _mm_add_epi32(sums, _mm_srli_epi64(sums, 32));
    values[0] = quint16(_mm_cvtsi128_si32(both));
    values[1] = quint16(_mm_cvtsi128_si32(_mm_srli_si128(both, 8)));
    return true;
}
#endif

// The values of a tone map's UTF-8 text, one a line, in a single pass (a line that is not plain
// digits is read as integerValue reads it).
QByteArray toneMapValues(QByteArrayView text)
{
    const char* const data = text.data();
    const qsizetype size = text.size();
    // Room for a full tone map; more lines grow it.
    QByteArray out(qsizetype(sizeof(quint16)) * (KXAlexaLookXMLFile::kToneMapValueCount + 1), Qt::Uninitialized);
    auto* values = reinterpret_cast<quint16*>(out.data());
    qsizetype count = 0;
    auto blank = [](char c) { return c == '\t' || c == ' ' || c == '\r'; };
    for (qsizetype from = 0; from <= size; ++count) {
        if (count * qsizetype(sizeof(quint16)) == out.size()) {
            out.resize(out.size() * 2);
            values = reinterpret_cast<quint16*>(out.data());
        }
        unsigned value = 0;
        // A run of lines in the written form, without the checks of the general line.
        const qsizetype room = out.size() / qsizetype(sizeof(quint16)) - 1;
#if defined(__SSE2__)
        while (count + 1 < room && size - from >= 16 && writtenLinePairValues(data + from, values + count)) {
            count += 2;
            from += 14;
        }
#endif
        while (count < room && size - from >= 8 && writtenLineValue(data + from, value)) {
            values[count++] = quint16(value);
            from += 7;
        }
        value = 0;
        if (size - from >= 8) {
            if (writtenShortLineValue(data + from, value)) {
                values[count] = quint16(value);
                from += 6;
                continue;
            }
        }
        qsizetype i = from;
        while (i < size && (data[i] == '\t' || data[i] == ' '))
            ++i;
        const qsizetype digits = i;
        while (i < size && unsigned(data[i] - '0') < 10 && i - digits < 6)
            value = value * 10 + unsigned(data[i++] - '0');
        if (i > digits && i < size && data[i] == '\n') {
            // The common line: blanks, digits, a line feed.
            values[count] = quint16(std::min(value, 65535u));
            from = i + 1;
            continue;
        }
        bool plain = i > digits;
        while (i < size && blank(data[i]))
            ++i;
        plain = plain && (i == size || data[i] == '\n');
        qsizetype to = i;
        while (to < size && data[to] != '\n')
            ++to;
        values[count] =
            plain ? quint16(std::min(value, 65535u))
                  : quint16(std::clamp<long long>(integerValue(QString::fromUtf8(text.sliced(from, to - from))), 0, 65535));
        from = to + 1;
    }
    out.truncate(count * qsizetype(sizeof(quint16)));
    return out;
}

// Three numbers separated by white space; null when fewer can be scanned.
std::shared_ptr<KURGBTriple> scanTriple(QStringView text)
{
    qsizetype at = 0;
    double values[3];
    for (double& value : values)
        if (!scanNumber(text, at, value))
            return nullptr;
    return KURGBTriple::tripleWithRed(float(values[0]), float(values[1]), float(values[2]));
}

QByteArray tripleText(const std::shared_ptr<KURGBTriple>& triple)
{
    const float r = triple ? triple->red() : 0.0f;
    const float g = triple ? triple->green() : 0.0f;
    const float b = triple ? triple->blue() : 0.0f;
    return kpFormat(QStringLiteral("%.5f %.5f %.5f"), r, g, b).toUtf8();
}

QString tripleDescription(const std::shared_ptr<KURGBTriple>& triple)
{
    return triple ? triple->description() : QStringLiteral("(null)");
}

} // namespace

std::shared_ptr<KXAlexaLookXMLFile> KXAlexaLookXMLFile::lookWithPath(const QString& path)
{
    auto look = std::make_shared<KXAlexaLookXMLFile>();
    return look->initWithPath(path) ? look : nullptr;
}

std::shared_ptr<KXAlexaLookXMLFile> KXAlexaLookXMLFile::lookWithData(const QByteArray& data)
{
    auto look = std::make_shared<KXAlexaLookXMLFile>();
    return look->initWithData(data) ? look : nullptr;
}

bool KXAlexaLookXMLFile::init()
{
    return initWithPath(QString());
}

bool KXAlexaLookXMLFile::initWithPath(const QString& path)
{
    mSaturation = 0.0f;
    mPrinterLights = mSlope = mOffset = mPower = nullptr;
    mToneMapChannelCount = 0;
    mToneMapData.clear();
    if (!KXSidecarXMLFile::initWithPath(path))
        return false;
    return path.isEmpty() || parseXMLFile(path);
}

bool KXAlexaLookXMLFile::initWithData(const QByteArray& data)
{
    if (!initWithPath(QString()))
        return false;
    return data.isNull() || parseXMLData(data);
}

void KXAlexaLookXMLFile::elementEnded(const QString& name)
{
    const QStringList& tags = tagsStack();
    if (tags.size() <= 1) {
        popElement();
        return;
    }
    const QString parent = tags.at(tags.size() - 2);
    const Attributes attributes = attributeStack().isEmpty() ? Attributes() : attributeStack().last();
    const QByteArrayView utf8 = currentUTF8Value().trimmed();

    const bool toneMap = name == QLatin1String("ToneMapLut");
    // The text of a value element (a tone map is read from its bytes).
    const QString text = toneMap ? QString() : QString::fromUtf8(utf8);
    if (name == QLatin1String("Saturation")) {
        mSaturation = floatValue(text);
    } else if (name == QLatin1String("PrinterLight")) {
        if (auto triple = scanTriple(text))
            mPrinterLights = triple;
        else
            kpLog(QStringLiteral("ERROR: can't parse PrinterLight values"));
    } else if (toneMap) {
        if (integerValue(attributes.value(QStringLiteral("rows"))) != kToneMapValueCount) {
            kpLogFormat(QStringLiteral("ERROR: rows for ToneMapLut have to be %i"), kToneMapValueCount);
        } else if (!attributes.contains(QStringLiteral("cols"))) {
            kpLog(QStringLiteral("ERROR: cols for ToneMapLut not specified"));
        } else if (integerValue(attributes.value(QStringLiteral("cols"))) != 1) {
            kpLog(QStringLiteral("ERROR: cols for ToneMapLut must be 1"));
        } else {
            const QByteArray buffer = toneMapValues(utf8);
            kpLogFormat(QStringLiteral("DEBUG: setting theToneMapData of length %i"), int(buffer.size()));
            mToneMapData = buffer;
            const int count = int(buffer.size() / 2);
            if (count == kToneMapValueCount) {
                mToneMapChannelCount = 1;
            } else {
                // Kept for the caller to see, but neither applied nor written.
                mToneMapChannelCount = 0;
                kpLogFormat(QStringLiteral("ERROR: ToneMapLut must hold 4096 values (has %i)"), count);
            }
        }
    }
    if (parent == QLatin1String("SOPNode")) {
        std::shared_ptr<KURGBTriple>* target = nullptr;
        if (name == QLatin1String("Slope"))
            target = &mSlope;
        else if (name == QLatin1String("Offset"))
            target = &mOffset;
        else if (name == QLatin1String("Power"))
            target = &mPower;
        if (target) {
            if (auto triple = scanTriple(text))
                *target = triple;
            else
                kpLogFormat(QStringLiteral("ERROR: can't parse %@ values"), name);
        }
    }
    popElement();
}

QByteArray KXAlexaLookXMLFile::fileData() const
{
    QByteArray out;
    out.reserve(mToneMapChannelCount == 1 ? 32 * 1024 : 512);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<adicam version=\"1.0\" camera=\"alexa\">\n";
    out += "\t<Saturation>" + kpFormat(QStringLiteral("%.5f"), mSaturation).toUtf8() + "</Saturation>\n";
    out += "\t<PrinterLight>" + tripleText(mPrinterLights) + "</PrinterLight>\n";
    if (mToneMapChannelCount == 1 && mToneMapData.size() == kToneMapValueCount * 2) {
        out += "\t<ToneMapLut rows=\"" + QByteArray::number(kToneMapValueCount) + "\" cols=\"1\">\n";
        const quint16* values = toneMap();
        for (int i = 0; i < kToneMapValueCount; ++i)
            out += "\t\t" + QByteArray::number(std::min<int>(values[i], kToneMapMaximumValue)) + '\n';
        out += "\t</ToneMapLut>\n";
    }
    out += "\t<SOPNode>\n";
    out += "\t\t<Slope>" + tripleText(mSlope) + "</Slope>\n";
    out += "\t\t<Offset>" + tripleText(mOffset) + "</Offset>\n";
    out += "\t\t<Power>" + tripleText(mPower) + "</Power>\n";
    out += "\t</SOPNode>\n";
    out += "</adicam>\n";
    return out;
}

bool KXAlexaLookXMLFile::writeToFile(const QString& path, bool atomically) const
{
    const QByteArray data = fileData();
    if (atomically) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
            kpLogFormat(QStringLiteral("ERROR: Couldn't write %@: %@"), path, file.errorString());
            file.cancelWriting();
            return false;
        }
        return true;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size() || !file.flush()) {
        kpLogFormat(QStringLiteral("ERROR: Couldn't write %@: %@"), path, file.errorString());
        return false;
    }
    return true;
}

QString KXAlexaLookXMLFile::description() const
{
    return KXSidecarXMLFile::description() + kpFormat(QStringLiteral("\n\tsaturation: %.2f\n"), mSaturation) +
           kpFormat(QStringLiteral("\tprinter lights: %@\n"), tripleDescription(mPrinterLights)) +
           kpFormat(QStringLiteral("\ttonemap: %i channels\n"), mToneMapChannelCount) +
           kpFormat(QStringLiteral("\tslope: %@\n\toffset: %@\n\tpower: %@\n"), tripleDescription(mSlope),
                    tripleDescription(mOffset), tripleDescription(mPower));
}
