#pragma once

#include "platform/core/KPObject.h"

#include <QList>
#include <QVariant>
#include <memory>
#include <optional>

// One node of the header information tree: a file's separator (key only), a group (children,
// perhaps none) or a leaf (key, display name and value).
class KXDictionaryKeyValuePair : public KPObject
{
    KP_OBJECT(KXDictionaryKeyValuePair)
public:
    using Ref = std::shared_ptr<KXDictionaryKeyValuePair>;

    KXDictionaryKeyValuePair() = default;
    KXDictionaryKeyValuePair(const QString& key, const QString& localizedKey);
    // A list value is kept as its elements' texts joined by ", ".
    KXDictionaryKeyValuePair(const QString& key, const QString& localizedKey, const QVariant& value);
    KXDictionaryKeyValuePair(const QString& key, const QString& localizedKey, const QList<Ref>& children);
    static Ref keyValuePairWithValue(const QString& key, const QString& localizedKey, const QVariant& value);
    static Ref keyValuePairWithChildren(const QString& key, const QString& localizedKey, const QList<Ref>& children);

    QString key() const { return mKey; }
    void setKey(const QString& key) { mKey = key; }
    // Null for separators.
    QString localizedKey() const { return mLocalizedKey; }
    void setLocalizedKey(const QString& key) { mLocalizedKey = key; }
    QVariant value() const { return mValue; }
    void setValue(const QVariant& value) { mValue = value; }
    // None for leaves and separators.
    const std::optional<QList<Ref>>& children() const { return mChildren; }
    void setChildren(const std::optional<QList<Ref>>& children) { mChildren = children; }
    bool isLeaf() const { return !mChildren.has_value(); }

    QString description() const;
    QVariant valueForKey(const QString& key) const override;

private:
    QString mKey;
    QString mLocalizedKey;
    QVariant mValue;
    std::optional<QList<Ref>> mChildren;
};
