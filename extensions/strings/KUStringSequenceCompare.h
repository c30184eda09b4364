#pragma once

#include "platform/core/KPStringCompare.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

// NSString(SequenceCompare): the general string operations of the suite.
namespace KUStringSequenceCompare {

// Names as a person reads them (option set 833): case- and width-insensitive, digit runs by
// value (Clip 9 before Clip 10), remaining ties by code units, so only identical strings are
// the same. Sequence frames are ordered with it.
KPComparisonResult compareForSequence(const QString& string, const QString& other);
// Option set 65: strings differing only in case are the same.
KPComparisonResult caseInsensitiveNumericalCompare(const QString& string, const QString& other);

// MD5 of the UTF-8 form up to its first zero byte, as 32 upper-case hexadecimal digits.
QString md5(const QString& string);
// SHA-1 of the first N bytes of the UTF-8 form, N being the string's length in UTF-16 code
// units, as 40 lower-case hexadecimal digits. Hash lists store both forms as they are.
QString SHA1Sum(const QString& string);

// A new random UUID, 36 upper-case characters in 8-4-4-4-12 groups.
QString UUID();
// The codes of the first 16 characters as hexadecimal byte values in 8-4-4-4-12 groups;
// std::nullopt unless the string starts with 16 ASCII characters.
std::optional<QString> redcineGUID(const QString& string);

QString stringWithUpperCaseFirstLetter(const QString& string);
// The last path component of the parent, grandparent and great-grandparent path.
QString stringOneFolderUp(const QString& string);
QString stringTwoFolderUp(const QString& string);
QString stringThreeFolderUp(const QString& string);

// 7-bit ASCII with accents dropped and unmappable characters replaced.
QString asciiString(const QString& string);
// asciiString with every space, tab, line feed and carriage return replaced by "_".
QString asciiStringWithoutWhitespace(const QString& string);

// The length byte followed by the text in the encoding (a platform string-encoding number);
// std::nullopt when the text does not convert completely or needs more than 255 bytes.
std::optional<QByteArray> pascalStringWithEncoding(const QString& string, quint32 encoding);

// "fileSizeSummary" gives "file Size Summary"; strings of two characters or fewer stay.
QString stringByExpandingCamelCase(const QString& string);

// Every occurrence of the target replaced by the replacement, or by the alternative when there
// is no replacement; the replacement is XML-escaped first when asked. A null alternative raises
// "Alternative string must not be nil". Stripping removes illegal, then control characters.
QString stringByReplacingOccurencesOfString(const QString& string, const QString& target,
                                            const std::optional<QString>& replacement, const QString& alternative,
                                            bool strippingIllegalCharacters, bool escapeXMLCharacters = false);
QString stringByReplacingOccurrencesOfString(const QString& string, const QString& target, const QString& replacement,
                                             bool escapeXMLCharacters);
// "&", double quote, apostrophe, "<", ">" in that order; existing entities are escaped again.
QString stringByEscapingXMLCharacters(const QString& string);

// The next or previous name of a series: Take 9 gives Take 10, 12A gives 12B, "" gives "0".
QString advanceLastSegmentWithIncrementation(const QString& string, bool incrementation);
QString incrementLastSegment(const QString& string);
QString decrementLastSegment(const QString& string);

QString stringByTrimmingAllWhitespaces(const QString& string);

// The bytes decoded in the encoding; std::nullopt when they are not valid in it.
std::optional<QString> stringWithData(const QByteArray& data, quint32 encoding);
// "one" to "twelve" and the tens ("fourty" as the suite has always written it), else digits.
QString fullySpelledStringForUnsignedInteger(quint64 value);
// The time of day in the local time zone as HH:mm:ss, with ".FF" (frame of the milliseconds at
// the rate) unless the rate is 0; std::nullopt for an invalid date or a negative rate.
std::optional<QString> timecodeStringWithDate(const QDateTime& date, float framesPerSecond);
// Digits grouped by "." in threes: 1234567 gives 1.234.567.
QString dotSeparatedInteger(qint64 value);
// The code's four bytes, most significant first, up to the first zero byte (MacRoman text).
QString stringWithFourLetterChar(quint32 code);

} // namespace KUStringSequenceCompare
