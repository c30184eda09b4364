// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXFolderProperties.h"

#include "model/KXCopyJob.h"
#include "model/KXGradeBinInfo.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXProjectInfo.h"
#include "model/KXSmartFolderInfo.h"
#include "model/KXVerifyJob.h"

QString KXFolderProperties::uid() const
{
    // The key literal is the contract with the store: getter and setter must spell it alike, or a
    // written value would not be read back.
    const QVariant v = valueForKey(QStringLiteral("uid"));
    // Conversion of an invalid variant gives a null string rather than a failure.
    return v.toString();
}

void KXFolderProperties::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXFolderProperties::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    // A value that cannot be converted becomes an invalid QDateTime, not the current time or the
    // epoch.
    return v.toDateTime();
}

void KXFolderProperties::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QString KXFolderProperties::name() const
{
    const QVariant v = valueForKey(QStringLiteral("name"));
    return v.toString();
}

void KXFolderProperties::setName(const QString& value)
{
    setValueForKey(value, QStringLiteral("name"));
}

std::optional<qint64> KXFolderProperties::folderType() const
{
    const QVariant v = valueForKey(QStringLiteral("folderType"));
    // Nothing is checked against known folder types here, so a caller that switches on the number
    // needs a branch for unexpected values as well as for an empty optional.
    return kxOptionalInteger(v);
}

void KXFolderProperties::setFolderType(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("folderType"));
}

std::optional<qint64> KXFolderProperties::sortIndex() const
{
    const QVariant v = valueForKey(QStringLiteral("sortIndex"));
    // Because the result is optional, a stored index of 0 can be kept apart from no index; callers
    // that sort must decide where folders without one belong.
    return kxOptionalInteger(v);
}

void KXFolderProperties::setSortIndex(std::optional<qint64> value)
{
    // Writes this folder's index alone; the siblings are not renumbered, so a caller that moves a
    // folder has to set the others itself.
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("sortIndex"));
}

std::optional<bool> KXFolderProperties::isExpanded() const
{
    const QVariant v = valueForKey(QStringLiteral("isExpanded"));
    // Three outcomes are possible: true, false and no value. Use value_or to pick the state of a
    // folder that has none.
    return kxOptionalBool(v);
}

void KXFolderProperties::setIsExpanded(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("isExpanded"));
}

KXFolderRef KXFolderProperties::parent() const
{
    // Null means no parent, as for a top-level folder, or a linked object of another class. Code
    // that walks upwards through parent() should stop on null.
    return std::dynamic_pointer_cast<KXFolder>(objectForKey(QStringLiteral("parent")));
}

void KXFolderProperties::setParent(const KXFolderRef& value)
{
    // Names the "parent" key only; this method makes no separate call for the "children" list of
    // the old or new parent.
    setObjectForKey(value, QStringLiteral("parent"));
}

QList<KXFolderRef> KXFolderProperties::children() const
{
    // The list is returned by value, so appending to it or clearing it leaves the stored link
    // alone. Changes go through setChildren or the add and remove calls.
    return kxCastObjects<KXFolder>(objectsForKey(QStringLiteral("children")));
}

void KXFolderProperties::setChildren(const QList<KXFolderRef>& values)
{
    // Hands over the complete list for the key, where the add calls work on single objects. The
    // typed references are first converted to the base object type that the store interface takes.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("children"));
}

void KXFolderProperties::addChildrenObject(const KXFolderRef& value)
{
    addObjectForKey(value, QStringLiteral("children"));
}

void KXFolderProperties::removeChildrenObject(const KXFolderRef& value)
{
    removeObjectForKey(value, QStringLiteral("children"));
}

void KXFolderProperties::addChildren(const QList<KXFolderRef>& values)
{
    // Adds one object at a time in list order, on top of the current children. Three folders make
    // three addObjectForKey calls, and an empty list makes none.
    for (const KXFolderRef& value : values)
        addObjectForKey(value, QStringLiteral("children"));
}

void KXFolderProperties::removeChildren(const QList<KXFolderRef>& values)
{
    // Passing the result of children() is fine as input, since that is a separate list and does
    // not shrink while this loop removes from the link.
    for (const KXFolderRef& value : values)
        removeObjectForKey(value, QStringLiteral("children"));
}

KXMediaBinInfoRef KXFolderProperties::mediaBinInfo() const
{
    // Looks up the media bin part of the folder. The grade bin and smart folder links are separate
    // keys read in the same way, and folderType is not consulted, so test each reference for null.
    return std::dynamic_pointer_cast<KXMediaBinInfo>(objectForKey(QStringLiteral("mediaBinInfo")));
}

