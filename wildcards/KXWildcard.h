#pragma once

#include "platform/core/KPObject.h"

#include <QList>
#include <QString>
#include <memory>

// The wildcard types: how a wildcard's value is read and formatted, and which token stands for it.
enum KXWildcardType : qint32 {
    KXWildcardTypePlain = 0,
    KXWildcardTypeDate = 1,
    KXWildcardTypeTime = 2,
    KXWildcardTypePathComponents = 3,
    KXWildcardTypeSubstring = 4,
    KXWildcardTypeUnique = 5,
    KXWildcardTypeFolderStructure = 6,
};

// A named placeholder of naming patterns: a display name, the key patterns use, the key path
// read from the copy item and a type (any code outside the enumeration behaves like plain).
class KXWildcard : public KPObject
{
    KP_OBJECT(KXWildcard)
public:
    KXWildcard() = default;
    static std::shared_ptr<KXWildcard> wildcardWithHumanReadableKey(const QString& humanReadableKey,
                                                                    const QString& key, const QString& keyPath,
                                                                    qint32 type = KXWildcardTypePlain);

    QString humanReadableKey() const { return mHumanReadableKey; }
    void setHumanReadableKey(const QString& value) { mHumanReadableKey = value; }
    QString key() const { return mKey; }
    void setKey(const QString& value) { mKey = value; }
    QString keyPath() const { return mKeyPath; }
    void setKeyPath(const QString& value) { mKeyPath = value; }
    qint32 type() const { return mType; }
    void setType(qint32 value) { mType = value; }

    QVariant valueForKey(const QString& key) const override;

private:
    QString mHumanReadableKey;
    QString mKey;
    QString mKeyPath;
    qint32 mType = KXWildcardTypePlain;
};
using KXWildcardRef = std::shared_ptr<KXWildcard>;

// A titled group of wildcards, in display order; the list is stored as passed.
class KXWildcardCategory : public KPObject
{
    KP_OBJECT(KXWildcardCategory)
public:
    QString name() const { return mName; }
    void setName(const QString& value) { mName = value; }
    QList<KXWildcardRef> wildcards() const { return mWildcards; }
    void setWildcards(const QList<KXWildcardRef>& value) { mWildcards = value; }

private:
    QString mName;
    QList<KXWildcardRef> mWildcards;
};
using KXWildcardCategoryRef = std::shared_ptr<KXWildcardCategory>;
