/*
 * Turns dates into text and back through ICU. Public calls pack a pattern or two styles, a locale
 * and a time zone into one request; format() and parse() pass it to formatterFor(), which finds or
 * builds the matching ICU object in a cache of the calling thread. The formatter object holds
 * settings only, and a non-empty pattern takes precedence over the styles. Empty locales and
 * invalid zones are settled at each call, before the cache key is made. Failures come back as
 * empty strings or invalid dates.
 */
#include "platform/core/KPDateFormatter.h"

#include <QStringList>
#include <memory>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unordered_map>

namespace {

// Bounds the per-thread cache; a program uses a handful of formats.
constexpr size_t kCacheLimit = 64;

// Both sides count UTF-16 units, so the size carries over unchanged. The text is copied, so the
// result may outlive the source.
icu::UnicodeString toUnicode(const QString& s)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
}

// The length is passed because ICU's buffer need not end in a zero.
QString fromUnicode(const icu::UnicodeString& s)
{
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

// The caller owns the returned zone; formatterFor() hands it on to adoptTimeZone(), which takes it
// over.
icu::TimeZone* createZone(const QTimeZone& zone)
{
    QByteArray id = zone.id();
    // Qt names fixed offsets "UTC+01:00"; ICU knows them as "GMT+01:00".
    if (id.startsWith("UTC+") || id.startsWith("UTC-")) id.replace(0, 3, "GMT");
    icu::TimeZone* tz = icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData()));
    // ICU answers an id it doesn't know with its "unknown" zone, not with null, and that zone
    // would silently format as GMT. The fallback is a fixed offset without daylight saving, taken
    // from the zone's present standard time. Qt gives seconds and ICU wants milliseconds: 3600
    // becomes 3600000.
    if (*tz == icu::TimeZone::getUnknown()) {
        delete tz;
        const int offset = zone.standardTimeOffset(QDateTime::currentDateTimeUtc());
        tz = new icu::SimpleTimeZone(offset * 1000, icu::UnicodeString::fromUTF8(id.constData()));
    }
    return tz;
}

// The two enums are numbered in opposite directions (Short is 1 here and 3 in ICU), so a cast
// would pick the wrong style.
icu::DateFormat::EStyle icuStyle(KPDateFormatterStyle style)
{
    switch (style) {
    case KPDateFormatterStyle::Short:
        return icu::DateFormat::kShort;
    case KPDateFormatterStyle::Medium:
        return icu::DateFormat::kMedium;
    case KPDateFormatterStyle::Long:
        return icu::DateFormat::kLong;
    case KPDateFormatterStyle::Full:
        return icu::DateFormat::kFull;
    case KPDateFormatterStyle::None:
        break;
    }
    return icu::DateFormat::kNone;
}

// All that tells one ICU formatter from another. Each field must also go into the cache key in
// formatterFor(), or two different requests would share a formatter.
struct KPDateFormatRequest
{
    // Borrowed from the caller for the length of one call; the cache keeps its own copy inside the
    // key.
    const QString* pattern; // null: styles
    KPDateFormatterStyle dateStyle;
    KPDateFormatterStyle timeStyle;
    QString locale;
    QTimeZone zone;
};

// The thread's ICU formatter for a request, made on first use; null for a pattern ICU refuses.
icu::DateFormat* formatterFor(const KPDateFormatRequest& r)
{
    // ICU formatters change internal state while they work, so threads can't share one. A cache
    // per thread avoids a lock.
    thread_local std::unordered_map<QString, std::unique_ptr<icu::DateFormat>> cache;
    QString key;
    if (r.pattern)
        key = QStringLiteral("p") + *r.pattern;
    else
        key = QStringLiteral("s%1%2").arg(int(r.dateStyle)).arg(int(r.timeStyle));
    // The leading "p" or "s" keeps patterns and styles apart, and zero characters separate the
    // parts. Short date with no time gives "s10", then the locale, then the zone id; the style
    // numbers have one digit each, so they can't run together.
    key += QChar(0) + r.locale + QChar(0) + QString::fromLatin1(r.zone.id());
    auto it = cache.find(key);
    if (it != cache.end()) return it->second.get();

    const icu::Locale locale(r.locale.toUtf8().constData());
    std::unique_ptr<icu::DateFormat> format;
    if (r.pattern) {
        UErrorCode status = U_ZERO_ERROR;
        format = std::make_unique<icu::SimpleDateFormat>(toUnicode(*r.pattern), locale, status);
        // A refused pattern is stored as null too, so later requests for it return at once instead
        // of asking ICU again.
        if (U_FAILURE(status)) format.reset();
    } else {
        format.reset(
            icu::DateFormat::createDateTimeInstance(icuStyle(r.dateStyle), icuStyle(r.timeStyle), locale));
    }
    if (format) {
        format->adoptTimeZone(createZone(r.zone));
        // Strict parsing: a date such as February 30 is refused instead of rolling over into
        // March.
        format->setLenient(false);
    }
    // A full cache is emptied as a whole, which destroys every formatter of this thread. A pointer
    // from an earlier call may therefore dangle after the next one: use it at once and don't keep
    // it.
    if (cache.size() >= kCacheLimit) cache.clear();
    // Taken before the move, which leaves the local pointer null; the object itself stays where it
    // is.
    icu::DateFormat* raw = format.get();
    cache.emplace(key, std::move(format));
    return raw;
}