void KXFolderProperties::setMediaBinInfo(const KXMediaBinInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("mediaBinInfo"));
}

KXGradeBinInfoRef KXFolderProperties::gradeBinInfo() const
{
    return std::dynamic_pointer_cast<KXGradeBinInfo>(objectForKey(QStringLiteral("gradeBinInfo")));
}

void KXFolderProperties::setGradeBinInfo(const KXGradeBinInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("gradeBinInfo"));
}

KXSmartFolderInfoRef KXFolderProperties::smartFolderInfo() const
{
    return std::dynamic_pointer_cast<KXSmartFolderInfo>(objectForKey(QStringLiteral("smartFolderInfo")));
}

void KXFolderProperties::setSmartFolderInfo(const KXSmartFolderInfoRef& value)
{
    // Sets this link without touching mediaBinInfo, gradeBinInfo or folderType; a caller that
    // needs them to agree must update them too.
    setObjectForKey(value, QStringLiteral("smartFolderInfo"));
}

KXProjectInfoRef KXFolderProperties::projectInfo() const
{
    return std::dynamic_pointer_cast<KXProjectInfo>(objectForKey(QStringLiteral("projectInfo")));
}

void KXFolderProperties::setProjectInfo(const KXProjectInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("projectInfo"));
}

QList<KXCopyJobRef> KXFolderProperties::usedAsSourceByCopyJobs() const
{
    // Reads the jobs through the folder's own key, with no search over all copy jobs.
    return kxCastObjects<KXCopyJob>(objectsForKey(QStringLiteral("usedAsSourceByCopyJobs")));
}

void KXFolderProperties::setUsedAsSourceByCopyJobs(const QList<KXCopyJobRef>& values)
{
    // Takes the whole new list, so to keep the present jobs a caller must include them or use the
    // add methods instead.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("usedAsSourceByCopyJobs"));
}

void KXFolderProperties::addUsedAsSourceByCopyJobsObject(const KXCopyJobRef& value)
{
    addObjectForKey(value, QStringLiteral("usedAsSourceByCopyJobs"));
}

void KXFolderProperties::removeUsedAsSourceByCopyJobsObject(const KXCopyJobRef& value)
{
    removeObjectForKey(value, QStringLiteral("usedAsSourceByCopyJobs"));
}

void KXFolderProperties::addUsedAsSourceByCopyJobs(const QList<KXCopyJobRef>& values)
{
    for (const KXCopyJobRef& value : values)
        addObjectForKey(value, QStringLiteral("usedAsSourceByCopyJobs"));
}

void KXFolderProperties::removeUsedAsSourceByCopyJobs(const QList<KXCopyJobRef>& values)
{
    // Drops the link between this folder and each listed job; no call here deletes a job.
    for (const KXCopyJobRef& value : values)
        removeObjectForKey(value, QStringLiteral("usedAsSourceByCopyJobs"));
}

QList<KXVerifyJobRef> KXFolderProperties::usedAsSourceByVerifyJobs() const
{
    // Kept under a key of its own, apart from the copy jobs, so a check for whether a folder is
    // still used as a source must look at both lists.
    return kxCastObjects<KXVerifyJob>(objectsForKey(QStringLiteral("usedAsSourceByVerifyJobs")));
}

void KXFolderProperties::setUsedAsSourceByVerifyJobs(const QList<KXVerifyJobRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("usedAsSourceByVerifyJobs"));
}

void KXFolderProperties::addUsedAsSourceByVerifyJobsObject(const KXVerifyJobRef& value)
{
    addObjectForKey(value, QStringLiteral("usedAsSourceByVerifyJobs"));
}

void KXFolderProperties::removeUsedAsSourceByVerifyJobsObject(const KXVerifyJobRef& value)
{
    removeObjectForKey(value, QStringLiteral("usedAsSourceByVerifyJobs"));
}

void KXFolderProperties::addUsedAsSourceByVerifyJobs(const QList<KXVerifyJobRef>& values)
{
    // Each job is a separate change to the link, so code reacting to single changes may see the
    // list partly extended.
    for (const KXVerifyJobRef& value : values)
        addObjectForKey(value, QStringLiteral("usedAsSourceByVerifyJobs"));
}

void KXFolderProperties::removeUsedAsSourceByVerifyJobs(const QList<KXVerifyJobRef>& values)
{
    for (const KXVerifyJobRef& value : values)
        removeObjectForKey(value, QStringLiteral("usedAsSourceByVerifyJobs"));
}
