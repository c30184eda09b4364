#pragma once

#include <QString>
#include <memory>

// A set of UTF-16 code units. Membership is tested per code unit, so a surrogate pair is two
// tests and a character outside the Basic Multilingual Plane is never a member of a letter set.
class KPCharacterSet
{
public:
    // The empty set.
    KPCharacterSet();

    static KPCharacterSet decimalDigitCharacterSet();   // Unicode decimal digits (Nd), not only 0 to 9
    static KPCharacterSet whitespaceCharacterSet();     // space separators (Zs) and tab
    static KPCharacterSet whitespaceAndNewlineCharacterSet();
    static KPCharacterSet newlineCharacterSet();        // U+000A to U+000D, U+0085, U+2028, U+2029
    static KPCharacterSet controlCharacterSet();        // categories Cc and Cf
    static KPCharacterSet illegalCharacterSet();        // unassigned code points and non-characters
    static KPCharacterSet letterCharacterSet();
    static KPCharacterSet uppercaseLetterCharacterSet();
    static KPCharacterSet lowercaseLetterCharacterSet();
    static KPCharacterSet alphanumericCharacterSet();
    static KPCharacterSet punctuationCharacterSet();
    static KPCharacterSet characterSetWithCharactersInString(const QString& characters);
    static KPCharacterSet characterSetWithRange(char16_t first, quint32 length);

    bool characterIsMember(char16_t unit) const;
    bool characterIsMember(QChar unit) const { return characterIsMember(char16_t(unit.unicode())); }
    KPCharacterSet invertedSet() const;
    KPCharacterSet unionWithSet(const KPCharacterSet& other) const;
    bool isEmpty() const;

private:
    struct Bits;
    static std::shared_ptr<const Bits> makeBits(bool (*test)(char16_t));
    explicit KPCharacterSet(std::shared_ptr<const Bits> bits);
    std::shared_ptr<const Bits> mBits;
};
