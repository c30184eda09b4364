#pragma once

#include "platform/core/KPObject.h"

#include <QVariantList>

class KPUserDefaults;

// Anonymous usage counters in the program's user defaults ("AnonymousUsageInfo", keyed by the
// bundle identifier with "com.korvane" shortened to "u", then "." and the feature key), and the
// profile rows that the software updater sends. Counting is serialised: counts made at the same
// moment on several threads all add up.
class KLUsageLogger : public KPObject
{
    KP_OBJECT(KLUsageLogger)

public:
    static KLUsageLogger& sharedUsageLogger();

    void logUsageForKey(const QString& featureKey);
    void logNumberOfUsages(quint64 count, const QString& featureKey);
    // One row per counter ("key", "value", "displayKey", "displayValue") plus the row of
    // "identifier"; empty when nothing was ever counted.
    QVariantList updaterProfileData();
    void resetUsageInformation();

    // The six-digit anonymous user identifier, made and stored on first use.
    static QString userIdentifier();
    // The key a feature is counted under; the bare feature key in a program without a bundle
    // identifier.
    static QString fullUsageKey(const QString& bundleIdentifier, const QString& featureKey);

    KLUsageLogger(const KLUsageLogger&) = delete;
    KLUsageLogger& operator=(const KLUsageLogger&) = delete;

private:
    explicit KLUsageLogger(KPUserDefaults& defaults);
    QString storedUserIdentifier();

    KPUserDefaults& mDefaults;
};
