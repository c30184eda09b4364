/*
 * Turns the first 2048 bytes of a DPX frame file into a map of named metadata for a clip.
 * headerDataForPath() reads the bytes, headerForData() checks length and magic and settles the
 * byte order, and dictionary() decodes the fields through an XBDPXFieldReader. createHeaderInfo()
 * runs this path for the first and the last frame and hands both results to the header info
 * object. dictionaryAfter() is a shortcut for neighbouring frames and relies on the per-frame
 * fields and the compared byte ranges being kept in step. Film codes and stock names come from two
 * tables that are built once and then only read.
 */
#include "mediafiles/XBDPXSequenceClip.h"

#include "mediafiles/XBDPXSequenceHeaderInfo.h"
#include "mediafiles/XBLog.h"
#include "mediafiles/internal/XBHeaderReaderSupport.h"
#include "platform/core/KPFileCacheControl.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPTextEncoding.h"

#include <QHash>
#include <cmath>
#include <mutex>

namespace {

// Both tables are keyed by manufacturer and type in decimal without leading zeros, such as "2-79".
// A key may be in stocks and missing from codes, as "3-92" is.
struct XBDPXFilmTables
{
    QHash<QString, QString> codes;
    QHash<QString, QString> stocks;
};

// The pointer below stays null until the call_once in setFilmInfo() has run, so it is reached
// through xbDPXFilmTables() and not read directly.
std::once_flag gXBDPXFilmTablesOnce;
const XBDPXFilmTables* gXBDPXFilmTables = nullptr;

// Key, film code (nullptr: none) and stock name.
const char* const kXBDPXFilmRows[][3] = {
    {"1-20", "AN", "Agfa XT 100"},
    {"1-24", "AM", "Agfa XTR 250"},
    {"1-83", "AF", "Agfa XT 320"},
    {"1-84", "AS", "Agfa XTS 400"},
    {"2-0", "KP", "Kodak 5600 (PRT 640T)"},
    {"2-1", "EK", "Eastman 5201, 7201 (VSN2 50D)"},
    {"2-5", "EQ", "Eastman 5205, 7205 (VSN2 250D)"},
    {"2-12", "EM", "Eastman 5212, 7212 (VSN2 100T)"},
    {"2-14", "KX", "Kodak SO-214 (SFX 200T)"},
    {"2-17", "EL", "Eastman 5217, 7217 (VSN2 200T)"},
    {"2-18", "EH", "Eastman 5218, 7218 (VSN2 500T)"},
    {"2-20", "KY", "Kodak 5620, 7620 (PRT 640T)"},
    {"2-22", "KE", "Kodak 5222, 7222 (DOUBLE-X)"},
    {"2-24", "KL", "Kodak 5224 (4-X Pan)"},
    {"2-29", "EB", "Eastman 5229, 7229 (VSN2 Expr 500T)"},
    {"2-31", "KH", "Kodak 5231, 7231 (PLUS-X)"},
    {"2-34", "KD", "Kodak 5234, 7234 (B&W Intermed)"},
    {"2-42", "EV", "Eastman 2242, 3242, 5242, 7242 (VSN Color Intermed)"},
    {"2-43", "KA", "Kodak 5243, 7243 (Color Intermed)"},
    {"2-44", "KV", "Kodak 5244, 7244 (EXR Color Intermed)"},
    {"2-45", "KK", "Kodak 5245, 7245 (EXR 50D)"},
    {"2-46", "KI", "Kodak 5246, 7246 (VSN 250D)"},
    {"2-47", "KB", "Kodak 5247, 7247 (ECN 125T)"},
    {"2-48", "KM", "Kodak 5248, 7248 (EXR 100T)"},
    {"2-49", "KO", "Kodak 5249, 7249 (Color Rev Intermed)"},
    {"2-63", "EE", "Eastman 5263, 7263 (VSN 500T)"},
    {"2-65", "EC", "Eastman 7265 (PLUS-X Reversal)"},
    {"2-66", "ED", "Eastman 7266 (TRI-X Reversal)"},
    {"2-72", "KS", "Kodak 5272, 7272 (Color Intermed)"},
    {"2-74", "KZ", "Kodak 5274, 7274 (VSN 200T)"},
    {"2-77", "KQ", "Kodak 5277, 7277 (VSN 320T)"},
    {"2-79", "KU", "Kodak 5279, 7279 (VSN 500T)"},
    {"2-84", "EG", "Eastman 5284, 7284 (VSN Expr 500T)"},
    {"2-85", "EA", "Eastman 5285 (100D)"},
    {"2-87", "KW", "Kodak 5287, 7287 (EXR Ultra Latitude)"},
    {"2-89", "KR", "Kodak 5289, 7289 (VSN 800T)"},
    {"2-92", "KN", "Kodak 7292 (ECN 320T)"},
    {"2-93", "KL", "Kodak 5293, 7293 (EXR 200T)"},
    {"2-94", "KG", "Kodak 5294, 7294 (ECN 400T)"},
    {"2-95", "KF", "Kodak 5295 (ECN 400T)"},
    {"2-96", "KJ", "Kodak 5296, 7296 (EXR 500T)"},
    {"2-97", "KC", "Kodak 5297, 7297 (ECN 250D ()"},
    {"2-98", "KT", "Kodak 5298, 7298 (EXR 500T)"},
    {"2-99", "EI", "Eastman 5299, 7299 (VSN2 HD Color Scan)"},
    {"3-1", "FI", "Fuji 8501, 8601 (F-CI)"},
    {"3-2", "FI", "Fuji 8502, 8602 (F-CI)"},
    {"3-10", "FN", "Fuji 8510, 8610 (F-64)"},
    {"3-13", "FI", "Fuji 8513, 8613 (F-CI)"},
    {"3-14", "FN", "Fuji 8514, 8614 (F-500)"},
    {"3-20", "FN", "Fuji 8520, 8620 (F-64D)"},
    {"3-21", "FN", "Fuji 8521, 8621 (F-64D)"},
    {"3-22", "FN", "Fuji 8522, 8622 (F-64D)"},
    {"3-30", "FN", "Fuji 8530, 8630 (F-125)"},
    {"3-31", "FN", "Fuji 8531, 8631 (F-125)"},
    {"3-32", "FN", "Fuji 8532, 8632 (F-125)"},
    {"3-40", "FR", "Fuji 8540 (VELVIA Color Rev)"},
    {"3-50", "FN", "Fuji 8550, 8650 (F-250)"},
    {"3-51", "FN", "Fuji 8551, 8651, 8751 (F-250)"},
    {"3-52", "FN", "Fuji 8552, 8652 (F-250)"},
    {"3-53", "FN", "Fuji 8553, 8653 (ETERNA 250)"},
    {"3-60", "FN", "Fuji 8560, 8660 (F-250D)"},
    {"3-61", "FN", "Fuji 8561, 8661 (F-250D)"},
    {"3-62", "FN", "Fuji 8562, 8662 (F-250D)"},
    {"3-63", "FN", "Fuji 8563, 8663 (ETERNA 250D)"},
    {"3-70", "FN", "Fuji 8570, 8670 (F-500)"},
    {"3-71", "FN", "Fuji 8571, 8671 (F-500)"},
    {"3-72", "FN", "Fuji 8572, 8672 (F-500)"},
    {"3-73", "FN", "Fuji 8573, 8673 (ETERNA 500)"},
    {"3-82", "FN", "Fuji 8582, 8682 (F-400)"},
    {"3-83", "FN", "Fuji 8583, 8683 (ETERNA 400)"},
    {"3-92", nullptr, "Fuji 8592, 8692 (REALA 500D)"},
    {"3-43", nullptr, "Fuji 8543, 8643 (ETERNA VIVID 160)"},
    {"2-7", "EN", "Kodak 5207, 7207 (Vision3 250D)"},
    {"2-19", "EJ", "Kodak 5219, 7219 (Vision3 500T)"},
};

const XBDPXFilmTables& xbDPXFilmTables()
{
    XBDPXSequenceClip::setFilmInfo();
    return *gXBDPXFilmTables;
}

// An exact hit wins. On a miss, a key that starts with one of the listed digit pairs is tried
// again without its first digit: "12-79" is no row, so "2-79" is looked up and gives "KU" from the
// codes. A key that is still unknown comes back unchanged.
QString xbDPXFilmLookup(const QHash<QString, QString>& table, const QString& codes)
{
    auto it = table.constFind(codes);
    if (it == table.constEnd()) {
        // Testing two characters keeps one-digit manufacturers whole: "1-20" starts with "1-",
        // which is not in the list.
        static const QStringList prefixes = {QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("22"),
                                             QStringLiteral("13"), QStringLiteral("23")};
        if (prefixes.contains(codes.left(2)))
            it = table.constFind(codes.mid(1));
    }
    // Empty film fields read as manufacturer 0 and type 0. "0-0" has no row and would come back as
    // itself, so it is turned into an empty text.
    const QString result = it != table.constEnd() ? *it : codes;
    return result == QLatin1String("0-0") ? QString(QLatin1String("")) : result;
}

namespace DPXL = XBDPXLayout;

// The slate text counts as unreadable only beyond twice its field's width.
constexpr qsizetype kXBDPXSlateTextLimit = 200;

// The reader of one header buffer of at least kDPXHeaderSize bytes.
struct XBDPXFieldReader
{
    // Not owned: the buffer must outlive the reader, and the accessors do not check its length.
    const unsigned char* bytes;
    bool bigEndian;

