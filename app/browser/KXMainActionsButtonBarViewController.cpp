/*
 * Builds the button bar and keeps track of which button has something open. A click reaches
 * buttonClicked, which sends the transcode action, closes what the same button opened, or makes
 * the button active and calls showPopover. That shows either the project chooser or a new
 * KPPopover around the one table controller kept for all lists. mActiveButton ties these paths
 * together: it is set before showing, tells closePopover which kind to close, and is cleared by
 * the delegate calls when a popover closes on its own.
 */
#include "app/browser/KXMainActionsButtonBarViewController.h"

#include "app/browser/KXMainActionServices.h"
#include "app/browser/KXXandorackProjectChooserPopoverController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXProjectInfo.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPApplication.h"
#include "shared/library/KXSelectionController.h"
#include "shared/shell/KXMainActionsTableView.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace {
const QString kxProjectsIdentifier = QStringLiteral("projects");
const QString kxTranscodeIdentifier = QStringLiteral("transcode");
} // namespace

QStringList KXMainActionsButtonBarViewController::buttonIdentifiers()
{
    // Each name serves as object name, lookup key, source of the title and, for the list buttons,
    // action identifier, so changing one changes all of these.
    return {kxProjectsIdentifier,  QStringLiteral("import"), QStringLiteral("offload"),  QStringLiteral("ingest"),
            kxTranscodeIdentifier, QStringLiteral("export"), QStringLiteral("transfer"), QStringLiteral("file")};
}

KXMainActionsButtonBarViewController::KXMainActionsButtonBarViewController()
    : mTableViewController(std::make_unique<KXMainActionsTableViewController>())
{
    auto* view = new QWidget;
    view->setObjectName(nibName());
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(6);
    for (const QString& identifier : buttonIdentifiers()) {
        auto* button = new QToolButton;
        button->setObjectName(identifier);
        // "offload" becomes "Offload".
        button->setText(identifier.left(1).toUpper() + identifier.mid(1));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setMinimumSize(56, 44);
        // With the view as context, the connection ends when the view is destroyed.
        QObject::connect(button, &QToolButton::clicked, view, [this, button] { buttonClicked(button); });
        layout->addWidget(button);
    }
    layout->addStretch(1);
    setView(view);
    mTableViewController->setDelegate(this);
    // The delegate is set only in awakeFromNib, which leaves time to put another chooser in its
    // place.
    mProjectChooser = std::make_shared<KXXandorackProjectChooserPopoverController>();
}

KXMainActionsButtonBarViewController::~KXMainActionsButtonBarViewController()
{
    closePopover();
    // This must follow closePopover, which makes the bar the delegate again after closing the
    // chooser. The chooser is shared and may live on, so it must not keep a pointer to the bar; a
    // delegate set by someone else is left alone.
    if (mProjectChooser && mProjectChooser->delegate() == this)
        mProjectChooser->setDelegate(nullptr);
    mProjectChooser.reset();
    if (mPopover)
        mPopover->setDelegate(nullptr);
    mPopover.reset();
    mTableViewController->setDelegate(nullptr);
}

void KXMainActionsButtonBarViewController::setProjectChooserController(std::shared_ptr<KXProjectChooserPopoverController> controller)
{
    mProjectChooser = std::move(controller);
}

void KXMainActionsButtonBarViewController::awakeFromNib()
{
    // Only this chooser type has its awakeFromNib called here; a replacement of another type just
    // receives the delegate.
    if (auto* chooser = dynamic_cast<KXXandorackProjectChooserPopoverController*>(mProjectChooser.get()))
        chooser->awakeFromNib();
    if (mProjectChooser)
        mProjectChooser->setDelegate(this);
}

QAbstractButton* KXMainActionsButtonBarViewController::buttonWithIdentifier(const QString& identifier) const
{
    QWidget* bar = const_cast<KXMainActionsButtonBarViewController*>(this)->view();
    return bar ? bar->findChild<QAbstractButton*>(identifier) : nullptr;
}

