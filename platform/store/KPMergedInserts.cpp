/*
 * Rows enter through add and leave through take or takeAll, and mCount follows each change, so an
 * empty set is known without a walk. Both row lookups binary-search for the last run starting at
 * or before the row, which relies on each root entity's runs staying sorted and disjoint. add uses
 * the entity unchecked, so it expects an identifier that accepts admits.
 */
#include "platform/store/KPMergedInserts.h"

#include "platform/store/KPManagedObjectModel.h"

#include <algorithm>

bool KPMergedInserts::accepts(const KPManagedObjectID& id) const
{
    return id.entity() && !id.isTemporaryID() && id.storeIdentifier() == mStore;
}

void KPMergedInserts::add(const KPManagedObjectID& id)
{
    std::vector<Run>& runs = mRuns[id.entity()->rootEntity()];
    const qint64 row = id.rowID();
    // A save's rows come in ascending order: nearly always the last run grows or a new one follows.
    if (runs.empty() || runs.back().first + runs.back().count <= row) {
        // A run has one entity: after rows 5 to 7 of one entity, row 8 of a sub-entity starts a
        // run of its own.
        if (!runs.empty() && runs.back().first + runs.back().count == row && runs.back().entity == id.entity())
            ++runs.back().count;
        else
            runs.push_back({row, 1, id.entity()});
        ++mCount;
        return;
    }
    auto after = std::upper_bound(runs.begin(), runs.end(), row, [](qint64 r, const Run& run) { return r < run.first; });
    if (after != runs.begin() && std::prev(after)->first + std::prev(after)->count > row)
        return; // held already
    runs.insert(after, {row, 1, id.entity()});
    ++mCount;
}

KPManagedObjectID KPMergedInserts::take(const KPManagedObjectID& id)
{
    if (mCount == 0 || !accepts(id))
        return {};
    const auto found = mRuns.find(id.entity()->rootEntity());
    if (found == mRuns.end())
        return {};
    std::vector<Run>& runs = found.value();
    const qint64 row = id.rowID();
    auto after = std::upper_bound(runs.begin(), runs.end(), row, [](qint64 r, const Run& run) { return r < run.first; });
    if (after == runs.begin())
        return {};
    const auto run = std::prev(after);
    if (run->first + run->count <= row)
        return {};
    // Copied now, as the erase and the insert below invalidate run.
    const KPEntityDescription* entity = run->entity;
    if (run->count == 1) {
        runs.erase(run);
    } else if (row == run->first) {
        ++run->first;
        --run->count;
    } else if (row == run->first + run->count - 1) {
        --run->count;
    } else {
        // Taking row 12 from rows 10 to 14 leaves 10 and 11 in run and puts 13 and 14 in rest.
        // rest is computed before run's count shrinks.
        const Run rest{row + 1, run->first + run->count - row - 1, entity};
        run->count = row - run->first;
        runs.insert(after, rest);
    }
    if (runs.empty())
        mRuns.erase(found);
    --mCount;
    return KPManagedObjectID::permanent(mStore, entity, row);
}

std::vector<KPManagedObjectID> KPMergedInserts::takeAll()
{
    std::vector<KPManagedObjectID> ids;
    ids.reserve(mCount);
    for (const std::vector<Run>& runs : std::as_const(mRuns))
        for (const Run& run : runs)
            for (qint64 row = run.first; row < run.first + run.count; ++row)
                ids.push_back(KPManagedObjectID::permanent(mStore, run.entity, row));
    mRuns.clear();
    mCount = 0;
    return ids;
}