    // The field is loaded as little-endian and swapped when the file is big-endian: the bytes 00
    // 00 07 80 give 1920 in an "SDPX" file.
    uint32_t u32(XBHeaderField field) const { return MagicSwapInt32(xbHeaderLE32(bytes, field.offset), bigEndian); }
    int32_t s32(XBHeaderField field) const { return int32_t(u32(field)); }
    int16_t s16(XBHeaderField field) const
    {
        return int16_t(MagicSwapShort16(xbHeaderLE16(bytes, field.offset), bigEndian));
    }
    unsigned u8(XBHeaderField field) const { return bytes[field.offset]; }

    // The C string at the field's offset, ending at the first NUL or at the end of the header.
    QString text(XBHeaderField field) const
    {
        const int offset = field.offset;
        // The search is bounded by the header, not by field.width, so a field filled to its last
        // byte runs on into what follows. Callers that need the width use left() or limitedText().
        const void* nul = std::memchr(bytes + offset, 0, size_t(DPXL::kHeaderSize - offset));
        const int length = nul ? int(static_cast<const unsigned char*>(nul) - (bytes + offset)) : DPXL::kHeaderSize - offset;
        // fromRawData() does not copy, so raw is a view of the header bytes, while the returned
        // QString holds its own characters. Latin-1 is the fallback because it has a character for
        // every byte value.
        const QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes + offset), length);
        return xbDecodeHeaderText(raw, KPMacOSRomanStringEncoding).value_or(QString::fromLatin1(raw));
    }
    // The text, or the empty string when it is longer than limit characters.
    QString limitedText(XBHeaderField field, qsizetype limit) const
    {
        // A text over the limit is taken to have run into other fields, so all of it is dropped,
        // not just the tail.
        const QString value = text(field);
        return value.size() > limit ? QString(QLatin1String("")) : value;
    }
    // The field of exactly its width, NUL-terminated, as UTF-8; none when it is not valid UTF-8.
    std::optional<QString> utf8Field(XBHeaderField field) const
    {
        // A film field can fill its width without a NUL; qstrnlen() then stops at the width, so
        // the digits of the next field are not picked up.
        const auto* start = reinterpret_cast<const char*>(bytes + field.offset);
        return xbDecodeHeaderText(start, qsizetype(qstrnlen(start, size_t(field.width))), KPUTF8StringEncoding);
    }
    std::optional<int32_t> definedInteger(XBHeaderField field) const
    {
        // All bits set reads the same in either byte order, so the test holds after the swap too.
        // Zero is a defined value and passes through.
        const uint32_t value = u32(field);
        return value == 0xFFFFFFFFu ? std::nullopt : std::optional<int32_t>(int32_t(value));
    }
    QVariant undefinedInteger(XBHeaderField field) const
    {
        // The result is a number or the string "undef"; XBDPXSequenceHeaderInfo tells them apart
        // by the variant's type when it reports the pixel size.
        const std::optional<int32_t> value = definedInteger(field);
        return value ? QVariant(*value) : QVariant(QStringLiteral("undef"));
    }
    // The byte order is found from the value, not from the magic: the bits are tried as loaded
    // and, if they give no rate between 0.01 and 100000, byte-swapped. For 24.0 stored big-endian,
    // the bytes 41 C0 00 00 load as 0x0000C041, a number next to zero, and the swap gives
    // 0x41C00000, which is 24. If neither order fits, as with all bits set (NaN both ways), the
    // result is 0.
    float frameRate(XBHeaderField field) const
    {
        const auto usable = [](float v) { return !std::isnan(v) && !(double(v) < 0.01) && !(double(v) > 100000.0); };
        float value = xbFloatFromBits(xbHeaderLE32(bytes, field.offset));
        if (!usable(value))
            value = SwapFloat32(value);
        return usable(value) ? value : 0.0f;
    }
    // The BCD time code bytes: hours, minutes, seconds, frames in the file's byte order.
    void timecodeBytes(unsigned out[4]) const
    {
        // The time code is one 32-bit word with the hours in its highest byte. A little-endian
        // file stores 01:02:03:04 as 04 03 02 01, so the index is reversed to give callers the
        // same order for both.
        const unsigned char* tc = bytes + DPXL::kSMPTETimecode.offset;
        for (int i = 0; i < 4; ++i)
            out[i] = bigEndian ? tc[i] : tc[3 - i];
    }
};

