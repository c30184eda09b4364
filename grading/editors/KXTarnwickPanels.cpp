/*
 * Runs two panels that edit the same kind of grade: a wide one with colour squares, fine fields
 * and colour balls, and a compact one with squares and reset buttons. Changes in the grade arrive
 * at observeTransactionWithName and go out to the controls through transferAllToControls. Moves of
 * a control arrive through key-value observers and go to the grade through the transferValuesFrom
 * methods. The flag mDontUpdateByKVO keeps one direction from setting off the other. A
 * transferValuesFrom method and the transfer method of the same name are inverses, so a change of
 * scale must be made in both.
 */
#include "grading/editors/KXTarnwickPanels.h"

#include "grading/editors/KGEditorsSupport.h"
#include "grading/editors/KXAlexaLookPanels.h"
#include "grading/model/KXTarnwickGradeProxy.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPBinding.h"
#include "platform/ui/KPLayouts.h"
#include "ui/colour/KIColorComboViews.h"
#include "utilities/colour/KUTriple.h"
#include "utilities/values/KUTuple.h"

#include <QDoubleSpinBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>

namespace {

// Adding and removing the observer must use the same name, or the removal would not match the
// registration.
const QString kGradeProxyTransaction = QStringLiteral("gradeProxy");
const KPLayoutRegistration kTarnwickLayout("KXTarnwickMainGradePanelController",
                                           KXTarnwickMainGradePanelController::buildLayout);
const KPLayoutRegistration kTarnwickLayout2("KXTarnwickMainGradePanelController2",
                                            KXTarnwickMainGradePanelController2::buildLayout);

std::optional<double> tarnwickNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

// Returns true merely so that the registration can run inside the initializer of a constant.
template <typename T> bool registerTarnwickTransformer(const char* name)
{
    KPValueTransformer::setValueTransformerForName(std::make_shared<T>(), QString::fromLatin1(name));
    return true;
}
// Since the first call returns true, && goes on to the second and both transformers are registered
// during static initialisation.
const bool kTarnwickTransformersRegistered =
    registerTarnwickTransformer<KXTarnwickContrastValueTransformer>("KXTarnwickContrastValueTransformer") &&
    registerTarnwickTransformer<KXTarnwickSharpnessValueTransformer>("KXTarnwickSharpnessValueTransformer");

// Calls back on every resize of the widget it watches (its parent).
class TarnwickResizeWatcher : public QObject
{
public:
    // The watched widget becomes the parent and so deletes the watcher with itself; the caller
    // keeps no pointer.
    TarnwickResizeWatcher(QWidget* watched, std::function<void()> resized) : QObject(watched), mResized(std::move(resized))
    {
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            mResized();
        // False passes the event on, so the widget still does its own resize work.
        return false;
    }

private:
    std::function<void()> mResized;
};

const QColor kTarnwickColor = QColor::fromRgbF(0.635f, 0.807f, 0.97f, 1.0f);

// A square column: a switch over a tab view whose first page is the square.
QWidget* tarnwickColumn(QWidget* parent, const QString& name, const QString& caption, KIColorSquareControlView*& square,
                        QStackedWidget*& tabs, QTabBar*& tabSwitch, QWidget*& page)
{
    // The square, the stack, the switch and the second page go back through the reference
    // parameters. Nothing connects the switch to the stack here; buildLayout does that through
    // changeTabOfColorControl.
    auto* column = new QWidget(parent);
    column->setObjectName(name);
    column->resize(178, 206);
    auto* title = new QLabel(caption, column);
    title->setGeometry(4, 0, 170, 18);
    tabSwitch = new QTabBar(column);
    tabSwitch->addTab(QStringLiteral("Square"));
    tabSwitch->addTab(QStringLiteral("Fine"));
    tabSwitch->setGeometry(4, 18, 170, 22);
    tabs = new QStackedWidget(column);
    tabs->setGeometry(4, 42, 170, 162);
    // Made without a parent because addWidget hands it to the stack, as it does with the page
    // below.
    square = new KIColorSquareControlView;
    square->setLabel(caption);
    tabs->addWidget(square);
    // Left empty for the caller to fill. It has index 1 in the stack, the same as the "Fine" tab,
    // so the tab index can be used directly as the page index.
    page = new QWidget;
    tabs->addWidget(page);
    return column;
}

QDoubleSpinBox* tarnwickSpin(QWidget* page, int row, const QString& caption, double minimum, double maximum)
{
    auto* label = new QLabel(caption, page);
    label->setGeometry(0, row * 28, 80, 24);
    auto* spin = new QDoubleSpinBox(page);
    // A QDoubleSpinBox clamps its value to its range, by default 0 to 99.99. The range has to be
    // set before the caller binds the field, or a white balance of 6500 would be cut to 99.99.
    spin->setRange(minimum, maximum);
    spin->setDecimals(3);
    spin->setSingleStep(0.01);
    spin->setGeometry(82, row * 28, 84, 24);
    return spin;
}

} // namespace

