/*
 * Holds the shared machinery of the colour controls and the wheel-and-level control built on it.
 * Values arrive through setColorTriple(), which drops equal triples, notifies observers and then
 * lets the class react, by default by refreshing its controls. User edits go the other way: the
 * ball reads its wheel and slider into a new triple, stores it and pushes it to the bound object.
 * Constructors register their action handlers first and load the layout last, since the layout's
 * builder hands the finished controls to the view.
 */
#include "ui/colour/KIColorControlView.h"

#include "extensions/appkit/KUBindingsExtension.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPBinding.h"
#include "platform/ui/KPLayouts.h"
#include "ui/colour/KIColourCell.h"
#include "ui/colour/YRCircularSlider.h"
#include "utilities/colour/KUColourValueTransformers.h"
#include "utilities/colour/KUTriple.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>

const float COLOR_BALL_ANGLE_SHIFT = 328.0f;

namespace {

const QString kColorTripleKey = QStringLiteral("colorTriple");
const QString kDefaultColorTripleKey = QStringLiteral("defaultColorTriple");
const QString kMinColorTripleKey = QStringLiteral("minColorTriple");
const QString kMaxColorTripleKey = QStringLiteral("maxColorTriple");
const QString kControlLabelKey = QStringLiteral("label");
const QString kColorControlCaptionName = QStringLiteral("colorControlCaption");

KIColorControlView::TripleRef colorControlTripleOf(const QVariant& value)
{
    return kpObjectFromValue<KUTriple>(value);
}

// The ball's layout: a 200-point wheel, the level knob under it and a small reset button.
QWidget* buildColorBallLayout(KPResponder& owner)
{
    auto* ball = dynamic_cast<KIColorBallView*>(&owner);
    if (!ball)
        return nullptr;
    auto* content = new QWidget;
    content->resize(200, 240);
    auto* wheel = new YRColorWheel(content);
    wheel->setGeometry(0, 0, 200, 200);
    // Wheel changes come back through colorWheelDidChangeValues(), level changes through the
    // "changeLevel:" action; both end in updateColorTriple().
    wheel->setDelegate(ball);
    auto* level = new YRCircularSlider(content);
    // Centred under the wheel: 84 + 32 / 2 = 100, half of the 200-point width.
    level->setGeometry(84, 204, 32, 32);
    level->awakeFromNib();
    level->setTarget(ball);
    level->setAction(QStringLiteral("changeLevel:"));
    auto* reset = new QPushButton(QStringLiteral("R"), content);
    reset->setGeometry(176, 212, 20, 20);
    // A click on the button leaves the keyboard focus where it was.
    reset->setFocusPolicy(Qt::NoFocus);
    ball->setColorWheel(wheel);
    ball->setLevelSlider(level);
    ball->setResetButton(reset);
    return content;
}
// The name must equal KIColorBallView::nibName(), by which loadLayout() asks for the builder.
const KPLayoutRegistration kColorBallLayout("KIColorBall", buildColorBallLayout);

} // namespace

KIColorControlView::KIColorControlView(QWidget* parent) : QWidget(parent)
{
    setActionHandler(QStringLiteral("reset:"), [this](QObject* sender) { reset(sender); });
}

KIColorControlView::~KIColorControlView()
{
    // The sub-views go while this object can still be observed: a combo's sub-views are bound
    // to its keys.
    delete mContentView;
}

QStringList KIColorControlView::exposedBindingNames()
{
    return {kColorTripleKey, kDefaultColorTripleKey, kMinColorTripleKey, kMaxColorTripleKey, kControlLabelKey};
}

bool KIColorControlView::loadLayout()
{
    // nibName() is virtual but called during construction, so it answers for the class whose
    // constructor is running, not for a class derived from it.
    QWidget* content = KPLayouts::load(nibName(), *this);
    if (content) {
        // Loading again replaces the earlier content instead of stacking a second one on it.
        delete mContentView;
        mContentView = content;
        kiAdoptContentView(this, content);
    }
    // Called even when no layout was found, so overrides must cope with missing sub-views.
    awakeFromNib();
    return content != nullptr;
}

void KIColorControlView::awakeFromNib()
{
    // The platform view has nothing to do: the guard only records the first call.
    mDidAwakeFromNib = true;
}

void KIColorControlView::setResetButton(QAbstractButton* button)
{
    // Cuts the old button's connections to this view; otherwise it would go on resetting the
    // triple after being replaced.
    if (mResetButton)
        QObject::disconnect(mResetButton, nullptr, this, nullptr);
    mResetButton = button;
    if (button)
        connect(button, &QAbstractButton::clicked, this, [this] { reset(mResetButton); });
}

