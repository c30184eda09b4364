/*
 * Converts between QString and byte encodings through iconv, with Unicode as the meeting point.
 * Encoding lays the text out as big-endian UTF-32 and converts that to the target; decoding
 * converts the bytes to UTF-16 and takes the result as string units. The two encodings that carry
 * a byte-order mark are first reduced to one with a fixed byte order. Lossy encoding is a second
 * attempt, character by character, made only after the exact conversion of the whole text has
 * failed.
 */
#include "platform/core/KPTextEncoding.h"

#include <QChar>
#include <QList>
#include <cerrno>
#include <iconv.h>

namespace {

// Null stands for "no converter". The Unicode and UTF-32 numbers without a byte order are absent
// on purpose: callers replace them with a fixed order first.
const char* iconvName(quint32 encoding)
{
    switch (encoding) {
    case KPASCIIStringEncoding: return "ASCII";
    case KPJapaneseEUCStringEncoding: return "EUC-JP";
    case KPUTF8StringEncoding: return "UTF-8";
    case KPISOLatin1StringEncoding: return "ISO-8859-1";
    case KPShiftJISStringEncoding: return "SHIFT_JIS";
    case KPISOLatin2StringEncoding: return "ISO-8859-2";
    case KPWindowsCP1251StringEncoding: return "CP1251";
    case KPWindowsCP1252StringEncoding: return "CP1252";
    case KPWindowsCP1253StringEncoding: return "CP1253";
    case KPWindowsCP1254StringEncoding: return "CP1254";
    case KPWindowsCP1250StringEncoding: return "CP1250";
    case KPISO2022JPStringEncoding: return "ISO-2022-JP";
    case KPMacOSRomanStringEncoding: return "MACINTOSH";
    case KPUTF16BigEndianStringEncoding: return "UTF-16BE";
    case KPUTF16LittleEndianStringEncoding: return "UTF-16LE";
    case KPUTF32BigEndianStringEncoding: return "UTF-32BE";
    case KPUTF32LittleEndianStringEncoding: return "UTF-32LE";
    default: return nullptr;
    }
}

// Owns one iconv handle for its lifetime. Copying is disabled because two owners would close the
// same handle. Check that it is valid before converting.
class Converter
{
public:
    Converter(const char* to, const char* from) : mHandle(iconv_open(to, from)) {}
    ~Converter()
    {
        if (valid())
            iconv_close(mHandle);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    // iconv_open() reports failure as -1 cast to the handle type, not as null.
    bool valid() const { return mHandle != iconv_t(-1); }

    // Converts all bytes; std::nullopt on an invalid or unconvertible sequence.
    std::optional<QByteArray> convert(const QByteArray& input)
    {
        QByteArray output;
        // A first guess at the size: 4 input bytes get 32 bytes of room. A wrong guess costs only
        // another round of the loop.
        output.resize(input.size() * 4 + 16);
        char* in = const_cast<char*>(input.constData());
        size_t inLeft = size_t(input.size());
        char* out = output.data();
        size_t outLeft = size_t(output.size());
        while (true) {
            const size_t r = inLeft ? iconv(mHandle, &in, &inLeft, &out, &outLeft)
                                    : iconv(mHandle, nullptr, nullptr, &out, &outLeft);
            if (r != size_t(-1)) {
                if (inLeft == 0)
                    break;
                continue;
            }
            // Running out of room is the one error that can be mended here. An invalid, cut-off or
            // unconvertible sequence ends the conversion, and the partial output is dropped.
            if (errno != E2BIG)
                return std::nullopt;
            // Resizing may move the buffer, so the amount written is taken first and the output
            // pointer rebuilt from it. The input pointer already stands behind what was converted,
            // so nothing is converted twice.
            const qsizetype used = out - output.data();
            output.resize(output.size() * 2);
            out = output.data() + used;
            outLeft = size_t(output.size() - used);
        }
        output.resize(out - output.data());
        return output;
    }

private:
    iconv_t mHandle;
};

// Writes the highest byte first whatever the machine's own order, to match the "UTF-32BE" name
// given to iconv; "é" becomes 00 00 00 E9.
QByteArray utf32BigEndian(const QString& text)
{
    QByteArray out;
    for (char32_t c : text.toUcs4()) {
        out.append(char(c >> 24)).append(char(c >> 16)).append(char(c >> 8)).append(char(c));
    }
    return out;
}

// Lossy form for encodings that lack a character: the character's compatibility decomposition
// without combining marks where that converts, else "?".
std::optional<QByteArray> encodeLossy(const QString& text, const char* name)
{
    QByteArray out;
    const QList<uint> codePoints = text.toUcs4();
    for (uint c : codePoints) {
        const QString one = QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
        // A new converter for each attempt, so a failed character leaves no state behind for the
        // next.
        Converter exact(name, "UTF-32BE");
        if (!exact.valid())
            return std::nullopt;
        // Characters the encoding does have are kept as they are; only the others are simplified.
        if (auto bytes = exact.convert(utf32BigEndian(one))) {
            out.append(*bytes);
            continue;
        }
        // For ASCII, "é" splits into "e" and an accent, and the accent is dropped; the ligature
        // "ﬁ" becomes "fi"; "€" has no simpler form and ends as "?".
        QString simplified;
        for (QChar d : one.normalized(QString::NormalizationForm_KD))
            if (!d.isMark())
                simplified.append(d);
        Converter again(name, "UTF-32BE");
        // A lone combining mark leaves nothing. Converting empty text would succeed and lose the
        // character without a trace, so it is treated as a failure and gives "?".
        auto bytes = simplified.isEmpty() ? std::nullopt : again.convert(utf32BigEndian(simplified));
        out.append(bytes ? *bytes : QByteArray("?"));
    }
    return out;
}

} // namespace

// The two encodings with a byte-order mark are named here because the name table has no entry for
// them. This does not ask iconv, so a conversion can still fail where iconv lacks the converter.
bool kpIsSupportedEncoding(quint32 encoding)
{
    return encoding == KPUnicodeStringEncoding || encoding == KPUTF32StringEncoding || iconvName(encoding);
}

std::optional<QByteArray> kpEncodeString(const QString& text, quint32 encoding, bool allowLossy)
{
    if (encoding == KPUnicodeStringEncoding || encoding == KPUTF32StringEncoding) {
        // The platform writes these with a byte-order mark, in big-endian order.
        const QString marked = QChar(QChar::ByteOrderMark) + text;
        // The call goes one level deep, as the replacement has a fixed order. "A" in Unicode comes
        // out as FE FF 00 41.
        encoding = encoding == KPUnicodeStringEncoding ? KPUTF16BigEndianStringEncoding : KPUTF32BigEndianStringEncoding;
        return kpEncodeString(marked, encoding, allowLossy);
    }
    const char* name = iconvName(encoding);
    if (!name)
        return std::nullopt;
    Converter converter(name, "UTF-32BE");
    if (!converter.valid())
        return std::nullopt;
    if (auto bytes = converter.convert(utf32BigEndian(text)))
        return bytes;
    // Without permission to simplify, one character that does not fit fails the whole text; no
    // partial result is returned.
    if (!allowLossy)
        return std::nullopt;
    return encodeLossy(text, name);
}

std::optional<QString> kpDecodeString(const QByteArray& bytes, quint32 encoding)
{
    QByteArray input = bytes;
    if (encoding == KPUnicodeStringEncoding) {
        // Big-endian is the starting assumption, and a mark of FF FE overrides it. The mark itself
        // is removed so that it does not turn up as a character in the text.
        encoding = KPUTF16BigEndianStringEncoding;
        if (input.startsWith("\xFF\xFE"))
            encoding = KPUTF16LittleEndianStringEncoding;
        if (input.startsWith("\xFF\xFE") || input.startsWith("\xFE\xFF"))
            input.remove(0, 2);
    } else if (encoding == KPUTF32StringEncoding) {
        encoding = KPUTF32BigEndianStringEncoding;
        // The length is passed because the mark contains zero bytes; as a plain C string it would
        // end after FF FE.
        if (input.startsWith(QByteArray("\xFF\xFE\x00\x00", 4)))
            encoding = KPUTF32LittleEndianStringEncoding;
        if (input.startsWith(QByteArray("\xFF\xFE\x00\x00", 4)) || input.startsWith(QByteArray("\x00\x00\xFE\xFF", 4)))
            input.remove(0, 4);
    } else if (encoding == KPUTF8StringEncoding && input.startsWith("\xEF\xBB\xBF")) {
        input.remove(0, 3);
    }
    const char* name = iconvName(encoding);
    if (!name)
        return std::nullopt;
    // Naming the byte order keeps iconv from putting a mark of its own in front of the output.
    Converter converter("UTF-16LE", name);
    if (!converter.valid())
        return std::nullopt;
    const auto utf16 = converter.convert(input);
    if (!utf16)
        return std::nullopt;
    // Two bytes make one UTF-16 unit, hence half the size; a character beyond U+FFFF takes two
    // units.
    return QString(reinterpret_cast<const QChar*>(utf16->constData()), utf16->size() / 2);
}
