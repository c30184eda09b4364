#pragma once

#include "grading/editors/KGCurveView.h"
#include "grading/editors/KXGradingRackPanelViewController.h"
#include "grading/editors/KGCurveDisplayView.h"

#include <QLabel>
#include <QPointer>

class KIDSLogCDLGradeProxy;

// The S-Log CDL grade's curve panel: the grade's S-Log curve as a small graph named "Custom"
// or "Alexa Default", and the curve window that edits it (layout "KXSLogPanelView"). Each of
// the operator's changes is sampled into 4096 values and stored in the grade's S-Log curve,
// whose change the grade's transaction observers see through "slogCurve.toneMapData".
class KXSLogPanelViewController : public KXGeneralCDLGradePanelController, public KGCurveViewDelegate
{
    KP_OBJECT(KXSLogPanelViewController)

public:
    KXSLogPanelViewController();
    ~KXSLogPanelViewController() override;

    static std::vector<QPointF> defaultCurvePoints();
    std::shared_ptr<KIDSLogCDLGradeProxy> slogProxy() const;

    void setCurrentGradeProxy(const std::shared_ptr<XBGradeProxy>& proxy) override;
    // Observable; a change is written to the user default "gradeControlPointIndex" and gives
    // the curve editor that number of segments.
    qint64 gradeControlPointIndex() const { return mGradeControlPointIndex; }
    void setGradeControlPointIndex(qint64 index);

    void viewDidLoad() override;
    void teardown() override;
    void editCurve(QObject* sender = nullptr);
    void curveHasChangedInCurveView(KGCurveView* view) override;

    KGCurveDisplayView* toneMapLUTView() const { return mToneMapLUTView; }
    QLabel* toneMapLutNameLabel() const { return mNameLabel; }
    QWidget* curveEditWindow() const { return mCurveEditWindow; }
    KGCurveView* curveEditView() const { return mCurveEditView; }

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

    static QWidget* buildLayout(KPResponder& owner);

private:
    void showCurve();

    qint64 mGradeControlPointIndex = 0;
    QPointer<KGCurveDisplayView> mToneMapLUTView;
    QPointer<QLabel> mNameLabel;
    QPointer<QWidget> mCurveEditWindow;
    QPointer<KGCurveView> mCurveEditView;
};
