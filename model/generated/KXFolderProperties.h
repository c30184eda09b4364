/*
 * Declares the typed interface to a stored folder, which sits in a tree through parent and
 * children and links to its bins, project and jobs. Reads and writes pass through the key-based
 * calls of KDManagedObject, and the class adds no fields, so it keeps no second copy of a value.
 * Getters convert what the base class returns; setters convert the other way where the types
 * differ.
 */
#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "Folder".
class KXFolderProperties : public KDManagedObject
{
public:
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    QString name() const;
    void setName(const QString& value);
    std::optional<qint64> folderType() const;
    void setFolderType(std::optional<qint64> value);
    std::optional<qint64> sortIndex() const;
    void setSortIndex(std::optional<qint64> value);
    // An if on this result is true even for a stored false, because it tests only for presence.
    std::optional<bool> isExpanded() const;
    void setIsExpanded(std::optional<bool> value);
    KXFolderRef parent() const;
    void setParent(const KXFolderRef& value);
    QList<KXFolderRef> children() const;
    void setChildren(const QList<KXFolderRef>& values);
    void addChildrenObject(const KXFolderRef& value);
    void removeChildrenObject(const KXFolderRef& value);
    // Extends the current children with a list, while setChildren passes the full new list for the
    // key. The name differs from the single-object call only by its missing Object suffix.
    void addChildren(const QList<KXFolderRef>& values);
    void removeChildren(const QList<KXFolderRef>& values);
    KXMediaBinInfoRef mediaBinInfo() const;
    void setMediaBinInfo(const KXMediaBinInfoRef& value);
    KXGradeBinInfoRef gradeBinInfo() const;
    void setGradeBinInfo(const KXGradeBinInfoRef& value);
    KXSmartFolderInfoRef smartFolderInfo() const;
    void setSmartFolderInfo(const KXSmartFolderInfoRef& value);
    // A null result means that no project of the expected class is linked to this folder directly;
    // parent folders are not searched.
    KXProjectInfoRef projectInfo() const;
    void setProjectInfo(const KXProjectInfoRef& value);
    QList<KXCopyJobRef> usedAsSourceByCopyJobs() const;
    void setUsedAsSourceByCopyJobs(const QList<KXCopyJobRef>& values);
    void addUsedAsSourceByCopyJobsObject(const KXCopyJobRef& value);
    void removeUsedAsSourceByCopyJobsObject(const KXCopyJobRef& value);
    void addUsedAsSourceByCopyJobs(const QList<KXCopyJobRef>& values);
    void removeUsedAsSourceByCopyJobs(const QList<KXCopyJobRef>& values);
    QList<KXVerifyJobRef> usedAsSourceByVerifyJobs() const;
    void setUsedAsSourceByVerifyJobs(const QList<KXVerifyJobRef>& values);
    void addUsedAsSourceByVerifyJobsObject(const KXVerifyJobRef& value);
    void removeUsedAsSourceByVerifyJobsObject(const KXVerifyJobRef& value);
    void addUsedAsSourceByVerifyJobs(const QList<KXVerifyJobRef>& values);
    void removeUsedAsSourceByVerifyJobs(const QList<KXVerifyJobRef>& values);
};
