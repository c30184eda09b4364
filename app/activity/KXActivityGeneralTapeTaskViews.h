/*
 * Declares the two tape task views and the base that refreshes them. The base listens for volume
 * changes and application activation and passes both to mountedVolumesDidChange, which each view
 * forwards to its own file display method. Loading a task stores it as the current task, and the
 * display and button methods work from that stored task. The widgets belong to the layout and are
 * held here by guarded pointers, which are null until buildLayout has run.
 */
#pragma once

#include "app/browser/KXDetailViewController.h"
#include "model/KXModelForward.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/ui/KPPopUpButton.h"

#include <QPointer>
#include <memory>
#include <vector>

class KXActivityInfoSeparatorView;
class KXInfoPanelTextField;
class QAbstractButton;
class QObject;
class QToolButton;
class QWidget;

// What both tape views share: the separator, the file display's refresh on every change of the
// mounted volumes and whenever the application becomes active, and the folder text of a file.
class KXActivityGeneralTapeTaskInfoViewController : public KXDetailViewController
{
    KP_OBJECT(KXActivityGeneralTapeTaskInfoViewController)
public:
    explicit KXActivityGeneralTapeTaskInfoViewController(const QString& nibName);
    ~KXActivityGeneralTapeTaskInfoViewController() override;

    // Null until the layout is built.
    KXActivityInfoSeparatorView* separatorView() const { return mSeparatorView; }
    // Rebuilds the file display.
    virtual void mountedVolumesDidChange() = 0;
    // The folder of the file's single path; empty for a sequence or a file without a path.
    static QString folderOfResource(const KXVideoResourceRef& resource);

protected:
    // Set by the derived class's buildLayout, which also gives it the section title.
    QPointer<KXActivityInfoSeparatorView> mSeparatorView;

private:
    // Its callback captures the controller, so it is held as a member and ends with it.
    KPNotificationObservation mVolumesObservation;
    // The context of the activation connection; destroying it disconnects the lambda.
    std::unique_ptr<QObject> mActivationContext;
};

// Shows one source file: the light and the reveal button are bound to the file, while its folder
// is copied as text.
class KXActivityGeneralArchiveTaskInfoViewController : public KXActivityGeneralTapeTaskInfoViewController
{
    KP_OBJECT(KXActivityGeneralArchiveTaskInfoViewController)
public:
    KXActivityGeneralArchiveTaskInfoViewController();
    ~KXActivityGeneralArchiveTaskInfoViewController() override;

    KXArchiveTaskRef currentArchiveTask() const { return mCurrentArchiveTask; }
    void setRepresentedObject(const QVariant& object) override;
    // Also accepts null, which clears the current task and stops after removing the old bindings.
    void loadFieldsWithArchiveTask(const KXArchiveTaskRef& task);
    // Does nothing while no task is loaded, so the refreshes of the base may arrive at any time.
    void showVideoResource();
    void mountedVolumesDidChange() override { showVideoResource(); }
    void selectVideoResourceInFinder();
    void selectVideoClipInProject();
    QWidget* buildLayout();

    QAbstractButton* selectVideoClipInProjectButton() const { return mSelectVideoClipInProjectButton; }
    KXInfoPanelTextField* clipName() const { return mClipName; }
    KXInfoPanelTextField* errorMessage() const { return mErrorMessage; }
    KXInfoPanelTextField* tapeSetName() const { return mTapeSetName; }
    QToolButton* videoResourceStatusIcon() const { return mVideoResourceStatusIcon; }
    KXInfoPanelTextField* videoResourceString() const { return mVideoResourceString; }
    QAbstractButton* videoResourceRevealInFinderButton() const { return mVideoResourceRevealInFinderButton; }
    KXInfoPanelTextField* destinationArchiveLabel() const { return mDestinationArchiveLabel; }

private:
    // Keeps the bound task alive, since the bindings are given its raw pointer.
    KXArchiveTaskRef mCurrentArchiveTask;
    QPointer<QAbstractButton> mSelectVideoClipInProjectButton;
    QPointer<KXInfoPanelTextField> mClipName;
    QPointer<KXInfoPanelTextField> mErrorMessage;
    QPointer<KXInfoPanelTextField> mTapeSetName;
    QPointer<QToolButton> mVideoResourceStatusIcon;
    QPointer<KXInfoPanelTextField> mVideoResourceString;
    QPointer<QAbstractButton> mVideoResourceRevealInFinderButton;
    QPointer<KXInfoPanelTextField> mDestinationArchiveLabel;
};