// The leading decimal integer after optional white space and sign; 0 without one; saturated.
int32_t xbDPXIntegerValue(const QString& text)
{
    // Parsing stops at the first character that is no digit: " -12ab" gives -12, and an empty text
    // gives 0. Leading zeros vanish, so the film field "02" becomes 2 and fits the table keys.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        negative = text.at(i++) == QLatin1Char('-');
    // Summed in a double so that a long run of digits cannot overflow an integer on the way; the
    // total is clamped at the end.
    double value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i)
        value = value * 10 + (text.at(i).unicode() - '0');
    return xbSaturatingInt32(negative ? -value : value);
}

void xbDPXReadTimecode(const XBDPXFieldReader& reader, QVariantMap& info)
{
    unsigned tc[4];
    reader.timecodeBytes(tc);
    // The bit 0x40 of the frames byte lies above the BCD tens of frames (0x30): 0x69 means
    // drop-frame with the digits 29.
    info.insert(QStringLiteral("DPXSMPTETimecodeDropFlag"), (tc[3] & 0x40) ? QStringLiteral("drop") : QStringLiteral("non drop"));
    info.insert(QStringLiteral("DPXSMPTETimecode"), xbBCDTimecodeString(tc[0], tc[1], tc[2], tc[3]));
    // The whole word as a number, hours in the top byte: 01:02:03:04 becomes 0x01020304, which is
    // 16909060.
    info.insert(QStringLiteral("DPXSMPTETimecodeValue"), reader.s32(DPXL::kSMPTETimecode));
}

