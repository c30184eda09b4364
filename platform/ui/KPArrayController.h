#pragma once

#include "platform/core/KPObject.h"
#include "platform/store/predicates/KPSortDescriptor.h"

#include <QList>
#include <QVariantList>
#include <memory>

class KPPredicate;

// The objects of a table: content, arranged objects (the content filtered by the predicate and
// ordered by the sort descriptors, stable for ties) and the selection as indexes into the
// arranged objects. Observable keys: "content", "arrangedObjects", "sortDescriptors",
// "filterPredicate", "selectionIndexes", "selectedObjects" and "selection" (an object whose
// keys answer the selected objects' common value, or a marker of KPBinding.h). Re-arranging keeps
// the selected objects that stay arranged selected. Main thread only.
class KPArrayController : public KPObject
{
    KP_OBJECT(KPArrayController)

public:
    KPArrayController();
    ~KPArrayController() override;

    QVariantList content() const { return mContent; }
    void setContent(const QVariantList& content);
    // Content the caller has already put in the order of the sort descriptors (a subsequence of
    // a list sorted by them): the arranged objects are the content filtered, not sorted again,
    // which gives the same arrangement without reading every object's sort keys.
    void setContentInArrangedOrder(const QVariantList& content);
    QVariantList arrangedObjects() const { return mArranged; }

    QList<KPSortDescriptor> sortDescriptors() const { return mSortDescriptors; }
    void setSortDescriptors(const QList<KPSortDescriptor>& descriptors);
    std::shared_ptr<const KPPredicate> filterPredicate() const { return mFilterPredicate; }
    void setFilterPredicate(std::shared_ptr<const KPPredicate> predicate);
    void rearrangeObjects();
    // The arranged form of any objects, by this controller's predicate and descriptors.
    QVariantList arrangeObjects(const QVariantList& objects) const;
    // The objects the filter predicate keeps, in their order.
    QVariantList filteredObjects(const QVariantList& objects) const;

    // Ascending, distinct, within the arranged objects.
    QList<qsizetype> selectionIndexes() const { return mSelection; }
    // True when the selection changed.
    bool setSelectionIndexes(const QList<qsizetype>& indexes);
    qsizetype selectionIndex() const; // the first, or -1
    QVariantList selectedObjects() const;
    bool setSelectedObjects(const QVariantList& objects);
    bool avoidsEmptySelection() const { return mAvoidsEmptySelection; }
    void setAvoidsEmptySelection(bool flag) { mAvoidsEmptySelection = flag; }

    void addObject(const QVariant& object);
    void removeObject(const QVariant& object);
    void removeObjectsAtArrangedObjectIndexes(const QList<qsizetype>& indexes);
    // Replaces count arranged objects from index on by objects, in the content too, without
    // arranging again: the new objects stay where they are put. The selection keeps the
    // selected objects that remain; the new objects are not selected.
    void replaceArrangedObjects(qsizetype index, qsizetype count, const QVariantList& objects);

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;
    bool automaticallyNotifiesObserversForKey(const QString& key) const override;

    // Object identity for the selection: the same shared object, else equal values.
    static bool sameObject(const QVariant& first, const QVariant& second);
    static qsizetype indexOfObject(const QVariantList& objects, const QVariant& object);

private:
    void arrange(const QVariantList& keepSelected, bool inArrangedOrder = false);
    void announceSelection(const std::function<void()>& change);

    QVariantList mContent;
    QVariantList mArranged;
    QList<KPSortDescriptor> mSortDescriptors;
    std::shared_ptr<const KPPredicate> mFilterPredicate;
    QList<qsizetype> mSelection;
    bool mAvoidsEmptySelection = false;
    mutable KPObjectRef mSelectionProxy;
};
