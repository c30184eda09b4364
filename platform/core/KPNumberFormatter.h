#pragma once

#include "platform/core/KPFormatter.h"

#include <optional>

// Decimal numbers as text and back in the C locale ("." and "," unless set otherwise): the
// fraction rounded half to even to at most maximumFractionDigits and padded to at least
// minimumFractionDigits, the positive prefix and suffix around numbers of 0 and above, "-"
// before negative ones, grouping by thousands when on. Lenient reading ignores blanks around
// the text and takes it without its prefix or suffix; strict reading wants both.
class KPNumberFormatter : public KPFormatter
{
public:
    KPNumberFormatter() = default;
    ~KPNumberFormatter() override = default;

    void setMinimumFractionDigits(int digits);
    int minimumFractionDigits() const { return mMinimumFractionDigits; }
    void setMaximumFractionDigits(int digits);
    int maximumFractionDigits() const { return mMaximumFractionDigits; }
    void setPositivePrefix(const QString& prefix) { mPositivePrefix = prefix; }
    QString positivePrefix() const { return mPositivePrefix; }
    void setPositiveSuffix(const QString& suffix) { mPositiveSuffix = suffix; }
    QString positiveSuffix() const { return mPositiveSuffix; }
    void setUsesGroupingSeparator(bool flag) { mUsesGrouping = flag; }
    bool usesGroupingSeparator() const { return mUsesGrouping; }
    void setGroupingSeparator(const QString& separator) { mGroupingSeparator = separator; }
    QString groupingSeparator() const { return mGroupingSeparator; }
    void setDecimalSeparator(const QString& separator) { mDecimalSeparator = separator; }
    QString decimalSeparator() const { return mDecimalSeparator; }
    // Numbers below the minimum are refused when read.
    void setMinimum(std::optional<double> minimum) { mMinimum = minimum; }
    std::optional<double> minimum() const { return mMinimum; }
    void setLenient(bool flag) { mLenient = flag; }
    bool isLenient() const { return mLenient; }
    // The text of no value, and the value of that text when it is not empty.
    void setNilSymbol(const QString& symbol) { mNilSymbol = symbol; }
    QString nilSymbol() const { return mNilSymbol; }
    // The text of 0 when set (the empty text too; a null text unsets it), and read back as 0.
    void setZeroSymbol(const QString& symbol) { mZeroSymbol = symbol; }
    QString zeroSymbol() const { return mZeroSymbol; }

    // No value gives the nil symbol; a value that is no number (nor a number's text) the empty
    // text.
    QString stringForObjectValue(const QVariant& value) const override;
    // A double; the empty text and the nil symbol give no value (accepted).
    bool getObjectValue(QVariant* value, const QString& text) const override;
    QString stringFromNumber(double number) const;
    std::optional<double> numberFromString(const QString& text) const;

private:
    int mMinimumFractionDigits = 0;
    int mMaximumFractionDigits = 0;
    QString mPositivePrefix;
    QString mPositiveSuffix;
    bool mUsesGrouping = false;
    QString mGroupingSeparator = QStringLiteral(",");
    QString mDecimalSeparator = QStringLiteral(".");
    std::optional<double> mMinimum;
    bool mLenient = false;
    QString mNilSymbol;
    QString mZeroSymbol;
};
