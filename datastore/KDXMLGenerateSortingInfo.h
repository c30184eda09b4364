#pragma once

#include "platform/core/KPObject.h"
#include "platform/store/predicates/KPSortDescriptor.h"

#include <QList>
#include <QString>
#include <memory>
#include <mutex>

class KPEntityDescription;

// How the entity-graph export orders one to-many relationship (or additional relationship) of
// one entity. A sorting info without sort descriptors is never applied. Callers create an empty
// one and set the three properties; all three are read and written under one lock.
class KDXMLGenerateSortingInfo : public KPObject
{
    KP_OBJECT(KDXMLGenerateSortingInfo)
public:
    const KPEntityDescription* entity() const;
    void setEntity(const KPEntityDescription* entity);
    QString relationshipName() const;
    void setRelationshipName(const QString& name);
    QList<KPSortDescriptor> sortDescriptors() const;
    void setSortDescriptors(const QList<KPSortDescriptor>& descriptors);

private:
    mutable std::mutex mMutex;
    const KPEntityDescription* mEntity = nullptr;
    QString mRelationshipName;
    QList<KPSortDescriptor> mSortDescriptors;
};
using KDXMLGenerateSortingInfoRef = std::shared_ptr<KDXMLGenerateSortingInfo>;
