#pragma once

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "platform/core/KPColor.h"

// The library entity "ResourceOwner".
class KXResourceOwner : public KDManagedObject
{
    KP_OBJECT(KXResourceOwner)
public:
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    QString name() const;
    void setName(const QString& value);
    QList<KXVersionRef> versions() const;
    void setVersions(const QList<KXVersionRef>& values);
    void addVersionsObject(const KXVersionRef& value);
    void removeVersionsObject(const KXVersionRef& value);
    void addVersions(const QList<KXVersionRef>& values);
    void removeVersions(const QList<KXVersionRef>& values);
    QList<KXFileResourceRef> resources() const;
    void setResources(const QList<KXFileResourceRef>& values);
    void addResourcesObject(const KXFileResourceRef& value);
    void removeResourcesObject(const KXFileResourceRef& value);
    void addResources(const QList<KXFileResourceRef>& values);
    void removeResources(const QList<KXFileResourceRef>& values);
    KXMetadataRef metadata() const;
    void setMetadata(const KXMetadataRef& value);
    QList<KXHashInfoRef> hashInfos() const;
    void setHashInfos(const QList<KXHashInfoRef>& values);
    void addHashInfosObject(const KXHashInfoRef& value);
    void removeHashInfosObject(const KXHashInfoRef& value);
    void addHashInfos(const QList<KXHashInfoRef>& values);
    void removeHashInfos(const QList<KXHashInfoRef>& values);
    KXUserInfoRef userInfo() const;
    void setUserInfo(const KXUserInfoRef& value);

    // Derived values, computed on demand (XMHashInfo, XMResourceCount, XMExtensions).
    QList<KXVideoResourceRef> videoResources() const;
    QList<KXArchiveResourceRef> archiveResources() const;
    KXVideoResourceRef primaryResource() const;
    // The oldest-first walk over the present resources, the highest playback priority winning
    // (ties to the later one); null when the winner's volume has priority 0.
    KXVideoResourceRef primaryOnlineResource() const;
    // The owner's camera-roll version: the first of versions whose isOriginal holds.
    KXVersionRef originalVersion() const;
    QString fileType() const;
    QString comment() const;
    void setComment(const QString& comment);
    std::optional<bool> flag() const;
    void setFlag(std::optional<bool> flag);
    std::optional<qint64> label() const;
    void setLabel(std::optional<qint64> label);
    std::optional<qint64> rating() const;
    void setRating(std::optional<qint64> rating);
    // The user info's display values (KXUserInfo); the defaults of a missing user info.
    QString flagImageName() const;
    std::optional<KPColor> labelColor() const;
    QString labelString() const;
    QString ratingString() const;
    // Null without hash infos, "<multiple>" with more than one.
    QString MD5Sum() const;
    QString SHA1Sum() const;
    quint64 numberOfResources() const;
    quint64 numberOfMissingResources() const;
    qint64 numberOfOnlineResources() const;
    qint64 numberOfPlayableResources() const;
    quint64 numberOfArchiveResources() const;
    QString resourceInfoString() const;
    QString resourcesSummary() const;
    QList<KXVolumeRef> volumes() const;
    QString volumesString() const;
    // The description of the playable file's type; "" when none.
    QString codecName() const;
    QString fileTypeAndCodec() const;
    QString sourceRelativeFolderStructure() const;

    // Derived keys; an undefined key answers nothing.
    QVariant valueForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;
};
