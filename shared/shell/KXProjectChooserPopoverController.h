#pragma once

#include "platform/ui/KPPopover.h"
#include "shared/shell/KXProjectChooserContentViewController.h"

#include <memory>

class KXProjectChooserPopoverController;

class KXProjectChooserPopoverDelegate
{
public:
    virtual ~KXProjectChooserPopoverDelegate() = default;
    virtual void projectChooserPopoverDidClose(KXProjectChooserPopoverController&) {}
};

// Owns the project chooser's popover and its content, which it makes on the first show and keeps
// across shows; the popover itself is made on each show and dropped when it closes. Choosing and
// deleting projects are a subclass's: the base raises.
class KXProjectChooserPopoverController : public KPObject, public KXProjectChooserDelegate, public KPPopoverDelegate
{
    KP_OBJECT(KXProjectChooserPopoverController)

public:
    KXProjectChooserPopoverController();
    ~KXProjectChooserPopoverController() override;

    KPPopover* projectChooserPopover() const { return mPopover.get(); }
    KXProjectChooserContentViewController* projectChooserContentViewController() const { return mContent.get(); }
    KXProjectChooserPopoverDelegate* delegate() const { return mDelegate; }
    void setDelegate(KXProjectChooserPopoverDelegate* delegate) { mDelegate = delegate; }

    // The registered class of the content controller.
    virtual QString contentViewControllerClass() const;

    // Opens the popover below the sender; the project counts only when the content is first made.
    void showProjectChooser(QWidget* sender, const KPObjectRef& project);
    void closeProjectChooser();
    void updateCurrentProject(const KPObjectRef& project);

    void popoverDidClose(KPPopover& popover) override;
    void projectChooserDidSelectProjectInfo(KXProjectChooserContentViewController& chooser,
                                            const KPObjectRef& projectInfo) override;
    void deleteProject(const KPObjectRef& projectInfo) override;

private:
    void createContentController(const KPObjectRef& project);
    void createPopover();

    std::unique_ptr<KPPopover> mPopover;
    std::shared_ptr<KXProjectChooserContentViewController> mContent;
    KXProjectChooserPopoverDelegate* mDelegate = nullptr;
};