QString format(const KPDateFormatRequest& r, const QDateTime& date)
{
    if (!date.isValid()) return QString();
    // With both styles None there is nothing to show, so no formatter is built.
    if (!r.pattern && r.dateStyle == KPDateFormatterStyle::None && r.timeStyle == KPDateFormatterStyle::None)
        return QString();
    icu::DateFormat* f = formatterFor(r);
    if (!f) return QString();
    icu::UnicodeString out;
    // UDate is a count of milliseconds since 1970 in UTC, the same scale as Qt's, so the zone of
    // the date object plays no part; the request's zone decides the text.
    f->format(UDate(date.toMSecsSinceEpoch()), out);
    return fromUnicode(out);
}

QDateTime parse(const KPDateFormatRequest& r, const QString& text)
{
    icu::DateFormat* f = formatterFor(r);
    if (!f || text.isEmpty()) return QDateTime();
    const icu::UnicodeString u = toUnicode(text);
    icu::ParsePosition position(0);
    const UDate when = f->parse(u, position);
    // ICU stops at the first character it can't use and still reports success for what came
    // before. With "yyyy-MM-dd", "2024-01-01x" ends at index 10 of 11 and is refused here.
    if (position.getErrorIndex() >= 0 || position.getIndex() != u.length()) return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(qint64(when), r.zone);
}

// Asked at each call and not stored, so a formatter without a zone follows the current one.
QTimeZone zoneOrCurrent(const QTimeZone& zone)
{
    return zone.isValid() ? zone : KPLocale::currentTimeZone();
}

} // namespace

KPDateFormatter::KPDateFormatter(const QString& dateFormat, const QString& localeIdentifier,
                                 const QTimeZone& timeZone)
    : mPattern(dateFormat), mLocale(localeIdentifier), mZone(timeZone)
{
}

KPDateFormatter::KPDateFormatter(KPDateFormatterStyle dateStyle, KPDateFormatterStyle timeStyle,
                                 const QString& localeIdentifier, const QTimeZone& timeZone)
    : mDateStyle(dateStyle), mTimeStyle(timeStyle), mLocale(localeIdentifier), mZone(timeZone)
{
}

// The styles are kept, so setting an empty pattern brings them back into use.
void KPDateFormatter::setDateFormat(const QString& pattern)
{
    mPattern = pattern;
}

void KPDateFormatter::setDateStyle(KPDateFormatterStyle style)
{
    mDateStyle = style;
    // A pattern left in place would win over the new style.
    mPattern.clear();
}

void KPDateFormatter::setTimeStyle(KPDateFormatterStyle style)
{
    mTimeStyle = style;
    mPattern.clear();
}

QString KPDateFormatter::dateFormat() const
{
    if (!mPattern.isEmpty()) return mPattern;
    const KPDateFormatRequest r{nullptr, mDateStyle, mTimeStyle,
                    mLocale.isEmpty() ? KPLocale::currentLocaleIdentifier() : mLocale, zoneOrCurrent(mZone)};
    // Only SimpleDateFormat can tell its pattern. The cast also passes on a null formatter as
    // null.
    auto* simple = dynamic_cast<icu::SimpleDateFormat*>(formatterFor(r));
    if (!simple) return QString();
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    return fromUnicode(pattern);
}

