/*
 * Offers free-standing string operations: comparison, digests, identifiers, folder names,
 * encodings, escaping, series names and number or time formatting. The functions keep no state
 * between calls and return new values, leaving their arguments untouched. Shared work sits in a
 * few helpers: both hash functions go through digest, the folder functions through folderUp, and
 * both replacing functions through stringByEscapingXMLCharacters and KUStringDeletion. Failure is
 * reported as std::nullopt or a null string where the result may be missing, and as an exception
 * for a failed digest or a null alternative.
 */
#include "extensions/strings/KUStringSequenceCompare.h"

#include "platform/core/KPCharacterSet.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPPathString.h"
#include "platform/core/KPTextEncoding.h"
#include "extensions/strings/KUStringDeletion.h"

#include <QUuid>
#include <cmath>
#include <cstring>
#include <limits>
#include <openssl/evp.h>

namespace KUStringSequenceCompare {

KPComparisonResult compareForSequence(const QString& string, const QString& other)
{
    return kpCompareStrings(string, other, KPSequenceCompareOptions);
}

KPComparisonResult caseInsensitiveNumericalCompare(const QString& string, const QString& other)
{
    return kpCompareStrings(string, other, KPCaseInsensitiveNumericCompareOptions);
}

namespace {

QByteArray digest(const EVP_MD* type, const char* bytes, size_t length)
{
    // The buffer has room for the largest digest OpenSSL produces; size then receives the real
    // length, 16 bytes for MD5 and 20 for SHA-1.
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!EVP_Digest(bytes, length, value, &size, type, nullptr))
        KPException::raise(KPInternalInconsistencyException, QStringLiteral("The message digest could not be computed"));
    return QByteArray(reinterpret_cast<const char*>(value), int(size));
}

} // namespace

QString md5(const QString& string)
{
    const QByteArray utf8 = string.toUtf8();
    // The search for a zero byte is bounded by the array size, so a text holding U+0000 is hashed
    // up to that character.
    const size_t length = strnlen(utf8.constData(), size_t(utf8.size()));
    return QString::fromLatin1(digest(EVP_md5(), utf8.constData(), length).toHex().toUpper());
}

QString SHA1Sum(const QString& string)
{
    const QByteArray utf8 = string.toUtf8();
    // The count is in UTF-16 units but is applied to UTF-8 bytes: "é" is one unit and two bytes,
    // so just its first byte is hashed. Stored sums depend on this count. The minimum keeps it
    // inside the buffer.
    const size_t length = std::min(size_t(string.size()), size_t(utf8.size()));
    return QString::fromLatin1(digest(EVP_sha1(), utf8.constData(), length).toHex());
}

QString UUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QString> redcineGUID(const QString& string)
{
    if (string.size() < 16)
        return std::nullopt;
    QString hex;
    for (qsizetype i = 0; i < 16; ++i) {
        const char16_t c = string.at(i).unicode();
        if (c >= 0x80)
            return std::nullopt;
        // The hyphens go before bytes 4, 6, 8 and 10, which makes groups of 4, 2, 2, 2 and 6
        // bytes, two digits to a byte.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            hex.append(u'-');
        hex.append(QString::asprintf("%02X", unsigned(c)));
    }
    return hex;
}

QString stringWithUpperCaseFirstLetter(const QString& string)
{
    if (string.isEmpty())
        return string;
    // A surrogate pair is taken as one letter, since half of a pair has no upper-case form.
    const qsizetype first = (string.size() > 1 && string.at(0).isHighSurrogate() && string.at(1).isLowSurrogate()) ? 2 : 1;
    return string.left(first).toUpper() + string.mid(first);
}

namespace {

// Removes one component per level and then names what is left: /a/b/c gives b for one level and a
// for two.
QString folderUp(const QString& string, int levels)
{
    QString path = string;
    for (int i = 0; i < levels; ++i)
        path = kpStringByDeletingLastPathComponent(path);
    return kpLastPathComponent(path);
}

} // namespace

QString stringOneFolderUp(const QString& string)
{
    return folderUp(string, 1);
}

QString stringTwoFolderUp(const QString& string)
{
    return folderUp(string, 2);
}

QString stringThreeFolderUp(const QString& string)
{
    return folderUp(string, 3);
}

QString asciiString(const QString& string)
{
    const auto bytes = kpEncodeString(string, KPASCIIStringEncoding, true);
    // A failed conversion gives a null string, so callers get no separate error.
    return bytes ? QString::fromLatin1(*bytes) : QString();
}

