/*
 * Turns dates and decimal numbers into text and back for the formatter interface. The date
 * formatter passes the work to mFormatter. For numbers, the QVariant methods deal with missing
 * values and types, while stringFromNumber() and numberFromString() hold the actual rules and can
 * be called directly. Reading mirrors writing: symbols, sign, prefix, suffix and separators are
 * taken off in terms of the same settings that put them on.
 */
#include "platform/core/KPNumberFormatter.h"

#include "platform/core/KPFormat.h"
#include "platform/core/KPValue.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

QString KPDateValueFormatter::stringForObjectValue(const QVariant& value) const
{
    // The type must be exactly QDateTime: a QDate or a date written as a string gives a null text,
    // with no conversion tried.
    if (value.metaType() != QMetaType::fromType<QDateTime>())
        return QString();
    return mFormatter.stringFromDate(value.toDateTime());
}

bool KPDateValueFormatter::getObjectValue(QVariant* value, const QString& text) const
{
    // Empty text is accepted as "no value", which a caller must tell from a refusal by the return
    // value; on a refusal *value is left untouched.
    if (text.isEmpty()) {
        *value = QVariant();
        return true;
    }
    const QDateTime date = mFormatter.dateFromString(text);
    if (!date.isValid())
        return false;
    *value = date;
    return true;
}

void KPNumberFormatter::setMinimumFractionDigits(int digits)
{
    // Keeps minimum <= maximum by moving the other limit: with both at 0, a minimum of 2 raises
    // the maximum to 2.
    mMinimumFractionDigits = std::clamp(digits, 0, 15);
    mMaximumFractionDigits = std::max(mMaximumFractionDigits, mMinimumFractionDigits);
}

void KPNumberFormatter::setMaximumFractionDigits(int digits)
{
    // The reverse of the setter above: with a minimum of 2, a maximum of 1 lowers the minimum to
    // 1.
    mMaximumFractionDigits = std::clamp(digits, 0, 15);
    mMinimumFractionDigits = std::min(mMinimumFractionDigits, mMaximumFractionDigits);
}

QString KPNumberFormatter::stringForObjectValue(const QVariant& value) const
{
    if (!value.isValid() || value.isNull())
        return mNilSymbol;
    bool ok = kpIsNumber(value);
    double number = ok ? value.toDouble() : 0.0;
    // A string counts as a number when the whole of it converts, so "12.5" is formatted like 12.5
    // while "abc" falls through to the empty text.
    if (!ok && value.metaType() == QMetaType::fromType<QString>())
        number = value.toString().toDouble(&ok);
    if (!ok || std::isnan(number))
        return QString();
    return stringFromNumber(number);
}

// The zero symbol stands for exactly 0. A value that merely rounds to zero, such as 0.001 at two
// fraction digits, still gets digits.
QString KPNumberFormatter::stringFromNumber(double number) const
{
    // A set empty symbol shows 0 as no text.
    if (number == 0 && !mZeroSymbol.isNull())
        return mZeroSymbol;
    // Handled before the digit steps below, since printf writes an infinity as letters.
    if (std::isinf(number))
        return number < 0 ? QStringLiteral("-∞") : mPositivePrefix + QStringLiteral("∞") + mPositiveSuffix;
    // The C library rounds exact ties to even; Qt's number text rounds them away from zero.
    QString digits = QString::fromStdString(kpCFormat("%.*f", mMaximumFractionDigits, std::fabs(number)));
    qsizetype point = digits.indexOf(QLatin1Char('.'));
    if (point >= 0) {
        qsizetype end = digits.size();
        // The text starts with the maximum number of fraction digits and loses zeros down to the
        // minimum. With limits 1 and 3, 2.5 goes from "2.500" to "2.5", and 2 from "2.000" to
        // "2.0".
        while (end - point - 1 > mMinimumFractionDigits && digits.at(end - 1) == QLatin1Char('0'))
            --end;
        // When no fraction digit is left, the point goes too: "2." becomes "2".
        digits.truncate(end == point + 1 ? point : end);
    } else {
        point = digits.size();
    }
    QString whole = digits.left(point);
    const QString fraction = point < digits.size() ? digits.mid(point + 1) : QString();
    // A negative number that rounds to zero is shown without its sign.
    const bool negative =
        number < 0 && std::any_of(digits.cbegin(), digits.cend(), [](QChar c) { return c >= u'1' && c <= u'9'; });
    // Works from the right so that positions still to come stay valid: "1234567" becomes
    // "1234,567" at 4, then "1,234,567" at 1.
    if (mUsesGrouping)
        for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
            whole.insert(at, mGroupingSeparator);
    QString text = whole;
    if (!fraction.isEmpty())
        text += mDecimalSeparator + fraction;
    // A negative that rounded to zero takes the positive form, prefix and suffix included: -0.4
    // without fraction digits gives "0" between them.
    return negative ? QStringLiteral("-") + text : mPositivePrefix + text + mPositiveSuffix;
}

