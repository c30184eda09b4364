#pragma once

#include "platform/ui/KPPopover.h"
#include "platform/ui/KPViewController.h"
#include "shared/shell/KXMainActionsTableView.h"
#include "shared/shell/KXMainActionsTableViewController.h"
#include "shared/shell/KXProjectChooserPopoverController.h"

#include <QPointer>
#include <memory>

class QAbstractButton;
class KXXandorackProjectChooserPopoverController;

// The row of large buttons that starts the main tasks: "projects" opens the project chooser,
// "transcode" sends transcodeSelectedVersions: along the responder chain, and every other
// button (named by its main action's identifier: "import", "offload", "ingest", "export",
// "transfer", "file") opens that action's list in a popover under it. At most one popover is
// open; a second click on its button closes it, a choice in the list closes it too.
class KXMainActionsButtonBarViewController : public KPViewController,
                                             public KPPopoverDelegate,
                                             public KXMainActionsTableViewControllerDelegate,
                                             public KXProjectChooserPopoverDelegate
{
    KP_OBJECT(KXMainActionsButtonBarViewController)
public:
    // The buttons, in order.
    static QStringList buttonIdentifiers();

    KXMainActionsButtonBarViewController();
    ~KXMainActionsButtonBarViewController() override;

    QString nibName() const override { return QStringLiteral("KXMainActionsButtonBarView"); }
    // Makes the bar the project chooser's delegate.
    void awakeFromNib();

    // The action of every button.
    void buttonClicked(QAbstractButton* button);
    void showPopover();
    void closePopover();
    // Makes the main context process its pending changes.
    void processPendingChanges();

    void popoverDidClose(KPPopover& popover) override;
    void tableViewClickedOnItem(const QVariant& item, int row, int column) override;
    void projectChooserPopoverDidClose(KXProjectChooserPopoverController& controller) override;

    QAbstractButton* buttonWithIdentifier(const QString& identifier) const;
    QAbstractButton* activeButton() const { return mActiveButton; }
    KPPopover* popover() const { return mPopover.get(); }
    KXMainActionsTableViewController& tableViewController() const { return *mTableViewController; }
    KXProjectChooserPopoverController* projectChooserController() const { return mProjectChooser.get(); }
    // The chooser (the application's unless replaced, before awakeFromNib).
    void setProjectChooserController(std::shared_ptr<KXProjectChooserPopoverController> controller);

private:
    void closeActionPopover();

    std::unique_ptr<KPPopover> mPopover;
    std::unique_ptr<KXMainActionsTableViewController> mTableViewController;
    std::shared_ptr<KXProjectChooserPopoverController> mProjectChooser;
    QPointer<QAbstractButton> mActiveButton;
};
