/*
 * Keeps a content list and derives from it an arranged list, filtered and then sorted, with a
 * selection held as ascending positions in the arranged list. A change of content, sorting or
 * filter goes through arrange(), which receives the objects selected before, builds the new list
 * and looks those objects up again, so the selection follows objects and not rows.
 * replaceArrangedObjects() instead edits both lists directly. Notifications for the controller's
 * keys are sent by hand around each change, and the object behind "selection" is rebuilt on demand
 * after the selection was announced.
 */
#include "platform/ui/KPArrayController.h"

#include "platform/core/KPException.h"
#include "platform/core/KPIndexSet.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/ui/KPBinding.h"

#include <QHash>
#include <algorithm>
#include <numeric>
#include <vector>

namespace {
const QString kArrayContent = QStringLiteral("content");
const QString kArrayArranged = QStringLiteral("arrangedObjects");
const QString kArraySortDescriptors = QStringLiteral("sortDescriptors");
const QString kArrayFilterPredicate = QStringLiteral("filterPredicate");
const QString kArraySelectionIndexes = QStringLiteral("selectionIndexes");
const QString kArraySelectedObjects = QStringLiteral("selectedObjects");
const QString kArraySelection = QStringLiteral("selection");
// Prefix of the keys that reach single selected objects: "kpSelectedObject3" reads the fourth one,
// so the path "kpSelectedObject3.name" follows its name.
const QString kSelectedObjectKey = QStringLiteral("kpSelectedObject");

// What "selection" answers: the selected objects' value for a key when they agree, else a
// marker; setting a key sets it on every selected object.
class KPArraySelectionProxy : public KPObject
{
public:
    explicit KPArraySelectionProxy(QVariantList objects) : mObjects(std::move(objects)) {}
    QString className() const override { return QStringLiteral("KPArraySelectionProxy"); }

    // A key of the selection changes with that key of every selected object: each is reached
    // under a key of its own. Past kFollowedObjects selected objects their own changes are not
    // followed (the selection's changes still are), so that selecting a whole large table stays
    // cheap.
    static constexpr qsizetype kFollowedObjects = 1000;

    // Asked for "name" with two objects selected, it gives "kpSelectedObject0.name" and
    // "kpSelectedObject1.name".
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override
    {
        // The prefixed keys must not depend on anything themselves, or "kpSelectedObject0" would
        // in turn lead to "kpSelectedObject0.kpSelectedObject0" and so on.
        if (key.startsWith(kSelectedObjectKey) || key.contains(QLatin1Char('.')))
            return {};
        QStringList paths;
        const qsizetype followed = std::min(mObjects.size(), kFollowedObjects);
        for (qsizetype i = 0; i < followed; ++i) {
            // Plain values are passed over, but i still counts them, because the number is a
            // position in mObjects.
            if (kpObjectFromValue(mObjects[i]))
                paths << kSelectedObjectKey + QString::number(i) + QLatin1Char('.') + key;
        }
        return paths;
    }

    // Stops at the first object that decides the answer: values 3 and 3 give 3, while 3 and 4 give
    // the MultipleValues marker without reading further objects.
    QVariant valueForKey(const QString& key) const override
    {
        if (key.startsWith(kSelectedObjectKey)) {
            bool ok = false;
            const qsizetype index = key.mid(kSelectedObjectKey.size()).toLongLong(&ok);
            return ok && index >= 0 && index < mObjects.size() ? mObjects[index] : QVariant();
        }
        if (mObjects.isEmpty())
            return kpBindingMarker(KPBindingMarker::NoSelection);
        QVariant common;
        for (qsizetype i = 0; i < mObjects.size(); ++i) {
            QVariant value;
            try {
                value = kpValueForKey(mObjects[i], key);
            } catch (const KPException&) {
                // One object that raises for the key makes it not applicable to the selection,
                // even if the objects before it agreed.
                return kpBindingMarker(KPBindingMarker::NotApplicable);
            }
            // Tested by position and not by whether common is empty, since a missing value in the
            // first object is also a value the others have to match.
            if (i == 0)
                common = value;
            else if (!(value == common))
                return kpBindingMarker(KPBindingMarker::MultipleValues);
        }
        return common;
    }

    // Does nothing when no object is selected. If one object raises, those before it already have
    // the new value.
    void setValueForKey(const QVariant& value, const QString& key) override
    {
        for (const QVariant& object : mObjects)
            kpSetValueForKey(object, value, key);
    }

private:
    QVariantList mObjects;
};
} // namespace

KPArrayController::KPArrayController() = default;
KPArrayController::~KPArrayController() = default;

