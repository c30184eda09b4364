#include "model/KXFolder.h"

#include "model/KXCopyJob.h"
#include "model/KXGradeBinInfo.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXProjectInfo.h"
#include "model/KXSmartFolderInfo.h"
#include "model/KXVerifyJob.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXFolder, KDManagedObject);

QString KXFolder::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXFolder::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXFolder::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXFolder::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QString KXFolder::name() const
{
    const QVariant v = valueForKey(QStringLiteral("name"));
    return v.toString();
}

void KXFolder::setName(const QString& value)
{
    setValueForKey(value, QStringLiteral("name"));
}

std::optional<qint64> KXFolder::folderType() const
{
    const QVariant v = valueForKey(QStringLiteral("folderType"));
    return kxOptionalInteger(v);
}

void KXFolder::setFolderType(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("folderType"));
}

std::optional<qint64> KXFolder::sortIndex() const
{
    const QVariant v = valueForKey(QStringLiteral("sortIndex"));
    return kxOptionalInteger(v);
}

void KXFolder::setSortIndex(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("sortIndex"));
}

std::optional<bool> KXFolder::isExpanded() const
{
    const QVariant v = valueForKey(QStringLiteral("isExpanded"));
    return kxOptionalBool(v);
}

void KXFolder::setIsExpanded(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("isExpanded"));
}

KXFolderRef KXFolder::parent() const
{
    return std::dynamic_pointer_cast<KXFolder>(objectForKey(QStringLiteral("parent")));
}

void KXFolder::setParent(const KXFolderRef& value)
{
    setObjectForKey(value, QStringLiteral("parent"));
}

QList<KXFolderRef> KXFolder::children() const
{
    return kxCastObjects<KXFolder>(objectsForKey(QStringLiteral("children")));
}

void KXFolder::setChildren(const QList<KXFolderRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("children"));
}

void KXFolder::addChildrenObject(const KXFolderRef& value)
{
    addObjectForKey(value, QStringLiteral("children"));
}

void KXFolder::removeChildrenObject(const KXFolderRef& value)
{
    removeObjectForKey(value, QStringLiteral("children"));
}

void KXFolder::addChildren(const QList<KXFolderRef>& values)
{
    for (const KXFolderRef& value : values)
        addObjectForKey(value, QStringLiteral("children"));
}

void KXFolder::removeChildren(const QList<KXFolderRef>& values)
{
    for (const KXFolderRef& value : values)
        removeObjectForKey(value, QStringLiteral("children"));
}

KXMediaBinInfoRef KXFolder::mediaBinInfo() const
{
    return std::dynamic_pointer_cast<KXMediaBinInfo>(objectForKey(QStringLiteral("mediaBinInfo")));
}

void KXFolder::setMediaBinInfo(const KXMediaBinInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("mediaBinInfo"));
}

KXGradeBinInfoRef KXFolder::gradeBinInfo() const
{
    return std::dynamic_pointer_cast<KXGradeBinInfo>(objectForKey(QStringLiteral("gradeBinInfo")));
}

void KXFolder::setGradeBinInfo(const KXGradeBinInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("gradeBinInfo"));
}

KXSmartFolderInfoRef KXFolder::smartFolderInfo() const
{
    return std::dynamic_pointer_cast<KXSmartFolderInfo>(objectForKey(QStringLiteral("smartFolderInfo")));
}

void KXFolder::setSmartFolderInfo(const KXSmartFolderInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("smartFolderInfo"));
}

KXProjectInfoRef KXFolder::projectInfo() const
{
    return std::dynamic_pointer_cast<KXProjectInfo>(objectForKey(QStringLiteral("projectInfo")));
}

void KXFolder::setProjectInfo(const KXProjectInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("projectInfo"));
}

QList<KXCopyJobRef> KXFolder::usedAsSourceByCopyJobs() const
{
    return kxCastObjects<KXCopyJob>(objectsForKey(QStringLiteral("usedAsSourceByCopyJobs")));
}

void KXFolder::setUsedAsSourceByCopyJobs(const QList<KXCopyJobRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("usedAsSourceByCopyJobs"));
}

void KXFolder::addUsedAsSourceByCopyJobsObject(const KXCopyJobRef& value)
{
    addObjectForKey(value, QStringLiteral("usedAsSourceByCopyJobs"));
}

void KXFolder::removeUsedAsSourceByCopyJobsObject(const KXCopyJobRef& value)
{
    removeObjectForKey(value, QStringLiteral("usedAsSourceByCopyJobs"));
}

void KXFolder::addUsedAsSourceByCopyJobs(const QList<KXCopyJobRef>& values)
{
    for (const KXCopyJobRef& value : values)
        addObjectForKey(value, QStringLiteral("usedAsSourceByCopyJobs"));
}

void KXFolder::removeUsedAsSourceByCopyJobs(const QList<KXCopyJobRef>& values)
{
    for (const KXCopyJobRef& value : values)
        removeObjectForKey(value, QStringLiteral("usedAsSourceByCopyJobs"));
}

QList<KXVerifyJobRef> KXFolder::usedAsSourceByVerifyJobs() const
{
    return kxCastObjects<KXVerifyJob>(objectsForKey(QStringLiteral("usedAsSourceByVerifyJobs")));
}

void KXFolder::setUsedAsSourceByVerifyJobs(const QList<KXVerifyJobRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("usedAsSourceByVerifyJobs"));
}

void KXFolder::addUsedAsSourceByVerifyJobsObject(const KXVerifyJobRef& value)
{
    addObjectForKey(value, QStringLiteral("usedAsSourceByVerifyJobs"));
}

void KXFolder::removeUsedAsSourceByVerifyJobsObject(const KXVerifyJobRef& value)
{
    removeObjectForKey(value, QStringLiteral("usedAsSourceByVerifyJobs"));
}

void KXFolder::addUsedAsSourceByVerifyJobs(const QList<KXVerifyJobRef>& values)
{
    for (const KXVerifyJobRef& value : values)
        addObjectForKey(value, QStringLiteral("usedAsSourceByVerifyJobs"));
}

void KXFolder::removeUsedAsSourceByVerifyJobs(const QList<KXVerifyJobRef>& values)
{
    for (const KXVerifyJobRef& value : values)
        removeObjectForKey(value, QStringLiteral("usedAsSourceByVerifyJobs"));
}
