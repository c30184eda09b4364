/*
 * Ties three text fields to the scene, shot and take of the current clip, and carries the values
 * over when the player jumps. Each field follows its own key of the clip and writes edits straight
 * back. For a jump, savePreviousEntriesAndJumpedToClip has to run before the current version
 * changes: it stores the texts and the counted take, which currentVideoVersionDidChange then
 * writes into the new clip if that one has none of the three.
 */
#include "app/shell/KXFastUserInfoSceneShotTakeContentController.h"

#include "app/browser/KXMainActionServices.h"
#include "app/shell/KXFastUserInfoHUDContentController.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "datastore/KDManagedObjectContext.h"
#include "extensions/strings/KUStringSequenceCompare.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/ui/KPLayouts.h"
#include "shared/library/KXSelectionController.h"

#include <QLabel>
#include <QLineEdit>

namespace {
const KPLayoutRegistration kKXSceneShotTakeLayout("FastUserInfoSceneShotTakeView", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXFastUserInfoSceneShotTakeContentController*>(&owner);
    if (!controller)
        return nullptr;
    auto* view = new QWidget;
    view->resize(240, 40);
    QLineEdit* fields[3] = {};
    int x = 0;
    for (const char* title : {"Scene", "Shot", "Take"}) {
        auto* label = new QLabel(QString::fromLatin1(title), view);
        label->setGeometry(x, 0, 76, 14);
        label->setStyleSheet(QStringLiteral("color: #e6e6e6; background: transparent; font-size: 10px;"));
        auto* field = new QLineEdit(view);
        field->setGeometry(x, 16, 76, 24);
        // The columns start at x = 0, 82 and 164, so the division gives 0, 1 and 2. The divisor
        // must stay equal to the step below; the last field ends at 240, the view's width.
        fields[x / 82] = field;
        x += 82;
    }
    controller->setTextFields(fields[0], fields[1], fields[2]);
    controller->setFirstResponderView(fields[0]);
    return view;
});

const QString kxCurrentClipPath = QStringLiteral("currentVideoVersion.videoClip.");

KXVideoClipRef kxCurrentClip()
{
    const auto selection = KXMainActionServices::selectionController();
    const KXVideoVersionRef version = selection ? selection->currentVideoVersion() : nullptr;
    return version ? version->videoClip() : nullptr;
}

void kxWriteCurrentClip(const std::function<void(KXVideoClip&)>& write)
{
    // The clip is looked up at the moment of writing, so an edit goes to the clip that is current
    // then, not to the one that was current when the field was connected.
    if (const KXVideoClipRef clip = kxCurrentClip())
        KXXandorackActionTarget::writeInTransaction(dynamic_cast<KDManagedObjectContext*>(clip->managedObjectContext()),
                                                    [&] { write(*clip); });
}
} // namespace

KXFastUserInfoSceneShotTakeContentController::KXFastUserInfoSceneShotTakeContentController()
    : KXFastUserInfoSpecificContentController(QStringLiteral("FastUserInfoSceneShotTakeView"))
{
}

KXFastUserInfoSceneShotTakeContentController::~KXFastUserInfoSceneShotTakeContentController()
{
    // The observers call into this object, so they are dropped before its other members go.
    mObservations.clear();
}

void KXFastUserInfoSceneShotTakeContentController::setTextFields(QLineEdit* scene, QLineEdit* shot, QLineEdit* take)
{
    mScene = scene;
    mShot = shot;
    mTake = take;
}

void KXFastUserInfoSceneShotTakeContentController::viewDidLoad()
{
    setHudTitle(QString());
    setHudTitle(QStringLiteral("Scene/Shot/Take"));
    // The layout must have handed over the fields by now: followField skips a null one, which then
    // neither shows nor saves anything.
    followField(mScene, QStringLiteral("scene"));
    followField(mShot, QStringLiteral("shot"));
    followField(mTake, QStringLiteral("take"));
    if (const auto selection = KXMainActionServices::selectionController())
        mObservations.push_back(
            kpObserve(selection.get(), QStringLiteral("currentVideoVersion"), KPKeyValueObservingOptions{},
                      [this](const QString&, KPObject*, const KPKeyValueChange&) { currentVideoVersionDidChange(); }));
}

void KXFastUserInfoSceneShotTakeContentController::followField(QLineEdit* field, const QString& key)
{
    const auto selection = KXMainActionServices::selectionController();
    if (!field || !selection)
        return;
    // The observation belongs to the controller and the field to the view, so the observer holds a
    // guarded pointer and does nothing once the field is gone.
    QPointer<QLineEdit> guarded(field);
    const auto show = [guarded, key] {
        const KXVideoClipRef clip = kxCurrentClip();
        if (guarded)
            guarded->setText(clip ? clip->valueForKey(key).toString() : QString());
    };
    // The initial option fills the field at registration, without waiting for a first change.
    mObservations.push_back(kpObserve(selection.get(), kxCurrentClipPath + key, KPKeyValueObservingOptionInitial,
                                      [show](const QString&, KPObject*, const KPKeyValueChange&) { show(); }));
    // Every keystroke is the clip's new value, saved at once.
    QObject::connect(field, &QLineEdit::textEdited, field, [key](const QString& text) {
        // textEdited is sent for typing but not for setText, so filling the field from the clip
        // does not come back here as a write.
        kxWriteCurrentClip([&](KXVideoClip& clip) { clip.setValueForKey(text, key); });
    });
}

void KXFastUserInfoSceneShotTakeContentController::savePreviousEntriesAndJumpedToClip(qint64 direction)
{
    mSavedScene = mScene ? mScene->text() : QString();
    mSavedShot = mShot ? mShot->text() : QString();
    const QString take = mTake ? mTake->text() : QString();
    mNextTake = direction == KXFastUserInfoJumpToNextClip ? KUStringSequenceCompare::incrementLastSegment(take)
                                                          : KUStringSequenceCompare::decrementLastSegment(take);
    // A flag marks the pending carry-over because the saved texts may all be empty themselves.
    mHasSaved = true;
}

void KXFastUserInfoSceneShotTakeContentController::currentVideoVersionDidChange()
{
    // Only the scene, shot and take HUD carries them over; another content up only jumps.
    const KXFastUserInfoHUDContentController& hud = KXFastUserInfoHUDContentController::sharedController();
    // The early returns leave the saved entries in place, so they wait for a later clip that
    // qualifies or are replaced by the next save.
    if (!mHasSaved || !hud.isWindowVisible() || hud.fastUserInfoHUDType() != KXFastUserInfoHUDTypeSceneShotTake)
        return;
    const KXVideoClipRef clip = kxCurrentClip();
    // The fields show the new clip's values; read them from the clip, whichever observer runs first.
    if (!clip || !clip->scene().isEmpty() || !clip->shot().isEmpty() || !clip->take().isEmpty())
        return;
    // All three values go into one transaction; the field observers then show what was written.
    kxWriteCurrentClip([this](KXVideoClip& target) {
        target.setScene(mSavedScene);
        target.setShot(mSavedShot);
        target.setTake(mNextTake);
    });
    mSavedScene.clear();
    mSavedShot.clear();
    mNextTake.clear();
    // Saved entries are used once: another change of clip without a new save writes nothing.
    mHasSaved = false;
}
