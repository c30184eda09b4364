/*
 * Builds three views that edit one stored triple: as RGB sliders, as tint, temperature and level
 * sliders, or as number fields with steppers. A layout builder creates the widgets and writes
 * their pointers into the view, so the constructors load the layout before they use a widget. A
 * user edit travels as a named action from the widget to its view, which works out a triple and
 * pushes it. In the other direction configureControls sets the bounds and updateControls shows the
 * stored triple. Flags in the slider class and the text view keep values set by code from
 * returning as user edits.
 */
#include "ui/colour/KIColorSliderViews.h"

#include "platform/ui/KPApplication.h"
#include "platform/ui/KPLayouts.h"
#include "ui/colour/YRCircularSlider.h"
#include "ui/kit/KIKitImages.h"
#include "utilities/colour/KUTriple.h"

#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

KIColourComponentSlider::KIColourComponentSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    // QSlider holds integers only, so the positions 0 to kSteps stand for the span from mMin to
    // mMax and the exact value lives in mValue.
    setRange(0, kSteps);
    connect(this, &QSlider::valueChanged, this, &KIColourComponentSlider::userMoved);
}

void KIColourComponentSlider::setDoubleValue(double value)
{
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // requires. Bounds are set one at a time and may cross for a moment: with a new minimum of 5
    // and the maximum still 1, the value becomes 5.
    mValue = std::clamp(value, mMin, std::max(mMin, mMax));
    showValue();
}

void KIColourComponentSlider::setMinValue(double min)
{
    mMin = min;
    // Moving a bound clamps the value for good: 0.8 becomes 0.5 under a maximum of 0.5 and stays
    // there when the maximum returns to 1. Callers that change bounds must set the value again
    // afterwards.
    setDoubleValue(mValue);
}

void KIColourComponentSlider::setMaxValue(double max)
{
    mMax = max;
    setDoubleValue(mValue);
}

void KIColourComponentSlider::showValue()
{
    // Maps the value to the nearest position: 0.5 between -1 and 1 is 1.5 / 2 * 10000 = 7500. An
    // empty or reversed span shows position 0, which also avoids a division by zero.
    const double span = mMax - mMin;
    // setValue emits valueChanged before it returns. Without the flag, userMoved would replace
    // mValue with the rounded position and send an action for a change no user made.
    mShowing = true;
    setValue(span > 0 ? int(std::lround((mValue - mMin) / span * kSteps)) : 0);
    mShowing = false;
}

void KIColourComponentSlider::userMoved(int position)
{
    if (mShowing)
        return;
    // The inverse of showValue: position 2500 between 0 and 2 gives 0.5. The value must be stored
    // before the action goes out, because the receiving view reads doubleValue().
    mValue = mMin + (mMax - mMin) * double(position) / kSteps;
    if (mTarget && !mAction.isEmpty())
        KPApplication::shared().sendAction(mAction, mTarget, this);
}

namespace {

// The content widget is the slider's parent and deletes it; the target is a plain pointer that the
// slider does not own.
KIColourComponentSlider* colourSliderIn(QWidget* content, int y, int tag, KPResponder* target)
{
    auto* slider = new KIColourComponentSlider(content);
    slider->setGeometry(10, y, 150, 20);
    slider->setTag(tag);
    slider->setTarget(target);
    slider->setAction(QStringLiteral("changeSlider:"));
    return slider;
}

} // namespace

