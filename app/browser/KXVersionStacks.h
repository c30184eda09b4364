#pragma once

#include "model/KXModelForward.h"
#include "platform/core/KPObject.h"

#include <QList>
#include <memory>
#include <optional>

class KXVersionsStack;

// How a grid item is drawn relative to its neighbours.
enum KXStackStyle : qint32 {
    KXStackStyleSingle = 0, // the only version of a stack, or a version that is not a member
    KXStackStyleFirst = 1,  // the first version of an unfolded stack of two or more
    KXStackStyleMiddle = 2, // neither first nor last of an unfolded stack
    KXStackStyleLast = 3,   // the last version of a stack of two or more
    KXStackStyleFolded = 4, // the first version of a folded stack, standing for the whole stack
};

// The object one item of the versions grid shows: a version, its stack (not owned) and style.
// Keys "stackStyle", "stack", "version".
class KXVersionCollectionViewRepresentation : public KPObject
{
    KP_OBJECT(KXVersionCollectionViewRepresentation)
public:
    explicit KXVersionCollectionViewRepresentation(KXVersionRef version = nullptr);
    ~KXVersionCollectionViewRepresentation() override;

    qint32 stackStyle() const { return mStackStyle; }
    void setStackStyle(qint32 style);
    std::shared_ptr<KXVersionsStack> stack() const;
    void setStack(const std::shared_ptr<KXVersionsStack>& stack);
    const KXVersionRef& version() const { return mVersion; }
    void setVersion(const KXVersionRef& version);

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

private:
    friend class KXVersionsStack;
    qint32 mStackStyle = KXStackStyleSingle;
    // Always a KXVersionsStack: held as the object its stack's weak_from_this() gives, so that
    // an item is tied to its stack without taking a strong reference on the way.
    std::weak_ptr<KPObject> mStack;
    KXVersionRef mVersion;
};
using KXVersionCollectionViewRepresentationRef = std::shared_ptr<KXVersionCollectionViewRepresentation>;

// One row of the versions table's tree. Keys "version", "childrenRepresentations".
class KXVersionOutlineViewRepresentation : public KPObject
{
    KP_OBJECT(KXVersionOutlineViewRepresentation)
public:
    explicit KXVersionOutlineViewRepresentation(KXVersionRef version) : mVersion(std::move(version)) {}
    // The row of a stack's first version whose child rows, one per later version of the list,
    // are made when first read (most rows of a long table are never expanded).
    static std::shared_ptr<KXVersionOutlineViewRepresentation> createForStack(const QList<KXVersionRef>& versions);

    KXVersionRef version() const { return mVersion; }
    QList<std::shared_ptr<KXVersionOutlineViewRepresentation>> childrenRepresentations() const;
    void setChildrenRepresentations(const QList<std::shared_ptr<KXVersionOutlineViewRepresentation>>& children);

    QVariant valueForKey(const QString& key) const override;

private:
    const KXVersionRef mVersion;
    mutable QList<std::shared_ptr<KXVersionOutlineViewRepresentation>> mChildren;
    // The stack's versions while the child rows (from the second on) are not made yet.
    mutable QList<KXVersionRef> mPendingChildren;
};
using KXVersionOutlineViewRepresentationRef = std::shared_ptr<KXVersionOutlineViewRepresentation>;

// The versions of one group, folded (only the first item shown for the whole stack) or unfolded
// (all items shown). Every version has one item at the same index. The indexed mutators
// announce "versions" as an insertion, removal or replacement at that index; "isFolded" is
// announced only when the value changes. Made through create() (items refer back to it).
class KXVersionsStack : public KPObject
{
    KP_OBJECT(KXVersionsStack)
public:
    static std::shared_ptr<KXVersionsStack> create(const QList<KXVersionRef>& versions = {});
    KXVersionsStack() = default;
    // A stack as if made empty and given the versions one by one at its end: an item per version
    // (each made when first asked for), the visible items not computed yet.
    static std::shared_ptr<KXVersionsStack> createAppending(QList<KXVersionRef> versions);