// Objects are the same only by identity, so two objects with equal contents stay distinct, and an
// object does not match a plain value because one of the pointers is then null. Plain values are
// compared by value.
bool KPArrayController::sameObject(const QVariant& first, const QVariant& second)
{
    const KPObject* a = kpObjectInValue(first);
    const KPObject* b = kpObjectInValue(second);
    if (a || b)
        return a == b;
    return first == second;
}

qsizetype KPArrayController::indexOfObject(const QVariantList& objects, const QVariant& object)
{
    for (qsizetype i = 0; i < objects.size(); ++i) {
        if (sameObject(objects[i], object))
            return i;
    }
    return -1;
}

// The setters announce these keys themselves; automatic notification on top would tell observers
// twice.
bool KPArrayController::automaticallyNotifiesObserversForKey(const QString& key) const
{
    static const QStringList manual{kArrayContent,          kArrayArranged,         kArraySortDescriptors,
                                    kArrayFilterPredicate,  kArraySelectionIndexes, kArraySelectedObjects,
                                    kArraySelection};
    return !manual.contains(key) && KPObject::automaticallyNotifiesObserversForKey(key);
}

// Wraps a change of mSelection in the notifications of the three keys that depend on it. All three
// are opened before the change, while the old values can still be read. The proxy is dropped
// before the first did call, so an observer that then reads "selection" gets one made from the new
// objects.
void KPArrayController::announceSelection(const std::function<void()>& change)
{
    willChangeValueForKey(kArraySelectionIndexes);
    willChangeValueForKey(kArraySelectedObjects);
    willChangeValueForKey(kArraySelection);
    change();
    mSelectionProxy.reset();
    didChangeValueForKey(kArraySelection);
    didChangeValueForKey(kArraySelectedObjects);
    didChangeValueForKey(kArraySelectionIndexes);
}

QVariantList KPArrayController::filteredObjects(const QVariantList& objects) const
{
    if (!mFilterPredicate)
        return objects;
    QVariantList kept;
    const KPBoundPredicate bound(mFilterPredicate);
    kept.reserve(objects.size());
    for (const QVariant& object : objects) {
        if (bound.evaluate(object))
            kept.append(object);
    }
    return kept;
}

QVariantList KPArrayController::arrangeObjects(const QVariantList& objects) const
{
    QVariantList kept = filteredObjects(objects);
    if (mSortDescriptors.isEmpty())
        return kept;
    // Each object's keys are read once, not at every comparison.
    const qsizetype count = kept.size(), keys = mSortDescriptors.size();
    // One flat table with a row for each object: with two descriptors, the keys of object 3 stand
    // at 6 and 7.
    std::vector<QVariant> values(static_cast<size_t>(count * keys));
    for (qsizetype i = 0; i < count; ++i)
        for (qsizetype j = 0; j < keys; ++j)
            values[size_t(i * keys + j)] = mSortDescriptors[j].valueOfObject(kept[i]);
    std::vector<qsizetype> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // Positions are sorted and not the objects, so the key table stays valid. A later descriptor
    // counts only where the earlier ones compare equal, and objects equal in all of them keep
    // their content order because the sort is stable.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        for (qsizetype j = 0; j < keys; ++j)
            if (const int c = mSortDescriptors[j].compareValues(values[size_t(a * keys + j)], values[size_t(b * keys + j)]))
                return c < 0;
        return false;
    });
    QVariantList sorted;
    sorted.reserve(count);
    for (const qsizetype index : order)
        sorted.append(kept[index]);
    return sorted;
}

// Rebuilds the arranged list from mContent and selects again those of keepSelected that are still
// in it. With inArrangedOrder the content is taken as sorted already, and only the filter is
// applied.
void KPArrayController::arrange(const QVariantList& keepSelected, bool inArrangedOrder)
{
    QVariantList arranged;
    if (inArrangedOrder && !mFilterPredicate)
        arranged = mContent;
    else if (inArrangedOrder)
        arranged = filteredObjects(mContent);
    else
        arranged = arrangeObjects(mContent);
    QList<qsizetype> selection;
    // Many selected objects are found through the first position of each arranged object, not
    // by a search of the arranged objects for each.
    QHash<const KPObject*, qsizetype> positions;
    if (keepSelected.size() > 8) {
        positions.reserve(arranged.size());
        // Filled from the end so that the first position of a repeated object is written last and
        // stays, matching indexOfObject(): in A, B, A the object A ends up at 0.
        for (qsizetype i = arranged.size() - 1; i >= 0; --i)
            if (const KPObject* object = kpObjectInValue(arranged[i]))
                positions.insert(object, i);
    }
    for (const QVariant& object : keepSelected) {
        // Plain values are not in the hash, so they take the linear search even when it was built.
        const KPObject* selected = positions.isEmpty() ? nullptr : kpObjectInValue(object);
        const qsizetype index = selected ? positions.value(selected, -1) : indexOfObject(arranged, object);
        if (index >= 0)
            selection.append(index);
    }
    std::sort(selection.begin(), selection.end());
    // An object selected in two rows is found twice at its first position; the repeat goes, since
    // mSelection holds distinct indexes.
    selection.erase(std::unique(selection.begin(), selection.end()), selection.end());
    // When none of the selected objects is left, the first row takes their place.
    if (selection.isEmpty() && mAvoidsEmptySelection && !arranged.isEmpty())
        selection.append(0);
    willChangeValueForKey(kArrayArranged);
    // The list and the selection are replaced in the same step. An observer told in between would
    // otherwise apply the new indexes to the old list, possibly beyond its end.
    announceSelection([&] {
        mArranged = std::move(arranged);
        mSelection = std::move(selection);
    });
    didChangeValueForKey(kArrayArranged);
}

