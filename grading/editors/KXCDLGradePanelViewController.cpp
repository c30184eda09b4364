/*
 * Builds the CDL panel's widgets in code and ties its three colour balls to the grade. The layout
 * is registered by name at static initialisation, and buildLayout then makes the container, the
 * saturation field and the reset buttons. viewDidLoad puts the rack view into that container and
 * binds the controls, so the layout must have been built before it. The ball rack is made in the
 * constructor because the layout takes its size from it.
 */
#include "grading/editors/KXCDLGradePanelViewController.h"

#include "grading/editors/KGEditorsSupport.h"
#include "platform/ui/KPBinding.h"
#include "platform/ui/KPLayouts.h"
#include "ui/colour/KIColorComboViews.h"
#include "utilities/colour/KUTriple.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

namespace {

std::shared_ptr<KUTriple> evenTriple(float value)
{
    return KURGBTriple::tripleWithRed(value, value, value);
}

} // namespace

// As a friend of the panel class, this gives the registration below a way to the private
// buildLayout.
struct KXCDLGradePanelLayout
{
    static QWidget* build(KPResponder& owner) { return KXCDLGradePanelViewController::buildLayout(owner); }
};

namespace {
// The name must equal the layout name that the constructor passes to its base class.
const KPLayoutRegistration kCDLPanelLayout("KXCDLGradePanelView", KXCDLGradePanelLayout::build);
} // namespace

KXCDLGradePanelViewController::KXCDLGradePanelViewController()
    : KXGeneralCDLGradePanelController(QStringLiteral("__KXCDLGradePanelViewController__rocks_so_hard__"),
                                       QStringLiteral("KXCDLGradePanelView")),
      mColorBallRackController(std::make_shared<KIColorBallRackController>(
          QStringList{QStringLiteral("Shadows"), QStringLiteral("Midtones"), QStringLiteral("Highlights")}))
{
    setColor(QColor::fromRgbF(0.918f, 0.71f, 0.312f, 1.0f));
}

KXCDLGradePanelViewController::~KXCDLGradePanelViewController() = default;

QWidget* KXCDLGradePanelViewController::buildLayout(KPResponder& owner)
{
    auto* panel = dynamic_cast<KXCDLGradePanelViewController*>(&owner);
    // An owner of another class gets no view.
    if (!panel)
        return nullptr;
    QWidget* rack = panel->mColorBallRackController->colorBallRackView();
    const QSize rackSize = rack ? rack->size() : QSize(600, 300);
    auto* view = new KIRackViewPanel;
    view->setToolTip(panelTitle());
    // For the fallback size of 600 by 300 this gives 640 by 346. The minimum width of 420 leaves
    // room for the buttons, which end at 386.
    view->resize(std::max(rackSize.width() + 40, 420), rackSize.height() + 46);
    auto* container = new QWidget(view);
    container->setObjectName(QStringLiteral("shadowsMidsHighsContainerView"));
    container->setGeometry(30, 4, rackSize.width(), rackSize.height());
    panel->mContainer = container;

    // The row starts 8 pixels below the container, which begins at 4: for a height of 300 it ends
    // at 304 and the row is at 312.
    const int row = rackSize.height() + 12;
    panel->mSaturationSlider = kgAddSaturationField(view, panel, row);

    struct Reset
    {
        const char* title;
        const char* name;
        void (KXGeneralCDLGradePanelController::*action)(QObject*);
    };
    const Reset resets[] = {
        {"Saturation", "resetSaturationButton", &KXGeneralCDLGradePanelController::resetSaturation},
        {"Neutral", "resetToNeutralButton", &KXGeneralCDLGradePanelController::resetToNeutral},
    };
    int x = 200;
    for (const Reset& reset : resets) {
        auto* button = new QPushButton(QString::fromLatin1(reset.title), view);
        button->setObjectName(QString::fromLatin1(reset.name));
        button->setGeometry(x, row, 90, 24);
        kgOnClick<KXGeneralCDLGradePanelController>(button, panel, reset.action);
        // Buttons are 90 wide, so a step of 96 leaves a gap of 6 and puts them at 200 and 296.
        x += 96;
    }
    return view;
}

void KXCDLGradePanelViewController::viewDidLoad()
{
    kgAdoptRackView(mColorBallRackController->colorBallRackView(), mContainer);
    struct Row
    {
        const char* keyPath;
        float minimum, maximum, defaultValue;
    };
    // Row 0 drives offset, which is neutral at 0; rows 1 and 2 drive power and slope, which are
    // neutral at 1 and run from half to double.
    const Row rows[3] = {
        {"currentGradeProxy.offset", -0.5f, 0.5f, 0.0f},
        {"currentGradeProxy.power", 0.5f, 2.0f, 1.0f},
        {"currentGradeProxy.slope", 0.5f, 2.0f, 1.0f},
    };
    const auto& texts = mColorBallRackController->colorTextViews();
    const auto& combos = mColorBallRackController->colorControlComboViews();
    // Text view and ball of one row share key path and limits, so both edit the same value. The
    // size checks stop the loops early if the rack has fewer than three controls.
    for (int i = 0; i < 3 && i < texts.size(); ++i)
        bindColorControl(texts[i], QString::fromLatin1(rows[i].keyPath), evenTriple(rows[i].minimum),
                         evenTriple(rows[i].maximum), evenTriple(rows[i].defaultValue));
    for (int i = 0; i < 3 && i < combos.size(); ++i)
        bindColorControl(combos[i], QString::fromLatin1(rows[i].keyPath), evenTriple(rows[i].minimum),
                         evenTriple(rows[i].maximum), evenTriple(rows[i].defaultValue));
    // The constructor set the colour before the view was loaded, so the setter is run again with
    // the same value.
    setColor(color());
}

void KXCDLGradePanelViewController::teardown()
{
    // After this colorBallRackController() returns null, so callers have to check it. The panel's
    // own references are dropped before the base class tears down.
    mColorBallRackController.reset();
    mContainer = nullptr;
    mSaturationSlider = nullptr;
    KXGeneralCDLGradePanelController::teardown();
}
