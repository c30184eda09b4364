/*
 * Implements a set of UTF-16 code units as a table of 65536 bits, one for each value a char16_t
 * can hold, so a membership test is a single bit lookup. The table sits behind a shared pointer to
 * const: copies of a set share it, while inversion, union and the two custom factories fill a
 * fresh table and wrap that. The standard sets run a test function over the whole range in
 * makeBits and keep the result in a function-local static.
 */
#include "platform/core/KPCharacterSet.h"

#include <QChar>
#include <bitset>

struct KPCharacterSet::Bits
{
    std::bitset<65536> units;
};

// Allocates a zeroed table instead of leaving mBits null, because the member functions dereference
// it without a check.
KPCharacterSet::KPCharacterSet() : mBits(std::make_shared<const Bits>()) {}

KPCharacterSet::KPCharacterSet(std::shared_ptr<const Bits> bits) : mBits(std::move(bits)) {}

bool KPCharacterSet::characterIsMember(char16_t unit) const
{
    return mBits->units.test(unit);
}

bool KPCharacterSet::isEmpty() const
{
    return mBits->units.none();
}

KPCharacterSet KPCharacterSet::invertedSet() const
{
    // Works on a copy, since the current table may be shared with other sets, among them a
    // standard set's static.
    auto bits = std::make_shared<Bits>(*mBits);
    bits->units.flip();
    return KPCharacterSet(std::move(bits));
}

KPCharacterSet KPCharacterSet::unionWithSet(const KPCharacterSet& other) const
{
    auto bits = std::make_shared<Bits>(*mBits);
    bits->units |= other.mBits->units;
    return KPCharacterSet(std::move(bits));
}

KPCharacterSet KPCharacterSet::characterSetWithCharactersInString(const QString& characters)
{
    auto bits = std::make_shared<Bits>();
    for (QChar c : characters)
        bits->units.set(c.unicode());
    return KPCharacterSet(std::move(bits));
}

KPCharacterSet KPCharacterSet::characterSetWithRange(char16_t first, quint32 length)
{
    auto bits = std::make_shared<Bits>();
    // The sum is taken in 32 bits, so a range that reaches the top is not wrapped to 16 bits.
    // First 0x30 with length 10 sets 0x30 to 0x39; first 0xFFF0 with length 0x20 stops after
    // 0xFFFF, as bitset::set throws beyond the last bit. Length 0 gives the empty set.
    for (quint32 u = first; u < quint32(first) + length && u < 65536; ++u)
        bits->units.set(u);
    return KPCharacterSet(std::move(bits));
}

std::shared_ptr<const KPCharacterSet::Bits> KPCharacterSet::makeBits(bool (*test)(char16_t))
{
    auto bits = std::make_shared<Bits>();
    // The counter is wider than char16_t on purpose: a 16-bit counter would wrap to 0 after 0xFFFF
    // and the loop would not end.
    for (quint32 u = 0; u < 65536; ++u)
        if (test(char16_t(u)))
            bits->units.set(u);
    return bits;
}

namespace {

bool isNewline(char16_t u)
{
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isWhitespace(char16_t u)
{
    return u == 0x09 || QChar::category(char32_t(u)) == QChar::Separator_Space;
}

bool isNonCharacter(char16_t u)
{
    // Masking off the lowest bit lets one comparison match both 0xFFFE and 0xFFFF.
    return (u >= 0xFDD0 && u <= 0xFDEF) || (u & 0xFFFE) == 0xFFFE;
}

} // namespace

// The standard sets are built once, on first use, and shared by every copy.
#define KP_STANDARD_SET(name, test)                                                                         \
    KPCharacterSet KPCharacterSet::name()                                                                   \
    {                                                                                                       \
        static const std::shared_ptr<const Bits> bits = makeBits(test);                                     \
        return KPCharacterSet(bits);                                                                        \
    }

// The lambdas capture nothing, so they convert to the plain function pointer makeBits takes. A
// comma outside parentheses in a body would split the macro argument.
KP_STANDARD_SET(decimalDigitCharacterSet,
                [](char16_t u) { return QChar::category(char32_t(u)) == QChar::Number_DecimalDigit; })
KP_STANDARD_SET(whitespaceCharacterSet, isWhitespace)
KP_STANDARD_SET(whitespaceAndNewlineCharacterSet, [](char16_t u) { return isWhitespace(u) || isNewline(u); })
KP_STANDARD_SET(newlineCharacterSet, isNewline)
KP_STANDARD_SET(controlCharacterSet, [](char16_t u) {
    const auto c = QChar::category(char32_t(u));
    return c == QChar::Other_Control || c == QChar::Other_Format;
})
KP_STANDARD_SET(illegalCharacterSet, [](char16_t u) {
    return isNonCharacter(u) || QChar::category(char32_t(u)) == QChar::Other_NotAssigned;
})
KP_STANDARD_SET(letterCharacterSet, [](char16_t u) { return QChar::isLetter(char32_t(u)) || QChar::isMark(char32_t(u)); })
KP_STANDARD_SET(uppercaseLetterCharacterSet, [](char16_t u) {
    const auto c = QChar::category(char32_t(u));
    // Titlecase digraphs such as U+01C5 count as uppercase here.
    return c == QChar::Letter_Uppercase || c == QChar::Letter_Titlecase;
})
KP_STANDARD_SET(lowercaseLetterCharacterSet,
                [](char16_t u) { return QChar::category(char32_t(u)) == QChar::Letter_Lowercase; })
KP_STANDARD_SET(alphanumericCharacterSet, [](char16_t u) {
    return QChar::isLetter(char32_t(u)) || QChar::isMark(char32_t(u)) || QChar::isNumber(char32_t(u));
})
KP_STANDARD_SET(punctuationCharacterSet, [](char16_t u) { return QChar::isPunct(char32_t(u)); })

#undef KP_STANDARD_SET