QWidget* kiBuildRGBColorSliderLayout(KPResponder& owner)
{
    // An owner of another class gets no layout, and the check comes before any widget is created,
    // so nothing is left over.
    auto* view = dynamic_cast<KIRGBColorSliderView*>(&owner);
    if (!view)
        return nullptr;
    auto* content = new QWidget;
    content->resize(200, 100);
    view->mRedSlider = colourSliderIn(content, 10, 1, view);
    view->mGreenSlider = colourSliderIn(content, 38, 2, view);
    view->mBlueSlider = colourSliderIn(content, 66, 3, view);
    auto* lock = new QPushButton(content);
    lock->setCheckable(true);
    lock->setFlat(true);
    lock->setGeometry(170, 38, 20, 20);
    lock->setFocusPolicy(Qt::NoFocus);
    auto* image = new QLabel(content);
    image->setGeometry(172, 40, 16, 16);
    // The image lies on top of the button, covering 16 of its 20 points each way, so clicks have
    // to pass through it to reach the button.
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    // With content as the context object, the connection ends when the layout's widgets are
    // destroyed.
    QObject::connect(lock, &QAbstractButton::toggled, content,
                     [view, lock] { KPApplication::shared().sendAction(QStringLiteral("changeLock:"), view, lock); });
    view->mLockButton = lock;
    view->mLockImageView = image;
    return content;
}

QWidget* kiBuildTTLColorSliderLayout(KPResponder& owner)
{
    auto* view = dynamic_cast<KITTLColorSliderView*>(&owner);
    if (!view)
        return nullptr;
    auto* content = new QWidget;
    content->resize(200, 100);
    view->mTintSlider = colourSliderIn(content, 10, 1, view);
    view->mTemperatureSlider = colourSliderIn(content, 38, 2, view);
    // The circular slider sends the same action as the two linear ones but is given no tag; the
    // view does not need one, as it reads all three sliders on any change.
    auto* level = new YRCircularSlider(content);
    level->setGeometry(84, 64, 32, 32);
    level->awakeFromNib();
    level->setTarget(view);
    level->setAction(QStringLiteral("changeSlider:"));
    view->mLevelSlider = level;
    return content;
}

QWidget* kiBuildColorTextLayout(KPResponder& owner)
{
    auto* view = dynamic_cast<KIColorTextView*>(&owner);
    if (!view)
        return nullptr;
    auto* content = new QWidget;
    content->resize(110, 92);
    for (int i = 0; i < 3; ++i) {
        auto* field = new QLineEdit(content);
        field->setGeometry(6, 6 + i * 28, 76, 22);
        field->setValidator(new QDoubleValidator(field));
        // editingFinished comes on Return or on loss of focus, not at each keystroke, so
        // half-typed numbers are not turned into triples.
        QObject::connect(field, &QLineEdit::editingFinished, content, [view, field] {
            KPApplication::shared().sendAction(QStringLiteral("updateColorTriple:"), view, field);
        });
        auto* stepper = new QDoubleSpinBox(content);
        stepper->setGeometry(84, 6 + i * 28, 20, 22);
        stepper->setDecimals(5);
        // Without keyboard tracking the stepper reports a typed number once it is complete instead
        // of after every digit.
        stepper->setKeyboardTracking(false);
        QObject::connect(stepper, &QDoubleSpinBox::valueChanged, content, [view, stepper] {
            KPApplication::shared().sendAction(QStringLiteral("updateColorTriple:"), view, stepper);
        });
        view->mFields[i] = field;
        view->mSteppers[i] = stepper;
    }
    return content;
}

namespace {
// These objects register the builders during static initialisation. Each name has to equal the
// nibName() of the view its builder casts to.
const KPLayoutRegistration kRGBColorSliderLayout("KIRGBColorSlider", kiBuildRGBColorSliderLayout);
const KPLayoutRegistration kTTLColorSliderLayout("KITTLColorSlider", kiBuildTTLColorSliderLayout);
const KPLayoutRegistration kColorTextLayout("KIColorTextView", kiBuildColorTextLayout);

// The offset d of a locked move, limited so that no component goes further outside its
// slider's bounds than it already is.
double lockedColourOffset(double offset, const double stored[3], const KIColourComponentSlider* const sliders[3])
{
    // Each slider can only bring the offset closer to 0, so the tightest one decides. For stored
    // components 0.2, 0.5 and 0.9, bounds 0 to 1 and an offset of 0.4, the third leaves room for
    // 0.1, which is the result.
    for (int i = 0; i < 3; ++i) {
        if (!sliders[i])
            continue;
        // The limit at 0 matters for a component already out of bounds: 1.2 under a maximum of 1
        // gives a room of 0, not -0.2, so the move stops instead of turning round.
        if (offset > 0)
            offset = std::min(offset, std::max(0.0, sliders[i]->maxValue() - stored[i]));
        else if (offset < 0)
            offset = std::max(offset, std::min(0.0, sliders[i]->minValue() - stored[i]));
    }
    return offset;
}
} // namespace

