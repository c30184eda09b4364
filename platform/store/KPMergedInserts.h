#pragma once

#include "platform/store/KPManagedObjectID.h"

#include <QHash>
#include <vector>

// Rows that merged saves inserted and that a context has made no object for yet: the object (a
// fault) is made when something in the context first names the row, so that merging a save of
// thousands of inserts into a context that shows none of them makes no objects. Held as runs of
// consecutive rows of one entity, by root entity, as a save assigns them.
class KPMergedInserts
{
public:
    explicit KPMergedInserts(QString storeIdentifier) : mStore(std::move(storeIdentifier)) {}

    const QString& storeIdentifier() const { return mStore; }
    bool isEmpty() const { return mCount == 0; }
    // Whether the identifier is one of this store's permanent ones, which only are held.
    bool accepts(const KPManagedObjectID& id) const;
    void add(const KPManagedObjectID& id);
    // The held row's identifier with its entity as merged, no longer held; null when not held.
    KPManagedObjectID take(const KPManagedObjectID& id);
    // Every held row's identifier; none held afterwards.
    std::vector<KPManagedObjectID> takeAll();

private:
    struct Run
    {
        qint64 first;
        qint64 count;
        const KPEntityDescription* entity;
    };
    QString mStore;
    // Sorted by first row, disjoint.
    QHash<const KPEntityDescription*, std::vector<Run>> mRuns;
    size_t mCount = 0;
};