void KXMainActionsButtonBarViewController::buttonClicked(QAbstractButton* button)
{
    if (!button)
        return;
    // Handled before mActiveButton is touched, so a popover open under another button stays open
    // and keeps its button.
    if (button->objectName() == kxTranscodeIdentifier) {
        KPApplication::shared().sendAction(QStringLiteral("transcodeSelectedVersions:"), nullptr, button);
        return;
    }
    if (button == mActiveButton) {
        closePopover();
        return;
    }
    // What was open belongs to the old button: the chooser is closed here, the action popover
    // by showPopover.
    if (mActiveButton && mActiveButton->objectName() == kxProjectsIdentifier && mProjectChooser) {
        // Let go during the close so that it is not reported back here, then set again so that a
        // later close by the user still clears mActiveButton.
        mProjectChooser->setDelegate(nullptr);
        mProjectChooser->closeProjectChooser();
        mProjectChooser->setDelegate(this);
    }
    mActiveButton = button;
    showPopover();
}

void KXMainActionsButtonBarViewController::closeActionPopover()
{
    if (!mPopover)
        return;
    // Closing here is not a close by itself: the delegate is let go first.
    mPopover->setDelegate(nullptr);
    mPopover->performClose();
    // The table controller belongs to the bar and is used again for the next list, so it is taken
    // out before the popover is destroyed.
    mPopover->setContentViewController(nullptr);
    mPopover.reset();
}

void KXMainActionsButtonBarViewController::showPopover()
{
    // This also releases a popover the user closed earlier, which popoverDidClose leaves in
    // mPopover.
    closeActionPopover();
    if (!mActiveButton)
        return;
    if (mActiveButton->objectName() == kxProjectsIdentifier) {
        const std::shared_ptr<KXSelectionController> selection = KXMainActionServices::selectionController();
        // With no current project the chooser is shown with null project info.
        const KXFolderRef project = selection ? selection->currentProject() : nullptr;
        if (mProjectChooser)
            mProjectChooser->showProjectChooser(mActiveButton, project ? project->projectInfo() : nullptr);
        return;
    }
    mPopover = std::make_unique<KPPopover>();
    mPopover->setAppearance(KPPopover::Appearance::HUD);
    mPopover->setBehavior(KPPopover::Behavior::Semitransient);
    mPopover->setDelegate(this);
    // The button's object name picks the list, "export" for the export button, before the
    // controller goes into the popover.
    mTableViewController->setActionIdentifier(mActiveButton->objectName());
    mPopover->setContentViewController(mTableViewController.get());
    mPopover->showRelativeToRect(mActiveButton->rect(), mActiveButton, KPPopover::Edge::Bottom);
}

void KXMainActionsButtonBarViewController::closePopover()
{
    // With no active button the other branch runs and clears away a popover that had already
    // closed.
    if (mActiveButton && mActiveButton->objectName() == kxProjectsIdentifier) {
        if (mProjectChooser) {
            mProjectChooser->setDelegate(nullptr);
            mProjectChooser->closeProjectChooser();
            mProjectChooser->setDelegate(this);
        }
    } else {
        closeActionPopover();
    }
    // Cleared by hand, as the detached delegate did not hear of the close.
    mActiveButton = nullptr;
}

void KXMainActionsButtonBarViewController::processPendingChanges()
{
    const std::shared_ptr<KXSelectionController> selection = KXMainActionServices::selectionController();
    if (KDManagedObjectContext* context = selection ? selection->mainContext() : nullptr)
        context->processPendingChanges();
}

void KXMainActionsButtonBarViewController::popoverDidClose(KPPopover&)
{
    // The popover itself is making this call, so it is not destroyed here; the next show or close
    // does that.
    mActiveButton = nullptr;
}

void KXMainActionsButtonBarViewController::tableViewClickedOnItem(const QVariant&, int, int)
{
    closePopover();
}

void KXMainActionsButtonBarViewController::projectChooserPopoverDidClose(KXProjectChooserPopoverController&)
{
    mActiveButton = nullptr;
}