// Splits the width left of the buttons into four columns with one pixel after the first. A view of
// 913 with 200 for buttons gives w = 178.25 and positions 179.25, 357.5, 535.75 and 714. Columns
// stay at least 178 wide: for a view of 600 the quotient is 100, w becomes 178 and the buttons
// start at 713, beyond the view's edge.
KXTarnwickColumns kxTarnwickColumnLayout(double viewWidth, double buttonColumnWidth)
{
    float w = float(viewWidth - buttonColumnWidth) / 4.0f;
    if (w < 178)
        w = 178;
    return {w, w + 1, 2 * w + 1, 3 * w + 1, 4 * w + 1};
}

// Two straight pieces that meet at 0.5, where both give 1. An input of 0 gives 0.25, 0.75 gives
// 2.5 and 1 gives 4. A value that is not a number gives an invalid QVariant.
QVariant KXTarnwickContrastValueTransformer::transformedValue(const QVariant& value) const
{
    const std::optional<double> v = tarnwickNumber(value);
    if (!v)
        return {};
    return *v <= 0.5 ? 1.5 * *v + 0.25 : double(6.0f * float(*v) - 2.0f);
}

QVariant KXTarnwickContrastValueTransformer::reverseTransformedValue(const QVariant& value) const
{
    const std::optional<double> w = tarnwickNumber(value);
    if (!w)
        return {};
    // Splits at 1, which is where the forward scale puts 0.5. A value of 2.5 takes the upper piece
    // and returns 4.5 / 6 = 0.75.
    return *w <= 1 ? (*w - 0.25) / 1.5 : (*w + 2) / 6;
}

// Stretches 0 to 1 over -1 to 1, so that 0.5 becomes 0 and 0.75 becomes 0.5. Anything that is not
// a number gives an invalid QVariant.
QVariant KXTarnwickSharpnessValueTransformer::transformedValue(const QVariant& value) const
{
    const std::optional<double> v = tarnwickNumber(value);
    return v ? QVariant(2 * *v - 1) : QVariant();
}

QVariant KXTarnwickSharpnessValueTransformer::reverseTransformedValue(const QVariant& value) const
{
    const std::optional<double> w = tarnwickNumber(value);
    return w ? QVariant((*w + 1) / 2) : QVariant();
}

KXTarnwickGradePanelBase::KXTarnwickGradePanelBase(const QString& identifier, const QString& nibName)
    : KXGradingRackPanelViewController(identifier, nibName)
{
    kxRegisterGradeControlPointIndexDefault();
    setColor(kTarnwickColor);
}

// The proxy is shared and can outlive the panel, so the registration made with a plain this in
// setCurrentGradeProxy is withdrawn here.
KXTarnwickGradePanelBase::~KXTarnwickGradePanelBase()
{
    if (const auto proxy = tarnwickProxy())
        KUTransactionObservableMediation::removeTransactionObserver(proxy.get(), this, kGradeProxyTransaction);
}

std::shared_ptr<KXTarnwickGradeProxy> KXTarnwickGradePanelBase::tarnwickProxy() const
{
    // Null for a missing proxy and for a grade of another type; the transfer methods return early
    // on it.
    return std::dynamic_pointer_cast<KXTarnwickGradeProxy>(currentGradeProxy());
}

void KXTarnwickGradePanelBase::setCurrentGradeProxy(const std::shared_ptr<XBGradeProxy>& proxy)
{
    // Setting the same proxy again would otherwise remove and add the observer and push out all
    // the values for nothing.
    if (proxy == currentGradeProxy())
        return;
    // Has to come before the base call: tarnwickProxy() reads the current proxy, which is the old
    // one only until then.
    if (const auto old = tarnwickProxy())
        KUTransactionObservableMediation::removeTransactionObserver(old.get(), this, kGradeProxyTransaction);
    KXGradingRackPanelViewController::setCurrentGradeProxy(proxy);
    if (const auto current = tarnwickProxy())
        KUTransactionObservableMediation::addTransactionObserver(current.get(), this, kGradeProxyTransaction,
                                                                 current->transactionObservableKeyPaths(), 0);
    // Also runs when the new proxy is null or of another type; the transfers then return early and
    // the controls keep their last positions.
    transferCurrentGradeProxy();
}

// Any change refreshes all the controls, whichever key paths it names. Under the flag the notice
// is dropped, since the panel is then writing values itself.
void KXTarnwickGradePanelBase::observeTransactionWithName(const QString&, KPObject*, const QSet<QString>&)
{
    if (!mDontUpdateByKVO)
        transferCurrentGradeProxy();
}

// Setting a control fires the same observers as a move by the operator, and the flag makes them
// return. It is a plain bool and not a counter: after this call it is false, even if the caller
// had set it, so do not call this inside a guarded stretch that must stay guarded.
void KXTarnwickGradePanelBase::transferCurrentGradeProxy()
{
    mDontUpdateByKVO = true;
    transferAllToControls();
    mDontUpdateByKVO = false;
}

// Passes the position on without clamping, so a grade value beyond the square's scale gives a
// coordinate outside 0 to 1.
void KXTarnwickGradePanelBase::setSquare(KIColorSquareControlView* square, double x, double y)
{
    if (square)
        square->setCurrentValue(KUTuple::tupleWithXY(float(x), float(y)));
}

