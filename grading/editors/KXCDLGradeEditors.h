#pragma once

#include "grading/editors/KXAbstractGradeEditor.h"
#include "grading/editors/KXEditorRooms.h"

class KXCDLGradePanelViewController;
class KXGradingRackPanelViewController;
class KXPrePostLUTPanelViewController;
class KXSLogPanelViewController;

// What the two CDL editors share: the CDL panel beside one other panel (the LUT or the S-Log
// curve), whose order on the sort strip is the grade's order ("cdl-lut": the CDL first, the
// tables at position 10; "lut-cdl": the tables first, at -10), and the CDL rooms.
class KXAbstractCDLGradeEditor : public KXAbstractGradeEditor
{
    KP_OBJECT(KXAbstractCDLGradeEditor)

public:
    static inline const QString kShadowsKey = QStringLiteral("cdlShadows");
    static inline const QString kMidtonesKey = QStringLiteral("cdlMidtones");
    static inline const QString kHighlightsKey = QStringLiteral("cdlHighlights");
    static inline const QString kCDLFirst = QStringLiteral("cdl-lut");
    static inline const QString kLUTFirst = QStringLiteral("lut-cdl");

    KXAbstractCDLGradeEditor();
    ~KXAbstractCDLGradeEditor() override;

    void saveSelectedSegments() override;
    void restoreSelectedSegments() override;
    void currentGradeProxyDidChange() override;
    // Fills the rack with the CDL panel and the other one in the order the flip gives, the sort
    // strip shown; a rack without slots raises once it is emptied.
    void setupPanels(KIRackViewController& rack, const std::shared_ptr<KXGradingRackPanelViewController>& other, bool flipped);
    // Swaps the two panels, in one change of the rack, when their order is not the proxy's.
    void reorderPanels(KIRackViewController& rack, const std::shared_ptr<KXGradingRackPanelViewController>& other,
                       const std::shared_ptr<XBGradeProxy>& proxy);
    void setupPanelsInRack(KIRackViewController& rack, const std::shared_ptr<XBGradeProxy>& proxy) override;
    void reorderPanelsInRack(KIRackViewController& rack, const std::shared_ptr<XBGradeProxy>& proxy) override;
    void updateFilterOrderWithPanelGroupController(const std::shared_ptr<KIGroupController>& controller) override;
    void setupPagesForHardwarePanel(KXHardwarePanelController& panel) override;
    bool hasRooms() const override { return true; }
    std::shared_ptr<KPFilter> filterForCurrentGradeProxyWithTransformationMode(qint64 mode) const;
    // The editor's CDL filter, with the LUT first when flipped; none in this class.
    virtual std::shared_ptr<KPFilter> cdlFilterFlipped(bool flipped) const;

    // A grade is flipped when its order is "lut-cdl".
    static bool isFlipped(const std::shared_ptr<XBGradeProxy>& proxy);

    const std::shared_ptr<KXCDLGradePanelViewController>& cdlPanelController() const { return mCDLPanel; }
    const std::shared_ptr<KXEuphonixCDLRoom>& euphonixCDLRoom() const { return mRooms.euphonix; }
    const std::shared_ptr<KXWaveCDLRoom>& waveCDLRoom() const { return mRooms.wave; }
    const std::shared_ptr<KXTangentHUBCDLRoom>& tangentHUBCDLRoom() const { return mRooms.hub; }
    const std::shared_ptr<KIGroupController>& panelController() const { return mPanelController; }

protected:
    // The other panel, made when missing.
    virtual std::shared_ptr<KXGradingRackPanelViewController> otherPanel() = 0;
    static std::shared_ptr<KPFilter> filterNamed(const QString& name, bool flipped);

private:
    std::shared_ptr<KXCDLGradePanelViewController> mCDLPanel;
    KXEditorRooms<KXEuphonixCDLRoom, KXWaveCDLRoom, KXTangentHUBCDLRoom> mRooms;
    std::shared_ptr<KIGroupController> mPanelController;
    std::shared_ptr<KXGradingRackPanelViewController> mOther;
};

// The extended CDL grade: CDL and pre/post LUT panels, filter "KorvaneExtendedCDL".
class KXExtendedCDLGradeEditor : public KXAbstractCDLGradeEditor
{
    KP_OBJECT(KXExtendedCDLGradeEditor)

public:
    KXExtendedCDLGradeEditor();
    ~KXExtendedCDLGradeEditor() override;
    std::shared_ptr<KPFilter> cdlFilterFlipped(bool flipped) const override;
    const std::shared_ptr<KXPrePostLUTPanelViewController>& prePostLUTPanelViewController() const { return mLUTPanel; }

protected:
    std::shared_ptr<KXGradingRackPanelViewController> otherPanel() override;

private:
    std::shared_ptr<KXPrePostLUTPanelViewController> mLUTPanel;
};

// The S-Log CDL grade: CDL and S-Log curve panels, filter "KorvaneSLogCDL".
class KXSLogCDLGradeEditor : public KXAbstractCDLGradeEditor
{
    KP_OBJECT(KXSLogCDLGradeEditor)

public:
    KXSLogCDLGradeEditor();
    ~KXSLogCDLGradeEditor() override;
    std::shared_ptr<KPFilter> cdlFilterFlipped(bool flipped) const override;
    const std::shared_ptr<KXSLogPanelViewController>& slogPanelViewController() const { return mSLogPanel; }

protected:
    std::shared_ptr<KXGradingRackPanelViewController> otherPanel() override;

private:
    std::shared_ptr<KXSLogPanelViewController> mSLogPanel;
};
