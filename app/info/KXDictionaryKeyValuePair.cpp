/*
 * Builds the nodes of a key-value tree, renders them as text and answers for their fields by name.
 * The constructor used decides the kind of node: only the one taking children sets the child list,
 * and isLeaf() tests whether that list is set, so an empty list still makes a group. List values
 * become text on construction, while setValue() keeps what it is given.
 */
#include "app/info/KXDictionaryKeyValuePair.h"

#include "platform/core/KPClassRegistry.h"

#include <QStringList>

KP_REGISTER_CLASS(KXDictionaryKeyValuePair, KPObject);

namespace {
QString kxPairValueText(const QVariant& value)
{
    if (value.metaType().id() != QMetaType::QVariantList && value.metaType().id() != QMetaType::QStringList)
        return value.toString();
    QStringList parts;
    // Nested lists are flattened by the recursion: a list of "a" and a list of "b" and "c" gives
    // "a, b, c", with no sign of the nesting.
    for (const QVariant& element : value.toList())
        parts.append(kxPairValueText(element));
    return parts.join(QStringLiteral(", "));
}
} // namespace

KXDictionaryKeyValuePair::KXDictionaryKeyValuePair(const QString& key, const QString& localizedKey)
    : mKey(key), mLocalizedKey(localizedKey)
{
}

KXDictionaryKeyValuePair::KXDictionaryKeyValuePair(const QString& key, const QString& localizedKey, const QVariant& value)
    : mKey(key), mLocalizedKey(localizedKey)
{
    const int type = value.metaType().id();
    // Values other than lists keep their type, so a number stays a number for readers of value().
    mValue = type == QMetaType::QVariantList || type == QMetaType::QStringList ? QVariant(kxPairValueText(value)) : value;
}

KXDictionaryKeyValuePair::KXDictionaryKeyValuePair(const QString& key, const QString& localizedKey, const QList<Ref>& children)
    : mKey(key), mLocalizedKey(localizedKey), mChildren(children)
{
}

KXDictionaryKeyValuePair::Ref KXDictionaryKeyValuePair::keyValuePairWithValue(const QString& key, const QString& localizedKey,
                                                                              const QVariant& value)
{
    return std::make_shared<KXDictionaryKeyValuePair>(key, localizedKey, value);
}

KXDictionaryKeyValuePair::Ref KXDictionaryKeyValuePair::keyValuePairWithChildren(const QString& key,
                                                                                 const QString& localizedKey,
                                                                                 const QList<Ref>& children)
{
    return std::make_shared<KXDictionaryKeyValuePair>(key, localizedKey, children);
}

QString KXDictionaryKeyValuePair::description() const
{
    QStringList children;
    // Descends into the whole subtree, so a node must not be its own descendant or this would not
    // end.
    if (mChildren)
        for (const Ref& child : *mChildren)
            children.append(child ? child->description() : QStringLiteral("(null)"));
    // The texts are passed in a single arg() call, which fills all places in one pass; a "%1"
    // inside a key or value is therefore kept as text.
    return QStringLiteral("<%1> key: %2, localizedKey: %3, value:%4, children: %5")
        .arg(className(), mKey, mLocalizedKey, mValue.toString(),
             mChildren ? QStringLiteral("(") + children.join(QStringLiteral(", ")) + QStringLiteral(")")
                       : QStringLiteral("(null)"));
}

QVariant KXDictionaryKeyValuePair::valueForKey(const QString& key) const
{
    if (key == QLatin1String("key"))
        return mKey;
    if (key == QLatin1String("localizedKey"))
        return mLocalizedKey;
    if (key == QLatin1String("value"))
        return mValue;
    // Computed from the child list on each request, so it follows setChildren().
    if (key == QLatin1String("isLeaf"))
        return isLeaf();
    return KPObject::valueForKey(key);
}