// Across is tint, from -100 to 100 with 0 in the middle; up is saturation, from 0 to 2. The point
// (0.75, 0.5) gives a tint of 50 and a saturation of 1.
void KXTarnwickGradePanelBase::transferValuesFromSaturationTint(float x, float y)
{
    const auto proxy = tarnwickProxy();
    if (!proxy)
        return;
    proxy->setSaturation(float(2.0 * y));
    proxy->setTint(float(200.0 * (double(x) - 0.5)));
}

// The inverse: a tint of 50 returns to x = 0.25 + 0.5 = 0.75, a saturation of 1 to y = 0.5.
void KXTarnwickGradePanelBase::transferSaturationTintValues()
{
    if (const auto proxy = tarnwickProxy())
        setSquare(mSquares[1], double(proxy->tint()) / 200.0 + 0.5, double(proxy->saturation()) / 2.0);
}

// Needs the squares that buildLayout put in mSquares, so viewDidLoad calls it once the layout
// exists. The callbacks hold plain pointers to the squares, which is why teardown drops the
// observations first.
void KXTarnwickGradePanelBase::observeSquares()
{
    for (const auto& square : mSquares) {
        if (!square)
            continue;
        square->setDelegate(this);
        // X and Y are watched separately, but squareChanged reads both whichever one changed, so
        // the grade gets a complete position.
        for (const char* key : {"currentValue.X", "currentValue.Y"})
            mControlObservations.push_back(kpObserve(
                square, QString::fromLatin1(key), 0,
                [this, target = square.data()](const QString&, KPObject*, const KPKeyValueChange&) { squareChanged(target); }));
    }
}

// The place of a square in mSquares decides what it edits, so both buildLayout methods must fill
// the array in this order. The scale itself comes from the subclass, whose override is called.
void KXTarnwickGradePanelBase::squareChanged(KIColorSquareControlView* square)
{
    if (mDontUpdateByKVO || !square || !square->currentValue())
        return;
    // Both coordinates are copied before any setter runs, because a notice from the grade could
    // move the square in between.
    const float x = square->currentValue()->X(), y = square->currentValue()->Y();
    if (square == mSquares[0])
        transferValuesFromExposureWhiteBalance(x, y);
    else if (square == mSquares[1])
        transferValuesFromSaturationTint(x, y);
    else if (square == mSquares[2])
        transferValuesFromContrast(x, y);
    else if (square == mSquares[3])
        transferValuesFromSharpen(x, y);
}

void KXTarnwickGradePanelBase::teardown()
{
    // Observations go first, then the delegates, and the base last, so no control can call back
    // into a panel that is half taken down.
    mControlObservations.clear();
    for (auto& square : mSquares) {
        if (square)
            square->setDelegate(nullptr);
        square = nullptr;
    }
    KXGradingRackPanelViewController::teardown();
}

// The main panel.

KXTarnwickMainGradePanelController::KXTarnwickMainGradePanelController()
    : KXTarnwickGradePanelBase(QStringLiteral("__KXTarnwickMainGradePanelController__"),
                               QStringLiteral("KXTarnwickMainGradePanelController"))
{
}

KXTarnwickMainGradePanelController::~KXTarnwickMainGradePanelController() = default;