KIRGBColorSliderView::KIRGBColorSliderView(QWidget* parent) : KIColorControlView(parent)
{
    setActionHandler(QStringLiteral("changeSlider:"), [this](QObject* sender) { changeSlider(sender); });
    setActionHandler(QStringLiteral("changeLock:"), [this](QObject* sender) { changeLock(sender); });
    loadLayout();
    // Gives the lock its first image and sets mLocked from the button. This has to follow
    // loadLayout, which supplies the button and the label.
    changeLock(mLockButton);
}

KIRGBColorSliderView::~KIRGBColorSliderView() = default;

void KIRGBColorSliderView::awakeFromNib()
{
    KIColorControlView::awakeFromNib();
    mLocked = false;
}

QString KIRGBColorSliderView::lockImageNameForState(int state)
{
    return state == 1 ? QStringLiteral("minilock_wb.png") : QStringLiteral("minilock_w.png");
}

void KIRGBColorSliderView::changeLock(QObject* sender)
{
    const auto* button = qobject_cast<const QAbstractButton*>(sender);
    // A null sender, or one that is not a button, counts as unlocked.
    const int state = button && button->isChecked() ? 1 : 0;
    mLockImageName = lockImageNameForState(state);
    if (mLockImageView)
        mLockImageView->setPixmap(KIKitImages::bundleImage(mLockImageName));
    mLocked = state == 1;
}

void KIRGBColorSliderView::changeSlider(QObject* sender)
{
    if (mLocked) {
        const auto* slider = qobject_cast<const KIColourComponentSlider*>(sender);
        // Any other sender passes tag 0, which gives an offset of 0: the sliders return to the
        // stored triple and that triple is pushed again.
        updateColorTripleLockedFromSlider(slider ? slider->tag() : 0);
    } else {
        updateColorTriple();
    }
}

void KIRGBColorSliderView::updateColorTriple()
{
    // All three sliders are needed, since a triple made from fewer would overwrite a component
    // with an invented value.
    if (!mRedSlider || !mGreenSlider || !mBlueSlider)
        return;
    storeAndPushColorTriple(KURGBTriple::tripleWithRed(float(mRedSlider->doubleValue()), float(mGreenSlider->doubleValue()),
                                                       float(mBlueSlider->doubleValue())));
}

void KIRGBColorSliderView::updateColorTripleLockedFromSlider(int tag)
{
    const TripleRef triple = colorTriple();
    if (!triple)
        return;
    KIColourComponentSlider* const sliders[3] = {mRedSlider, mGreenSlider, mBlueSlider};
    const double stored[3] = {triple->x(), triple->y(), triple->z()};
    double offset = 0;
    if (tag >= 1 && tag <= 3 && sliders[tag - 1])
        offset = lockedColourOffset(sliders[tag - 1]->doubleValue() - stored[tag - 1], stored, sliders);
    // The dragged slider is set as well, as the limit may have shortened its move. setDoubleValue
    // sends no action, so this does not start another locked move.
    for (int i = 0; i < 3; ++i)
        if (sliders[i])
            sliders[i]->setDoubleValue(stored[i] + offset);
    const auto moved = triple->tripleByAdding(float(offset));
    if (triple->isEqual(moved.get()))
        pushColorTriple(); // nothing moved: the stored triple goes out again
    else
        storeAndPushColorTriple(moved);
}

