#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXResourceOwnerProperties.h"
#include "platform/core/KPColor.h"

// The library entity "ResourceOwner".
class KXResourceOwner : public KXResourceOwnerProperties
{
    KP_OBJECT(KXResourceOwner)
public:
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
    // The description of the playable file's type, "" when none; for clips the installed
    // KXClipCodecName function's answer when there is one.
    QString codecName() const;
    QString fileTypeAndCodec() const;
    QString sourceRelativeFolderStructure() const;

    // Derived keys; an undefined key answers nothing.
    QVariant valueForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;
};