QWidget* KXTarnwickMainGradePanelController::buildLayout(KPResponder& owner)
{
    // An owner of another class gets no view, and nothing has been built by then.
    auto* panel = dynamic_cast<KXTarnwickMainGradePanelController*>(&owner);
    if (!panel)
        return nullptr;
    auto* view = new KITarnwickRackViewPanelBackgroundView;
    view->setToolTip(panelTitle());
    view->resize(913, 210);
    const char* names[4] = {"exposureWhiteBalanceContainer", "saturationTintContainer", "contrastContainer",
                            "sharpenContainer"};
    const char* captions[4] = {"Exposure / White Balance", "Saturation / Tint", "Contrast", "Sharpen"};
    // tarnwickColumn fills these in; the fine fields and the balls further down are placed on
    // them.
    QWidget* pages[4] = {};
    for (int i = 0; i < 4; ++i) {
        KIColorSquareControlView* square = nullptr;
        QStackedWidget* tabs = nullptr;
        QTabBar* tabSwitch = nullptr;
        panel->mColumns[i] = tarnwickColumn(view, QString::fromLatin1(names[i]), QString::fromLatin1(captions[i]), square,
                                            tabs, tabSwitch, pages[i]);
        panel->mColumns[i]->move(i == 0 ? 0 : 179 * i, 2);
        panel->mSquares[i] = square;
        panel->mTabViews[i] = tabs;
        panel->mSwitches[i] = tabSwitch;
        // The switch is the context object, so the connection ends with it. The weak pointer
        // covers the other case, a panel that is gone while the switch lives on. It is empty
        // unless a shared pointer already owns the panel when the layout is built, and then the
        // tabs would not react.
        QObject::connect(tabSwitch, &QTabBar::currentChanged, tabSwitch, [panel, tabSwitch, weak = panel->weak_from_this()] {
            if (!weak.expired())
                panel->changeTabOfColorControl(tabSwitch);
        });
    }
    // The fine pages: the values through the scales of the layout's transformers.
    struct Fine
    {
        // Column picks the page and row the line on it, 28 pixels apart. A null transformer binds
        // the value as it is.
        int column, row;
        const char* caption;
        const char* keyPath;
        const char* transformer;
        double minimum, maximum;
    };
    // The fields and the squares do not always edit the same thing. The fields for contrast and
    // sharpening bind contrast2 and sharpen2, while the squares write contrast, softContrast and
    // the separate highlight and shadow values. White balance is shared but reaches further here,
    // 2000 to 15000 against 3500 to 13500 in the square.
    const Fine fines[] = {
        {0, 0, "Exposure", "currentGradeProxy.exposure", nullptr, -5, 5},
        {0, 1, "White Bal.", "currentGradeProxy.whiteBalance", nullptr, 2000, 15000},
        {1, 0, "Saturation", "currentGradeProxy.saturation", nullptr, 0, 2},
        {1, 1, "Tint", "currentGradeProxy.tint", nullptr, -100, 100},
        {2, 2, "Contrast", "currentGradeProxy.contrast2", "KXTarnwickContrastValueTransformer", 0, 1},
        {3, 2, "Sharpen", "currentGradeProxy.sharpen2", "KXTarnwickSharpnessValueTransformer", 0, 1},
    };
    for (const Fine& fine : fines) {
        QDoubleSpinBox* spin =
            tarnwickSpin(pages[fine.column], fine.row, QString::fromLatin1(fine.caption), fine.minimum, fine.maximum);
        KPBindingOptions options;
        if (fine.transformer)
            options.valueTransformerName = QString::fromLatin1(fine.transformer);
        panel->bindToPanel(spin, QStringLiteral("value"), QString::fromLatin1(fine.keyPath), options);
    }
    // The balls have no column of their own: Shadows goes on the fine page of Contrast, Highlights
    // on that of Sharpen.
    panel->mShadowsBall = new KIColorControlComboView(pages[2]);
    panel->mShadowsBall->setObjectName(QStringLiteral("shadowsBallControl"));
    panel->mShadowsBall->setLabel(QStringLiteral("Shadows"));
    panel->mHighlightsBall = new KIColorControlComboView(pages[3]);
    panel->mHighlightsBall->setObjectName(QStringLiteral("highlightsBallControl"));
    panel->mHighlightsBall->setLabel(QStringLiteral("Highlights"));

    auto* buttons = new QWidget(view);
    buttons->setObjectName(QStringLiteral("buttonContainer"));
    buttons->setGeometry(4 * 178 + 1, 2, 200, 206);
    // The fifth entry is the button container and not a square column. viewDidResize takes its
    // width into account, and loops over the columns must treat it apart.
    panel->mColumns[4] = buttons;
    struct Clear
    {
        const char* title;
        void (KXTarnwickMainGradePanelController::*action)(QObject*);
    };
    const Clear clears[] = {{"Clear Colors", &KXTarnwickMainGradePanelController::clearColors},
                            {"Clear Shadows", &KXTarnwickMainGradePanelController::clearShadows},
                            {"Clear Highlights", &KXTarnwickMainGradePanelController::clearHighlights},
                            {"Clear All", &KXTarnwickMainGradePanelController::clearAll}};
    int y = 20;
    for (const Clear& clear : clears) {
        auto* button = new QPushButton(QString::fromLatin1(clear.title), buttons);
        button->setGeometry(20, y, 160, 28);
        kgOnClick(button, panel, clear.action);
        y += 36;
    }
    return view;
}

void KXTarnwickMainGradePanelController::viewDidLoad()
{
    // Observers are attached before the first transfer; that transfer runs under the flag, so
    // filling the controls does not write back to the grade.
    observeSquares();
    for (auto* ball : {mShadowsBall.data(), mHighlightsBall.data()}) {
        if (!ball)
            continue;
        mControlObservations.push_back(kpObserve(ball, QStringLiteral("colorTriple"), 0,
                                                 [this, ball](const QString&, KPObject*, const KPKeyValueChange&) {
                                                     // Without this test, setColorTriple in
                                                     // transferShadows and transferHighlights would send
                                                     // the scaled value straight back to the grade.
                                                     if (dontUpdateByKVO())
                                                         return;
                                                     if (ball == mShadowsBall)
                                                         transferValuesFromShadowsBall(ball->colorTriple());
                                                     else
                                                         transferValuesFromHighlightsBall(ball->colorTriple());
                                                 }));
        // Only the ball is offered.
        for (QAbstractButton* segment :
             ball->segmentedControl() ? ball->segmentedControl()->buttons() : QList<QAbstractButton*>())
            segment->hide();
    }
    if (QWidget* shown = view())
        shown->installEventFilter(new TarnwickResizeWatcher(shown, [this] { viewDidResize(); }));
    // The watcher sees later resizes only, so the columns are laid out once for the size the view
    // has now.
    viewDidResize();
    transferCurrentGradeProxy();
}

// Call through transferCurrentGradeProxy, which sets the flag around it; called directly, the
// controls' observers would answer.
void KXTarnwickMainGradePanelController::transferAllToControls()
{
    transferSaturationTintValues();
    transferExposureWhiteBalance();
    transferContrast();
    transferSharpen();
    transferShadows();
    transferHighlights();
}

