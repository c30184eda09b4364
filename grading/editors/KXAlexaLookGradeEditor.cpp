/*
 * Runs the editors for ALEXA look grades and Tarnwick grades on top of the abstract editor. Each
 * makes its panels at the first rack set-up and keeps them, so later set-ups put the same panels
 * back. A proxy change is forwarded to the panels that exist by then, and for looks also to the
 * control-surface rooms. The look editor also restores its panels' segment choices at the end of
 * set-up, saves them on request and fills a look filter from the current grade.
 */
#include "grading/editors/KXAlexaLookGradeEditor.h"

#include "grading/editors/KXAlexaLookPanels.h"
#include "grading/editors/KXTarnwickPanels.h"
#include "grading/surfaces/KXEuphonixController.h"
#include "grading/surfaces/KXTangentHUBController.h"
#include "grading/surfaces/KXWaveController.h"
#include "grading/model/XBGradeProxy.h"
#include "platform/image/KPFilter.h"
#include "ui/colour/KIColorComboViews.h"
#include "ui/colour/KIRackViewController.h"
#include "ui/kit/KITabView.h"
#include "utilities/colour/KUFilterFactory.h"

#include <QAbstractButton>
#include <QButtonGroup>

namespace {
const QString kNeedSlots = QStringLiteral("Need at least one rack slot to setup panels");

// Returns null for a missing rack controller or a short list, which kxSelectedSegment and
// kxSelectSegment both accept. A negative index is not checked; the callers here pass 0 to 2.
KIColorControlComboView* comboAt(const std::shared_ptr<KIColorBallRackController>& rack, qsizetype index)
{
    if (!rack)
        return nullptr;
    const auto& combos = rack->colorControlComboViews();
    return index < combos.size() ? combos.at(index) : nullptr;
}

} // namespace

int kxSelectedSegment(const KIColorControlComboView* combo)
{
    const QButtonGroup* segments = combo ? combo->segmentedControl() : nullptr;
    // checkedId() is -1 when no button is checked, and max turns that into the first segment.
    return segments ? std::max(segments->checkedId(), 0) : 0;
}

void kxSelectSegment(KIColorControlComboView* combo, int index)
{
    QButtonGroup* segments = combo ? combo->segmentedControl() : nullptr;
    if (!segments)
        return;
    // With three segments numbered from 0, a stored 5 has no button and becomes 0. The corrected
    // index is then used for the tab view too, so that button and page cannot disagree.
    if (!segments->button(index))
        index = 0;
    if (QAbstractButton* button = segments->button(index))
        button->setChecked(true);
    if (KITabView* tabs = combo->tabView())
        tabs->selectTabViewItem(index);
}

KXAlexaLookGradeEditor::KXAlexaLookGradeEditor() = default;
KXAlexaLookGradeEditor::~KXAlexaLookGradeEditor() = default;

// Panels not yet made add no keys, so an editor that was never shown leaves the stored choices
// alone. Save while the panels are still up: once a rack controller is null its segments read as
// 0, and that would replace the stored choice.
void KXAlexaLookGradeEditor::saveSelectedSegments()
{
    QVariantMap values;
    if (mPrinterLights)
        values.insert(kPrinterLightsKey, kxSelectedSegment(comboAt(mPrinterLights->printerLightsRackController(), 0)));
    if (mPrimaries) {
        const auto rack = mPrimaries->colorBallRackController();
        // The indices 0, 1, 2 follow the order of the titles given to the rack controller in the
        // primaries panel's constructor.
        values.insert(kShadowsKey, kxSelectedSegment(comboAt(rack, 0)));
        values.insert(kMidtonesKey, kxSelectedSegment(comboAt(rack, 1)));
        values.insert(kHighlightsKey, kxSelectedSegment(comboAt(rack, 2)));
    }
    if (!values.isEmpty())
        KXSelectedSegments::store(values);
}

void KXAlexaLookGradeEditor::restoreSelectedSegments()
{
    const QVariantMap stored = KXSelectedSegments::stored();
    if (mPrinterLights)
        kxSelectSegment(comboAt(mPrinterLights->printerLightsRackController(), 0),
                        KXSelectedSegments::indexForKey(stored, kPrinterLightsKey));
    if (mPrimaries) {
        const auto rack = mPrimaries->colorBallRackController();
        kxSelectSegment(comboAt(rack, 0), KXSelectedSegments::indexForKey(stored, kShadowsKey));
        kxSelectSegment(comboAt(rack, 1), KXSelectedSegments::indexForKey(stored, kMidtonesKey));
        kxSelectSegment(comboAt(rack, 2), KXSelectedSegments::indexForKey(stored, kHighlightsKey));
    }
}