QString KPDateFormatter::stringFromDate(const QDateTime& date) const
{
    // stringWithPattern() takes its locale as given, so the POSIX default has to be filled in
    // here. The style branch hands on an empty locale, which stringWithStyles() replaces itself.
    if (!mPattern.isEmpty())
        return stringWithPattern(date, mPattern, mLocale.isEmpty() ? KPLocale::POSIXIdentifier : mLocale,
                                 mZone);
    return stringWithStyles(date, mDateStyle, mTimeStyle, mLocale, mZone);
}

QDateTime KPDateFormatter::dateFromString(const QString& text) const
{
    if (!mPattern.isEmpty())
        return dateWithPattern(text, mPattern, mLocale.isEmpty() ? KPLocale::POSIXIdentifier : mLocale,
                               mZone);
    // Built by hand because the static functions parse by pattern only.
    const KPDateFormatRequest r{nullptr, mDateStyle, mTimeStyle,
                    mLocale.isEmpty() ? KPLocale::currentLocaleIdentifier() : mLocale, zoneOrCurrent(mZone)};
    return parse(r, text);
}

QString KPDateFormatter::stringWithPattern(const QDateTime& date, const QString& pattern,
                                           const QString& localeIdentifier, const QTimeZone& zone)
{
    if (pattern.isEmpty()) return QString();
    return format(KPDateFormatRequest{&pattern, KPDateFormatterStyle::None, KPDateFormatterStyle::None, localeIdentifier,
                          zoneOrCurrent(zone)},
                  date);
}

QString KPDateFormatter::stringWithStyles(const QDateTime& date, KPDateFormatterStyle dateStyle,
                                          KPDateFormatterStyle timeStyle, const QString& localeIdentifier,
                                          const QTimeZone& zone)
{
    return format(KPDateFormatRequest{nullptr, dateStyle, timeStyle,
                          localeIdentifier.isEmpty() ? KPLocale::currentLocaleIdentifier() : localeIdentifier,
                          zoneOrCurrent(zone)},
                  date);
}

QDateTime KPDateFormatter::dateWithPattern(const QString& text, const QString& pattern,
                                           const QString& localeIdentifier, const QTimeZone& zone)
{
    if (pattern.isEmpty()) return QDateTime();
    return parse(KPDateFormatRequest{&pattern, KPDateFormatterStyle::None, KPDateFormatterStyle::None, localeIdentifier,
                         zoneOrCurrent(zone)},
                 text);
}

// The date matters because the name changes with daylight saving: New York gives "EST" in January
// and "EDT" in July. An invalid date stands for now.
QString KPDateFormatter::timeZoneAbbreviation(const QDateTime& date, const QTimeZone& zone)
{
    return stringWithPattern(date.isValid() ? date : QDateTime::currentDateTimeUtc(), QStringLiteral("z"),
                             QStringLiteral("en_US"), zone);
}

QStringList KPDateFormatter::weekdaySymbols(const QString& localeIdentifier)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(icu::Locale(localeIdentifier.toUtf8().constData()), status);
    QStringList out;
    if (U_FAILURE(status)) return out;
    int32_t count = 0;
    // The array belongs to symbols, so the names are copied out before it goes. Its 8 entries give
    // 7 names.
    const icu::UnicodeString* days = symbols.getWeekdays(count);
    // ICU's list starts with an empty entry so that index 1 is Sunday.
    for (int32_t i = 1; i < count; ++i)
        out.append(fromUnicode(days[i]));
    return out;
}

QString KPDateFormatter::dateFormatFromTemplate(const QString& skeleton, const QString& localeIdentifier)
{
    const QString identifier = localeIdentifier.isEmpty() ? KPLocale::currentLocaleIdentifier() : localeIdentifier;
    // Generators are costly to build: one per thread and locale.
    thread_local std::unordered_map<QString, std::unique_ptr<icu::DateTimePatternGenerator>> generators;
    auto it = generators.find(identifier);
    if (it == generators.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(icu::Locale(identifier.toUtf8().constData()), status));
        if (U_FAILURE(status))
            generator.reset();
        if (generators.size() >= kCacheLimit)
            generators.clear();
        // A generator that failed to build is stored as null, so the locale isn't tried again on
        // this thread. The iterator is taken from the insertion, after any clearing.
        it = generators.emplace(identifier, std::move(generator)).first;
    }
    if (!it->second || skeleton.isEmpty())
        return QString();
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString pattern = it->second->getBestPattern(toUnicode(skeleton), status);
    return U_FAILURE(status) ? QString() : fromUnicode(pattern);
}