void KIColorControlView::setColorTriple(const TripleRef& triple)
{
    // The pointer comparison also covers two null triples. A change between null and a triple
    // passes as a real change.
    if (triple == mColorTriple || (mColorTriple && triple && mColorTriple->isEqual(triple.get())))
        return;
    // Sent by hand, and only past the equality check, because automatic notification is switched
    // off for this key.
    willChangeValueForKey(kColorTripleKey);
    mColorTriple = triple;
    didChangeValueForKey(kColorTripleKey);
    // Comes after the notification, so observers such as bound sub-views are told first and a
    // combo pushes the triple outward afterwards.
    colorTripleDidChange();
    update();
}

void KIColorControlView::colorTripleDidChange()
{
    updateControls();
}

// Shared by the default and the two bounds. Unlike setColorTriple() it does not compare, so
// setting an equal triple notifies again. Only the bounds ask for reconfiguration; the default
// matters no earlier than reset().
void KIColorControlView::setBound(TripleRef& stored, const TripleRef& triple, const QString& key, bool reconfigures)
{
    changeValueForKey(key, [&] { stored = triple; });
    if (reconfigures)
        configureControls();
    update();
}

void KIColorControlView::setDefaultColorTriple(const TripleRef& triple)
{
    setBound(mDefaultColorTriple, triple, kDefaultColorTripleKey, false);
}

void KIColorControlView::setMinColorTriple(const TripleRef& triple)
{
    setBound(mMinColorTriple, triple, kMinColorTripleKey, true);
}

void KIColorControlView::setMaxColorTriple(const TripleRef& triple)
{
    setBound(mMaxColorTriple, triple, kMaxColorTripleKey, true);
}

void KIColorControlView::setLabel(const QString& label)
{
    changeValueForKey(kControlLabelKey, [&] { mLabel = label; });
    // Looks for the caption among the content's direct children by object name. The ball's layout
    // has none, and there the label is merely stored.
    if (mContentView)
        if (auto* caption = mContentView->findChild<QLabel*>(kColorControlCaptionName, Qt::FindDirectChildrenOnly))
            caption->setText(label);
}

void kiAdoptContentView(QWidget* view, QWidget* content)
{
    content->setParent(view);
    content->move(0, 0);
    view->resize(content->size());
    // setParent() hides a widget, so it has to be shown again explicitly.
    content->show();
}

QLabel* kiColorControlCaption(QWidget* content, int width)
{
    auto* caption = new QLabel(content);
    // setLabel() finds the caption by this name.
    caption->setObjectName(kColorControlCaptionName);
    caption->setGeometry(0, 0, width, 16);
    caption->setAlignment(Qt::AlignHCenter);
    return caption;
}

void KIColorControlView::pushColorTriple()
{
    KUCustomBindings::propagateValue(this, kpObjectValue(mColorTriple), kColorTripleKey);
}

void KIColorControlView::pushChangedColorTriple()
{
    const std::optional<KPBindingInfo> info = KPBinding::infoForBinding(this, kColorTripleKey);
    // With a transformer the bound object holds the value in another form, so it cannot be
    // compared with the stored triple and the push goes ahead. The same happens without a binding
    // or with a null triple.
    if (info && info->observedObject && mColorTriple && !KPBinding::transformerOfOptions(info->options)) {
        const auto bound = kpObjectFromValue<KUTriple>(info->observedObject->valueForKeyPath(info->observedKeyPath));
        // Both objects are asked, so a match that only one of them accepts still counts as a
        // difference and is pushed.
        if (bound && bound->isEqual(mColorTriple.get()) && mColorTriple->isEqual(bound.get()))
            return;
    }
    pushColorTriple();
}

void KIColorControlView::storeAndPushColorTriple(const TripleRef& triple)
{
    setColorTriple(triple);
    // Pushes even when setColorTriple() ignored an equal triple, so the bound object gets the
    // value in either case.
    pushColorTriple();
}

void KIColorControlView::reset(QObject*)
{
    // A null default would otherwise be stored and pushed as the new colour.
    if (!mDefaultColorTriple) {
        kiLogControlFailure(QStringLiteral("Reset called with no default value"), className(),
                            QStringLiteral("-[KIColorControlView reset:]"), this);
        return;
    }
    storeAndPushColorTriple(mDefaultColorTriple);
}