// Manufacturer "02", type "79", prefix "123456", count "7890" and perforation offset "12" give the
// key code "KU 123456 7890+12" and the stock "Kodak 5279, 7279 (VSN 500T)".
void xbDPXReadKeyCode(const XBDPXFieldReader& reader, QVariantMap& info)
{
    const auto manufacturer = reader.utf8Field(DPXL::kFilmManufacturerID);
    const auto filmType = reader.utf8Field(DPXL::kFilmType);
    const auto perfOffset = reader.utf8Field(DPXL::kFilmPerforationOffset);
    const auto prefix = reader.utf8Field(DPXL::kFilmPrefix);
    const auto count = reader.utf8Field(DPXL::kFilmCount);
    // An identifier that is not valid UTF-8 counts as 0, whereas an unreadable prefix, count or
    // offset shows as "?" in the key code.
    const int32_t manufacturerID = manufacturer ? xbDPXIntegerValue(*manufacturer) : 0;
    const int32_t typeID = filmType ? xbDPXIntegerValue(*filmType) : 0;
    const QString filmCode = XBDPXSequenceClip::filmInfoForCodes(kpFormat("%i-%i", manufacturerID, typeID));
    const QString unreadable = QStringLiteral("?");
    const QString keyCode = kpFormat("%@ %@ %@+%@", filmCode, prefix.value_or(unreadable),
                                     count.value_or(unreadable), perfOffset.value_or(unreadable));
    info.insert(QStringLiteral("DPXFilmStock"),
                XBDPXSequenceClip::filmStockForCodes(kpFormat("%u-%u", uint32_t(manufacturerID), uint32_t(typeID))));
    // With all five fields empty the pattern leaves two spaces and a plus, which counts as no key
    // code. The removal matters to dictionaryAfter(), where info starts as a copy of the previous
    // frame's map: without it the old key code would stay.
    if (keyCode != QLatin1String("  +"))
        info.insert(QStringLiteral("DPXKeyCode"), keyCode);
    else
        info.remove(QStringLiteral("DPXKeyCode"));
}

