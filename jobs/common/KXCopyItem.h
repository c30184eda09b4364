#pragma once

#include "model/KXModelForward.h"
#include "platform/core/KPObject.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>

// The object against which the naming tokens are resolved for one copied file: the version
// whose metadata names it, the file, the source and destination folder names and the copy
// items of the batch's other files, whose common values stand in for missing ones. It answers
// key-value coding for "version", "videoVersion", "videoResource", "sourceFolderName",
// "destinationFolderName", "currentDate" and "fallbackCopyItems".
class KXCopyItem : public KPObject
{
    KP_OBJECT(KXCopyItem)
public:
    KXCopyItem() = default;

    KXVersionRef version() const { return mVersion; }
    void setVersion(const KXVersionRef& version) { mVersion = version; }
    KXVideoResourceRef videoResource() const { return mVideoResource; }
    void setVideoResource(const KXVideoResourceRef& resource) { mVideoResource = resource; }
    QString sourceFolderName() const { return mSourceFolderName; }
    void setSourceFolderName(const QString& name) { mSourceFolderName = name; }
    QString destinationFolderName() const { return mDestinationFolderName; }
    void setDestinationFolderName(const QString& name) { mDestinationFolderName = name; }
    QList<std::shared_ptr<KXCopyItem>> fallbackCopyItems() const { return mFallbackCopyItems; }
    void setFallbackCopyItems(const QList<std::shared_ptr<KXCopyItem>>& items) { mFallbackCopyItems = items; }

    // The version when it is a video version, else null.
    KXVideoVersionRef videoVersion() const;
    // Taken on the first read and kept.
    QDateTime currentDate() const;

    QVariant valueForKey(const QString& key) const override;

private:
    KXVersionRef mVersion;
    KXVideoResourceRef mVideoResource;
    QString mSourceFolderName;
    QString mDestinationFolderName;
    QList<std::shared_ptr<KXCopyItem>> mFallbackCopyItems;
    mutable QDateTime mCurrentDate;
};
using KXCopyItemRef = std::shared_ptr<KXCopyItem>;
