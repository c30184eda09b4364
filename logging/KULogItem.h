#pragma once

#include "platform/core/KPObject.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// One log entry: message, level, tags, module name, time and metadata.
class KULogItem : public KPObject
{
    KP_OBJECT(KULogItem)

public:
    // The empty message "", level 3, no module name, tags or metadata.
    KULogItem();
    // A null message means none; a null tag string gives no tag list. Splits the tags at every
    // ":" and derives "function" from "prettyFunctionOutput" when the caller gave none.
    KULogItem(const QString& message, qint32 logLevel, const QString& moduleName,
              const QString& colonSeperatedTags, const QVariantMap& metaData);
    static std::shared_ptr<KULogItem> logEntry(const QString& message, qint32 logLevel,
                                               const QString& moduleName, const QString& colonSeperatedTags,
                                               const QVariantMap& metaData);

    // "function" and "class" of a method name such as "-[KULogger init]"; either may be absent.
    static QVariantMap analyzePrettyFunctionOutput(const QString& prettyFunctionOutput);

    // "<time>  tags:(…)  class:…  function:…  --  <message>".
    QString description() const override;

    QDateTime time() const;
    qint64 timeMilliseconds() const { return mTime; }
    void setTime(const QDateTime& time) { mTime = time.toMSecsSinceEpoch(); }
    QString message() const { return mMessage; }
    void setMessage(const QString& message) { mMessage = message; }
    QVariantMap metaData() const { return mMetaData; }
    // The text form of a metadata value, empty when the item has none.
    QString metaDataText(const QString& key) const;
    void setMetaData(const QVariantMap& metaData) { mMetaData = metaData; }
    bool hasTags() const { return mHasTags; }
    QStringList tags() const { return mTags; }
    void setTags(const QStringList& tags)
    {
        mTags = tags;
        mHasTags = true;
    }
    void removeTags()
    {
        mTags.clear();
        mHasTags = false;
    }
    qint32 logLevel() const { return mLogLevel; }
    void setLogLevel(qint32 level) { mLogLevel = level; }
    QString moduleName() const { return mModuleName; }
    void setModuleName(const QString& name) { mModuleName = name; }

private:
    qint64 mTime;
    QString mMessage;
    QVariantMap mMetaData;
    QStringList mTags;
    bool mHasTags = false;
    qint32 mLogLevel = 3;
    QString mModuleName;
};

using KULogItemRef = std::shared_ptr<KULogItem>;
