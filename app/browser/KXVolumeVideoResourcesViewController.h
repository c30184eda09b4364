#pragma once

#include "app/browser/KXVolumeVideoResourcesTableView.h"
#include "model/KXModelForward.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPViewController.h"

#include <QPointer>
#include <memory>

class KPArrayController;
class KXEmptyViewPlaceholderController;
class KXLibraryActionsController;

// The media files of the volume selected in the volumes list that lie in the current folder,
// sorted by relative path, with "No resources" over an empty list; reveal() shows a file's
// clip in the folder tree, in its camera roll where it has one. Its view goes into the target
// view when one is set.
class KXVolumeVideoResourcesViewController : public KPViewController
{
    KP_OBJECT(KXVolumeVideoResourcesViewController)
public:
    KXVolumeVideoResourcesViewController();
    ~KXVolumeVideoResourcesViewController() override;

    QString nibName() const override { return QStringLiteral("KXVolumeVideoResources"); }

    QWidget* targetView() const { return mTargetView; }
    void setTargetView(QWidget* view) { mTargetView = view; }
    // Puts the view into the target view (every time), and the first time only starts following
    // the volumes list's selection and lays out the table's look and placeholder.
    void awakeFromNib();
    void setVolume(const KXVolumeRef& volume);
    KXVolumeRef volume() const { return mVolume; }

    // The table's clicked row; nothing outside the listed files.
    void reveal(int clickedRow);

    KXVolumeVideoResourcesTableView* resourcesTableView() const { return mTable; }
    KPArrayController& videoResourcesArrayController() const { return *mResources; }
    KXEmptyViewPlaceholderController* placeholderController() const { return mPlaceholder.get(); }
    KXLibraryActionsController* libraryActionsController() const { return mActions.get(); }
    void setLibraryActionsController(std::unique_ptr<KXLibraryActionsController> controller);

private:
    void reloadResources();

    std::shared_ptr<KPArrayController> mResources;
    QPointer<KXVolumeVideoResourcesTableView> mTable;
    QPointer<QWidget> mTargetView;
    std::unique_ptr<KXLibraryActionsController> mActions;
    std::shared_ptr<KXEmptyViewPlaceholderController> mPlaceholder;
    KXVolumeRef mVolume;
    KPKeyValueObservation mSelectionObservation, mVolumeObservation, mFolderObservation;
    bool mDidAwakeFromNib = false;
};
