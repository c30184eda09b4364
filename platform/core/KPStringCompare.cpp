/*
 * Orders two strings in a single left-to-right pass, reducing each pair of UTF-16 units to a
 * folded form as the option bits ask. The public comparison first decides whether both texts must
 * be decomposed, then walks them; where both sides stand on a digit, the walk hands over to a
 * comparison of whole digit runs. The first difference decides, and a tie can be settled
 * afterwards on the unfolded originals. The prefix and single-unit functions use the same folding
 * but neither decompose nor look at digit values.
 */
#include "platform/core/KPStringCompare.h"

namespace {

// Width is undone before case, so a fullwidth "Ａ" (U+FF21) first becomes "A" and then "a" when
// both bits are set. ASCII takes the short path because it has no width forms.
char16_t foldUnit(char16_t unit, unsigned options)
{
    if (unit < 0x80) {
        if ((options & KPCaseInsensitiveSearch) && unit >= 'A' && unit <= 'Z')
            return unit + ('a' - 'A');
        return unit;
    }
    // Half of a surrogate pair has no case or width of its own, so characters beyond U+FFFF are
    // compared by their raw units.
    if (QChar::isSurrogate(unit))
        return unit;
    if (options & KPWidthInsensitiveSearch) {
        const auto tag = QChar::decompositionTag(char32_t(unit));
        if (tag == QChar::Wide || tag == QChar::Narrow) {
            const QString d = QChar::decomposition(char32_t(unit));
            // A longer decomposition cannot be held in one unit, so such a character keeps its own
            // value.
            if (d.size() == 1)
                unit = d.at(0).unicode();
        }
    }
    if (options & KPCaseInsensitiveSearch)
        unit = char16_t(QChar::toCaseFolded(char32_t(unit)));
    return unit;
}

// Decimal digit value of a code unit, -1 when it is not a decimal digit.
int digitValue(char16_t unit)
{
    if (unit >= '0' && unit <= '9')
        return unit - '0';
    if (unit < 0x80 || QChar::isSurrogate(unit))
        return -1;
    // The category test keeps out characters such as superscript two, which have a digit value but
    // are not decimal digits.
    if (QChar::category(char32_t(unit)) != QChar::Number_DecimalDigit)
        return -1;
    return QChar::digitValue(char32_t(unit));
}

// Combining marks start at U+0300. Two strings wholly below that can be canonically equal only
// when they are identical, so decomposing them is unnecessary.
bool needsNormalising(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x300)
            return true;
    return false;
}

// Compares the digit runs starting at ia and ib by value and moves both past their runs.
int compareDigitRuns(const QString& a, qsizetype& ia, const QString& b, qsizetype& ib)
{
    auto skipZeros = [](const QString& s, qsizetype& i) {
        while (i < s.size() && digitValue(s.at(i).unicode()) == 0)
            ++i;
    };
    // Leading zeros carry no value: "007" and "7" both go on as "7", and a run of zeros alone
    // becomes an empty run.
    skipZeros(a, ia);
    skipZeros(b, ib);
    qsizetype ea = ia, eb = ib;
    while (ea < a.size() && digitValue(a.at(ea).unicode()) >= 0)
        ++ea;
    while (eb < b.size() && digitValue(b.at(eb).unicode()) >= 0)
        ++eb;
    int result = 0;
    // With the zeros gone, the longer run is the larger number: 9 against 10 is one digit against
    // two, giving -1. No integer is built, so a run of any length cannot overflow.
    if (ea - ia != eb - ib) {
        result = (ea - ia) < (eb - ib) ? -1 : 1;
    } else {
        for (qsizetype k = 0; k < ea - ia && result == 0; ++k) {
            const int da = digitValue(a.at(ia + k).unicode());
            const int db = digitValue(b.at(ib + k).unicode());
            if (da != db)
                result = da < db ? -1 : 1;
        }
    }
    ia = ea;
    ib = eb;
    return result;
}

int compareFolded(const QString& a, const QString& b, unsigned options)
{
    qsizetype ia = 0, ib = 0;
    while (ia < a.size() && ib < b.size()) {
        const char16_t ua = a.at(ia).unicode();
        const char16_t ub = b.at(ib).unicode();
        if ((options & KPNumericSearch) && digitValue(ua) >= 0 && digitValue(ub) >= 0) {
            const int r = compareDigitRuns(a, ia, b, ib);
            if (r != 0)
                return r;
            // Both indexes have moved past at least one digit, so the loop still advances when the
            // values are equal.
            continue;
        }
        const char16_t fa = foldUnit(ua, options);
        const char16_t fb = foldUnit(ub, options);
        if (fa != fb)
            return fa < fb ? -1 : 1;
        ++ia;
        ++ib;
    }
    // All shared content matched, so the string with something left sorts after its prefix.
    if (ia < a.size())
        return 1;
    if (ib < b.size())
        return -1;
    return 0;
}

KPComparisonResult toResult(int r)
{
    return r < 0 ? KPOrderedAscending : (r > 0 ? KPOrderedDescending : KPOrderedSame);
}

} // namespace

KPComparisonResult kpCompareStrings(const QString& a, const QString& b, unsigned options)
{
    int r;
    // One string that needs decomposing is enough to decompose both; otherwise "é" as one unit
    // would not meet "e" plus an accent.
    if (!(options & KPLiteralSearch) && (needsNormalising(a) || needsNormalising(b)))
        r = compareFolded(a.normalized(QString::NormalizationForm_D), b.normalized(QString::NormalizationForm_D),
                          options);
    else
        r = compareFolded(a, b, options);
    // The tie is broken on the strings as passed in: "Clip 01" and "Clip 1" are equal by value,
    // then "0" sorts before "1".
    if (r == 0 && (options & KPForcedOrderingSearch))
        r = QString::compare(a, b, Qt::CaseSensitive);
    return toResult(r);
}

bool kpUnitsMatch(QChar a, QChar b, unsigned options)
{
    return foldUnit(a.unicode(), options) == foldUnit(b.unicode(), options);
}

qsizetype kpCommonPrefixLength(const QString& a, const QString& b, unsigned options)
{
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && kpUnitsMatch(a.at(i), b.at(i), options))
        ++i;
    // Two characters can share a high surrogate and differ in the low one. Stepping back keeps the
    // prefix from ending in the middle of a pair.
    if (i > 0 && i < a.size() && a.at(i - 1).isHighSurrogate())
        --i;
    return i;
}