    QList<KXVersionRef> versions() const { return mVersions; }
    const QList<KXVersionRef>& versionList() const { return mVersions; }
    void setVersions(const QList<KXVersionRef>& versions);
    qsizetype countOfVersions() const { return mVersions.size(); }
    KXVersionRef objectInVersionsAtIndex(qsizetype index) const { return mVersions.at(index); }
    bool versionsContainsObject(const KXVersionRef& version) const { return mVersions.contains(version); }
    void insertObjectInVersionsAtIndex(const KXVersionRef& version, qsizetype index);
    void removeObjectFromVersionsAtIndex(qsizetype index);
    void replaceObjectInVersionsAtIndex(qsizetype index, const KXVersionRef& version);

    // Never true for fewer than two versions.
    bool isFolded() const { return mFolded && mVersions.size() > 1; }
    void setFolded(bool folded);

    // Computed on request while none; none for a stack without versions or items.
    std::optional<QList<KXVersionCollectionViewRepresentationRef>> visibleBrowserItems();
    // Appends the items visibleBrowserItems() answers to values, as objects, and answers how
    // many: a folded stack's one item is styled and appended without a list made for it.
    qsizetype appendVisibleBrowserItems(QVariantList& values);
    void setVisibleBrowserItems(const std::optional<QList<KXVersionCollectionViewRepresentationRef>>& items);
    QList<KXVersionCollectionViewRepresentationRef> allBrowserItems() const;

    KXStackStyle representationStyleForVersion(const KXVersionRef& version) const;
    // New items for the stack's own versions (none given: no items), then the visible items.
    void setAllBrowserItemsForVersions(const std::optional<QList<KXVersionRef>>& versions);
    void updateVisibleBrowserItems();

    QVariant valueForKey(const QString& key) const override;
    bool automaticallyNotifiesObserversForKey(const QString& key) const override;

protected:
    KXVersionCollectionViewRepresentationRef newItem(const KXVersionRef& version) const;
    void appendVersionsWithItemsOnDemand(QList<KXVersionRef> versions);

private:
    // The item of version i, made now when it was left to be made on demand.
    const KXVersionCollectionViewRepresentationRef& itemAt(qsizetype index) const;
    // Gives every version its (null) entry while the items are all left to be made on demand.
    void makeItemEntries() const;
    // The folded first item's style and stack, as updateVisibleBrowserItems() gives them.
    KXVersionCollectionViewRepresentationRef styledFoldedItem();

    QList<KXVersionRef> mVersions;
    // One entry per version; a null entry is an item not made yet. While mItemsOnDemand, there
    // are no entries yet and every version's item is to be made on demand; the first version's
    // item, which a folded stack shows, is then kept in mFirstItem without the entries.
    mutable QList<KXVersionCollectionViewRepresentationRef> mAllItems;
    mutable KXVersionCollectionViewRepresentationRef mFirstItem;
    mutable bool mItemsOnDemand = false;
    std::optional<QList<KXVersionCollectionViewRepresentationRef>> mVisibleItems;
    bool mFolded = false;
};
using KXVersionsStackRef = std::shared_ptr<KXVersionsStack>;

// The stack of one resource owner's versions (every member's owner is that owner).
class KXVersionsOwnerStack : public KXVersionsStack
{
    KP_OBJECT(KXVersionsOwnerStack)
public:
    static std::shared_ptr<KXVersionsOwnerStack> create(const QList<KXVersionRef>& versions = {});
    // The stack of the owner's listed versions, as KXVersionsStack::createAppending.
    static std::shared_ptr<KXVersionsOwnerStack> createAppending(KXResourceOwnerRef owner, QList<KXVersionRef> versions);

    KXResourceOwnerRef owner() const { return mOwner; }
    void setOwner(KXResourceOwnerRef owner) { mOwner = std::move(owner); }

    QVariant valueForKey(const QString& key) const override;

private:
    KXResourceOwnerRef mOwner;
};
using KXVersionsOwnerStackRef = std::shared_ptr<KXVersionsOwnerStack>;
