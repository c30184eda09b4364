#pragma once

#include "platform/core/KPObject.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>

// One clip entry of a QTake log. Its values are reached by key path: the groups "fileData",
// "clipData", "lutData", "cameraData" and "noteData" are dictionaries ("fileData.filename",
// "clipData.rating", "cameraData.lens" …). Numbers are numbers, "lutData.apply" a boolean; a value
// the log does not give (or gives in a form that is not a C-locale number) is absent.
class KIDQTakeXMLClip : public KPObject
{
    KP_OBJECT(KIDQTakeXMLClip)
public:
    static const QStringList& groupKeys();

    QVariantMap group(const QString& key) const { return mGroups.value(key).toMap(); }
    void setGroup(const QString& key, const QVariantMap& values) { mGroups.insert(key, values); }
    QString filename() const { return group(QStringLiteral("fileData")).value(QStringLiteral("filename")).toString(); }

    // The file name with scene and take, for lists ("displayName").
    QString displayName() const;
    QVariant valueForKey(const QString& key) const override;

private:
    QVariantMap mGroups;
};

using KIDQTakeXMLClipRef = std::shared_ptr<KIDQTakeXMLClip>;

// A QTake XML log. An entry is any element with a "fileData" child; each group's values are the
// texts of its child elements or, where a value has no element, the group's attribute of that
// name. Unknown elements are skipped; a file that cannot be read yields no entries (and a log line).
class KIDQTakeXMLFile : public KPObject
{
    KP_OBJECT(KIDQTakeXMLFile)
public:
    KIDQTakeXMLFile() = default;
    explicit KIDQTakeXMLFile(const QString& path) { initWithPath(path); }
    void initWithPath(const QString& path);

    QString path() const { return mPath; }
    QList<KIDQTakeXMLClipRef> clips() const { return mClips; }

private:
    QString mPath;
    QList<KIDQTakeXMLClipRef> mClips;
};