// Up is exposure, from -5 to 5 with 0 in the middle; across is white balance, from 3500 to 13500.
// The point (0.3, 0.8) gives 6500 and an exposure of 3.
void KXTarnwickMainGradePanelController::transferValuesFromExposureWhiteBalance(float x, float y)
{
    const auto proxy = tarnwickProxy();
    if (!proxy)
        return;
    proxy->setExposure(float(10.0 * (double(y) - 0.5)));
    proxy->setWhiteBalance(10000.0f * x + 3500.0f);
}

// A white balance of 6500 returns to x = 0.3. The fine field's upper limit of 15000 gives 1.15,
// past the end of the square's scale.
void KXTarnwickMainGradePanelController::transferExposureWhiteBalance()
{
    if (const auto proxy = tarnwickProxy())
        setSquare(mSquares[0], (double(proxy->whiteBalance()) - 3500.0) / 10000.0, double(proxy->exposure()) / 10.0 + 0.5);
}

// One coordinate drives two values, each in two straight pieces that meet at 1 for X = 0.5. X =
// 0.25 gives contrast 0.85 and soft contrast 0.7; X = 1 gives 1.275 and 2.6. The height is stored
// unscaled as the dissolve time.
void KXTarnwickMainGradePanelController::transferValuesFromContrast(float x, float y)
{
    const auto proxy = tarnwickProxy();
    if (!proxy)
        return;
    const double X = x;
    proxy->setDissolveTime(y);
    if (X < 0.5) {
        proxy->setContrast(float(0.6 * X + 0.7));
        proxy->setSoftContrast(float(1.2 * X + 0.4));
    } else {
        proxy->setContrast(float(0.55 * (X - 0.5) + 1));
        proxy->setSoftContrast(float(3.2 * (X - 0.5) + 1));
    }
}

void KXTarnwickMainGradePanelController::transferContrast()
{
    const auto proxy = tarnwickProxy();
    if (!proxy)
        return;
    // Contrast alone is enough to find X, because the square derives both values from it. Below 1
    // the lower piece is inverted, so 0.85 returns to 0.25; a soft contrast set elsewhere does not
    // move the square.
    const double contrast = proxy->contrast();
    setSquare(mSquares[2], contrast < 1 ? (contrast - 0.7) / 0.6 : (contrast - 1) / 0.55 + 0.5, proxy->dissolveTime());
}

// Up acts on highlights and across on shadows, each from blur through 0 in the middle to
// sharpening. y = 0.75 gives h = 0.5, so no blur and a sharpening of 1.5; y = 0.25 gives h = -0.5,
// so a blur of 8 and no sharpening. The unused one of the two is set to 0, so that blur and
// sharpening never act together. Shadows blur a little more, 9 for x = 0.25.
void KXTarnwickMainGradePanelController::transferValuesFromSharpen(float x, float y)
{
    const auto proxy = tarnwickProxy();
    if (!proxy)
        return;
    const double h = 2.0 * y - 1, s = 2.0 * x - 1;
    proxy->setHighlightMix(float(h));
    if (h > 0) {
        proxy->setHighlightBlur(0);
        proxy->setHighlightSharpen(float(3 * h));
    } else {
        proxy->setHighlightBlur(float(-16 * h));
        proxy->setHighlightSharpen(0);
    }
    proxy->setShadowsMix(float(s));
    if (s > 0) {
        proxy->setShadowsBlur(0);
        proxy->setShadowsSharpen(float(3 * s));
    } else {
        proxy->setShadowsBlur(float(-18 * s));
        proxy->setShadowsSharpen(0);
    }
}

void KXTarnwickMainGradePanelController::transferSharpen()
{
    if (const auto proxy = tarnwickProxy())
        setSquare(mSquares[3], (double(proxy->shadowsMix()) + 1) / 2, (double(proxy->highlightMix()) + 1) / 2);
}

// The ball's components are scaled to 0.3 of their size, so 0.5 is stored as 0.15.
// mayEndTransaction stays inside the guarded stretch: a notice it sends then finds the flag set
// and does not reset the ball while the operator is moving it.
void KXTarnwickMainGradePanelController::transferValuesFromShadowsBall(const std::shared_ptr<KUTriple>& triple)
{
    const auto proxy = tarnwickProxy();
    if (!proxy || !triple)
        return;
    setDontUpdateByKVO(true);
    proxy->setShadowsRed2(0.3f * triple->x());
    proxy->setShadowsGreen2(0.3f * triple->y());
    proxy->setShadowsBlue2(0.3f * triple->z());
    KUTransactionObservableMediation::mayEndTransaction(proxy.get());
    setDontUpdateByKVO(false);
}

// Highlights are scaled about 1 and not about 0, so a component of 1 stays 1, 1.5 becomes 1.2 and
// 0 becomes 0.6. The guard works as for the shadows.
void KXTarnwickMainGradePanelController::transferValuesFromHighlightsBall(const std::shared_ptr<KUTriple>& triple)
{
    const auto proxy = tarnwickProxy();
    if (!proxy || !triple)
        return;
    const double factor = 0.4f;
    setDontUpdateByKVO(true);
    proxy->setHighlightsRed2(float(factor * (double(triple->x()) - 1) + 1));
    proxy->setHighlightsGreen2(float(factor * (double(triple->y()) - 1) + 1));
    proxy->setHighlightsBlue2(float(factor * (double(triple->z()) - 1) + 1));
    KUTransactionObservableMediation::mayEndTransaction(proxy.get());
    setDontUpdateByKVO(false);
}

