// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXSearchablePropertyEnumValueProperties.h"

#include "model/KXSearchablePropertyKey.h"

// Reads and writes one enum value's text, position and owning key through the inherited
// string-keyed store. Text and position travel as QVariant, while the link to the key object
// travels as a managed object and is cast on the way out.
QString KXSearchablePropertyEnumValueProperties::value() const
{
    const QVariant v = valueForKey(QStringLiteral("value"));
    // A missing value converts to an empty string, so the caller cannot tell it from stored empty
    // text.
    return v.toString();
}

void KXSearchablePropertyEnumValueProperties::setValue(const QString& value)
{
    setValueForKey(value, QStringLiteral("value"));
}

std::optional<qint64> KXSearchablePropertyEnumValueProperties::index() const
{
    const QVariant v = valueForKey(QStringLiteral("index"));
    // The optional result leaves room for "no index", which a plain integer would merge with
    // position 0.
    return kxOptionalInteger(v);
}

void KXSearchablePropertyEnumValueProperties::setIndex(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("index"));
}

KXSearchablePropertyKeyRef KXSearchablePropertyEnumValueProperties::key() const
{
    // Empty when no key is linked or the linked object is of another class.
    return std::dynamic_pointer_cast<KXSearchablePropertyKey>(objectForKey(QStringLiteral("key")));
}

void KXSearchablePropertyEnumValueProperties::setKey(const KXSearchablePropertyKeyRef& value)
{
    setObjectForKey(value, QStringLiteral("key"));
}
