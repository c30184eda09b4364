#pragma once

#include "app/browser/KXVersionCollectionView.h"
#include "model/KXModelForward.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/store/KPManagedObjectID.h"
#include "utilities/operations/ui/KUViewController.h"

#include <QColor>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class KXEmptyViewPlaceholderController;
class KXSelectionController;
class KXVersionStacksController;
class QComboBox;

// What the collection controller reaches outside the browser: the grade factory, the main
// operation queue, the library actions and drag helper of the library sidebar, the main tab
// controller, the player and the centre browser. shared() answers the application's; an unset
// function does nothing, refuses or answers false (0 for the centre tab).
struct KXVersionCollectionServices
{
    std::function<bool(const KXGradeRef&, const KXVideoVersionRef&)> canApplyGrade;
    std::function<void(const KXGradeRef&, const KXVideoVersionRef&)> duplicateGradeOntoVideoVersion;
    // One thumbnail operation over all the identifiers, on the main operation queue.
    std::function<void(const QList<KPManagedObjectID>&)> queueThumbnailOperation;
    std::function<bool(const QList<KXVideoVersionRef>&, unsigned operationMask, const KXMediaBinInfoRef&)> dragVideoVersions;
    std::function<void(const QString&)> selectSideTabWithIdentifier;
    std::function<void(const KXVideoVersionRef&)> revealVersionInProjectTree;
    std::function<void(const QList<KXVideoVersionRef>&)> submitVideoVersionDuplicateOperations;
    std::function<bool()> isPlayerShown;
    std::function<bool()> isPlayerFullscreen;
    std::function<int()> centerTabIndex;
    std::function<void()> showPlayer;

    static KXVersionCollectionServices shared();
};

// The collection pane (layout "VersionCollection"): the sort bar over the versions grid. Shows
// and changes the selection controller's sort order, is the grid's delegate for dragging out,
// grade drops and Alt-drops of versions into the current media bin, answers the item menu's
// two commands, refreshes the items' missing-file state when volumes change or the application
// becomes active, and covers an empty folder with the "Offload" placeholder.
class KXVersionCollectionViewController : public KUViewController, public KXVersionCollectionViewDelegate
{
    KP_OBJECT(KXVersionCollectionViewController)

public:
    static constexpr int kOtherSortItemTag = -1;

    // The seven sort keys, in the sort pop-up's order.
    static const QStringList& sortKeyPaths();

    // Over the shared services, selection and stacks controllers.
    KXVersionCollectionViewController();
    KXVersionCollectionViewController(std::shared_ptr<KXSelectionController> selection, KXVersionStacksController* stacks,
                                      KXVersionCollectionServices services);
    ~KXVersionCollectionViewController() override;

    QString nibName() const override { return QStringLiteral("VersionCollection"); }
    void viewDidLoad() override;

    KXVersionCollectionView* collectionView() const { return mCollectionView; }
    QComboBox* sortPopUpBtn() const;
    QComboBox* sortPopUpBtnOrdering() const;
    KXEmptyViewPlaceholderController* emptyPlaceholderController() const { return mEmptyPlaceholderController.get(); }
    KXVersionCollectionServices& services() { return mServices; }
    void setOutlets(KXVersionCollectionView* grid, QComboBox* sortPopUp, QComboBox* orderPopUp);
    void refresh();

    bool horizontal() const { return mHorizontal; }
    void setHorizontal(bool horizontal);
    bool alternateColors() const { return mAlternateColors; }
    void setAlternateColors(bool alternate);
    QList<QColor> savedAlternateColors() const { return mSavedAlternateColors; }

    void updateOnlineOfflineStates();
    void popUpClicked();
    void refreshButtonClicked() { popUpClicked(); }
    void updateSortBar();
    // The fold and unfold commands reach this; it does nothing.
    void stackSelectedRepresentations(bool unfold) { (void)unfold; }

    // KXVersionCollectionViewDelegate.
    bool writeItemsAtIndexesToPasteboard(const QList<int>& indexes, KPPasteboard& pasteboard) override;
    unsigned validateDrop(const QMimeData* draggingInfo, int& proposedIndex, int& dropOperation,
                          Qt::KeyboardModifiers modifiers) override;
    bool acceptDrop(const QMimeData* draggingInfo, int index, int dropOperation, unsigned sourceOperationMask) override;
    bool acceptVideoVersionDrop(const QMimeData* draggingInfo, unsigned sourceOperationMask);
    bool acceptGradeDrop(const QMimeData* draggingInfo, int index);
    std::optional<int> countOfSelectedVersions() override;
    void pressedCollectionViewItem(KXBrowserCollectionViewItem& item) override;
    void revealInProjectTree() override;
    void duplicate() override;

    QVariant valueForKey(const QString& key) const override;
    bool automaticallyNotifiesObserversForKey(const QString& key) const override;

private:
    void setUp();
    QList<KXVideoVersionRef> targetsForVersion(const KXVideoVersionRef& version) const;

    std::shared_ptr<KXSelectionController> mSelection;
    KXVersionStacksController* mStacks = nullptr;
    KXVersionCollectionServices mServices;
    QPointer<KXVersionCollectionView> mCollectionView;
    QPointer<QComboBox> mSortPopUpBtn;
    QPointer<QComboBox> mSortPopUpBtnOrdering;
    bool mAlternateColors = false;
    QList<QColor> mSavedAlternateColors;
    bool mHorizontal = false;
    bool mDidSetUp = false;
    bool mFillingSortBar = false;
    std::unique_ptr<KXEmptyViewPlaceholderController> mEmptyPlaceholderController;
    std::vector<KPNotificationObservation> mNotifications;
    KPKeyValueObservation mSelectedObjectsObservation;
    KPKeyValueObservation mSortObservation;
    QMetaObject::Connection mApplicationState;
};