// Divides by the factor used when storing, so 0.15 comes back as 0.5.
void KXTarnwickMainGradePanelController::transferShadows()
{
    const auto proxy = tarnwickProxy();
    if (proxy && mShadowsBall)
        mShadowsBall->setColorTriple(KURGBTriple::tripleWithRed(proxy->shadowsRed2() / 0.3f, proxy->shadowsGreen2() / 0.3f,
                                                                proxy->shadowsBlue2() / 0.3f));
}

void KXTarnwickMainGradePanelController::transferHighlights()
{
    const auto proxy = tarnwickProxy();
    if (!proxy || !mHighlightsBall)
        return;
    // The same float constant widened to double as in the forward direction, so the two scales
    // match: 1.2 returns to 1.5.
    const double factor = 0.4f;
    mHighlightsBall->setColorTriple(KURGBTriple::tripleWithRed(float((double(proxy->highlightsRed2()) - 1) / factor + 1),
                                                               float((double(proxy->highlightsGreen2()) - 1) / factor + 1),
                                                               float((double(proxy->highlightsBlue2()) - 1) / factor + 1)));
}

// False says that the reset has been done here, true leaves it to the caller. The squares for
// contrast and sharpening get true, and so does any square when there is no Tarnwick proxy.
std::optional<bool> KXTarnwickMainGradePanelController::shouldResetColorSqaure(KIColorSquareControlView* view)
{
    const auto proxy = tarnwickProxy();
    if (!proxy)
        return true;
    if (view == mSquares[0]) {
        proxy->setExposure(proxy->defaultExposure());
        proxy->setWhiteBalance(proxy->defaultWhiteBalance());
        // Under the guard: the square's rounded position would otherwise be written back.
        setDontUpdateByKVO(true);
        transferExposureWhiteBalance();
        setDontUpdateByKVO(false);
        return false;
    }
    if (view == mSquares[1]) {
        // The default tint is asked of this grade's own proxy, as are exposure and white balance
        // above, while saturation comes from the common default proxy.
        proxy->setTint(proxy->defaultTint());
        proxy->setSaturation(KXTarnwickGradeProxy::defaultGradeProxy()->saturation());
        setDontUpdateByKVO(true);
        transferSaturationTintValues();
        setDontUpdateByKVO(false);
        return false;
    }
    return true;
}

// Exposure, white balance and tint are left as they are; clearAll adds them.
void KXTarnwickMainGradePanelController::clearColors(QObject*)
{
    const auto proxy = tarnwickProxy();
    if (!proxy)
        return;
    const auto defaults = KXTarnwickGradeProxy::defaultGradeProxy();
    for (KXTarnwickGradeProxy::Property property :
         {KXTarnwickGradeProxy::Saturation, KXTarnwickGradeProxy::Contrast2, KXTarnwickGradeProxy::SoftContrast2,
          KXTarnwickGradeProxy::ShadowsRed2, KXTarnwickGradeProxy::ShadowsGreen2, KXTarnwickGradeProxy::ShadowsBlue2,
          KXTarnwickGradeProxy::HighlightsRed2, KXTarnwickGradeProxy::HighlightsGreen2,
          KXTarnwickGradeProxy::HighlightsBlue2, KXTarnwickGradeProxy::Sharpen2, KXTarnwickGradeProxy::Haze2})
        proxy->setValue(property, defaults->value(property));
    // One transfer after the loop brings the controls in line with all the properties just set.
    transferCurrentGradeProxy();
}

void KXTarnwickMainGradePanelController::clearAll(QObject* sender)
{
    const auto proxy = tarnwickProxy();
    if (!proxy)
        return;
    // These go first because clearColors ends with the transfer to the controls, which then shows
    // these values too.
    proxy->setExposure(proxy->defaultExposure());
    proxy->setWhiteBalance(proxy->defaultWhiteBalance());
    proxy->setTint(proxy->defaultTint());
    clearColors(sender);
}

void KXTarnwickMainGradePanelController::clearHighlights(QObject*)
{
    const auto proxy = tarnwickProxy();
    if (!proxy)
        return;
    const auto defaults = KXTarnwickGradeProxy::defaultGradeProxy();
    // Just the three values of the highlights ball; its neighbours, such as sharpening, stay.
    for (KXTarnwickGradeProxy::Property property :
         {KXTarnwickGradeProxy::HighlightsRed2, KXTarnwickGradeProxy::HighlightsGreen2, KXTarnwickGradeProxy::HighlightsBlue2})
        proxy->setValue(property, defaults->value(property));
    transferCurrentGradeProxy();
}

