/*
 * Fills a table with the files that belong to both a volume and the current folder. Three changes
 * lead to reloadResources(): another selected volume by way of setVolume(), a change in that
 * volume's files, and another current folder; each time the whole list is built anew.
 * awakeFromNib() starts the observations and uses the target view and actions controller set
 * before it. A double click passes through reveal() to the actions controller.
 */
#include "app/browser/KXVolumeVideoResourcesViewController.h"

#include "app/browser/KXEmptyViewPlaceholderController.h"
#include "app/browser/KXLibraryActionsController.h"
#include "app/browser/KXMainActionServices.h"
#include "app/browser/KXVolumeVideoResourcesTableView.h"
#include "app/browser/KXVolumesController.h"
#include "app/shell/KXEntityDisplayExtensions.h"
#include "model/KXFolder.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXResourceOwner.h"
#include "model/KXVersion.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/store/predicates/KPSortDescriptor.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPArrayModel.h"
#include "shared/library/KXSelectionController.h"
#include "ui/kit/KIMarbleTableSkin.h"

#include <QHeaderView>
#include <QImage>
#include <QVBoxLayout>

KXVolumeVideoResourcesViewController::KXVolumeVideoResourcesViewController()
    : mResources(std::make_shared<KPArrayController>())
{
    auto* view = new QWidget;
    view->setObjectName(nibName());
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    mTable = new KXVolumeVideoResourcesTableView;
    // Each column pairs a heading with the key path read from the row's object; "owner.name" goes
    // from the file to its owner. The table is passed as the model's parent.
    auto* model = new KPArrayModel(*mResources,
                                   {{QStringLiteral("File"), QStringLiteral("relativePath")},
                                    {QStringLiteral("Size"), QStringLiteral("fileSizeSummary")},
                                    {QStringLiteral("Clip"), QStringLiteral("owner.name")}},
                                   mTable);
    mTable->setModel(model);
    mTable->verticalHeader()->hide();
    mTable->horizontalHeader()->setStretchLastSection(true);
    mTable->setShowGrid(false);
    mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    QObject::connect(mTable, &QAbstractItemView::doubleClicked, mTable,
                     [this](const QModelIndex& index) { reveal(index.row()); });
    layout->addWidget(mTable);
    setView(view);
}

KXVolumeVideoResourcesViewController::~KXVolumeVideoResourcesViewController()
{
    // The observation blocks capture this and end in reloadResources(), so they go before the list
    // does.
    mSelectionObservation.reset();
    mVolumeObservation.reset();
    mFolderObservation.reset();
    mPlaceholder.reset();
}

void KXVolumeVideoResourcesViewController::setLibraryActionsController(std::unique_ptr<KXLibraryActionsController> controller)
{
    // Takes ownership. A controller set before awakeFromNib() is used in place of the default made
    // there; one set later replaces and deletes it.
    mActions = std::move(controller);
}

void KXVolumeVideoResourcesViewController::awakeFromNib()
{
    // Stands before the once-only check, so that a later call can move the view to a new target.
    // addWidget() gives the view its new parent, and an existing layout is reused because a widget
    // can have only one.
    if (mTargetView && view()->parentWidget() != mTargetView) {
        auto* layout = mTargetView->layout() ? mTargetView->layout() : new QVBoxLayout(mTargetView);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view());
    }
    if (mDidAwakeFromNib)
        return;
    mDidAwakeFromNib = true;
    if (!mActions)
        mActions = std::make_unique<KXLibraryActionsController>(KXMainActionServices::selectionController());
    mPlaceholder = std::make_shared<KXEmptyViewPlaceholderController>(mTable, mResources, QImage(),
                                                                      QStringLiteral("No resources"), QString());
    KIMarbelizer::marbelizeTableView(mTable.data());
    // Set before the observation below brings the first files, so that they are arranged in order
    // from the start.
    mResources->setSortDescriptors({KPSortDescriptor(QStringLiteral("relativePath"), true)});
    // The initial call goes through setVolume() and loads the files, so the folder observation
    // further down asks for no initial call.
    if (KPArrayController* list = KXMainActionServices::volumesController().arrayController())
        mSelectionObservation =
            kpObserve(list, QStringLiteral("selection"), KPKeyValueObservingOptionInitial,
                      [this, list](const QString&, KPObject*, const KPKeyValueChange&) {
                          const QVariantList selected = list->selectedObjects();
                          setVolume(selected.isEmpty() ? nullptr : kpObjectFromValue<KXVolume>(selected.first()));
                      });
    // The files depend on the current folder too.
    mFolderObservation = kpObserve(KXMainActionServices::selectionController().get(), KXSelectionControllerCurrentFolder, 0,
                                   [this](const QString&, KPObject*, const KPKeyValueChange&) { reloadResources(); });
}

void KXVolumeVideoResourcesViewController::setVolume(const KXVolumeRef& volume)
{
    setRepresentedObject(kpObjectValue(volume));
    // Must change before reloadResources() reads it. With no volume nothing is observed and the
    // list becomes empty.
    mVolume = volume;
    mVolumeObservation.reset();
    if (volume)
        mVolumeObservation = kpObserve(volume.get(), QStringLiteral("videoResources"), 0,
                                       [this](const QString&, KPObject*, const KPKeyValueChange&) { reloadResources(); });
    reloadResources();
}

void KXVolumeVideoResourcesViewController::reloadResources()
{
    QVariantList resources;
    if (mVolume)
        for (const KXVideoResourceRef& resource : KXEntityDisplayExtensions::videoResourcesForSelectedFolder(
                 *mVolume, *KXMainActionServices::selectionController()))
            resources.append(kpObjectValue(resource));
    // The files are collected first and set in one go, so the table gets one new content and not a
    // change per file.
    mResources->setContent(resources);
}

void KXVolumeVideoResourcesViewController::reveal(int clickedRow)
{
    // The clicked row counts in the sorted order, so it is looked up in the arranged objects, not
    // in the content as it was set.
    const QVariantList arranged = mResources->arrangedObjects();
    if (clickedRow < 0 || clickedRow >= arranged.size() || !mActions)
        return;
    const auto resource = kpObjectFromValue<KXVideoResource>(arranged[clickedRow]);
    const KXResourceOwnerRef owner = resource ? resource->owner() : nullptr;
    // A file without an owner has no versions to show, so the click does nothing.
    if (!owner)
        return;
    // The first version in a camera roll folder wins and ends the search; failing that, the first
    // version listed is kept. With A and B in ordinary folders and C in a camera roll, the choice
    // is A, stays A at B, and becomes C. A version without a bin or folder can still be the
    // fallback.
    KXVersionRef chosen;
    for (const KXVersionRef& version : owner->versions()) {
        const KXMediaBinInfoRef bin = version ? version->mediaBin() : nullptr;
        const KXFolderRef folder = bin ? bin->folder() : nullptr;
        if (folder && folder->isCameraRollFolder()) {
            chosen = version;
            break;
        }
        if (!chosen)
            chosen = version;
    }
    if (chosen)
        mActions->revealVersionInProjectTree(chosen);
}
