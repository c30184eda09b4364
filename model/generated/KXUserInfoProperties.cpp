// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXUserInfoProperties.h"

// Gives typed access to identity, comment, flag, label and rating values held by key in the
// KDManagedObject base. Reads name the base class explicitly and so skip overrides of valueForKey,
// while writes use ordinary lookup. Each setter touches one key, so changing the rating leaves the
// flag and label alone.
QString KXUserInfoProperties::uid() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXUserInfoProperties::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXUserInfoProperties::creationDate() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXUserInfoProperties::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QString KXUserInfoProperties::comment() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("comment"));
    // An invalid variant becomes a null QString, so isEmpty() covers both a missing comment and a
    // blank one.
    return v.toString();
}

void KXUserInfoProperties::setComment(const QString& value)
{
    setValueForKey(value, QStringLiteral("comment"));
}

std::optional<bool> KXUserInfoProperties::flag() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("flag"));
    // Use value_or(false) where empty should count as false.
    return kxOptionalBool(v);
}

void KXUserInfoProperties::setFlag(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("flag"));
}

std::optional<qint64> KXUserInfoProperties::label() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("label"));
    return kxOptionalInteger(v);
}

void KXUserInfoProperties::setLabel(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("label"));
}

// Nothing limits the range here, and 0 in the optional differs from an empty one.
std::optional<qint64> KXUserInfoProperties::rating() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("rating"));
    return kxOptionalInteger(v);
}

void KXUserInfoProperties::setRating(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("rating"));
}
