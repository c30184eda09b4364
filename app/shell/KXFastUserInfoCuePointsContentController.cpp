/*
 * Makes a cue point each time the content is prepared and lets the user name it in place. The
 * layout builder creates the widgets and hands them to the controller, prepareFastUserInfoHUD
 * fills them from the new cue point, and typing goes through setNameOfCurrentCuePoint into that
 * same cue point. A change of selection closes the HUD while this content is the one showing.
 */
#include "app/shell/KXFastUserInfoCuePointsContentController.h"

#include "app/browser/KXMainActionServices.h"
#include "app/playback/KXCuePointsController.h"
#include "app/shell/KXFastUserInfoHUDContentController.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXCuePoint.h"
#include "platform/ui/KPLayouts.h"
#include "shared/library/KXSelectionController.h"

#include <QLabel>
#include <QLineEdit>

namespace {
const KPLayoutRegistration kKXCuePointsLayout("FastUserInfoCuePointsView", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXFastUserInfoCuePointsContentController*>(&owner);
    if (!controller)
        return nullptr;
    auto* view = new QWidget;
    view->resize(260, 24);
    auto* timecode = new QLabel(view);
    timecode->setGeometry(0, 0, 90, 24);
    timecode->setStyleSheet(QStringLiteral("color: #e6e6e6; background: transparent;"));
    auto* name = new QLineEdit(view);
    name->setGeometry(96, 0, 164, 24);
    name->setPlaceholderText(QStringLiteral("Marker"));
    // textEdited fires for typing but not for setText, so filling the field in setCurrentCuePoint
    // does not write the name back. The view is the connection's context, which ends it with the
    // view; the controller is captured as a plain pointer and must live as long as the view.
    QObject::connect(name, &QLineEdit::textEdited, view,
                     [controller](const QString& text) { controller->setNameOfCurrentCuePoint(text); });
    controller->setNameField(name);
    controller->setTimecodeField(timecode);
    controller->setFirstResponderView(name);
    return view;
});
} // namespace

KXFastUserInfoCuePointsContentController::KXFastUserInfoCuePointsContentController()
    : KXFastUserInfoSpecificContentController(QStringLiteral("FastUserInfoCuePointsView"))
{
}

KXFastUserInfoCuePointsContentController::~KXFastUserInfoCuePointsContentController()
{
    mSelectionObservation.reset();
}

void KXFastUserInfoCuePointsContentController::viewDidLoad()
{
    setHudTitle(QString());
    setHudTitle(QStringLiteral("Cue Points"));
    if (const auto selection = KXMainActionServices::selectionController())
        mSelectionObservation =
            kpObserve(selection.get(), QStringLiteral("selectedVideoVersions"), KPKeyValueObservingOptions{},
                      [](const QString&, KPObject*, const KPKeyValueChange&) {
                          // The observation stays on while another content is shown, because the
                          // HUD keeps its contents. Without the type test a selection change would
                          // also close, say, the rating HUD.
                          KXFastUserInfoHUDContentController& hud = KXFastUserInfoHUDContentController::sharedController();
                          if (hud.isWindowVisible() && hud.fastUserInfoHUDType() == KXFastUserInfoHUDTypeCuePoints)
                              hud.closeHUD(nullptr);
                      });
}

void KXFastUserInfoCuePointsContentController::setCurrentCuePoint(const KXCuePointRef& cuePoint)
{
    // Null is allowed and empties both widgets.
    mCuePoint = cuePoint;
    if (mName)
        mName->setText(cuePoint ? cuePoint->name() : QString());
    if (mTimecode)
        mTimecode->setText(cuePoint ? cuePoint->framePositionTCString() : QString());
}

void KXFastUserInfoCuePointsContentController::prepareFastUserInfoHUD()
{
    // Every call adds a further cue point, also when the HUD is asked for the type it already
    // shows.
    setCurrentCuePoint(KXCuePointsController::sharedController().createCuePointAtCurrentFrameIndex());
}

void KXFastUserInfoCuePointsContentController::setNameOfCurrentCuePoint(const QString& name)
{
    // Text typed while there is no cue point is dropped.
    if (!mCuePoint)
        return;
    KXXandorackActionTarget::writeInTransaction(dynamic_cast<KDManagedObjectContext*>(mCuePoint->managedObjectContext()),
                                                [&] { mCuePoint->setName(name); });
}
