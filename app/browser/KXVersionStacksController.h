#pragma once

#include "app/browser/KXVersionStacks.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPTreeController.h"

#include <QHash>
#include <memory>
#include <optional>
#include <vector>

class KPArrayController;
class KUNestedBool;
class KXSelectionController;

inline const QString KXVersionStacksControllerDidRecreateStacksNotification =
    QStringLiteral("KXVersionStacksControllerDidRecreateStacksNotification");
inline const QString KXVersionStacksControllerDidFoldStackNotification =
    QStringLiteral("KXVersionStacksControllerDidFoldStackNotification");
inline const QString KXVersionStacksControllerDidUnfoldStackNotification =
    QStringLiteral("KXVersionStacksControllerDidUnfoldStackNotification");

// Groups the selection controller's listing into one stack per owner and builds the contents
// of the versions grid (one item per shown version, stacks folded) and of the versions table
// (a row per stack, its other versions as child rows). Keeps the selection controller's
// selection, the grid's and the table's in step, and the sort order of all three; nested
// guards break the observation loops between them. Contents are rebuilt only when the view is
// shown and at most once per rebuild of the stacks. Posts the three notifications above (object:
// the controller, or the stack folded or unfolded). Main thread only.
class KXVersionStacksController : public KPObject
{
    KP_OBJECT(KXVersionStacksController)
public:
    // The process's instance over the shared selection controller, made and woken on first call.
    static KXVersionStacksController& sharedController();
    // A controller over a selection controller (the shared one's, or a test's); call
    // awakeFromNib() once it is owned by a shared pointer.
    explicit KXVersionStacksController(std::shared_ptr<KXSelectionController> selectionController);
    ~KXVersionStacksController() override;

    // Observes the selection controller's selection and sort, both handled at once.
    void awakeFromNib();

    const std::shared_ptr<KPArrayController>& collectionViewItemController() const { return mItemController; }
    void setCollectionViewItemController(const std::shared_ptr<KPArrayController>& controller);
    const std::shared_ptr<KPTreeController>& outlineViewTreeController() const { return mTreeController; }
    void setOutlineViewTreeController(const std::shared_ptr<KPTreeController>& controller);
    const std::optional<QList<KXVersionsOwnerStackRef>>& versionStacks() const { return mVersionStacks; }
    void setVersionStacks(const std::optional<QList<KXVersionsOwnerStackRef>>& stacks);

    const std::shared_ptr<KUNestedBool>& dontUpdateVersionArraySelection() const { return mDontUpdateVersionArraySelection; }
    const std::shared_ptr<KUNestedBool>& dontUpdateVersionSelectionDrawing() const
    {
        return mDontUpdateVersionSelectionDrawing;
    }
    bool shouldRecreateOutlineViewRepresentations() const { return mShouldRecreateOutline; }
    bool shouldRecreateCollectionViewRepresentations() const { return mShouldRecreateCollection; }

    void invalidateStacks();
    void recreateStacks();
    void recreateOutlineViewRepresentations();
    void recreateCollectionViewRepresentations();
    void recreateRepresentations();

    KXVersionsOwnerStackRef stackForVersion(const KXVersionRef& version) const;
    static KXVersionsOwnerStackRef stackForOwner(const KXResourceOwnerRef& owner,
                                                 const QList<KXVersionsOwnerStackRef>& stacks);
    KPTreeNode* parentVersionOutlineViewRepresentationForVersionStack(const KXVersionsStackRef& stack) const;
    // Depth first (a node before its children, then its later siblings); empty when absent.
    static std::optional<KPIndexPath> indexPathForVersion(const KXVersionRef& version,
                                                          const QList<std::shared_ptr<KPTreeNode>>& nodes);

    void foldStack(const KXVersionsStackRef& stack);
    void unfoldStack(const KXVersionsStackRef& stack);

    void rectifyCollectionViewSelection();
    void handleVersionArraySelectionChange();
    void handleCollectionViewSelectionChange();
    void handleTreeControllerSelectionChange();
    void handleSelectionControllerSortDescriptorsChange();
    void handleTreeControllerSortDescriptorsChange();
    // Tells the observers of every listed clip's "numberOfMissingResources" to redraw.
    void reloadMissingResourcesOfAllCollectionViewItems();

    QVariant valueForKey(const QString& key) const override;
    bool automaticallyNotifiesObserversForKey(const QString& key) const override;

private:
    // The index path of every version in the tree's arranged nodes, built once per tree.
    const QHash<const KXVersion*, KPIndexPath>& treeIndex() const;
    // The grid's items of every version (the first, then the next of each), built once per
    // arrangement of the grid.
    struct KXItemIndex
    {
        QVariantList arranged;
        QHash<const KXVersion*, qsizetype> first;
        std::vector<qsizetype> next;
    };
    const KXItemIndex& itemIndex() const;
    // Where each listed version went when the contents were last built, by its index in the
    // listing: valid while the listing is that very list and the content is the one built.
    struct KXListingIndex
    {
        QList<KXVersionRef> listing;
        // Grid: the item of the version or -1. Table: the row, and the child row or -1.
        std::vector<qint32> items;
        std::vector<std::pair<qint32, qint32>> rows;
        mutable QList<KPIndexPath> paths; // made on first use
    };
    bool itemsIndexHolds(const QList<KXVersionRef>& listing) const;
    bool rowsIndexHold(const QList<KXVersionRef>& listing) const;
    const KPIndexPath& indexPathOfListed(qsizetype index) const;

    std::shared_ptr<KXSelectionController> mSelection;
    std::shared_ptr<KPArrayController> mItemController;
    std::shared_ptr<KPTreeController> mTreeController;
    std::optional<QList<KXVersionsOwnerStackRef>> mVersionStacks;
    std::shared_ptr<KUNestedBool> mDontUpdateTreeControllerSelection;
    std::shared_ptr<KUNestedBool> mDontUpdateCollectionViewSelection;
    std::shared_ptr<KUNestedBool> mDontUpdateVersionArraySelection;
    std::shared_ptr<KUNestedBool> mDontUpdateVersionSelectionDrawing;
    std::shared_ptr<KUNestedBool> mDontUpdateTreeControllerSortDescriptors;
    std::shared_ptr<KUNestedBool> mDontUpdateSelectionControllerSortDescriptors;
    bool mShouldRecreateOutline = false;
    bool mShouldRecreateCollection = false;

    KPKeyValueObservation mSelectionIndexesObservation;
    KPKeyValueObservation mSortObservation;
    KPKeyValueObservation mItemSelectionObservation;
    KPKeyValueObservation mTreeSelectionObservation;
    KPKeyValueObservation mTreeSortObservation;

    // The tree controller's arrangement count the tree index was made for.
    mutable quint64 mIndexedArrangement = ~quint64(0);
    mutable QHash<const KXVersion*, KPIndexPath> mTreeIndex;
    mutable KXItemIndex mItemIndex;
    // The listing the stacks were grouped from, with each version's stack and place in it.
    QList<KXVersionRef> mGroupedListing;
    std::vector<std::pair<qint32, qint32>> mGroupedPlaces;
    KXListingIndex mItemsByListing;
    QVariantList mItemsContent;
    KXListingIndex mRowsByListing;
    quint64 mRowsArrangement = ~quint64(0);
};