QString asciiStringWithoutWhitespace(const QString& string)
{
    QString result = asciiString(string);
    // Characters are replaced one for one, so a carriage return with a line feed becomes two
    // underscores.
    for (char16_t c : {u' ', u'\t', u'\n', u'\r'})
        result.replace(QChar(c), u'_');
    return result;
}

std::optional<QByteArray> pascalStringWithEncoding(const QString& string, quint32 encoding)
{
    const auto bytes = kpEncodeString(string, encoding);
    // The length has to fit the single leading byte. The limit applies to encoded bytes, so a
    // multi-byte encoding reaches it with fewer characters.
    if (!bytes || bytes->size() > 255)
        return std::nullopt;
    return char(bytes->size()) + *bytes;
}

QString stringByExpandingCamelCase(const QString& string)
{
    if (string.size() <= 2)
        return string;
    QString result;
    result.reserve(string.size() + string.size() / 2);
    for (qsizetype i = 0; i < string.size(); ++i) {
        result.append(string.at(i));
        // A space goes in just where a lower-case letter meets an upper-case one, so runs of
        // capitals stay together: "fileURLPath" gives "file URLPath".
        if (i + 1 < string.size() && string.at(i).isLower() && string.at(i + 1).isUpper())
            result.append(u' ');
    }
    return result;
}

QString stringByReplacingOccurencesOfString(const QString& string, const QString& target,
                                            const std::optional<QString>& replacement, const QString& alternative,
                                            bool strippingIllegalCharacters, bool escapeXMLCharacters)
{
    // The check comes before the replacement is looked at, so a null alternative raises even when
    // it would not be used. An empty, non-null alternative passes and deletes the target.
    if (alternative.isNull())
        KPException::raise(KPInvalidArgumentException, QStringLiteral("Alternative string must not be nil"));
    QString result = string;
    // Escaping applies to the replacement alone; the alternative goes in as it stands.
    const QString with = replacement ? (escapeXMLCharacters ? stringByEscapingXMLCharacters(*replacement) : *replacement)
                                     : alternative;
    KUStringDeletion::replaceOccurrencesOfString(result, target, with);
    // Stripping follows the replacement and therefore also removes such characters from the
    // inserted text.
    if (strippingIllegalCharacters) {
        result = KUStringDeletion::stringByDeletingCharactersMemberOfSet(result, KPCharacterSet::illegalCharacterSet());
        result = KUStringDeletion::stringByDeletingCharactersMemberOfSet(result, KPCharacterSet::controlCharacterSet());
    }
    return result;
}

QString stringByReplacingOccurrencesOfString(const QString& string, const QString& target, const QString& replacement,
                                             bool escapeXMLCharacters)
{
    // replaceOccurrencesOfString edits its first argument in place, hence the copy.
    QString result = string;
    KUStringDeletion::replaceOccurrencesOfString(result, target,
                                                 escapeXMLCharacters ? stringByEscapingXMLCharacters(replacement) : replacement);
    return result;
}

QString stringByEscapingXMLCharacters(const QString& string)
{
    QString result = string;
    // The ampersand has to come first: after the others it would hit the entities just written and
    // turn "&lt;" into "&amp;lt;".
    result.replace(u'&', QStringLiteral("&amp;"));
    result.replace(u'"', QStringLiteral("&quot;"));
    result.replace(u'\'', QStringLiteral("&#x27;"));
    result.replace(u'<', QStringLiteral("&lt;"));
    result.replace(u'>', QStringLiteral("&gt;"));
    return result;
}

QString advanceLastSegmentWithIncrementation(const QString& string, bool incrementation)
{
    if (string.isEmpty())
        return QStringLiteral("0");
    const QString digits = KUStringDeletion::decimalDigitSuffix(string);
    if (!digits.isEmpty()) {
        const QString prefix = string.left(string.size() - digits.size());
        constexpr qint64 largest = std::numeric_limits<qint64>::max();
        qint64 n = 0;
        for (QChar d : digits) {
            const int v = d.digitValue();
            // Tested before multiplying, so n * 10 + v cannot overflow; a number too large for
            // qint64 is held at the largest value.
            if (n > (largest - v) / 10) {
                n = largest;
                break;
            }
            n = n * 10 + v;
        }
        // Both ends stand still: the largest value is not raised and 0 is not lowered. The number
        // is written back without leading zeros, so the digits 009 become 10 going up and 8 going
        // down.
        if (incrementation && n != largest)
            ++n;
        else if (!incrementation && n != 0)
            --n;
        return prefix + QString::number(n);
    }
    const QString tail = KUStringDeletion::nonDecimalDigitSuffix(string);
    if (tail.isEmpty())
        return string + u'0';
    char16_t c = string.back().unicode();
    // Without digits the last code unit moves by one and stops at the ends of the alphabet: A
    // becomes B, while Z stays Z going up and A stays A going down. The tests for 0xFFFF and 0
    // prevent wrapping.
    if (incrementation && c != u'Z' && c != u'z' && c != 0xFFFF)
        ++c;
    else if (!incrementation && c != u'A' && c != u'a' && c != 0)
        --c;
    return string.left(string.size() - 1) + QChar(c);
}