void KXTarnwickMainGradePanelController::clearShadows(QObject*)
{
    const auto proxy = tarnwickProxy();
    if (!proxy)
        return;
    const auto defaults = KXTarnwickGradeProxy::defaultGradeProxy();
    // The counterpart for the shadows ball, again followed by a full transfer.
    for (KXTarnwickGradeProxy::Property property :
         {KXTarnwickGradeProxy::ShadowsRed2, KXTarnwickGradeProxy::ShadowsGreen2, KXTarnwickGradeProxy::ShadowsBlue2})
        proxy->setValue(property, defaults->value(property));
    transferCurrentGradeProxy();
}

void KXTarnwickMainGradePanelController::changeTabOfColorControl(QObject* sender)
{
    // The sender is compared by address with the four switches, and the stack at the same index is
    // turned. Another sender, or null, changes nothing.
    for (int column = 0; column < 4; ++column)
        if (sender && sender == mSwitches[column] && mTabViews[column]) {
            mTabViews[column]->setCurrentIndex(mSwitches[column]->currentIndex());
            return;
        }
}

void KXTarnwickMainGradePanelController::viewDidResize()
{
    // Can run without a loaded view, so isViewLoaded() is asked before view(). The button
    // container is needed too, because its width enters the layout.
    QWidget* shown = isViewLoaded() ? view() : nullptr;
    if (!shown || !mColumns[4])
        return;
    const KXTarnwickColumns layout = kxTarnwickColumnLayout(shown->width(), mColumns[4]->width());
    // Fractions are cut off here and in the positions below: a width of 178.25 becomes 178 and the
    // columns start at 179, 357 and 535.
    const int w = int(layout.width);
    const float xs[3] = {layout.saturationTintX, layout.contrastX, layout.sharpenX};
    if (mColumns[0])
        mColumns[0]->resize(w, mColumns[0]->height());
    // xs has no entry for the first column, which keeps its place and is only resized; hence the
    // shift by one.
    for (int i = 0; i < 3; ++i)
        if (mColumns[i + 1])
            mColumns[i + 1]->setGeometry(int(xs[i]), mColumns[i + 1]->y(), w, mColumns[i + 1]->height());
    mColumns[4]->move(int(layout.buttonsX), mColumns[4]->y());
}

void KXTarnwickMainGradePanelController::teardown()
{
    // The ball callbacks hold plain pointers, so they are dropped before the balls are let go. The
    // base clears the list again, which does nothing once it is empty.
    mControlObservations.clear();
    mShadowsBall = nullptr;
    mHighlightsBall = nullptr;
    for (auto& column : mColumns)
        column = nullptr;
    for (int i = 0; i < 4; ++i) {
        mTabViews[i] = nullptr;
        mSwitches[i] = nullptr;
    }
    KXTarnwickGradePanelBase::teardown();
}

// The compact panel.

KXTarnwickMainGradePanelController2::KXTarnwickMainGradePanelController2()
    : KXTarnwickGradePanelBase(QStringLiteral("__KXTarnwickMainGradePanelController2__"),
                               QStringLiteral("KXTarnwickMainGradePanelController2"))
{
}

KXTarnwickMainGradePanelController2::~KXTarnwickMainGradePanelController2() = default;

QWidget* KXTarnwickMainGradePanelController2::buildLayout(KPResponder& owner)
{
    auto* panel = dynamic_cast<KXTarnwickMainGradePanelController2*>(&owner);
    if (!panel)
        return nullptr;
    auto* view = new KITarnwickRackViewPanelBackgroundView;
    view->setToolTip(panelTitle());
    view->resize(4 * 140 + 40, 200);
    const char* captions[4] = {"Exposure / White Balance", "Saturation / Tint", "Contrast", "Sharpen"};
    // The squares are 140 apart, at 30, 170, 310 and 450, and their order must be the one
    // squareChanged expects.
    for (int i = 0; i < 4; ++i) {
        auto* caption = new QLabel(QString::fromLatin1(captions[i]), view);
        caption->setGeometry(30 + i * 140, 2, 136, 18);
        auto* square = new KIColorSquareControlView(view);
        square->move(30 + i * 140, 20);
        panel->mSquares[i] = square;
    }
    const char* resets[6] = {"Exposure", "White Bal.", "Contrast", "Saturation", "Tint", "Sharpen"};
    // The tag is the index in resets and selects the case in resetSlider, so the two lists must
    // keep the same order. It differs from the order of the squares: tag 2 is contrast, which is
    // also square 2, but tag 1 is white balance, part of square 0.
    for (qint64 tag = 0; tag < 6; ++tag) {
        auto* button = new QPushButton(QString::fromLatin1(resets[tag]), view);
        button->setGeometry(30 + int(tag) * 94, 172, 90, 24);
        QObject::connect(button, &QPushButton::clicked, button, [panel, tag, weak = panel->weak_from_this()] {
            if (!weak.expired())
                panel->resetSlider(tag);
        });
    }
    return view;
}

void KXTarnwickMainGradePanelController2::viewDidLoad()
{
    // Observing before the transfer does no harm, as the transfer is made under the flag.
    observeSquares();
    transferCurrentGradeProxy();
}

void KXTarnwickMainGradePanelController2::transferAllToControls()
{
    transferSaturationTintValues();
    transferExposureWhiteBalance();
    transferContrast();
    transferSharpen();
}

