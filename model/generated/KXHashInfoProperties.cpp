// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXHashInfoProperties.h"

#include "model/KXResourceOwner.h"

QString KXHashInfoProperties::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXHashInfoProperties::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXHashInfoProperties::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXHashInfoProperties::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QString KXHashInfoProperties::md5() const
{
    const QVariant v = valueForKey(QStringLiteral("md5"));
    // Returns the stored text without computing or checking a hash. A null string means none is
    // available, so two empty results must not be taken as a match.
    return v.toString();
}

void KXHashInfoProperties::setMd5(const QString& value)
{
    // Stored exactly as given, with no change of letter case and no length check, so writers and
    // comparers must agree on one text form.
    setValueForKey(value, QStringLiteral("md5"));
}

QString KXHashInfoProperties::sha1() const
{
    const QVariant v = valueForKey(QStringLiteral("sha1"));
    // Independent of md5: either hash may be present without the other, so check the one you mean
    // to compare.
    return v.toString();
}

void KXHashInfoProperties::setSha1(const QString& value)
{
    setValueForKey(value, QStringLiteral("sha1"));
}

std::optional<qint64> KXHashInfoProperties::sequenceIndex() const
{
    const QVariant v = valueForKey(QStringLiteral("sequenceIndex"));
    // The optional lets index 0 be told from no index at all.
    return kxOptionalInteger(v);
}

void KXHashInfoProperties::setSequenceIndex(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("sequenceIndex"));
}

KXResourceOwnerRef KXHashInfoProperties::resourceOwner() const
{
    // The link is typed as the general KXResourceOwner; the cast also accepts classes derived from
    // it, and gives null for anything else.
    return std::dynamic_pointer_cast<KXResourceOwner>(objectForKey(QStringLiteral("resourceOwner")));
}

void KXHashInfoProperties::setResourceOwner(const KXResourceOwnerRef& value)
{
    setObjectForKey(value, QStringLiteral("resourceOwner"));
}
