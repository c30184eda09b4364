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
    std::shared_ptr<KXVersionsStack> stack() const { return mStack.lock(); }
    void setStack(const std::shared_ptr<KXVersionsStack>& stack);
    KXVersionRef version() const { return mVersion; }
    void setVersion(const KXVersionRef& version);

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

private:
    qint32 mStackStyle = KXStackStyleSingle;
    std::weak_ptr<KXVersionsStack> mStack;
    KXVersionRef mVersion;
};
using KXVersionCollectionViewRepresentationRef = std::shared_ptr<KXVersionCollectionViewRepresentation>;

// One row of the versions table's tree. Keys "version", "childrenRepresentations".
class KXVersionOutlineViewRepresentation : public KPObject
{
    KP_OBJECT(KXVersionOutlineViewRepresentation)
public:
    explicit KXVersionOutlineViewRepresentation(KXVersionRef version) : mVersion(std::move(version)) {}

    KXVersionRef version() const { return mVersion; }
    QList<std::shared_ptr<KXVersionOutlineViewRepresentation>> childrenRepresentations() const { return mChildren; }
    void setChildrenRepresentations(const QList<std::shared_ptr<KXVersionOutlineViewRepresentation>>& children);

    QVariant valueForKey(const QString& key) const override;

private:
    const KXVersionRef mVersion;
    QList<std::shared_ptr<KXVersionOutlineViewRepresentation>> mChildren;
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

    QList<KXVersionRef> versions() const { return mVersions; }
    void setVersions(const QList<KXVersionRef>& versions) { mVersions = versions; }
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
    void setVisibleBrowserItems(const std::optional<QList<KXVersionCollectionViewRepresentationRef>>& items);
    QList<KXVersionCollectionViewRepresentationRef> allBrowserItems() const { return mAllItems; }

    KXStackStyle representationStyleForVersion(const KXVersionRef& version) const;
    // New items for the stack's own versions (none given: no items), then the visible items.
    void setAllBrowserItemsForVersions(const std::optional<QList<KXVersionRef>>& versions);
    void updateVisibleBrowserItems();

    QVariant valueForKey(const QString& key) const override;
    bool automaticallyNotifiesObserversForKey(const QString& key) const override;

protected:
    KXVersionCollectionViewRepresentationRef newItem(const KXVersionRef& version);

private:
    QList<KXVersionRef> mVersions;
    QList<KXVersionCollectionViewRepresentationRef> mAllItems;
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

    KXResourceOwnerRef owner() const { return mOwner; }
    void setOwner(const KXResourceOwnerRef& owner) { mOwner = owner; }

    QVariant valueForKey(const QString& key) const override;

private:
    KXResourceOwnerRef mOwner;
};
using KXVersionsOwnerStackRef = std::shared_ptr<KXVersionsOwnerStack>;
