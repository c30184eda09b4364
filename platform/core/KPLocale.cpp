/*
 * Answers which locale and time zone apply, from one process-wide record guarded by its mutex. A
 * pinned value wins; without one, a getter calls resolve(), which fills both detected values
 * together on the first need. Setters touch just the pins, so clearing a pin brings the detected
 * value back without another detection.
 */
#include "platform/core/KPLocale.h"

#include <mutex>

namespace {

struct Current
{
    std::mutex mutex;
    QString pinnedLocale;
    QTimeZone pinnedZone;
    QString environmentLocale;
    QTimeZone systemZone;
    bool resolved = false;
};

Current& current()
{
    // Deliberately never deleted: code that runs during static destruction can still ask for the
    // locale or zone.
    static Current* c = new Current;
    return *c;
}

QString localeFromEnvironment()
{
    // The first variable with text decides. With LC_ALL unset and LC_TIME "fr_FR.UTF-8" the result
    // is "fr_FR", and LANG is not looked at.
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        QString value = QString::fromLocal8Bit(qgetenv(name));
        if (value.isEmpty()) continue;
        // "de_DE.UTF-8@euro" → "de_DE"
        value = value.section(QLatin1Char('@'), 0, 0).section(QLatin1Char('.'), 0, 0);
        // Tested after the cut, so that "C.UTF-8" counts as "C" too.
        if (value.isEmpty() || value == QLatin1String("C") || value == QLatin1String("POSIX"))
            return KPLocale::POSIXIdentifier;
        return value;
    }
    return KPLocale::POSIXIdentifier;
}

// The environment and the system zone are read once: a hot path asks for them on every call.
void resolve(Current& c)
{
    // The caller must hold c.mutex; resolve() takes no lock itself.
    if (c.resolved) return;
    c.environmentLocale = localeFromEnvironment();
    c.systemZone = QTimeZone::systemTimeZone();
    if (!c.systemZone.isValid()) c.systemZone = QTimeZone::utc();
    c.resolved = true;
}

} // namespace

namespace KPLocale {

QString currentLocaleIdentifier()
{
    Current& c = current();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.pinnedLocale.isEmpty()) return c.pinnedLocale;
    resolve(c);
    return c.environmentLocale;
}

void setCurrentLocaleIdentifier(const QString& identifier)
{
    Current& c = current();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.pinnedLocale = identifier;
}

QTimeZone currentTimeZone()
{
    Current& c = current();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.pinnedZone.isValid()) return c.pinnedZone;
    resolve(c);
    return c.systemZone;
}

void setCurrentTimeZone(const QTimeZone& zone)
{
    Current& c = current();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.pinnedZone = zone;
}

} // namespace KPLocale
