/*
 * Fills a rack with one box for each video resource of the current selection. The layout function
 * creates the rack, viewDidLoad() gives it a model and starts observing "videoResources", and each
 * report rebuilds everything through reloadItems(). The model's rows and mItems are filled in
 * step, so entry n of one belongs to row n of the other.
 */
#include "app/info/KXFileInformationViewController.h"

#include "app/info/KXFileInformationViewItem.h"
#include "app/info/KXMediaRackBox.h"
#include "app/info/KXMediaRackCollectionView.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/ui/KPLayouts.h"
#include "shared/library/KXSelectionController.h"

#include <QStandardItemModel>
#include <QVBoxLayout>

KP_REGISTER_CLASS(KXFileInformationViewController, KPViewController);

namespace {
const KPLayoutRegistration kKXFileInformationLayout("KXFileInformationView", [](KPResponder& owner) -> QWidget* {
    auto* pane = dynamic_cast<KXFileInformationViewController*>(&owner);
    if (!pane)
        return nullptr;
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("KXFileInformationView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    pane->mRack = new KXMediaRackCollectionView(view);
    pane->mRack->setObjectName(QStringLiteral("mediaRack"));
    layout->addWidget(pane->mRack);
    return view;
});
} // namespace

KXFileInformationViewController::KXFileInformationViewController(std::shared_ptr<KXSelectionController> selection)
    : mSelection(selection ? std::move(selection) : KXSelectionController::sharedController())
{
}

KXFileInformationViewController::~KXFileInformationViewController()
{
    // The callback uses this and calls reloadItems(), so the observation ends while the members
    // are still intact.
    mResourcesObservation.reset();
}

void KXFileInformationViewController::viewDidLoad()
{
    if (!mRack)
        return;
    // The rack is the model's parent and deletes it; mModel only points to it.
    mModel = new QStandardItemModel(mRack);
    mRack->setModel(mModel);
    if (mSelection)
        mResourcesObservation = kpObserve(mSelection.get(), QStringLiteral("videoResources"), {},
                                          [this](const QString&, KPObject*, const KPKeyValueChange&) { reloadItems(); });
    reloadItems();
}

void KXFileInformationViewController::reloadItems()
{
    if (!mModel)
        return;
    // The rows go before the items. An item deletes its box only when the box has no parent
    // widget, so boxes placed in the rack are left to the rack.
    mModel->clear();
    mItems.clear();
    const QList<KXVideoResourceRef> resources =
        mSelection ? mSelection->videoResources().value_or(QList<KXVideoResourceRef>()) : QList<KXVideoResourceRef>();
    for (const KXVideoResourceRef& resource : resources) {
        auto* row = new QStandardItem;
        row->setEditable(false);
        row->setSizeHint(mRack->itemSize());
        mModel->appendRow(row);
        auto item = std::make_unique<KXFileInformationViewItem>();
        item->setRepresentedObject(resource);
        // The row must already be in the model, since its index is invalid before that and no
        // widget could be set. The rack takes over the box, while mItems keeps the item that
        // updates it.
        mRack->setIndexWidget(row->index(), item->view());
        mItems.push_back(std::move(item));
    }
}
