/*
 * Gives typed access to the stored keys of one library object, on top of the KDManagedObject it
 * derives from. The class declares no data fields of its own. Text and dates travel as Qt value
 * types, flags as optionals, and links to other entities as Ref types. A to-one link has a getter
 * and a setter, while a to-many link also has calls that add or remove a single object or a list
 * of them.
 */
#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "DestinationPath".
class KXDestinationPathProperties : public KDManagedObject
{
public:
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    QString relativePath() const;
    void setRelativePath(const QString& value);
    QVariant attributedRelativePath() const;
    void setAttributedRelativePath(const QVariant& value);
    // Testing the result in a condition asks whether a flag is present, not whether it is true: an
    // optional holding false still counts as true there. Compare with true or use value_or.
    std::optional<bool> enabled() const;
    void setEnabled(std::optional<bool> value);
    std::optional<bool> containsNullPlaceholder() const;
    void setContainsNullPlaceholder(std::optional<bool> value);
    KXProjectInfoRef offloadProjectInfo() const;
    void setOffloadProjectInfo(const KXProjectInfoRef& value);
    KXProjectInfoRef ingestProjectInfo() const;
    void setIngestProjectInfo(const KXProjectInfoRef& value);
    // This link has the same type as the offload and ingest project links, so the compiler accepts
    // one passed in place of another.
    KXProjectInfoRef offloadSourceProjectInfo() const;
    void setOffloadSourceProjectInfo(const KXProjectInfoRef& value);
    KXVolumeRef volumeInfo() const;
    void setVolumeInfo(const KXVolumeRef& value);
    KXDestinationPathRef originPath() const;
    void setOriginPath(const KXDestinationPathRef& value);
    // Both this list and originPath refer to the entity type of this class itself.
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
};
