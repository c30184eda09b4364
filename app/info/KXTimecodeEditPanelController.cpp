/*
 * Writes a typed timecode to the start, in point or out point of video versions. apply() asks the
 * delegate, checks the text and passes it to setTimecodeOfSelectedVersionsTo, which evaluates it
 * again for each version at that clip's frame rate. The edited key path decides which value is
 * written, and the in and out points are then brought back into the clip's range. All writes of
 * one apply share an undo group. While the user types, the same calculator colours the text.
 */
#include "app/info/KXTimecodeEditPanelController.h"

#include "app/info/KXEditPanelWindow.h"
#include "datastore/KDManagedObject.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPAttributedString.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"
#include "utilities/timecode/KUCalc.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

KP_REGISTER_CLASS(KXTimecodeEditPanelController, KXSimpleEditPanelController);

namespace {

const QString kStartTC = QStringLiteral("videoClip.timecodeRange.startTC");
const QString kInPointTC = QStringLiteral("inPointTC");
const QString kOutPointTC = QStringLiteral("outPointTC");
const QString kStartFrame = QStringLiteral("videoClip.timecodeRange.startFrame");
const QString kEndFrame = QStringLiteral("videoClip.timecodeRange.endFrameInclusive");
const QString kInPoint = QStringLiteral("inPoint");
const QString kOutPoint = QStringLiteral("outPointInclusive");

// A stored frame number; none for a missing value and for -1 (not set).
std::optional<qint64> frameAt(const QVariant& version, const QString& keyPath)
{
    const QVariant value = kpValueForKeyPath(version, keyPath);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    const qint64 frame = value.toLongLong();
    return frame == -1 ? std::nullopt : std::optional<qint64>(frame);
}

} // namespace

KXTimecodeEditPanelController::KXTimecodeEditPanelController(const QString& windowNibName)
    : KXSimpleEditPanelController(windowNibName), mCalculator(std::make_unique<KUCalc>())
{
}

// Defined here because KUCalc is only declared in the header, and unique_ptr needs the full type
// to delete it.
KXTimecodeEditPanelController::~KXTimecodeEditPanelController() = default;

void KXTimecodeEditPanelController::apply()
{
    // A refusal by the delegate closes the panel with nothing written.
    if (panelDelegate() && !panelDelegate()->editPanelControllerShouldApply(this)) {
        closePanel();
        return;
    }
    const QString text = nextStringValue();
    // A missing value that is not allowed only beeps and leaves the panel open, so the user can go
    // on typing.
    if (!allowsNilValue() && text.isNull()) {
        beep();
        return;
    }
    // Only tests whether the text can be evaluated; the number is dropped because it depends on
    // each clip's rate.
    if (!mCalculator->evalPTToFrames(text).isValid()) {
        KPAlert alert;
        alert.messageText = QStringLiteral("Error!");
        alert.informativeText = QStringLiteral("Wrong timecode format");
        alert.buttons = {QStringLiteral("OK")};
        alert.style = KPAlertStyle::Warning;
        KPPresenter::shared().runModalAlert(alert, window());
        closePanel();
        return;
    }
    setTimecodeOfSelectedVersionsTo(text);
    closePanel();
}

