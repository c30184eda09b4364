#pragma once

#include "platform/core/KPObject.h"

#include <QAbstractButton>
#include <QPointer>
#include <memory>

class KXSelectionController;
class KXVolumesController;

// Enables seven buttons of the main action bar from the current folder: create (the "ingest"
// list), offload and ingest (the "import" list) are on outside the folders that take no action;
// file and export in projects, folders, bins, grade bins, camera rolls and smart folders, where
// transfer and transcode need clips in the folder; in the volumes folders and the jobs folder
// export follows the selected volume (on while it holds media of the folder); in any other
// folder all seven are off. Every refresh sets all seven. The buttons are not owned. Main thread.
class KXMainActionsButtonBarEnabler : public KPObject
{
    KP_OBJECT(KXMainActionsButtonBarEnabler)

public:
    // Over the shared selection and volumes controllers.
    KXMainActionsButtonBarEnabler();
    KXMainActionsButtonBarEnabler(std::shared_ptr<KXSelectionController> selection, KXVolumesController* volumes);
    ~KXMainActionsButtonBarEnabler() override;

    QAbstractButton* offloadButton() const { return mOffloadButton; }
    void setOffloadButton(QAbstractButton* button) { mOffloadButton = button; }
    QAbstractButton* ingestButton() const { return mIngestButton; }
    void setIngestButton(QAbstractButton* button) { mIngestButton = button; }
    QAbstractButton* transferButton() const { return mTransferButton; }
    void setTransferButton(QAbstractButton* button) { mTransferButton = button; }
    QAbstractButton* exportButton() const { return mExportButton; }
    void setExportButton(QAbstractButton* button) { mExportButton = button; }
    QAbstractButton* fileButton() const { return mFileButton; }
    void setFileButton(QAbstractButton* button) { mFileButton = button; }
    QAbstractButton* createButton() const { return mCreateButton; }
    void setCreateButton(QAbstractButton* button) { mCreateButton = button; }
    QAbstractButton* transcodeButton() const { return mTranscodeButton; }
    void setTranscodeButton(QAbstractButton* button) { mTranscodeButton = button; }

    // Starts following the selection controller's "videoVersions" and "currentFolder" and the
    // volume list's "selection" (once; later calls do nothing).
    void awakeFromNib();
    void refreshActivationOfLibraryPopoverButtons();

    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change) override;

private:
    std::shared_ptr<KXSelectionController> mSelection;
    KXVolumesController* mVolumes = nullptr;
    KPObject* mVolumeList = nullptr;
    bool mObserving = false;
    QPointer<QAbstractButton> mOffloadButton;
    QPointer<QAbstractButton> mIngestButton;
    QPointer<QAbstractButton> mTransferButton;
    QPointer<QAbstractButton> mExportButton;
    QPointer<QAbstractButton> mFileButton;
    QPointer<QAbstractButton> mCreateButton;
    QPointer<QAbstractButton> mTranscodeButton;
};
