#pragma once

#include <QString>
#include <QTimeZone>

// The user's locale and time zone for texts built from date and time styles. Numbers never
// follow the locale (KPFormat.h); fixed date patterns use en_US_POSIX. The environment and the
// system's zone are read on first use; later changes to them are not seen.
namespace KPLocale {

inline const QString POSIXIdentifier = QStringLiteral("en_US_POSIX");

// The pinned identifier, else the one of LC_ALL, LC_TIME or LANG ("de_DE.UTF-8" gives "de_DE"),
// else en_US_POSIX (also for the C and POSIX locales).
QString currentLocaleIdentifier();
// Pins the current locale for the whole process (tests, a setting); empty returns to the environment.
void setCurrentLocaleIdentifier(const QString& identifier);

// The pinned time zone, else the system's.
QTimeZone currentTimeZone();
// Pins the current time zone for the whole process; an invalid zone returns to the system's.
void setCurrentTimeZone(const QTimeZone& zone);

} // namespace KPLocale
