/*
 * Keeps usage counters in the user defaults and turns them into rows for the updater. All counters
 * live in one map under a single defaults key, so a count rewrites the map inside updateObject and
 * a reset replaces it with an empty one. The user identifier has a key of its own and survives a
 * reset.
 */
#include "logging/KLUsageLogger.h"

#include "platform/core/KPBundle.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPUserDefaults.h"

#include <QUuid>

KP_REGISTER_SINGLETON_CLASS(KLUsageLogger, KPObject, [] {
    // The deleter does nothing because the shared logger is owned by its static pointer; releasing
    // the last reference must not destroy it.
    return std::shared_ptr<KPObject>(&KLUsageLogger::sharedUsageLogger(), [](KPObject*) {});
});

namespace {

const QString UsageInfoKey = QStringLiteral("AnonymousUsageInfo");
const QString UserIdentifierKey = QStringLiteral("userIdentifier");

} // namespace

KLUsageLogger& KLUsageLogger::sharedUsageLogger()
{
    // The object is never deleted, so calls made while the program's statics are being destroyed
    // still find it.
    static KLUsageLogger* logger = new KLUsageLogger(KPUserDefaults::standardUserDefaults());
    return *logger;
}

KLUsageLogger::KLUsageLogger(KPUserDefaults& defaults) : mDefaults(defaults) {}

QString KLUsageLogger::fullUsageKey(const QString& bundleIdentifier, const QString& featureKey)
{
    if (bundleIdentifier.isEmpty()) return featureKey;
    QString prefix = bundleIdentifier;
    // With "com.korvane.app" and the feature "export" the prefix becomes "u.app" and the key
    // "u.app.export". Other identifiers stay as they are.
    prefix.replace(QStringLiteral("com.korvane"), QStringLiteral("u"));
    return prefix + QLatin1Char('.') + featureKey;
}

void KLUsageLogger::logUsageForKey(const QString& featureKey)
{
    logNumberOfUsages(1, featureKey);
}

void KLUsageLogger::logNumberOfUsages(quint64 count, const QString& featureKey)
{
    const QString key = fullUsageKey(KPBundle::mainBundle().bundleIdentifier(), featureKey);
    // The read, the sum and the write happen under the defaults' write lock, so no count of
    // another thread or process is lost in between.
    mDefaults.updateObject(UsageInfoKey, [&](const QVariant& current) {
        QVariantMap counters = current.toMap();
        // An absent key reads as 0, so a first count of 3 stores 3 and a following count of 2
        // stores 5.
        counters.insert(key, QVariant(qulonglong(counters.value(key).toULongLong() + count)));
        return QVariant(counters);
    });
}

QVariantList KLUsageLogger::updaterProfileData()
{
    // Asked for before the early return below, so the identifier is made and stored even when
    // there are no counters yet.
    const QString identifier = storedUserIdentifier();
    const QVariant stored = mDefaults.objectForKey(UsageInfoKey);
    // Only a value that was never stored ends here. After a reset the stored map is empty but
    // valid, and the result is the identifier row alone.
    if (!stored.isValid()) return {};
    QVariantMap counters = stored.toMap();
    counters.insert(QStringLiteral("identifier"), identifier);
    QVariantList rows;
    // The map iterates in key order, so the identifier row stands among the counters rather than
    // first or last.
    for (auto it = counters.constBegin(); it != counters.constEnd(); ++it)
        rows.append(QVariantMap{{QStringLiteral("key"), it.key()},
                                {QStringLiteral("value"), it.value()},
                                {QStringLiteral("displayKey"), it.key()},
                                {QStringLiteral("displayValue"), it.value()}});
    return rows;
}

void KLUsageLogger::resetUsageInformation()
{
    mDefaults.setObject(QVariantMap{}, UsageInfoKey);
}

QString KLUsageLogger::userIdentifier()
{
    return sharedUsageLogger().storedUserIdentifier();
}

QString KLUsageLogger::storedUserIdentifier()
{
    const QString existing = mDefaults.stringForKey(UserIdentifierKey);
    if (!existing.isEmpty()) return existing;
    QString identifier;
    mDefaults.updateObject(UserIdentifierKey, [&](const QVariant& current) {
        // Looked at again inside the update, because another thread or process may have stored an
        // identifier since the read above; that one is then kept and returned.
        identifier = current.toString();
        if (identifier.isEmpty())
            identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(6);
        return QVariant(identifier);
    });
    return identifier;
}