void KPArrayController::setContent(const QVariantList& content)
{
    // Collected before anything changes, because the selection is only positions in the arranged
    // list that arrange() replaces.
    const QVariantList selected = selectedObjects();
    willChangeValueForKey(kArrayContent);
    mContent = content;
    // Observers of the content are told at this point, while the arranged list and the selection
    // are still the old ones.
    didChangeValueForKey(kArrayContent);
    arrange(selected);
}

// The caller vouches that the content already follows the sort descriptors; nothing here checks
// it. The next rearrangeObjects() sorts as usual.
void KPArrayController::setContentInArrangedOrder(const QVariantList& content)
{
    const QVariantList selected = selectedObjects();
    willChangeValueForKey(kArrayContent);
    mContent = content;
    didChangeValueForKey(kArrayContent);
    arrange(selected, true);
}

void KPArrayController::setSortDescriptors(const QList<KPSortDescriptor>& descriptors)
{
    willChangeValueForKey(kArraySortDescriptors);
    mSortDescriptors = descriptors;
    didChangeValueForKey(kArraySortDescriptors);
    rearrangeObjects();
}

// A null predicate removes the filter and lets all objects through.
void KPArrayController::setFilterPredicate(std::shared_ptr<const KPPredicate> predicate)
{
    willChangeValueForKey(kArrayFilterPredicate);
    mFilterPredicate = std::move(predicate);
    didChangeValueForKey(kArrayFilterPredicate);
    rearrangeObjects();
}

void KPArrayController::rearrangeObjects()
{
    arrange(selectedObjects());
}

bool KPArrayController::setSelectionIndexes(const QList<qsizetype>& indexes)
{
    // Ascending and distinct (a list that already is stays shared), then within the arranged objects.
    QList<qsizetype> selection = KPIndexSet::fromList(indexes).indexes();
    // As the indexes ascend, those out of range form the tail and are cut off together: with five
    // arranged objects, 1, 3, 7 becomes 1, 3.
    const qsizetype within = std::lower_bound(selection.cbegin(), selection.cend(), mArranged.size()) - selection.cbegin();
    if (within < selection.size())
        selection.resize(within);
    if (selection.isEmpty() && mAvoidsEmptySelection && !mArranged.isEmpty())
        selection.append(0);
    // Compared after trimming, so a request that comes down to the present selection notifies
    // nobody. This also ends the exchange when an observer writes back the selection it was just
    // told of.
    if (selection == mSelection)
        return false;
    announceSelection([&] { mSelection = std::move(selection); });
    return true;
}

qsizetype KPArrayController::selectionIndex() const
{
    return mSelection.isEmpty() ? -1 : mSelection.front();
}

// Reads mArranged without a range test, relying on the setters to keep each index inside it.
QVariantList KPArrayController::selectedObjects() const
{
    QVariantList objects;
    objects.reserve(mSelection.size());
    for (qsizetype index : mSelection)
        objects.append(mArranged[index]);
    return objects;
}

// Objects that are not arranged, for instance because they are filtered out, are skipped, and a
// repeated object is selected at its first position.
bool KPArrayController::setSelectedObjects(const QVariantList& objects)
{
    QList<qsizetype> indexes;
    for (const QVariant& object : objects) {
        const qsizetype index = indexOfObject(mArranged, object);
        if (index >= 0)
            indexes.append(index);
    }
    return setSelectionIndexes(indexes);
}

// Goes through setContent(), so the new object takes its sorted place, or stays out of the
// arranged list when the filter rejects it.
void KPArrayController::addObject(const QVariant& object)
{
    QVariantList content = mContent;
    content.append(object);
    setContent(content);
}

