#pragma once

#include "app/browser/KXBrowserItemPrototypeView.h"
#include "app/browser/KXVersionStacks.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPNotificationCenter.h"
#include "utilities/operations/KUTransactionMediator.h"

#include <functional>
#include <memory>

class KXSelectionController;
class KXVersionStacksController;

// One shown item of the versions grid: connects a representation to the properties the
// delegate draws, refilled through one transaction observation "itemObserver" over the sixteen
// key paths (at most every 0.1 s) and on every change of the current version, unless the stacks
// controller is replacing the grid's content. Each refill calls the refresh handler once (the
// model's dataChanged for the item). Made through create(); an item made without observing
// starts when told (startObserving), refilling then what changed meanwhile. Main thread only.
class KXBrowserCollectionViewItem : public KPObject, public KUTransactionObservable, public KUTransactionListener
{
    KP_OBJECT(KXBrowserCollectionViewItem)
    struct Tag
    {
    };

public:
    static constexpr double kNotificationInterval = 0.1;

    static std::shared_ptr<KXBrowserCollectionViewItem> create(const KXVersionCollectionViewRepresentationRef& representation,
                                                               std::shared_ptr<KXSelectionController> selection,
                                                               KXVersionStacksController* stacks, bool observe = true);
    KXBrowserCollectionViewItem(Tag, std::shared_ptr<KXSelectionController> selection, KXVersionStacksController* stacks);
    ~KXBrowserCollectionViewItem() override;

    // The observed key paths, relative to the item, in their order.
    static const QStringList& observedKeyPaths();
    QSet<QString> transactionObservableKeyPaths() const override;

    KXVersionCollectionViewRepresentationRef representedObject() const { return mRepresentedObject; }
    void setRepresentedObject(const KXVersionCollectionViewRepresentationRef& representation);
    bool isSelected() const { return mSelected; }
    void setSelected(bool selected);
    bool viewIsInitialized() const { return mViewIsInitialized; }

    // The view's properties, filled on the first request that has a represented object.
    KXBrowserItemPrototypeProperties& view();
    KXBrowserItemPrototypeProperties& properties() { return mView; }
    KXStackIconCell& stackIconCell() { return mStackIconCell; }
    void updateView();
    void updateViewWithVersion(KXBrowserItemPrototypeProperties& view, const KXVersionRef& version) const;

    void observeTransactionWithName(const QString& name, KPObject* object, const QSet<QString>& keyPaths) override;
    void managedObjectContextWillSave();
    // Ends the "itemObserver" registration while the item is still owned: once its last owner
    // has let go, a removal would have to set the observation up again to take it down.
    void stopObservingTransactions();
    // Registers the observations of an item made without them; a view filled before is filled
    // again, and the refresh handler called when that changed what it shows.
    void startObserving();
    bool isObserving() const { return mObserving; }
    // The fold button's action: the handler set by the grid (its collectionViewItemPressed).
    void stackIconPressed();
    void setStackIconAction(std::function<void(KXBrowserCollectionViewItem&)> action)
    {
        mStackIconAction = std::move(action);
    }
    void setRefreshHandler(std::function<void()> handler) { mRefresh = std::move(handler); }
    // Refills the view now when it was filled before (the coalesced refresh's work).
    void refreshView();

    QVariant valueForKey(const QString& key) const override;
    bool automaticallyNotifiesObserversForKey(const QString& key) const override;

private:
    void registerObservations();

    std::shared_ptr<KXSelectionController> mSelection;
    KXVersionStacksController* mStacks = nullptr;
    KXVersionCollectionViewRepresentationRef mRepresentedObject;
    bool mSelected = false;
    bool mViewIsInitialized = false;
    KXBrowserItemPrototypeProperties mView;
    KXStackIconCell mStackIconCell;
    std::function<void(KXBrowserCollectionViewItem&)> mStackIconAction;
    std::function<void()> mRefresh;
    KPKeyValueObservation mCurrentVersionObservation;
    KPNotificationCenter::Token mWillSaveToken = 0;
    bool mObserving = false;
    bool mRegistered = false; // the observations were set up once
};
using KXBrowserCollectionViewItemRef = std::shared_ptr<KXBrowserCollectionViewItem>;