// The fields that change from frame to frame of a sequence.
void xbDPXReadFrameFields(const XBDPXFieldReader& reader, QVariantMap& info)
{
    // A field read here has to stay out of kXBDPXCommonRanges, or each change in it would force a
    // full rebuild. A field that is read elsewhere must stay inside those ranges, or
    // dictionaryAfter() would keep its old value.
    info.insert(QStringLiteral("DPXTotalFileSize"), reader.s32(DPXL::kTotalFileSize));
    // A name that fills its field has no NUL, and text() goes on into the bytes behind it; left()
    // cuts those off again.
    info.insert(QStringLiteral("DPXImageFileName"), reader.text(DPXL::kImageFileName).left(DPXL::kImageFileName.width));
    info.insert(QStringLiteral("DPXCreateDateTime"), reader.text(DPXL::kCreationDateTime).left(DPXL::kCreationDateTime.width));
    xbDPXReadTimecode(reader, info);
    xbDPXReadKeyCode(reader, info);
    // There is no test for undefined here, so a position with all bits set comes out as -1.
    info.insert(QStringLiteral("DPXFramePosition"), reader.s32(DPXL::kFramePosition));
}

// The byte ranges of the header outside those fields (whose texts may run on to the next NUL,
// so only fields whose texts are cut to their widths count as per frame).
constexpr XBHeaderField kXBDPXCommonRanges[] = {
    {0, DPXL::kTotalFileSize.offset},
    {DPXL::kTotalFileSize.end(), DPXL::kImageFileName.offset - DPXL::kTotalFileSize.end()},
    {DPXL::kCreationDateTime.end(), DPXL::kFilmPerforationOffset.offset - DPXL::kCreationDateTime.end()},
    {DPXL::kFilmCount.end(), DPXL::kFramePosition.offset - DPXL::kFilmCount.end()},
    {DPXL::kFramePosition.end(), DPXL::kSMPTETimecode.offset - DPXL::kFramePosition.end()},
    {DPXL::kSMPTETimecode.end(), DPXL::kHeaderSize - DPXL::kSMPTETimecode.end()},
};

// Splits three texts that may hold lists separated by '|' and ';'. They are taken from info, so
// creator, project name and slate text must be inserted before this runs. A list with too few
// entries adds no keys: the creator "Rec|A;B;C" sets CodexCreator, but no crew key, as four names
// are needed.
void xbDPXReadCodexFields(QVariantMap& info)
{
    const QString creator = info.value(QStringLiteral("DPXCreator")).toString();
    const QStringList creatorParts = creator.split(QLatin1Char('|'));
    if (creatorParts.size() >= 2) {
        info.insert(QStringLiteral("CodexCreator"), creatorParts.at(0));
        const QStringList crew = creatorParts.at(1).split(QLatin1Char(';'));
        if (crew.size() >= 4) {
            info.insert(QStringLiteral("CodexDirector"), crew.at(0));
            info.insert(QStringLiteral("CodexDoP"), crew.at(1));
            info.insert(QStringLiteral("CodexAssistant"), crew.at(2));
            info.insert(QStringLiteral("CodexOperator"), crew.at(3));
        }
    }
    const QStringList projectParts = info.value(QStringLiteral("DPXProjectName")).toString().split(QLatin1Char('|'));
    if (projectParts.size() >= 3) {
        info.insert(QStringLiteral("CodexProduction"), projectParts.at(0));
        info.insert(QStringLiteral("CodexProductionCompany"), projectParts.at(1));
        // The first of the three entries is not stored; location and unit are the second and
        // third.
        const QStringList place = projectParts.at(2).split(QLatin1Char(';'));
        if (place.size() >= 3) {
            info.insert(QStringLiteral("CodexLocation"), place.at(1));
            info.insert(QStringLiteral("CodexUnit"), place.at(2));
        }
    }
    const QStringList slateParts = info.value(QStringLiteral("DPXSlateInfo")).toString().split(QLatin1Char('|'));
    // For this creator the slate text is read as reel and identifier. The test comes first, so
    // even a four-part slate text sets no scene, take or camera here.
    if (creator.startsWith(QLatin1String("P+S Technik SteadyFrame Scanner"))) {
        if (slateParts.size() >= 2) {
            const auto trimmed = [](QString text) {
                qsizetype start = 0, end = text.size();
                // Spaces and tabs are cut at both ends and kept inside. For a text of blanks
                // alone, start reaches end and the result is empty.
                const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
                while (start < end && blank(text.at(start)))
                    ++start;
                while (end > start && blank(text.at(end - 1)))
                    --end;
                return text.mid(start, end - start);
            };
            info.insert(QStringLiteral("CodexReel"), trimmed(slateParts.at(0)));
            info.insert(QStringLiteral("SteadyFrameID"), trimmed(slateParts.at(1)));
        }
    } else if (slateParts.size() >= 4) {
        info.insert(QStringLiteral("CodexReel"), slateParts.at(0));
        info.insert(QStringLiteral("CodexScene"), slateParts.at(1));
        info.insert(QStringLiteral("CodexTake"), slateParts.at(2));
        info.insert(QStringLiteral("CodexCameraId"), slateParts.at(3));
    }
}

} // namespace