// The proxy argument is not used. Panels made here get their grade at the next
// setCurrentGradeProxy, because the hook skips panels that do not exist yet.
void KXAlexaLookGradeEditor::setupPanelsInRack(KIRackViewController& rack, const std::shared_ptr<XBGradeProxy>&)
{
    if (!mPrimaries)
        mPrimaries = std::make_shared<KXAlexaPrimariesPanelViewController>();
    if (!mPrinterLights)
        mPrinterLights = std::make_shared<KXAlexaPrinterLightsPanelViewController>();
    // addPanel appends, so without emptying the slots first a second set-up would list the panels
    // twice.
    rack.resetAllSlots();
    rack.setHasSortControls(false);
    const qint64 slotCount = rack.numberOfSlots();
    if (slotCount < 1)
        raiseProgrammingError(kNeedSlots);
    addPanel(rack, mPrinterLights, 0);
    // With one slot both panels share it, printer lights first; with two or more the primaries go
    // to slot 1.
    addPanel(rack, mPrimaries, slotCount == 1 ? 0 : 1);
    // Comes last, when addPanel has already fetched both views and their controls can take the
    // selection.
    restoreSelectedSegments();
}

void KXAlexaLookGradeEditor::setupPagesForHardwarePanel(KXHardwarePanelController& panel)
{
    // activateOn reports false when none of the rooms fits the panel's kind, which counts as a
    // programming error and does not return.
    if (!mRooms.activateOn(panel))
        raiseProgrammingError(QStringLiteral("unsupported hardware panel: %1").arg(panel.className()));
}

void KXAlexaLookGradeEditor::currentGradeProxyDidChange()
{
    const std::shared_ptr<XBGradeProxy> proxy = currentGradeProxy();
    if (mPrimaries)
        mPrimaries->setCurrentGradeProxy(proxy);
    if (mPrinterLights)
        mPrinterLights->setCurrentGradeProxy(proxy);
    mRooms.setCurrentGradeProxy(proxy);
}

std::shared_ptr<KPFilter> KXAlexaLookGradeEditor::alexaLookFilter()
{
    return KUFilterFactory::filterWithName(QStringLiteral("KorvaneAlexaFennick"));
}

std::shared_ptr<KPFilter> KXAlexaLookGradeEditor::filterForCurrentGradeProxyWithTransformationMode(qint64 mode) const
{
    const std::shared_ptr<KPFilter> filter = alexaLookFilter();
    if (!filter)
        return nullptr;
    // Slope, power and saturation are absent here because kxFillFilterForTransformationMode has
    // its own rule for them. In mode 1 an inputOffsetR of 0.1 becomes 0.13, but an inputSlopeR of
    // 0.5 becomes about 0.385.
    static const QStringList kScaled{QStringLiteral("inputPrinterLights"), QStringLiteral("inputOffset")};
    static const QStringList kGradingKeys{
        QStringLiteral("inputSlopeR"),        QStringLiteral("inputSlopeG"),         QStringLiteral("inputSlopeB"),
        QStringLiteral("inputOffsetR"),       QStringLiteral("inputOffsetG"),        QStringLiteral("inputOffsetB"),
        QStringLiteral("inputPowerR"),        QStringLiteral("inputPowerG"),         QStringLiteral("inputPowerB"),
        QStringLiteral("inputSaturation"),    QStringLiteral("inputPrinterLightsR"), QStringLiteral("inputPrinterLightsG"),
        QStringLiteral("inputPrinterLightsB")};
    const std::shared_ptr<XBGradeProxy> proxy = currentGradeProxy();
    // Without a proxy the parameter map is empty, so the filter comes back with its defaults and
    // not as null.
    kxFillFilterForTransformationMode(*filter, proxy ? proxy->filterParameters() : QVariantMap(), mode, kScaled, kGradingKeys);
    return filter;
}

KXTarnwickGradeEditor::KXTarnwickGradeEditor() = default;
KXTarnwickGradeEditor::~KXTarnwickGradeEditor() = default;

// With a single panel there is no second slot to choose, and the base's empty save and restore
// steps are left in place.
void KXTarnwickGradeEditor::setupPanelsInRack(KIRackViewController& rack, const std::shared_ptr<XBGradeProxy>&)
{
    if (!mMainPanel)
        mMainPanel = std::make_shared<KXTarnwickMainGradePanelController>();
    rack.resetAllSlots();
    rack.setHasSortControls(false);
    addPanel(rack, mMainPanel, 0);
}

void KXTarnwickGradeEditor::currentGradeProxyDidChange()
{
    if (mMainPanel)
        mMainPanel->setCurrentGradeProxy(currentGradeProxy());
}
