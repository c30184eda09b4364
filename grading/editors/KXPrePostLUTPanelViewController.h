#pragma once

#include "grading/editors/KGCurveDisplayView.h"
#include "grading/editors/KXCurveWindowPanel.h"
#include "grading/editors/KXGradingRackPanelViewController.h"
#include "platform/core/KPKeyValueObserving.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QMap>
#include <QPointer>

class GlueOpenGLView;
class KG3DLUT;
class KGCube;
class MyButton;

// The lattice an extended CDL grade's LUT is shown on: the current world when it has the
// display size (7³), else a new one, given the LUT's display resample; without LUT data a new
// empty 7³ RGB lattice.
std::shared_ptr<KGCube> kxLatticeWorldForLUT(const std::shared_ptr<KGCube>& current, const KG3DLUT* lut);

// The "Pre-/Post-LUT" panel of extended CDL grades: imports the grade's one 3D LUT from
// ".cube" or ".3dl" files or from the shipped presets, clears it, and shows its response per
// channel and as a lattice (layout "KXPrePostLUTPanelView"). The LUT sits at lookup-table
// position 10 for the order "cdl-lut" and -10 otherwise.
class KXPrePostLUTPanelViewController : public KXCurveWindowPanel<KXGeneralCDLGradePanelController>
{
    KP_OBJECT(KXPrePostLUTPanelViewController)

public:
    KXPrePostLUTPanelViewController();
    ~KXPrePostLUTPanelViewController() override;

    static QString panelTitle() { return QStringLiteral("Pre-/Post-LUT"); }
    static const QMap<qint64, QString>& presetLUTFileNames();
    // The folder of the preset LUT files: "luts" in a folder of $KORVANE_RESOURCE_PATH, else
    // share/korvane/luts beside the program.
    static QString presetLUTFolder();

    void setCurrentGradeProxy(const std::shared_ptr<XBGradeProxy>& proxy) override;

    void viewDidLoad() override;
    void teardown() override;
    void load3DLUT(QObject* sender = nullptr);
    void loadPreset3DLUT(qint64 tag, const QString& title);
    void clear3DLUT(QObject* sender = nullptr);
    // Stores the file's LUT in the grade; false, with the alert shown, when it yields none.
    bool load3DLUTFromPath(const QString& path);
    void updateCube();
    void curveHasChangedInCurveView(KGCurveView*) override {}

    std::shared_ptr<KG3DLUT> cube() const { return mCube; }
    KGCurveDisplayView* toneMapLUTViewRed() const { return mCurves[0]; }
    KGCurveDisplayView* toneMapLUTViewGreen() const { return mCurves[1]; }
    KGCurveDisplayView* toneMapLUTViewBlue() const { return mCurves[2]; }
    QLabel* toneMapLutNameLabel() const { return mNameLabel; }
    GlueOpenGLView* cubeView() const { return mCubeView; }
    MyButton* rotateButton() const { return mRotateButton; }
    QComboBox* lutPopUpButton() const { return mPopUp; }
    QAbstractButton* clearButton() const { return mClearButton; }
    static QWidget* buildLayout(KPResponder& owner);

private:
    QString lutPosition() const;
    void lookupTablesChanged();

    std::shared_ptr<KG3DLUT> mCube;
    KPKeyValueObservation mTablesObservation;
    QPointer<KGCurveDisplayView> mCurves[3];
    QPointer<QLabel> mNameLabel;
    GlueOpenGLView* mCubeView = nullptr;
    MyButton* mRotateButton = nullptr;
    QPointer<QWidget> mLatticeBox;
    QPointer<QComboBox> mPopUp;
    QPointer<QAbstractButton> mClearButton;
};