XBDPXSequenceClip::XBDPXSequenceClip()
{
    // The lookups do this as well, so building the tables here just moves the cost to the first
    // clip made.
    setFilmInfo();
}

void XBDPXSequenceClip::setFilmInfo()
{
    // call_once makes other threads wait while one builds, so whoever returns from here finds both
    // tables complete. They are kept until the process ends, which lets xbDPXFilmTables() hand out
    // a plain reference.
    std::call_once(gXBDPXFilmTablesOnce, [] {
        auto* tables = new XBDPXFilmTables;
        for (const auto& row : kXBDPXFilmRows) {
            const QString key = QString::fromLatin1(row[0]);
            // A null film code leaves the key out of codes, so the lookup returns the key: "3-92"
            // gives "3-92" as its code but "Fuji 8592, 8692 (REALA 500D)" as its stock.
            if (row[1])
                tables->codes.insert(key, QString::fromLatin1(row[1]));
            tables->stocks.insert(key, QString::fromLatin1(row[2]));
        }
        gXBDPXFilmTables = tables;
    });
}

QString XBDPXSequenceClip::filmInfoForCodes(const QString& codes)
{
    return xbDPXFilmLookup(xbDPXFilmTables().codes, codes);
}

QString XBDPXSequenceClip::filmStockForCodes(const QString& codes)
{
    return xbDPXFilmLookup(xbDPXFilmTables().stocks, codes);
}

void XBDPXSequenceClip::createHeaderInfo()
{
    // At least three paths are needed: first, middle and last frame. The middle header is not read
    // here; its path just goes along in paths.
    const QStringList paths = xbSequenceHeaderPaths(*this);
    const std::optional<QVariantMap> info = sequenceInfoForData(headerDataForPath(paths.at(0)));
    // The last frame's header holds the end time code: without it the clip would have no time
    // code range and be registered from 00:00:00:00.
    const std::optional<QVariantMap> last =
        paths.at(2) == paths.at(0) ? info : sequenceInfoForData(headerDataForPath(paths.at(2)));
    // An unreadable header arrives here as an empty optional. When initWithFirstInfo() refuses,
    // the clip is left without header info.
    auto headerInfo = std::make_shared<XBDPXSequenceHeaderInfo>();
    setHeaderInfo(headerInfo->initWithFirstInfo(info, last, paths) ? headerInfo : nullptr);
}

QByteArray XBDPXSequenceClip::headerDataForPath(const QString& path)
{
    const std::optional<QByteArray> data = kpReadFileHeadUncached(path, kDPXHeaderSize);
    // The null array returned on failure is then rejected by headerForData() for its length, so a
    // file that cannot be opened logs two messages on the way through createHeaderInfo().
    if (!data) {
        XB_LOG_ERROR_FUNCTION(kpFormat("file open failed for %@", path));
        return QByteArray();
    }
    return *data;
}

std::optional<XBDPXHeader> XBDPXSequenceClip::headerForData(const QByteArray& data)
{
    // This check is what lets the field reader do without bounds tests: the constructor of
    // XBDPXHeader is private and called below, after the length is known to suffice.
    if (data.size() < kDPXHeaderSize) {
        XB_LOG_ERROR_FUNCTION(QStringLiteral("can't read DPX header!"));
        return std::nullopt;
    }
    const char* magicBytes = data.constData();
    // "SDPX" marks a big-endian file; the same four bytes in reverse mark a little-endian one.
    const bool big = std::memcmp(magicBytes, "SDPX", 4) == 0;
    if (!big && std::memcmp(magicBytes, "XPDS", 4) != 0) {
        // The magic bytes need not contain a NUL, so their length is limited before they go into
        // the message.
        const QByteArray raw(magicBytes, qsizetype(qstrnlen(magicBytes, size_t(DPXL::kMagic.width))));
        const QString magic = xbDecodeHeaderText(raw, KPMacOSRomanStringEncoding).value_or(QString::fromLatin1(raw));
        XB_LOG_ERROR_FUNCTION(kpFormat("Couldn't load DPX file, missing magic number (%@)...", magic));
        return std::nullopt;
    }
    return XBDPXHeader(data, big);
}

