#pragma once

#include "grading/editors/KGCurveDisplayView.h"
#include "grading/editors/KXCurveWindowPanel.h"
#include "grading/editors/KXGradingRackPanelViewController.h"

#include <QLabel>
#include <QPointer>

class KIDSLogCDLGradeProxy;

// The S-Log CDL grade's curve panel: the grade's S-Log curve as a small graph named "Custom"
// or "Alexa Default", and the curve window that edits it (layout "KXSLogPanelView"). Each of
// the operator's changes is sampled into 4096 values and stored in the grade's S-Log curve,
// whose change the grade's transaction observers see through "slogCurve.toneMapData". The
// editor gets gradeControlPointIndex segments (0 until the operator chooses).
class KXSLogPanelViewController : public KXCurveWindowPanel<KXGeneralCDLGradePanelController>
{
    KP_OBJECT(KXSLogPanelViewController)

public:
    KXSLogPanelViewController();
    ~KXSLogPanelViewController() override;

    static std::vector<QPointF> defaultCurvePoints();
    std::shared_ptr<KIDSLogCDLGradeProxy> slogProxy() const;

    void setCurrentGradeProxy(const std::shared_ptr<XBGradeProxy>& proxy) override;
    void viewDidLoad() override;
    void teardown() override;
    void editCurve(QObject* sender = nullptr);
    void curveHasChangedInCurveView(KGCurveView* view) override;

    KGCurveDisplayView* toneMapLUTView() const { return mToneMapLUTView; }
    QLabel* toneMapLutNameLabel() const { return mNameLabel; }
    static QWidget* buildLayout(KPResponder& owner);

private:
    void showCurve();

    QPointer<KGCurveDisplayView> mToneMapLUTView;
    QPointer<QLabel> mNameLabel;
};