bool KPNumberFormatter::getObjectValue(QVariant* value, const QString& text) const
{
    // Used for these two tests alone; numberFromString() gets the untouched text and does its own
    // trimming.
    const QString trimmed = mLenient ? text.trimmed() : text;
    if (trimmed.isEmpty() || (!mNilSymbol.isEmpty() && trimmed == mNilSymbol)) {
        *value = QVariant();
        return true;
    }
    const std::optional<double> number = numberFromString(text);
    if (!number)
        return false;
    *value = *number;
    return true;
}

std::optional<double> KPNumberFormatter::numberFromString(const QString& written) const
{
    QString text = mLenient ? written.trimmed() : written;
    if (!mZeroSymbol.isEmpty() && text == mZeroSymbol)
        return 0.0;
    bool negative = false;
    // Negative numbers are written without prefix and suffix, so none are looked for after a "-".
    if (text.startsWith(QLatin1Char('-'))) {
        negative = true;
        text.remove(0, 1);
    } else {
        // Strict reading wants the prefix and suffix; lenient reading takes them where present.
        const auto strip = [&](const QString& part, bool atStart) {
            if (part.isEmpty())
                return true;
            // The text has already lost its outer blanks, so the part is trimmed as well: a suffix
            // " %" then matches both "5 %" and "5%".
            const QString found = mLenient ? part.trimmed() : part;
            const bool has = atStart ? text.startsWith(found) : text.endsWith(found);
            if (has)
                text = atStart ? text.mid(found.size()) : text.left(text.size() - found.size());
            // Removes blanks that stood between the part and the number.
            if (mLenient)
                text = text.trimmed();
            return has || mLenient;
        };
        if (!strip(mPositivePrefix, true) || !strip(mPositiveSuffix, false))
            return std::nullopt;
        if (mLenient && text.startsWith(QLatin1Char('+')))
            text.remove(0, 1);
    }
    // Digits, grouping separators between them when grouping is on (and always when lenient),
    // one decimal separator and its digits.
    QString plain;
    bool seenPoint = false;
    bool seenDigit = false;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        // isDigit() also accepts digits of other scripts; the limit of 128 keeps plain down to
        // ASCII.
        if (c.isDigit() && c.unicode() < 128) {
            plain += c;
            seenDigit = true;
            ++i;
        } else if (!seenPoint && !mDecimalSeparator.isEmpty() && QStringView(text).mid(i).startsWith(mDecimalSeparator)) {
            plain += QLatin1Char('.');
            seenPoint = true;
            i += mDecimalSeparator.size();
        } else if (!seenPoint && seenDigit && (mUsesGrouping || mLenient) && !mGroupingSeparator.isEmpty() &&
                   QStringView(text).mid(i).startsWith(mGroupingSeparator)) {
            // Skipped without checking group sizes: "12,34" reads as 1234. After the decimal
            // separator this branch is closed, so "1.2,3" is refused.
            i += mGroupingSeparator.size();
        } else {
            return std::nullopt;
        }
    }
    // Refuses texts such as "-" or "." that passed the loop without a digit.
    if (!seenDigit)
        return std::nullopt;
    bool ok = false;
    double number = plain.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    if (negative)
        number = -number;
    // Compared after the sign is applied, and refused rather than raised to the limit: with a
    // minimum of 0, "-5" gives no number.
    if (mMinimum && number < *mMinimum)
        return std::nullopt;
    return number;
}