void KXTimecodeEditPanelController::setTimecodeOfSelectedVersionsTo(const QString& text)
{
    const QVariantList objects = editedObjects();
    if (objects.isEmpty())
        return;
    QVariantList versions;
    // Without "apply to selection" only the current version is written, and with no current
    // version the list stays empty and nothing changes.
    if (isApplyToSelectionOn()) {
        versions = objects;
    } else if (const KXVideoVersionRef current = KXSelectionController::sharedController()->currentVideoVersion()) {
        versions = {kpObjectValue(current)};
    }
    const QString keyPath = editedKeyPath();
    // A hidden box counts as off even when checked. isHidden() is true only for an explicit hide,
    // so a window that is not on screen does not switch numbering off.
    const bool sequential =
        mSequentialCheckboxButton && mSequentialCheckboxButton->isChecked() && !mSequentialCheckboxButton->isHidden();
    inUndoGroup(objects.first(), [&] {
        // Carries the last frame of one clip to the next in list order; it stays empty until a
        // start has been written.
        std::optional<qint64> previousEnd;
        const auto write = [&](const QVariant& version, const QString& path, qint64 frame) {
            setValueForKeyPathOfObject(qlonglong(frame), path, version, true);
        };
        for (const QVariant& version : std::as_const(versions)) {
            const QVariant fps = kpValueForKeyPath(version, QStringLiteral("videoClip.fps"));
            const bool drop = kpValueForKeyPath(version, QStringLiteral("videoClip.timecodeRange.dropFlag")).toBool();
            // Must come before the evaluation, since the same text gives different frame numbers
            // at different rates.
            mCalculator->setFrameRate(float(fps.toDouble()), drop);
            const QVariant evaluated = mCalculator->evalPTToFrames(text);
            if (!evaluated.isValid())
                continue;
            const qint64 frames = qint64(std::llround(evaluated.toDouble()));
            // Read before any write, so the limits further down work with the range the clip had
            // before this edit.
            const std::optional<qint64> start = frameAt(version, kStartFrame);
            const std::optional<qint64> end = frameAt(version, kEndFrame);
            std::optional<qint64> in = frameAt(version, kInPoint);
            std::optional<qint64> out = frameAt(version, kOutPoint);
            if (keyPath == kStartTC) {
                // With 86400 typed and durations of 100 and 50, sequential numbering gives 86400
                // to 86499 and then 86500 to 86549. Otherwise each clip starts at the typed frame.
                const qint64 newStart = sequential && previousEnd ? *previousEnd + 1 : frames;
                const qint64 duration = kpValueForKeyPath(version, QStringLiteral("videoClip.duration")).toLongLong();
                write(version, kStartFrame, newStart);
                previousEnd = newStart + duration - 1;
                write(version, kEndFrame, *previousEnd);
            } else if (keyPath == kInPointTC) {
                in = frames - start.value_or(0);
                write(version, kInPoint, *in);
            } else if (keyPath == kOutPointTC) {
                // Points are stored as offsets from the clip's start: frame 1010 typed for a clip
                // starting at 1000 becomes 10. A missing start counts as 0.
                out = frames - start.value_or(0);
                write(version, kOutPoint, *out);
            }
            // Keep the points inside the clip; a point that is not set stays unset.
            if (!start || !end)
                continue;
            const qint64 s = *start;
            const qint64 e = *end;
            if (in) {
                // For a clip from 1000 to 1099 the in point is held between 0 and 98, which leaves
                // a frame for the out point. The write is skipped when the value was already in
                // range.
                const qint64 before = *in;
                if (*in < 0)
                    in = 0;
                else if (*in + s >= e - 1)
                    in = e - 1 - s;
                if (*in != before)
                    write(version, kInPoint, *in);
            }
            if (out) {
                // Runs after the in point is settled, because that one wins when the two cross: in
                // 40 and out 30 give out 31. In a clip from 1000 to 1099 an out point of 120
                // becomes 99, the last frame.
                const qint64 before = *out;
                if (in && *in >= *out)
                    out = *in + 1;
                else if (*out + s >= e - 1)
                    out = e - s;
                if (*out != before)
                    write(version, kOutPoint, *out);
            }
        }
    });
}

KPAttributedString KXTimecodeEditPanelController::colorizedNextValue() const
{
    return mCalculator->colorizeLazyEvaluatedString(KPAttributedString(nextStringValue()));
}

void KXTimecodeEditPanelController::controlTextDidChange()
{
    KXSimpleEditPanelController::controlTextDidChange();
    // A field of another class keeps its plain text.
    if (auto* field = dynamic_cast<TimecodeTextField*>(nextValueTextField()))
        field->showColouredText(colorizedNextValue());
}

// Hiding the box also turns sequential numbering off in setTimecodeOfSelectedVersionsTo, while its
// check mark is kept for when it shows again.
void KXTimecodeEditPanelController::applyCheckbox()
{
    // The sequential check box goes with the sequential controls.
    if (mSequentialCheckboxButton)
        mSequentialCheckboxButton->setVisible(isApplyToSelectionOn());
    KXSimpleEditPanelController::applyCheckbox();
}

// Outlets

QCheckBox* KXTimecodeEditPanelController::sequentialCheckboxButton() const
{
    return mSequentialCheckboxButton;
}

void KXTimecodeEditPanelController::setSequentialCheckboxButton(QCheckBox* button)
{
    // Held weakly, so the button stays owned by its window.
    mSequentialCheckboxButton = button;
}