std::optional<QVariantMap> XBDPXSequenceClip::sequenceInfoForData(const QByteArray& data)
{
    const std::optional<XBDPXHeader> header = headerForData(data);
    if (!header)
        return std::nullopt;
    return header->dictionary();
}

namespace {

XBDPXFieldReader xbDPXReader(const XBDPXHeader& header)
{
    // The reader points into the header's own bytes and must not outlive it. constData() does not
    // detach the shared array.
    return {reinterpret_cast<const unsigned char*>(header.data().constData()), header.isBigEndian()};
}

} // namespace

int32_t XBDPXHeader::framePosition() const
{
    return xbDPXReader(*this).s32(DPXL::kFramePosition);
}

QString XBDPXHeader::smpteTimecode() const
{
    unsigned tc[4];
    xbDPXReader(*this).timecodeBytes(tc);
    return xbBCDTimecodeString(tc[0], tc[1], tc[2], tc[3]);
}

bool XBDPXHeader::isDropFrame() const
{
    unsigned tc[4];
    xbDPXReader(*this).timecodeBytes(tc);
    // The same bit decides DPXSMPTETimecodeDropFlag in dictionary(), so a change here has to be
    // made there too.
    return (tc[3] & 0x40) != 0;
}

int32_t XBDPXHeader::smpteTimecodeValue() const
{
    return xbDPXReader(*this).s32(DPXL::kSMPTETimecode);
}

float XBDPXHeader::tvFrameRate() const
{
    // The result is 0 when the field holds no usable rate in either byte order.
    return xbDPXReader(*this).frameRate(DPXL::kTemporalSamplingRate);
}

float XBDPXHeader::frameRateOfOriginal() const
{
    return xbDPXReader(*this).frameRate(DPXL::kFrameRateOfOriginal);
}

std::optional<int32_t> XBDPXHeader::pixelsPerLine() const
{
    // No value here corresponds to the text "undef" under DPXPixelsPerLine in dictionary().
    return xbDPXReader(*this).definedInteger(DPXL::kPixelsPerLine);
}

std::optional<int32_t> XBDPXHeader::linesPerImage() const
{
    return xbDPXReader(*this).definedInteger(DPXL::kLinesPerElement);
}

