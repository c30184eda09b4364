#pragma once

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

class KPAttributedString;

// The library entity "DestinationPath".
class KXDestinationPath : public KDManagedObject
{
    KP_OBJECT(KXDestinationPath)
public:
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    QString relativePath() const;
    void setRelativePath(const QString& value);
    QVariant attributedRelativePath() const;
    void setAttributedRelativePath(const QVariant& value);
    std::optional<bool> enabled() const;
    void setEnabled(std::optional<bool> value);
    std::optional<bool> containsNullPlaceholder() const;
    void setContainsNullPlaceholder(std::optional<bool> value);
    KXProjectInfoRef offloadProjectInfo() const;
    void setOffloadProjectInfo(const KXProjectInfoRef& value);
    KXProjectInfoRef ingestProjectInfo() const;
    void setIngestProjectInfo(const KXProjectInfoRef& value);
    KXProjectInfoRef offloadSourceProjectInfo() const;
    void setOffloadSourceProjectInfo(const KXProjectInfoRef& value);
    KXVolumeRef volumeInfo() const;
    void setVolumeInfo(const KXVolumeRef& value);
    KXDestinationPathRef originPath() const;
    void setOriginPath(const KXDestinationPathRef& value);
    QList<KXDestinationPathRef> derivedPaths() const;
    void setDerivedPaths(const QList<KXDestinationPathRef>& values);
    void addDerivedPathsObject(const KXDestinationPathRef& value);
    void removeDerivedPathsObject(const KXDestinationPathRef& value);
    void addDerivedPaths(const QList<KXDestinationPathRef>& values);
    void removeDerivedPaths(const QList<KXDestinationPathRef>& values);
    QList<KXCopyTaskRef> usedByCopyTasks() const;
    void setUsedByCopyTasks(const QList<KXCopyTaskRef>& values);
    void addUsedByCopyTasksObject(const KXCopyTaskRef& value);
    void removeUsedByCopyTasksObject(const KXCopyTaskRef& value);
    void addUsedByCopyTasks(const QList<KXCopyTaskRef>& values);
    void removeUsedByCopyTasks(const QList<KXCopyTaskRef>& values);
    QList<KXCopyTaskRef> resolvedByCopyTasks() const;
    void setResolvedByCopyTasks(const QList<KXCopyTaskRef>& values);
    void addResolvedByCopyTasksObject(const KXCopyTaskRef& value);
    void removeResolvedByCopyTasksObject(const KXCopyTaskRef& value);
    void addResolvedByCopyTasks(const QList<KXCopyTaskRef>& values);
    void removeResolvedByCopyTasks(const QList<KXCopyTaskRef>& values);

    // The volume's mount path with relativePath appended; null without a volume or mount path.
    QString absolutePath() const;
    QString volumeName() const;
    // NO only when the volume is offline (YES without a volume).
    bool isOnline() const;

    // KXDestinationPath(XMExtensions). Something exists at the path without the default
    // wildcards (a final symbolic link followed); NO without a volume.
    bool existsInFilesystem() const;
    bool isOnlineAndNotMissing() const { return existsInFilesystem(); }
    // YES when the volume is not offline and nothing exists at the path.
    bool isMissing() const;
    QString relativePathWithoutDefaultWildcards() const;
    QString absolutePathWithoutDefaultWildcards() const;
    // "$sourceFolderName%u%$/$sourceFolderStructure$".
    static QString defaultWildcards();
    // The default pattern appended to the path as a component, then "/".
    static QString defaultWildcardPathForRelativePath(const QString& relativePath);
    // The path in LucidaGrande 12 followed by "   (Preserving Folder Structure)" in LucidaGrande 10.
    static KPAttributedString defaultAttributedPathForRelativePath(const QString& relativePath);
    // Every default pattern removed, then every "//" made "/" (one pass).
    static QString stringByRemovingDefaultWildcards(const QString& path);

    QVariant valueForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;
};