void KIRGBColorSliderView::configureControls()
{
    KIColourComponentSlider* const sliders[3] = {mRedSlider, mGreenSlider, mBlueSlider};
    const TripleRef minimum = minColorTriple();
    const TripleRef maximum = maxColorTriple();
    // A missing minimum or maximum is replaced on its own, by 0 or 1 for every component.
    const float mins[3] = {minimum ? minimum->x() : 0, minimum ? minimum->y() : 0, minimum ? minimum->z() : 0};
    const float maxs[3] = {maximum ? maximum->x() : 1, maximum ? maximum->y() : 1, maximum ? maximum->z() : 1};
    for (int i = 0; i < 3; ++i) {
        if (!sliders[i])
            continue;
        sliders[i]->setMinValue(mins[i]);
        sliders[i]->setMaxValue(maxs[i]);
    }
    // Setting the bounds may have clamped the sliders' values, so they are taken from the stored
    // triple again.
    updateSliders();
}

void KIRGBColorSliderView::updateControls()
{
    updateSliders();
}

void KIRGBColorSliderView::updateSliders()
{
    const TripleRef triple = colorTriple();
    if (!triple || !mRedSlider || !mGreenSlider || !mBlueSlider)
        return;
    // A component outside the bounds is shown at the nearest bound, while the triple itself keeps
    // its value.
    mRedSlider->setDoubleValue(triple->x());
    mGreenSlider->setDoubleValue(triple->y());
    mBlueSlider->setDoubleValue(triple->z());
}

KITTLColorSliderView::KITTLColorSliderView(QWidget* parent) : KIColorControlView(parent)
{
    setActionHandler(QStringLiteral("changeSlider:"), [this](QObject* sender) { changeSlider(sender); });
    loadLayout();
}

KITTLColorSliderView::~KITTLColorSliderView() = default;

void KITTLColorSliderView::changeSlider(QObject*)
{
    updateColorTriple();
}

void KITTLColorSliderView::updateColorTriple()
{
    if (!mTintSlider || !mTemperatureSlider || !mLevelSlider)
        return;
    // The argument order fixes the meaning of the components: x is tint, y temperature and z
    // level. configureControls and updateSliders rely on the same order.
    storeAndPushColorTriple(KUTTLTriple::tripleWithTint(
        float(mTintSlider->doubleValue()), float(mTemperatureSlider->doubleValue()), mLevelSlider->totalFloatValue()));
}

void KITTLColorSliderView::configureControls()
{
    const TripleRef minimum = minColorTriple();
    const TripleRef maximum = maxColorTriple();
    // Both bounds are required here, with no default range; if either is missing, the sliders keep
    // the range they had.
    if (mTintSlider && minimum && maximum) {
        mTintSlider->setMinValue(minimum->x());
        mTintSlider->setMaxValue(maximum->x());
    }
    if (mTemperatureSlider && minimum && maximum) {
        mTemperatureSlider->setMinValue(minimum->y());
        mTemperatureSlider->setMaxValue(maximum->y());
    }
    if (mLevelSlider && minimum && maximum) {
        mLevelSlider->setMinValue(minimum->z());
        mLevelSlider->setMaxValue(maximum->z());
    }
    updateSliders();
}

void KITTLColorSliderView::updateControls()
{
    updateSliders();
}

void KITTLColorSliderView::updateSliders()
{
    const TripleRef triple = colorTriple();
    if (!triple || !mTintSlider || !mTemperatureSlider || !mLevelSlider)
        return;
    mTintSlider->setDoubleValue(triple->x());
    mTemperatureSlider->setDoubleValue(triple->y());
    mLevelSlider->setTotalFloatValue(triple->z());
}

KIColorTextView::KIColorTextView(QWidget* parent) : KIColorControlView(parent)
{
    setActionHandler(QStringLiteral("updateColorTriple:"), [this](QObject* sender) { updateColorTriple(sender); });
    loadLayout();
}

KIColorTextView::~KIColorTextView() = default;

