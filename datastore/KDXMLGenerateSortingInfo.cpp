/*
 * Guards the three properties of a sorting info with one mutex and hands out copies of the name
 * and the descriptors. Each call locks on its own, so a reader running beside a writer that sets
 * several properties can see some new values next to old ones.
 */
#include "datastore/KDXMLGenerateSortingInfo.h"

const KPEntityDescription* KDXMLGenerateSortingInfo::entity() const
{
    std::lock_guard lock(mMutex);
    return mEntity;
}

void KDXMLGenerateSortingInfo::setEntity(const KPEntityDescription* entity)
{
    std::lock_guard lock(mMutex);
    // Only the pointer is stored, so the description has to outlive its use through this object.
    mEntity = entity;
}

QString KDXMLGenerateSortingInfo::relationshipName() const
{
    std::lock_guard lock(mMutex);
    return mRelationshipName;
}

void KDXMLGenerateSortingInfo::setRelationshipName(const QString& name)
{
    std::lock_guard lock(mMutex);
    mRelationshipName = name;
}

QList<KPSortDescriptor> KDXMLGenerateSortingInfo::sortDescriptors() const
{
    std::lock_guard lock(mMutex);
    return mSortDescriptors;
}

void KDXMLGenerateSortingInfo::setSortDescriptors(const QList<KPSortDescriptor>& descriptors)
{
    std::lock_guard lock(mMutex);
    mSortDescriptors = descriptors;
}
