#pragma once

#include "app/wizards/KXOutlineWizardStepController.h"
#include "model/KXModelForward.h"

// An outline step for choosing a library bin as destination below a project folder, in the
// layout "KXLibraryDestinationSelectionView" with the marble look. It keeps only the project
// folder; its rows and output are those of the outline base.
class KXMediaBinSelectionWizardStep : public KXOutlineWizardStepController
{
    KP_OBJECT(KXMediaBinSelectionWizardStep)

public:
    // Null when the layout cannot be built.
    static std::shared_ptr<KXMediaBinSelectionWizardStep> create(const KXFolderRef& projectRootFolder);
    KXMediaBinSelectionWizardStep() = default;

    KXFolderRef projectRootFolder() const { return mProjectRootFolder; }
    void setProjectRootFolder(const KXFolderRef& folder) { mProjectRootFolder = folder; }

private:
    KXFolderRef mProjectRootFolder;
};