QVariantMap XBDPXHeader::dictionary() const
{
    // The order of the steps below matters: the ARRIRAW test replaces a descriptor inserted
    // earlier, and the Codex fields are split from texts that must already be in info.
    const XBDPXFieldReader reader = xbDPXReader(*this);
    const unsigned char* bytes = reader.bytes;
    QVariantMap info;
    info.insert(QStringLiteral("DPXMagicNumber"), mBigEndian ? QStringLiteral("SDPX") : QStringLiteral("XPDS"));
    info.insert(QStringLiteral("DPXEndianness"),
                mBigEndian ? QStringLiteral("big-endian (SDPX)") : QStringLiteral("little-endian (XPDS)"));
    info.insert(QStringLiteral("DPXImageDescription"), reader.limitedText(DPXL::kElementDescription, DPXL::kElementDescription.width));
    // Read as a signed byte, so 0xFF gives -1 and not 255.
    info.insert(QStringLiteral("DPXBitDepth"), int(int8_t(reader.u8(DPXL::kElementBitSize))));
    const unsigned descriptor = reader.u8(DPXL::kElementDescriptor);
    info.insert(QStringLiteral("DPXImageElementDescriptor"), descriptor == 50    ? QStringLiteral("RGB")
                                                             : descriptor == 100 ? QStringLiteral("YCbCr")
                                                                                 : QStringLiteral("unknown"));
    info.insert(QStringLiteral("DPXPacking"), int(reader.s16(DPXL::kElementPacking)));
    info.insert(QStringLiteral("DPXEncoding"), int(reader.s16(DPXL::kElementEncoding)));
    info.insert(QStringLiteral("DPXImageByteOffset"), reader.s32(DPXL::kImageDataOffset));
    info.insert(QStringLiteral("DPXHeaderVersion"), reader.text(DPXL::kVersion));
    info.insert(QStringLiteral("DPXCreator"), reader.text(DPXL::kCreator));
    info.insert(QStringLiteral("DPXProjectName"), reader.text(DPXL::kProjectName));
    info.insert(QStringLiteral("DPXSlateInfo"), reader.limitedText(DPXL::kSlateInformation, kXBDPXSlateTextLimit));

    const QString description = info.value(QStringLiteral("DPXImageDescription")).toString();
    // ARRIRAW is recognised by the start of the description, in all capitals or all lower case.
    // Its descriptor is replaced by "Bayer", which codec() then shows, as in "12bit Bayer"; a
    // frame with the slate marker keeps the descriptor it was read with.
    if (description.startsWith(QLatin1String("ARRIRAW")) || description.startsWith(QLatin1String("arriraw"))) {
        if (info.value(QStringLiteral("DPXSlateInfo")).toString().startsWith(QLatin1String("S2:SlateGrabRewrite"))) {
            info.insert(QStringLiteral("DPXARRIRAWSlate"), true);
        } else {
            info.insert(QStringLiteral("DPXImageElementDescriptor"), QStringLiteral("Bayer"));
            info.insert(QStringLiteral("DPXARRIRAW"), true);
        }
    }
    xbDPXReadCodexFields(info);

    info.insert(QStringLiteral("DPXInputDevice"), reader.limitedText(DPXL::kInputDeviceName, DPXL::kInputDeviceName.width));
    // text() would run past a field without a terminator, so the name is read only if
    // checkForStringEnd() accepts the field. The empty text otherwise lets reelName() move on to
    // its next source in the automatic mode.
    info.insert(QStringLiteral("DPXReelName"), checkForStringEnd(bytes, DPXL::kHeaderSize, DPXL::kReelName.offset, DPXL::kReelName.width)
                                                   ? reader.text(DPXL::kReelName)
                                                   : QString(QLatin1String("")));
    info.insert(QStringLiteral("DPXPixelsPerLine"), reader.undefinedInteger(DPXL::kPixelsPerLine));
    info.insert(QStringLiteral("DPXLinesPerImage"), reader.undefinedInteger(DPXL::kLinesPerElement));
    info.insert(QStringLiteral("DPXXOffset"), reader.undefinedInteger(DPXL::kXOffset));
    info.insert(QStringLiteral("DPXYOffset"), reader.undefinedInteger(DPXL::kYOffset));
    info.insert(QStringLiteral("DPXXOriginalSize"), reader.undefinedInteger(DPXL::kXOriginalSize));
    info.insert(QStringLiteral("DPXYOriginalSize"), reader.undefinedInteger(DPXL::kYOriginalSize));
    // Shared with dictionaryAfter(), so both ways of making the map decode these fields alike.
    xbDPXReadFrameFields(reader, info);
    info.insert(QStringLiteral("DPXFilmFormat"), reader.utf8Field(DPXL::kFilmFormat).value_or(QStringLiteral("?")));
    info.insert(QStringLiteral("DPXFrameRateOfOriginal"), reader.frameRate(DPXL::kFrameRateOfOriginal));
    info.insert(QStringLiteral("DPXTVFrameRate"), reader.frameRate(DPXL::kTemporalSamplingRate));
    return info;
}

QVariantMap XBDPXHeader::dictionaryAfter(const XBDPXHeader& previous, const QVariantMap& previousDictionary) const
{
    // previousDictionary must be the map of previous itself, because values outside the per-frame
    // fields are taken from it unread. Both buffers hold the full header length, as
    // headerForData() lets no shorter one through.
    const XBDPXFieldReader reader = xbDPXReader(*this);
    const auto* mine = reader.bytes;
    const auto* theirs = reinterpret_cast<const unsigned char*>(previous.data().constData());
    // Texts without a length limit end at their NUL: only when those of the version and of the
    // creator to the input device end before the next per-frame field, and the slate text before
    // the time code, do the per-frame fields alone make the difference.
    const auto endsBefore = [mine](XBHeaderField text, int end) {
        return std::memchr(mine + text.offset, 0, size_t(end - text.offset)) != nullptr;
    };
    bool shared = previous.mBigEndian == mBigEndian && endsBefore(DPXL::kVersion, DPXL::kTotalFileSize.offset)
                  && endsBefore(DPXL::kInputDeviceName, DPXL::kFilmPerforationOffset.offset)
                  && endsBefore(DPXL::kSlateInformation, DPXL::kSMPTETimecode.offset);
    // One differing range is enough for the full dictionary(). The film manufacturer and type lie
    // in these ranges, so a change of stock within a sequence takes that way.
    for (const XBHeaderField& range : kXBDPXCommonRanges)
        shared = shared && std::memcmp(mine + range.offset, theirs + range.offset, size_t(range.width)) == 0;
    if (!shared)
        return dictionary();
    // QVariantMap is implicitly shared: the first insert detaches the copy, and the caller's map
    // stays as it was.
    QVariantMap info = previousDictionary;
    xbDPXReadFrameFields(reader, info);
    return info;
}