QString incrementLastSegment(const QString& string)
{
    return advanceLastSegmentWithIncrementation(string, true);
}

QString decrementLastSegment(const QString& string)
{
    return advanceLastSegmentWithIncrementation(string, false);
}

QString stringByTrimmingAllWhitespaces(const QString& string)
{
    const KPCharacterSet white = KPCharacterSet::whitespaceAndNewlineCharacterSet();
    qsizetype start = 0;
    qsizetype end = string.size();
    while (start < end && white.characterIsMember(string.at(start)))
        ++start;
    // Stopping at start makes a text of nothing but white space come out empty.
    while (end > start && white.characterIsMember(string.at(end - 1)))
        --end;
    return string.mid(start, end - start);
}

std::optional<QString> stringWithData(const QByteArray& data, quint32 encoding)
{
    return kpDecodeString(data, encoding);
}

QString fullySpelledStringForUnsignedInteger(quint64 value)
{
    static const char* const small[] = {nullptr, "one", "two", "three", "four", "five", "six",
                                        "seven", "eight", "nine", "ten", "eleven", "twelve"};
    static const char* const tens[] = {nullptr, nullptr, "twenty", "thirty", "fourty",
                                       "fifty", "sixty", "seventy", "eighty", "ninety"};
    // The array index is the value itself here and the tens digit below. The range tests keep the
    // nullptr entries out of reach; 0, 13 and 21, for example, come out as digits.
    if (value >= 1 && value <= 12)
        return QString::fromLatin1(small[value]);
    if (value >= 20 && value <= 90 && value % 10 == 0)
        return QString::fromLatin1(tens[value / 10]);
    return kpFormat(QStringLiteral("%lu"), value);
}

std::optional<QString> timecodeStringWithDate(const QDateTime& date, float framesPerSecond)
{
    // NaN and infinity are refused too, because the frame computed from them could not be
    // converted to an integer.
    if (!date.isValid() || std::isnan(framesPerSecond) || framesPerSecond < 0 || std::isinf(framesPerSecond))
        return std::nullopt;
    const QDateTime local = date.toLocalTime();
    QString text = local.toString(QStringLiteral("HH:mm:ss"));
    if (framesPerSecond != 0) {
        const int milliseconds = local.time().msec();
        // Rounding down keeps the frame inside the current second: 999 ms at 25 frames gives
        // 24.975 and so frame 24, where rounding to nearest would give 25.
        const quint64 frame = quint64(std::floor(double(milliseconds) * double(framesPerSecond) / 1000.0));
        text += kpFormat(QStringLiteral(".%02lu"), frame);
    }
    return text;
}

QString dotSeparatedInteger(qint64 value)
{
    // The negation is done unsigned because the smallest qint64 has no positive counterpart in the
    // signed type.
    const QString digits = QString::number(value < 0 ? -quint64(value) : quint64(value));
    QString grouped;
    if (digits.size() <= 3) {
        grouped = digits;
    } else {
        // The leading group takes the digits left over from the threes: seven digits start with
        // one, while six leave no remainder and start with a full three.
        qsizetype first = digits.size() % 3;
        if (first == 0)
            first = 3;
        grouped = digits.left(first);
        for (qsizetype i = first; i < digits.size(); i += 3)
            grouped += u'.' + digits.mid(i, 3);
    }
    return value < 0 ? u'-' + grouped : grouped;
}

QString stringWithFourLetterChar(quint32 code)
{
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char byte = char((code >> shift) & 0xFF);
        // The first zero byte ends the text even if others follow: 0x41420043 gives "AB".
        if (byte == 0)
            break;
        bytes.append(byte);
    }
    return kpDecodeString(bytes, KPMacOSRomanStringEncoding).value_or(QString());
}

} // namespace KUStringSequenceCompare
