#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "shared/shell/KXProjectChooserPopoverController.h"

// The application's project chooser: choosing a project makes it current and shows its folder
// (the project itself when it has versions, else its camera rolls folder); deleting goes through
// the project management controller. The open chooser marks the current project as it changes.
class KXXandorackProjectChooserPopoverController : public KXProjectChooserPopoverController
{
    KP_OBJECT(KXXandorackProjectChooserPopoverController)

public:
    KXXandorackProjectChooserPopoverController();
    ~KXXandorackProjectChooserPopoverController() override;

    // Starts following the selection controller's current project.
    void awakeFromNib();
    // The application's content class once registered, else the base's.
    QString contentViewControllerClass() const override;

    void projectChooserDidSelectProjectInfo(KXProjectChooserContentViewController& chooser,
                                            const KPObjectRef& projectInfo) override;
    void deleteProject(const KPObjectRef& projectInfo) override;

private:
    KPKeyValueObservation mProjectObservation;
};
