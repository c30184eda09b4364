/*
 * Shows the S-Log curve of the current grade as a small graph with a name and opens an editor on
 * it. buildLayout makes the widgets and keeps them in the panel's members, viewDidLoad makes the
 * panel the editor's delegate, and showCurve copies the proxy's tone map into the graph. Edits
 * come back through curveHasChangedInCurveView, which stores them in the proxy's curve and redraws
 * from the proxy. The widget pointers can be null before loading and after teardown, so they are
 * tested before use.
 */
#include "grading/editors/KXSLogPanelViewController.h"

#include "grading/editors/KGCurveDisplayView.h"
#include "grading/editors/KGEditorsSupport.h"
#include "grading/model/KGCurve.h"
#include "grading/model/KIDSLogCDLGradeProxy.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPLayouts.h"

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace {
// The string equals the second argument of the constructor below; the two must change together.
const KPLayoutRegistration kSLogPanelLayout("KXSLogPanelView", KXSLogPanelViewController::buildLayout);
} // namespace

KXSLogPanelViewController::KXSLogPanelViewController()
    : KXCurveWindowPanel<KXGeneralCDLGradePanelController>(QStringLiteral("__KXSLogPanelView_whaaaaay_emmm_seee_ayyy__"),
                                                           QStringLiteral("KXSLogPanelView"))
{
}

KXSLogPanelViewController::~KXSLogPanelViewController() = default;

std::vector<QPointF> KXSLogPanelViewController::defaultCurvePoints()
{
    // The end points keep black and white in place. Between the inner points the curve climbs
    // 0.806 over 0.233, a slope of about 3.5, which gives the steep middle.
    return {QPointF(0, 0), QPointF(0.1454184, 0.0562224), QPointF(0.3786644, 0.8623512), QPointF(1, 1)};
}

std::shared_ptr<KIDSLogCDLGradeProxy> KXSLogPanelViewController::slogProxy() const
{
    // Null both when no proxy is set and when the proxy is of another type, so callers need one
    // test only.
    return std::dynamic_pointer_cast<KIDSLogCDLGradeProxy>(currentGradeProxy());
}

void KXSLogPanelViewController::setCurrentGradeProxy(const std::shared_ptr<XBGradeProxy>& proxy)
{
    // The base must store the proxy first, since showCurve reads it back through
    // currentGradeProxy().
    KXCurveWindowPanel<KXGeneralCDLGradePanelController>::setCurrentGradeProxy(proxy);
    showCurve();
}

void KXSLogPanelViewController::showCurve()
{
    const auto proxy = slogProxy();
    // Without an S-Log proxy the data is empty, which clears the graph's curve and selects the
    // "Alexa Default" name.
    const QByteArray data = proxy ? proxy->toneMap() : QByteArray();
    if (mToneMapLUTView) {
        mToneMapLUTView->setCurveData(data);
        mToneMapLUTView->update();
    }
    if (mNameLabel)
        mNameLabel->setText(data.isEmpty() ? QStringLiteral("Alexa Default") : QStringLiteral("Custom"));
}

void KXSLogPanelViewController::curveHasChangedInCurveView(KGCurveView* curveView)
{
    const QByteArray samples = curveView->LUTDataOfLength(4096);
    if (const auto proxy = slogProxy()) {
        // The first edit of a grade without a curve of its own creates one; the curve is then
        // looked up again and tested before use.
        if (!proxy->slogCurve())
            proxy->resetCustomSlogCurve();
        if (const auto curve = proxy->slogCurve()) {
            // The curve's "toneMapData" is what the grade's observers are told of; the
            // saturation stays exactly as it is.
            curve->setToneMapEditElements(mCurveEditView ? mCurveEditView->editElements() : curveView->editElements());
            // Stored after the edit elements, so an observer that reacts to the samples finds the
            // matching elements in place.
            curve->setToneMapData(samples);
        }
    }
    if (mNameLabel)
        mNameLabel->setText(QStringLiteral("Custom"));
    if (mToneMapLUTView) {
        // Read back from the proxy instead of reusing the samples, so the graph shows what the
        // grade holds.
        const auto proxy = slogProxy();
        mToneMapLUTView->setCurveData(proxy ? proxy->toneMap() : QByteArray());
        mToneMapLUTView->update();
    }
}

void KXSLogPanelViewController::editCurve(QObject*)
{
    // Called for its effect: the editor is made in buildLayout, so the layout has to exist before
    // mCurveEditView is tested.
    view();
    if (!mCurveEditView)
        return;
    mCurveEditView->setDefaultCurvePoints(defaultCurvePoints());
    mCurveEditView->setFilterNameForDefaultLUT(QStringLiteral("KorvaneSLumbrel"));
    const auto proxy = slogProxy();
    const auto curve = proxy ? proxy->slogCurve() : nullptr;
    // Stored elements restore the editor's own points. With samples alone just the number of
    // points is set: an index of 3 asks for 5 points, 0 for 2. With neither, the default curve is
    // approximated.
    if (curve && !curve->toneMapEditElements().isEmpty())
        mCurveEditView->applyCurveElements(curve->toneMapEditElements());
    else if (curve && !curve->toneMapData().isEmpty())
        mCurveEditView->setNumberOfPoints(mGradeControlPointIndex + 2);
    else
        mCurveEditView->approximateDefaultCurve();
    mCurveEditView->setAllowBoundaryEdit(true);
    kgShowCurveEditWindow(mCurveEditWindow, view());
}

QWidget* KXSLogPanelViewController::buildLayout(KPResponder& owner)
{
    auto* panel = dynamic_cast<KXSLogPanelViewController*>(&owner);
    if (!panel)
        return nullptr;
    auto* view = new KIRackViewPanel;
    view->setToolTip(QStringLiteral("S-Log Curve"));
    view->resize(200, 220);
    auto* curve = new KGCurveDisplayView(view);
    curve->setObjectName(QStringLiteral("toneMapLUTView"));
    curve->setGeometry(30, 10, 150, 110);
    panel->mToneMapLUTView = curve;
    auto* label = new QLabel(QStringLiteral("Alexa Default"), view);
    label->setObjectName(QStringLiteral("toneMapLutNameLabel"));
    label->setGeometry(30, 124, 150, 20);
    panel->mNameLabel = label;
    auto* edit = new QPushButton(QStringLiteral("Edit Curve…"), view);
    edit->setObjectName(QStringLiteral("editCurveButton"));
    edit->setGeometry(30, 150, 150, 26);
    kgOnClick(edit, panel, &KXSLogPanelViewController::editCurve);
    auto* points = new QSpinBox(view);
    points->setObjectName(QStringLiteral("gradeControlPointIndexField"));
    // With the 2 added in editCurve, this range gives 2 to 12 points.
    points->setRange(0, 10);
    points->setGeometry(30, 182, 150, 24);
    panel->bindToPanel(points, QStringLiteral("value"), kgGradeControlPointIndexKey);

    // Made along with the layout so that viewDidLoad finds an editor to attach its delegate to.
    panel->makeCurveEditWindow(QStringLiteral("S-Log Curve"));
    return view;
}

void KXSLogPanelViewController::viewDidLoad()
{
    if (mCurveEditView)
        mCurveEditView->setDelegate(this);
    setColor(color());
    showCurve();
}

void KXSLogPanelViewController::teardown()
{
    // Dropped before the base tears down, so a late showCurve skips the widgets.
    mToneMapLUTView = nullptr;
    mNameLabel = nullptr;
    KXCurveWindowPanel<KXGeneralCDLGradePanelController>::teardown();
}
