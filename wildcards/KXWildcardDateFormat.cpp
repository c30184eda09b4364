/*
 * Expands "%" conversions in one pass over the format, after moving the date into the current time
 * zone so that day and hour belong to the same local moment.
 */
#include "wildcards/KXWildcardDateFormat.h"

#include "platform/core/KPLocale.h"

namespace {

// Takes the last two digits of a non-negative value: 7 gives "07" and 123 gives "23".
void kxAppendTwoDigits(QString& out, int value)
{
    out += QLatin1Char(char('0' + (value / 10) % 10));
    out += QLatin1Char(char('0' + value % 10));
}

} // namespace

QString kxFormatWildcardDate(const QDateTime& date, const QString& format)
{
    if (!date.isValid())
        return QString();
    static const char* const kKXWildcardMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime local = date.toTimeZone(KPLocale::currentTimeZone());
    const QDate day = local.date();
    const QTime time = local.time();
    const int year = day.year();
    QString out;
    out.reserve(format.size() + 8);
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // A "%" at the very end has no conversion after it and is copied as it stands.
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        const char conversion = format.at(++i).toLatin1();
        switch (conversion) {
        case 'Y':
            out += QString::number(year).rightJustified(4, QLatin1Char('0'));
            break;
        case 'y':
            // The remainder of a negative year is negative, so 100 is added first: -5 gives 95,
            // and 2007 gives 107 and then 7.
            kxAppendTwoDigits(out, ((year % 100) + 100) % 100);
            break;
        case 'm':
            kxAppendTwoDigits(out, day.month());
            break;
        case 'd':
            kxAppendTwoDigits(out, day.day());
            break;
        case 'b':
            // Turns months 1-12 into indexes 0-11: January gives 12 % 12 = 0, December 23 % 12 =
            // 11.
            out += QLatin1String(kKXWildcardMonthNames[(day.month() + 11) % 12]);
            break;
        case 'H':
            kxAppendTwoDigits(out, time.hour());
            break;
        case 'M':
            kxAppendTwoDigits(out, time.minute());
            break;
        case 'S':
            kxAppendTwoDigits(out, time.second());
            break;
        case '%':
            out += QLatin1Char('%');
            break;
        default:
            // Unknown conversions keep their "%". The second character is taken from the format
            // again because its Latin-1 form may have lost it.
            out += c;
            out += format.at(i);
            break;
        }
    }
    return out;
}