void KIColorTextView::updateColorTriple(QObject* sender)
{
    // Values written by this view make the steppers emit valueChanged, which arrives here as an
    // action and has to be dropped.
    if (mShowing)
        return;
    if (qobject_cast<QLineEdit*>(sender))
        updateColorTripleFromTextField();
    else if (qobject_cast<QDoubleSpinBox*>(sender))
        updateColorTripleFromStepper();
}

KIColorControlView::TripleRef KIColorTextView::tripleOfStoredClass(float x, float y, float z) const
{
    // The stored triple serves as the factory, so an edit keeps its class; only without one is a
    // plain KUTriple made.
    if (const TripleRef stored = colorTriple())
        return stored->tripleOfSameClass(x, y, z);
    return std::make_shared<KUTriple>(x, y, z);
}

void KIColorTextView::updateColorTripleFromTextField()
{
    if (!mFields[0] || !mFields[1] || !mFields[2])
        return;
    const QLocale locale;
    float values[3];
    for (int i = 0; i < 3; ++i)
        values[i] = float(locale.toDouble(mFields[i]->text()));
    const TripleRef triple = tripleOfStoredClass(values[0], values[1], values[2]);
    setColorTriple(triple);
    // Without the flag, setting the first stepper would start updateColorTripleFromStepper while
    // the other two still hold old numbers, and that mixture would be stored. The steppers round
    // to five decimals and stop at their range; the triple keeps the numbers read from the fields.
    mShowing = true;
    for (int i = 0; i < 3; ++i)
        if (mSteppers[i])
            mSteppers[i]->setValue(values[i]);
    mShowing = false;
    pushColorTriple();
}

void KIColorTextView::updateColorTripleFromStepper()
{
    if (!mSteppers[0] || !mSteppers[1] || !mSteppers[2])
        return;
    float values[3];
    for (int i = 0; i < 3; ++i)
        values[i] = float(mSteppers[i]->value());
    const TripleRef triple = tripleOfStoredClass(values[0], values[1], values[2]);
    setColorTriple(triple);
    mShowing = true;
    // The fields show six significant digits, so 12.34567 appears as 12.3457 while the triple
    // holds the stepper's value.
    for (int i = 0; i < 3; ++i)
        if (mFields[i])
            mFields[i]->setText(QLocale().toString(double(values[i]), 'g', 6));
    mShowing = false;
    pushColorTriple();
}

void KIColorTextView::configureControls()
{
    const TripleRef minimum = minColorTriple();
    const TripleRef maximum = maxColorTriple();
    if (!minimum || !maximum)
        return;
    const double mins[3] = {minimum->x(), minimum->y(), minimum->z()};
    const double maxs[3] = {maximum->x(), maximum->y(), maximum->z()};
    // setRange moves a value that lies outside the new range and emits valueChanged, which must
    // not be taken for an edit.
    mShowing = true;
    for (int i = 0; i < 3; ++i) {
        // QLineEdit hands out its validator as const; the cast is valid because the layout builder
        // created the object as non-const.
        if (mFields[i])
            if (auto* validator = qobject_cast<QDoubleValidator*>(const_cast<QValidator*>(mFields[i]->validator())))
                validator->setRange(mins[i], maxs[i], 6);
        if (mSteppers[i]) {
            mSteppers[i]->setRange(mins[i], maxs[i]);
            mSteppers[i]->setSingleStep(0.01);
            mSteppers[i]->setWrapping(false);
        }
    }
    mShowing = false;
}

void KIColorTextView::updateControls()
{
    // Without a stored triple the fields and steppers keep what they show.
    const TripleRef triple = colorTriple();
    if (!triple)
        return;
    const double values[3] = {triple->x(), triple->y(), triple->z()};
    mShowing = true;
    for (int i = 0; i < 3; ++i) {
        if (mFields[i])
            mFields[i]->setText(QLocale().toString(values[i], 'g', 6));
        if (mSteppers[i])
            mSteppers[i]->setValue(values[i]);
    }
    mShowing = false;
}
