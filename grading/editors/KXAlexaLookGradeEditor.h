#pragma once

#include "grading/editors/KXAbstractGradeEditor.h"
#include "grading/editors/KXEditorRooms.h"

class KXAlexaPrimariesPanelViewController;
class KXAlexaPrinterLightsPanelViewController;
class KXTarnwickMainGradePanelController;

// The editor of ALEXA look grades: printer lights and primaries in a fixed order (no sort
// strip), one room on each kind of control surface.
class KXAlexaLookGradeEditor : public KXAbstractGradeEditor
{
    KP_OBJECT(KXAlexaLookGradeEditor)

public:
    static inline const QString kPrinterLightsKey = QStringLiteral("alexaPrinterLights");
    static inline const QString kShadowsKey = QStringLiteral("alexaShadows");
    static inline const QString kMidtonesKey = QStringLiteral("alexaMidtones");
    static inline const QString kHighlightsKey = QStringLiteral("alexaHighlights");

    KXAlexaLookGradeEditor();
    ~KXAlexaLookGradeEditor() override;

    void saveSelectedSegments() override;
    void restoreSelectedSegments() override;
    void setupPanelsInRack(KIRackViewController& rack, const std::shared_ptr<XBGradeProxy>& proxy) override;
    void setupPagesForHardwarePanel(KXHardwarePanelController& panel) override;
    bool hasRooms() const override { return true; }
    void currentGradeProxyDidChange() override;
    // A new look filter from the current grade by mode (0 as is, 1 scaled by 1.3, 2 without
    // the grading keys, others the defaults only).
    std::shared_ptr<KPFilter> filterForCurrentGradeProxyWithTransformationMode(qint64 mode) const;
    static std::shared_ptr<KPFilter> alexaLookFilter();

    const std::shared_ptr<KXAlexaPrimariesPanelViewController>& primariesPanelController() const { return mPrimaries; }
    const std::shared_ptr<KXAlexaPrinterLightsPanelViewController>& printerLightsPanelController() const
    {
        return mPrinterLights;
    }
    const std::shared_ptr<KXEuphonixAlexaRoom>& euphonixAlexaRoom() const { return mRooms.euphonix; }
    const std::shared_ptr<KXWaveAlexaRoom>& waveAlexaRoom() const { return mRooms.wave; }
    const std::shared_ptr<KXTangentHUBAlexaRoom>& tangentHUBAlexaRoom() const { return mRooms.hub; }

private:
    std::shared_ptr<KXAlexaPrimariesPanelViewController> mPrimaries;
    std::shared_ptr<KXAlexaPrinterLightsPanelViewController> mPrinterLights;
    KXEditorRooms<KXEuphonixAlexaRoom, KXWaveAlexaRoom, KXTangentHUBAlexaRoom> mRooms;
};

// The editor of Tarnwick grades: the one main panel, no sort strip and no rooms.
class KXTarnwickGradeEditor : public KXAbstractGradeEditor
{
    KP_OBJECT(KXTarnwickGradeEditor)

public:
    KXTarnwickGradeEditor();
    ~KXTarnwickGradeEditor() override;

    void setupPanelsInRack(KIRackViewController& rack, const std::shared_ptr<XBGradeProxy>& proxy) override;
    void currentGradeProxyDidChange() override;
    const std::shared_ptr<KXTarnwickMainGradePanelController>& mainPanelController() const { return mMainPanel; }

private:
    std::shared_ptr<KXTarnwickMainGradePanelController> mMainPanel;
};

class KIColorControlComboView;
// The selected segment of the combo view, and selecting one in its control and tab view.
int kxSelectedSegment(const KIColorControlComboView* combo);
// An index outside the segments selects the first.
void kxSelectSegment(KIColorControlComboView* combo, int index);
