/*
 * Converts file names between raw bytes and QString without loss, even where the bytes aren't
 * valid UTF-8. decode() maps each byte it can't read to one character of a reserved block, and
 * encode() turns those characters back into the bytes. The other functions show such bytes
 * readably or restore them in text already converted to UTF-8.
 */
#include "platform/core/KPFileNames.h"

namespace {

// One character for each byte 0x80 to 0xFF: 0x80 is U+EF80, 0xE9 is U+EFE9, 0xFF is U+EFFF.
constexpr char16_t kKeptFirst = 0xEF80;
constexpr char16_t kKeptLast = 0xEFFF;

bool kpIsKept(char16_t c)
{
    return c >= kKeptFirst && c <= kKeptLast;
}

// The length of the valid UTF-8 character at bytes[i] and its code point; 0 when invalid
// (overlong forms, surrogates and code points past U+10FFFF are invalid).
int kpUtf8Character(QByteArrayView bytes, qsizetype i, char32_t& code)
{
    const auto b = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = b(i);
    int length;
    char32_t minimum;
    // C0 and C1 could only start overlong forms, and F5 and above only code points past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        const unsigned char next = b(i + k);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // The minimum catches overlong forms the lead byte lets through: E0 80 80 gives 0, below
    // 0x800.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString KPFileNames::decode(QByteArrayView bytes)
{
    // Plain ASCII names, the common case, return without the slower loop.
    qsizetype i = 0;
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    if (i == bytes.size())
        return QString::fromLatin1(bytes.data(), bytes.size());
    QString name = QString::fromLatin1(bytes.data(), i);
    name.reserve(bytes.size());
    while (i < bytes.size()) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            name.append(QChar(char16_t(byte)));
            ++i;
            continue;
        }
        char32_t code = 0;
        const int length = kpUtf8Character(bytes, i, code);
        // A real character of the kept block is split into its bytes as well, or encode() would
        // take it for a single kept byte. EE BE 80 becomes U+EFEE, U+EFBE, U+EF80, which encodes
        // back to the same three bytes.
        if (length > 0 && !(code >= kKeptFirst && code <= kKeptLast)) {
            const char32_t one[] = {code};
            name.append(QString::fromUcs4(one, 1));
            i += length;
            continue;
        }
        // A byte that is no character, or the first byte of a character of the kept block.
        name.append(QChar(char16_t(kKeptFirst + (byte - 0x80))));
        // Only one byte is passed over, so a valid character right after a bad byte is still
        // found.
        ++i;
    }
    return name;
}

bool KPFileNames::hasKeptBytes(QStringView name)
{
    for (const QChar c : name)
        if (kpIsKept(c.unicode()))
            return true;
    return false;
}

QByteArray KPFileNames::encode(QStringView name)
{
    if (!hasKeptBytes(name))
        return name.toUtf8();
    QByteArray bytes;
    bytes.reserve(name.size() * 3);
    qsizetype start = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (!kpIsKept(c))
            continue;
        // The text between kept bytes is converted in whole runs, which keeps surrogate pairs
        // together.
        bytes.append(name.mid(start, i - start).toUtf8());
        bytes.append(char(0x80 + (c - kKeptFirst)));
        start = i + 1;
    }
    bytes.append(name.mid(start).toUtf8());
    return bytes;
}

// For showing only: byte 0xE9 appears as the four characters \xE9, which encode() doesn't turn
// back.
QString KPFileNames::displayName(QStringView name)
{
    if (!hasKeptBytes(name))
        return name.toString();
    QString shown;
    shown.reserve(name.size() + 8);
    for (const QChar c : name) {
        if (kpIsKept(c.unicode()))
            shown.append(QStringLiteral("\\x") + QString::number(0x80 + (c.unicode() - kKeptFirst), 16).toUpper());
        else
            shown.append(c);
    }
    return shown;
}

QByteArray KPFileNames::restoreKeptBytes(QByteArrayView utf8)
{
    // The kept block is U+EF80..U+EFFF: in UTF-8, EE BE 80 .. EE BF BF.
    QByteArray bytes;
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto b = [&](qsizetype k) { return static_cast<unsigned char>(utf8[k]); };
        if (b(i) == 0xEE && i + 2 < utf8.size() && (b(i + 1) == 0xBE || b(i + 1) == 0xBF) && (b(i + 2) & 0xC0) == 0x80) {
            // Rebuilds the code point from the three bytes: EE BF A9 gives U+EFE9, which stands
            // for byte 0xE9. The loop's own step adds the third byte to the two skipped below.
            const unsigned code = 0xE000u | ((b(i + 1) & 0x3Fu) << 6) | (b(i + 2) & 0x3Fu);
            bytes.append(char(0x80 + (code - kKeptFirst)));
            i += 2;
            continue;
        }
        bytes.append(utf8[i]);
    }
    return bytes;
}
