#pragma once

#include "app/activity/KXActivityOutlineView.h"
#include "app/activity/KXScopeBar.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/store/predicates/KPSortDescriptor.h"
#include "shared/shell/KXMainAbstractViewController.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <vector>

class KIColorizedView;
class KPArrayController;
class KPTreeController;
class KPTreeNode;
class KXOutlineColumnController;
class KXTableHeaderMenuController;
class KXWorkOutlineModel;
class KXWorkSelectionController;
class QLineEdit;

// What the work queue and the work history share: the layout "KXWorkView" (the outline of jobs
// with their tasks, the box of filter controls with the scope bar and the search field, the
// corner view), the tree of jobs bound by the subclass, the hand-over of the tree's selection to
// the work selection controller, writing the read marks when the list becomes active or
// inactive, the rows' colours and heights (jobs by their lines of destinations, tasks by their
// destination lines, kept per task uid), the fixed first two columns, the header's column menu,
// and the sort order and expanded rows kept under the outline's autosave name.
class KXAbstractWorkViewController : public KXMainAbstractViewController,
                                     public KXWorkOutlineViewDelegate,
                                     public KXScopeBarDelegate
{
    KP_OBJECT(KXAbstractWorkViewController)
public:
    KXAbstractWorkViewController();
    ~KXAbstractWorkViewController() override;

    void viewWillBecomeActive(const QVariant& sender) override;
    void viewWillBecomeInactive(const QVariant& sender) override;
    virtual void bindTreeController() {}
    virtual void updateJobsSearchPredicate(const QString& text) { (void)text; }

    // In points: a job 48 for up to two lines, 19 more for each further line; a task 22 per
    // line; anything else 22.
    double heightOfRowByItem(const KPObjectRef& representedObject);
    // Columns 0 and 1 stay where they are.
    static bool shouldReorderColumn(qsizetype from, qsizetype to) { return from > 1 && to > 1; }
    virtual QStringList hideableColumnIdentifiers() const { return {}; }
    // Every column identifier of the layout "KXWorkView".
    static QStringList columnIdentifiers();

    // The outline's delegate: the theme's "center.content.background" for even top-level
    // indexes and below the rows, 0.05 brighter for odd ones (a job's tasks take its stripe);
    // white text on job rows, light grey on task rows; progress bars 17 high on job rows, 10 on
    // task rows.
    QColor outlineViewColorOfRowByItem(KXActivityOutlineView& outlineView, const KPTreeNode* item) override;
    double outlineViewHeightOfRowByItem(KXActivityOutlineView& outlineView, const KPTreeNode* item) override;
    void outlineViewWillDisplayCell(KXActivityOutlineView& outlineView, KXWorkCellAppearance& appearance,
                                    const QString& columnIdentifier, const KPTreeNode* item) override;
    // The top-level row whose object has the uid; null when absent.
    KPTreeNode* itemForPersistentObject(const QString& uid) const;
    static QString persistentObjectForItem(const KPTreeNode* item);

    // The scope bar: no groups here.
    int numberOfGroupsInScopeBar(KXScopeBar&) override { return 0; }
    QStringList itemIdentifiersForGroup(KXScopeBar&, int) override { return {}; }
    QString labelForGroup(KXScopeBar&, int) override { return {}; }
    void selectedStateChanged(KXScopeBar&, bool, const QString&, int) override {}

    KXActivityOutlineView* outlineView() const { return mOutlineView; }
    QWidget* scrollView() const { return mOutlineView; }
    QWidget* advancedControlsBox() const { return mAdvancedControlsBox; }
    KXScopeBar* scopeBar() const { return mScopeBar; }
    QLineEdit* searchField() const;
    KIColorizedView* squareTopRightCornerScroller() const;
    KPTreeController& treeController() const { return *mTreeController; }
    KXWorkOutlineModel* outlineModel() const { return mModel.get(); }
    KXTableHeaderMenuController* tableHeaderMenuController() const { return mTableHeaderMenuController.get(); }

    // The layout's outlets, set by its builder.
    void setLayoutOutlets(KXActivityOutlineView* outline, QWidget* box, KXScopeBar* scopeBar, QLineEdit* search,
                          KIColorizedView* corner);
    // The outline's autosave name: sort order and expanded rows are kept under it.
    QString autosaveName() const { return mAutosaveName; }
    void setAutosaveName(const QString& name);
    void hideColumns(const QStringList& identifiers);
    // The tree's sort order, and the outline's header showing it.
    void setSortDescriptors(const QList<KPSortDescriptor>& descriptors);

protected:
    // The set-up of either list; the subclass's constructor calls it once it is complete.
    void setUpList();
    // The tree shows the arranged objects of the array controller and hands a non-empty
    // selection over; the selection is cleared when the other list's part becomes current.
    void bindTreeToArrayController(KPArrayController& array, qint64 part);

private:
    void awakeFromNib();
    void setTreeContent(const QVariantList& jobs);
    void treeSelectionDidChange();
    void viewSelectionDidChange();
    void sectionMoved(int logicalIndex, int from, int to);
    void sortIndicatorChanged(int section, Qt::SortOrder order);
    void saveExpandedItems();
    void restoreExpandedItems(const QStringList& uids);

    QPointer<KXActivityOutlineView> mOutlineView;
    QPointer<QWidget> mAdvancedControlsBox;
    QPointer<KXScopeBar> mScopeBar;
    QPointer<QLineEdit> mSearchField;
    QPointer<KIColorizedView> mCorner;
    std::shared_ptr<KPTreeController> mTreeController;
    std::unique_ptr<KXWorkOutlineModel> mModel;
    std::shared_ptr<KXTableHeaderMenuController> mTableHeaderMenuController;
    std::unique_ptr<KXOutlineColumnController> mOutlineColumnController;
    // The work selection controller the tree is bound to, kept while the list observes it.
    std::shared_ptr<KXWorkSelectionController> mSelection;
    std::vector<KPKeyValueObservation> mObservations;
    QHash<QString, qint64> mCachedNumberOfLines;
    QString mAutosaveName;
    qint64 mPart = -1;
    bool mSyncingSelection = false;
    bool mRestoringColumns = false;
    bool mExpandedItemsRestored = false;
};