// Takes out the first occurrence only; an object that is not in the content changes nothing and
// notifies nobody.
void KPArrayController::removeObject(const QVariant& object)
{
    QVariantList content = mContent;
    const qsizetype index = indexOfObject(content, object);
    if (index < 0)
        return;
    content.removeAt(index);
    setContent(content);
}

void KPArrayController::removeObjectsAtArrangedObjectIndexes(const QList<qsizetype>& indexes)
{
    // Positions in the arranged list say nothing about the content's order, so they are turned
    // into objects first.
    QVariantList removed;
    for (qsizetype index : indexes) {
        if (index >= 0 && index < mArranged.size())
            removed.append(mArranged[index]);
    }
    QVariantList content;
    for (const QVariant& object : mContent) {
        // Matching by object removes every occurrence from the content, also when only one of its
        // rows was named.
        if (indexOfObject(removed, object) < 0)
            content.append(object);
    }
    setContent(content);
}

void KPArrayController::replaceArrangedObjects(qsizetype index, qsizetype count, const QVariantList& objects)
{
    // The index is clamped first because the limit of count depends on it: with 10 arranged
    // objects, index 8 and count 5 become 8 and 2.
    index = std::clamp<qsizetype>(index, 0, mArranged.size());
    count = std::clamp<qsizetype>(count, 0, mArranged.size() - index);
    const QVariantList removed = mArranged.mid(index, count);
    const QVariantList selected = selectedObjects();
    QVariantList content;
    content.reserve(mContent.size() - count + objects.size());
    // Where the new objects enter the content: the place of the first removed one, counted among
    // those kept. Replacing B and C in A, B, C, D by X gives insertAt 1 and the content A, X, D.
    qsizetype insertAt = -1;
    for (const QVariant& object : mContent) {
        if (indexOfObject(removed, object) >= 0) {
            if (insertAt < 0)
                insertAt = content.size();
            continue;
        }
        content.append(object);
    }
    // Nothing was removed, as in a pure insertion, so the content takes the new objects at its
    // end.
    if (insertAt < 0)
        insertAt = content.size();
    for (qsizetype i = 0; i < objects.size(); ++i)
        content.insert(insertAt + i, objects[i]);
    // Edited in place without filtering or sorting, so the new objects stay in the rows asked for
    // until the next arrange().
    QVariantList arranged = mArranged;
    arranged.remove(index, count);
    for (qsizetype i = 0; i < objects.size(); ++i)
        arranged.insert(index + i, objects[i]);
    QList<qsizetype> selection;
    for (const QVariant& object : selected) {
        // An object that is among the new ones does not stay selected, even if it was selected
        // before the call.
        if (indexOfObject(objects, object) >= 0)
            continue;
        const qsizetype at = indexOfObject(arranged, object);
        if (at >= 0)
            selection.append(at);
    }
    std::sort(selection.begin(), selection.end());
    willChangeValueForKey(kArrayContent);
    mContent = std::move(content);
    didChangeValueForKey(kArrayContent);
    willChangeValueForKey(kArrayArranged);
    announceSelection([&] {
        mArranged = std::move(arranged);
        mSelection = std::move(selection);
    });
    didChangeValueForKey(kArrayArranged);
}

QVariant KPArrayController::valueForKey(const QString& key) const
{
    if (key == kArrayContent)
        return mContent;
    if (key == kArrayArranged)
        return mArranged;
    if (key == kArraySelectedObjects)
        return selectedObjects();
    if (key == kArraySelectionIndexes) {
        QVariantList indexes;
        for (qsizetype index : mSelection)
            indexes.append(qlonglong(index));
        return indexes;
    }
    if (key == kArraySelection) {
        // Kept until the next announced selection change, so repeated reads give the same object,
        // made from the objects selected at the first read.
        if (!mSelectionProxy)
            mSelectionProxy = std::make_shared<KPArraySelectionProxy>(selectedObjects());
        return kpObjectValue(mSelectionProxy);
    }
    return KPObject::valueForKey(key);
}

void KPArrayController::setValueForKey(const QVariant& value, const QString& key)
{
    // Values written by key go through the setters, which notify and rearrange as for a direct
    // call. A missing value converts to an empty list and so clears the content.
    if (key == kArrayContent) {
        setContent(value.toList());
        return;
    }
    if (key == kArraySelectionIndexes) {
        QList<qsizetype> indexes;
        for (const QVariant& index : value.toList())
            indexes.append(index.toLongLong());
        setSelectionIndexes(indexes);
        return;
    }
    if (key == kArraySelectedObjects) {
        setSelectedObjects(value.toList());
        return;
    }
    KPObject::setValueForKey(value, key);
}