// Shows a varying number of restored files, from a placeholder to a pop-up, and rebuilds that
// display when the task finishes.
class KXActivityGeneralRestoreTaskInfoViewController : public KXActivityGeneralTapeTaskInfoViewController
{
    KP_OBJECT(KXActivityGeneralRestoreTaskInfoViewController)
public:
    KXActivityGeneralRestoreTaskInfoViewController();
    ~KXActivityGeneralRestoreTaskInfoViewController() override;

    KXRestoreTaskRef currentRestoreTask() const { return mCurrentRestoreTask; }
    void setRepresentedObject(const QVariant& object) override;
    // Replaces the bindings and the finish observation of the previous task, then fills the file
    // display.
    void loadFieldsWithRestoreTask(const KXRestoreTaskRef& task);
    void showDestinationVideoResources();
    // The restored files, oldest file first.
    QList<KXVideoResourceRef> sortRestartedByObjectsByCreationDate() const;
    void mountedVolumesDidChange() override { showDestinationVideoResources(); }
    // Null when there are no restored files; with exactly one the pop-up is not consulted.
    KXVideoResourceRef selectedDestinationVideoResource() const;
    // Sets the reveal button from the item chosen in the sender; a null sender is ignored.
    void destinationVideoResourcesPopUpButtonSelectionDidChange(KPPopUpButton* sender);
    void selectVideoClipInProject();
    void selectDestinationVideoResourcesInFinder();
    QWidget* buildLayout();

    QAbstractButton* selectVideoClipInProjectButton() const { return mSelectVideoClipInProjectButton; }
    KXInfoPanelTextField* clipName() const { return mClipName; }
    KXInfoPanelTextField* errorMessage() const { return mErrorMessage; }
    KXInfoPanelTextField* sourceArchiveLabel() const { return mSourceArchiveLabel; }
    KXInfoPanelTextField* destinationVideoResourcesPlaceholder() const { return mPlaceholder; }
    QToolButton* destinationVideoResourcesStatusIcon() const { return mStatusIcon; }
    KXInfoPanelTextField* destinationVideoResourcesString() const { return mFolderText; }
    KPPopUpButton* destinationVideoResourcesPopUpButton() const { return mPopUpButton; }
    QAbstractButton* destinationVideoResourcesRevealInFinderButton() const { return mRevealButton; }
    // The image bindings of the pop-up's items (one per item).
    int popUpItemImageBindingCount() const;

private:
    // Has to run before the items are replaced, because the observations address items by index.
    void unbindPopUpItemImages();

    KXRestoreTaskRef mCurrentRestoreTask;
    // Reset before another task is stored, so that at most one task is watched.
    KPKeyValueObservation mFinishedObservation;
    // In item order, one observation per pop-up item, each setting the icon of its own index.
    std::vector<KPKeyValueObservation> mPopUpItemImages;
    QPointer<QAbstractButton> mSelectVideoClipInProjectButton;
    QPointer<KXInfoPanelTextField> mClipName;
    QPointer<KXInfoPanelTextField> mErrorMessage;
    QPointer<KXInfoPanelTextField> mSourceArchiveLabel;
    QPointer<KXInfoPanelTextField> mPlaceholder;
    QPointer<QToolButton> mStatusIcon;
    // Used for a single file; the pop-up takes its place for several.
    QPointer<KXInfoPanelTextField> mFolderText;
    QPointer<KPPopUpButton> mPopUpButton;
    // Bound to the file when there is one, but set by hand for none or several.
    QPointer<QAbstractButton> mRevealButton;
};