QVariant KIColorControlView::colorTripleValue() const
{
    return kpObjectValue(mColorTriple);
}
void KIColorControlView::setColorTripleValue(const QVariant& value)
{
    setColorTriple(colorControlTripleOf(value));
}
QVariant KIColorControlView::defaultColorTripleValue() const
{
    return kpObjectValue(mDefaultColorTriple);
}
void KIColorControlView::setDefaultColorTripleValue(const QVariant& value)
{
    setDefaultColorTriple(colorControlTripleOf(value));
}
QVariant KIColorControlView::minColorTripleValue() const
{
    return kpObjectValue(mMinColorTriple);
}
void KIColorControlView::setMinColorTripleValue(const QVariant& value)
{
    setMinColorTriple(colorControlTripleOf(value));
}
QVariant KIColorControlView::maxColorTripleValue() const
{
    return kpObjectValue(mMaxColorTriple);
}
void KIColorControlView::setMaxColorTripleValue(const QVariant& value)
{
    setMaxColorTriple(colorControlTripleOf(value));
}

QVariant KIColorControlView::valueForKey(const QString& key) const
{
    if (key == kColorTripleKey)
        return colorTripleValue();
    if (key == kDefaultColorTripleKey)
        return defaultColorTripleValue();
    if (key == kMinColorTripleKey)
        return minColorTripleValue();
    if (key == kMaxColorTripleKey)
        return maxColorTripleValue();
    if (key == kControlLabelKey)
        return mLabel;
    // Keys other than the five handled here belong to the responder base.
    return KPResponder::valueForKey(key);
}

void KIColorControlView::setValueForKey(const QVariant& value, const QString& key)
{
    if (key == kColorTripleKey)
        setColorTripleValue(value);
    else if (key == kDefaultColorTripleKey)
        setDefaultColorTripleValue(value);
    else if (key == kMinColorTripleKey)
        setMinColorTripleValue(value);
    else if (key == kMaxColorTripleKey)
        setMaxColorTripleValue(value);
    else if (key == kControlLabelKey)
        setLabel(value.toString());
    else
        KPResponder::setValueForKey(value, key);
}

bool KIColorControlView::automaticallyNotifiesObserversForKey(const QString& key) const
{
    // setColorTriple() notifies for itself. Automatic notification would add a second message and
    // would also report triples that were ignored as equal.
    if (key == kColorTripleKey)
        return false;
    return KPResponder::automaticallyNotifiesObserversForKey(key);
}

KIColorBallView::KIColorBallView(QWidget* parent) : KIColorControlView(parent)
{
    setActionHandler(QStringLiteral("changeLevel:"), [this](QObject* sender) { changeLevel(sender); });
    loadLayout();
}

KIColorBallView::~KIColorBallView() = default;

void KIColorBallView::colorWheelDidChangeValues(YRColorWheel*)
{
    updateColorTriple();
}

void KIColorBallView::changeLevel(QObject*)
{
    updateColorTriple();
}

// Only the z component, the level, of each bound is used. A null bound leaves the slider's present
// limit in place.
void KIColorBallView::configureControls()
{
    if (!mLevelSlider)
        return;
    if (const TripleRef minimum = minColorTriple())
        mLevelSlider->setMinValue(minimum->z());
    if (const TripleRef maximum = maxColorTriple())
        mLevelSlider->setMaxValue(maximum->z());
}

void KIColorBallView::updateControls()
{
    updateLevelSlider();
    updateColorWheel();
}

void KIColorBallView::updateLevelSlider()
{
    // A null triple leaves the slider as it is; the wheel is treated the same way.
    if (mLevelSlider && colorTriple())
        mLevelSlider->setTotalFloatValue(colorTriple()->z());
}

void KIColorBallView::updateColorWheel()
{
    const TripleRef triple = colorTriple();
    if (!mColorWheel || !triple)
        return;
    // Must use the same shift as updateColorTriple(), which applies the reverse. With different
    // shifts the hue would move each time a shown triple is read back.
    const KXAngleShiftValueTransformer shift(COLOR_BALL_ANGLE_SHIFT);
    mColorWheel->setAngle(shift.transformedFloat(triple->x()));
    mColorWheel->setRadius(triple->y());
    // The level does not go to the wheel; the slider alone shows it.
    mColorWheel->setIntensity(0);
}

// Reads angle, radius and level together, whichever control moved. Dragging the wheel therefore
// keeps the slider's level, and moving the slider keeps the wheel's angle and radius.
void KIColorBallView::updateColorTriple()
{
    // Both controls are needed for a complete triple, so with either missing nothing is stored or
    // pushed.
    if (!mColorWheel || !mLevelSlider)
        return;
    const KXAngleShiftValueTransformer shift(COLOR_BALL_ANGLE_SHIFT);
    storeAndPushColorTriple(KUARLTriple::tripleWithAngle(shift.reverseTransformedFloat(mColorWheel->angle()),
                                                         mColorWheel->radius(), mLevelSlider->totalFloatValue()));
}