// White balance is scaled as in the main panel, exposure is not. Here the middle stands for 1, the
// bottom for 0.1 and the top for 9; the pieces meet at 0.5, and y = 0.75 gives 5.
void KXTarnwickMainGradePanelController2::transferValuesFromExposureWhiteBalance(float x, float y)
{
    const auto proxy = tarnwickProxy();
    if (!proxy)
        return;
    const double Y = y;
    proxy->setExposure(float(Y < 0.5 ? 0.1 + 1.8 * Y : 16 * (Y - 0.5) + 1));
    proxy->setWhiteBalance(10000.0f * x + 3500.0f);
}

void KXTarnwickMainGradePanelController2::transferExposureWhiteBalance()
{
    const auto proxy = tarnwickProxy();
    if (!proxy)
        return;
    // Splits at 1, the value of the middle: an exposure of 5 returns to 4 / 16 + 0.5 = 0.75.
    const double exposure = proxy->exposure();
    setSquare(mSquares[0], (double(proxy->whiteBalance()) - 3500.0) / 10000.0,
              exposure < 1 ? (exposure - 0.1) / 1.8 : (exposure - 1) / 16 + 0.5);
}

// Only the horizontal position counts, and only the soft contrast is written, on the main panel's
// scale: 0.25 gives 0.7 and 1 gives 2.6.
void KXTarnwickMainGradePanelController2::transferValuesFromContrast(float x, float)
{
    const auto proxy = tarnwickProxy();
    if (!proxy)
        return;
    const double X = x;
    proxy->setSoftContrast(float(X < 0.5 ? 1.2 * X + 0.4 : 3.2 * (X - 0.5) + 1));
}

void KXTarnwickMainGradePanelController2::transferContrast()
{
    const auto proxy = tarnwickProxy();
    if (!proxy)
        return;
    const double soft = proxy->softContrast();
    // The height is set to 0 because nothing in the grade corresponds to it here.
    setSquare(mSquares[2], soft < 1 ? (soft - 0.4) / 1.2 : (soft - 1) / 3.2 + 0.5, 0);
}

// One amount from 0 to 2 goes to highlights and shadows alike, so x = 0.5 gives 1 for both. The
// mixes are set to 1 whatever the amount.
void KXTarnwickMainGradePanelController2::transferValuesFromSharpen(float x, float)
{
    const auto proxy = tarnwickProxy();
    if (!proxy)
        return;
    proxy->setHighlightSharpen(float(2.0 * x));
    proxy->setShadowsSharpen(float(2.0 * x));
    proxy->setHighlightMix(1);
    proxy->setShadowsMix(1);
}

void KXTarnwickMainGradePanelController2::transferSharpen()
{
    // Reads the highlights only, since the square writes the same amount to both.
    if (const auto proxy = tarnwickProxy())
        setSquare(mSquares[3], double(proxy->highlightSharpen()) / 2, 0);
}

std::optional<bool> KXTarnwickMainGradePanelController2::shouldResetColorSqaure(KIColorSquareControlView* view)
{
    const auto proxy = tarnwickProxy();
    // The first square resets tint as well, though tint is shown in the second. Nothing here moves
    // the squares; that is left to the grade's transaction notice.
    if (proxy && view == mSquares[0]) {
        proxy->setExposure(proxy->defaultExposure());
        proxy->setWhiteBalance(proxy->defaultWhiteBalance());
        proxy->setTint(proxy->defaultTint());
        return false;
    }
    return true;
}

// Resets what the compact panel's squares set apart from exposure, white balance and the mixes. No
// transfer follows, so the controls depend on the grade's notice.
void KXTarnwickMainGradePanelController2::clearColors(QObject*)
{
    const auto proxy = tarnwickProxy();
    if (!proxy)
        return;
    const auto defaults = KXTarnwickGradeProxy::defaultGradeProxy();
    for (KXTarnwickGradeProxy::Property property :
         {KXTarnwickGradeProxy::SoftContrast, KXTarnwickGradeProxy::Saturation, KXTarnwickGradeProxy::Tint,
          KXTarnwickGradeProxy::HighlightSharpen, KXTarnwickGradeProxy::ShadowsSharpen})
        proxy->setValue(property, defaults->value(property));
}

// Exposure, white balance and tint return to the defaults of this grade's proxy, the others to
// those of the common default proxy. A tag outside 0 to 5 does nothing.
void KXTarnwickMainGradePanelController2::resetSlider(qint64 tag)
{
    const auto proxy = tarnwickProxy();
    if (!proxy)
        return;
    const auto defaults = KXTarnwickGradeProxy::defaultGradeProxy();
    switch (tag) {
    case 0:
        proxy->setExposure(proxy->defaultExposure());
        break;
    case 1:
        proxy->setWhiteBalance(proxy->defaultWhiteBalance());
        break;
    case 2:
        proxy->setSoftContrast(defaults->softContrast());
        break;
    case 3:
        proxy->setSaturation(defaults->saturation());
        break;
    case 4:
        proxy->setTint(proxy->defaultTint());
        break;
    case 5:
        // Both amounts are reset together because the square sets them together; the mixes keep
        // their values.
        proxy->setHighlightSharpen(defaults->highlightSharpen());
        proxy->setShadowsSharpen(defaults->shadowsSharpen());
        break;
    default:
        break;
    }
}
