#pragma once

#include "app/shell/KXXandorackActionTarget.h"
#include "platform/core/KPKeyValueObserving.h"

class KXImportEDLController;

// Starts the wizards: a new wizard object for every command, made by class name and sent its
// start action. Valid while the current folder is a project, folder, bin, camera roll, camera
// rolls folder or smart folder (the library-wide EDL panel too); EDL import, archive, restore, timecode track and render job
// are answered whatever the folder.
class KXActionTargetWizards : public KXXandorackActionTarget
{
    KP_OBJECT(KXActionTargetWizards)

public:
    KXActionTargetWizards();
    ~KXActionTargetWizards() override;

    // The folder types the gated wizards work on.
    static bool isWizardFolderType(qint64 folderType);
    // The library-wide EDL panel of "importEDLWithHandles:", made on first use and kept.
    KXImportEDLController* importEDLController() const { return mImportEDLController.get(); }

private:
    KPKeyValueObservation mFolderObservation;
    std::shared_ptr<KXImportEDLController> mImportEDLController;
};
