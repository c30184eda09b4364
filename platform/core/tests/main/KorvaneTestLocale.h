#pragma once

#include "platform/core/KPLocale.h"

// Pins the current locale and time zone while it lives, so that texts built from styles do
// not depend on the machine.
class KorvanePinnedLocale
{
public:
    KorvanePinnedLocale(const char* locale, const QTimeZone& zone)
    {
        KPLocale::setCurrentLocaleIdentifier(QString::fromLatin1(locale));
        KPLocale::setCurrentTimeZone(zone);
    }
    ~KorvanePinnedLocale()
    {
        KPLocale::setCurrentLocaleIdentifier(QString());
        KPLocale::setCurrentTimeZone(QTimeZone());
    }
    KorvanePinnedLocale(const KorvanePinnedLocale&) = delete;
    KorvanePinnedLocale& operator=(const KorvanePinnedLocale&) = delete;
};
