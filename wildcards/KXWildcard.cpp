/*
 * Builds wildcards from four values stored as passed, and answers key-value coding for the same
 * four, so that code holding only a property name can read them.
 */
#include "wildcards/KXWildcard.h"

std::shared_ptr<KXWildcard> KXWildcard::wildcardWithHumanReadableKey(const QString& humanReadableKey,
                                                                   const QString& key, const QString& keyPath,
                                                                   qint32 type)
{
    auto wildcard = std::make_shared<KXWildcard>();
    wildcard->setHumanReadableKey(humanReadableKey);
    wildcard->setKey(key);
    wildcard->setKeyPath(keyPath);
    wildcard->setType(type);
    return wildcard;
}

QVariant KXWildcard::valueForKey(const QString& key) const
{
    if (key == QLatin1String("humanReadableKey"))
        return mHumanReadableKey;
    if (key == QLatin1String("key"))
        return mKey;
    if (key == QLatin1String("keyPath"))
        return mKeyPath;
    if (key == QLatin1String("type"))
        return mType;
    // The names above take precedence over the base class, which decides what happens for any
    // other key.
    return KPObject::valueForKey(key);
}
