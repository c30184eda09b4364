/*
 * Keeps three things in step for a CDL grade: the order of two panels in the rack, the order
 * string of the grade proxy and the position of its lookup table. Setup and reordering carry the
 * proxy's order to the rack, while updateFilterOrderWithPanelGroupController carries the rack's
 * order back to the proxy. The abstract editor does this work, and its two subclasses supply only
 * the second panel and the filter name. Setup has to come first, because it makes the CDL panel
 * that the later steps look up. A change of proxy is passed on to both panels and to the hardware
 * rooms.
 */
#include "grading/editors/KXCDLGradeEditors.h"

#include "grading/editors/KXAlexaLookGradeEditor.h"
#include "grading/editors/KXCDLGradePanelViewController.h"
#include "grading/editors/KXPrePostLUTPanelViewController.h"
#include "grading/editors/KXSLogPanelViewController.h"
#include "grading/model/KIDAbstractCDLGradeProxy.h"
#include "grading/surfaces/KXEuphonixController.h"
#include "grading/surfaces/KXTangentHUBController.h"
#include "grading/surfaces/KXWaveController.h"
#include "logging/KULogger.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/image/KPFilter.h"
#include "ui/colour/KIColorComboViews.h"
#include "ui/colour/KIRackViewController.h"
#include "ui/kit/KIGroupController.h"
#include "utilities/colour/KUFilterFactory.h"

#include <cstdio>

namespace {
const QString kGradingModule = QStringLiteral("KorvaneGrading");
// These are keys into the proxy's table dictionary, so they are strings although they read as
// numbers.
const QString kAfterCDL = QStringLiteral("10");
const QString kBeforeCDL = QStringLiteral("-10");

// Gives null when there is no panel, when its rack is gone after teardown, or when the index is
// past the end. Only the upper bound is checked, so callers must not pass a negative index. The
// order is that of the panel's rack: 0 shadows, 1 midtones, 2 highlights.
KIColorControlComboView* cdlComboAt(const std::shared_ptr<KXCDLGradePanelViewController>& panel, qsizetype index)
{
    const auto rack = panel ? panel->colorBallRackController() : nullptr;
    if (!rack)
        return nullptr;
    const auto& combos = rack->colorControlComboViews();
    return index < combos.size() ? combos.at(index) : nullptr;
}

// Wraps a panel as the value by which the group controller finds its element. The cast to KPObject
// gives panels of different classes the same wrapped pointer type.
QVariant panelValue(const std::shared_ptr<KIRackPanelViewController>& panel)
{
    return kpObjectValue(std::static_pointer_cast<KPObject>(panel));
}

// Moves the table at one position to the other; nothing without one.
void moveLookupTable(KIDAbstractCDLGradeProxy& proxy, const QString& from, const QString& to)
{
    const auto tables = proxy.lookupTables();
    if (!tables)
        return;
    // The local copy keeps the table available once its old key has been removed. When the table
    // already sits at the target, the source key is empty and the call ends here, so repeating a
    // move changes nothing.
    const QVariant table = tables->objectForKey(from);
    if (!table.isValid() || table.isNull())
        return;
    tables->removeObservableObjectForKey(from);
    tables->setObservableObjectForKey(table, to);
}
} // namespace

KXAbstractCDLGradeEditor::KXAbstractCDLGradeEditor() = default;
KXAbstractCDLGradeEditor::~KXAbstractCDLGradeEditor() = default;

// A null proxy, or one that is not a CDL proxy, fails the cast and counts as not flipped, which
// means CDL first.
bool KXAbstractCDLGradeEditor::isFlipped(const std::shared_ptr<XBGradeProxy>& proxy)
{
    const auto* cdl = dynamic_cast<const KIDAbstractCDLGradeProxy*>(proxy.get());
    return cdl && cdl->orderString() == kLUTFirst;
}

void KXAbstractCDLGradeEditor::saveSelectedSegments()
{
    // Without a panel there is no selection to read, so the stored one is left as it is.
    if (!mCDLPanel)
        return;
    KXSelectedSegments::store({{kShadowsKey, kxSelectedSegment(cdlComboAt(mCDLPanel, 0))},
                               {kMidtonesKey, kxSelectedSegment(cdlComboAt(mCDLPanel, 1))},
                               {kHighlightsKey, kxSelectedSegment(cdlComboAt(mCDLPanel, 2))}});
}

void KXAbstractCDLGradeEditor::restoreSelectedSegments()
{
    const QVariantMap stored = KXSelectedSegments::stored();
    kxSelectSegment(cdlComboAt(mCDLPanel, 0), KXSelectedSegments::indexForKey(stored, kShadowsKey));
    kxSelectSegment(cdlComboAt(mCDLPanel, 1), KXSelectedSegments::indexForKey(stored, kMidtonesKey));
    kxSelectSegment(cdlComboAt(mCDLPanel, 2), KXSelectedSegments::indexForKey(stored, kHighlightsKey));
}

void KXAbstractCDLGradeEditor::currentGradeProxyDidChange()
{
    const std::shared_ptr<XBGradeProxy> proxy = currentGradeProxy();
    if (mOther)
        mOther->setCurrentGradeProxy(proxy);
    if (mCDLPanel)
        mCDLPanel->setCurrentGradeProxy(proxy);
    mRooms.setCurrentGradeProxy(proxy);
}

// otherPanel() makes the second panel on first use, so the rack can be filled before anything else
// has asked for it.
void KXAbstractCDLGradeEditor::setupPanelsInRack(KIRackViewController& rack, const std::shared_ptr<XBGradeProxy>& proxy)
{
    setupPanels(rack, otherPanel(), isFlipped(proxy));
}

void KXAbstractCDLGradeEditor::reorderPanelsInRack(KIRackViewController& rack, const std::shared_ptr<XBGradeProxy>& proxy)
{
    reorderPanels(rack, otherPanel(), proxy);
}

void KXAbstractCDLGradeEditor::setupPanels(KIRackViewController& rack,
                                           const std::shared_ptr<KXGradingRackPanelViewController>& other, bool flipped)
{
    // Remembered so that later proxy changes reach this panel and its place on the strip can be
    // compared with the CDL panel's.
    mOther = other;
    mPanelController = rack.panelGroupController();
    if (!mCDLPanel)
        mCDLPanel = std::make_shared<KXCDLGradePanelViewController>();
    rack.resetAllSlots();
    rack.setHasSortControls(true);
    const qint64 slotCount = rack.numberOfSlots();
    if (slotCount < 1)
        raiseProgrammingError(QStringLiteral("Need at least one rack slot to setup panels"));
    const KIRackPanelViewControllerRef first = flipped ? KIRackPanelViewControllerRef(other) : mCDLPanel;
    const KIRackPanelViewControllerRef second = flipped ? KIRackPanelViewControllerRef(mCDLPanel) : other;
    addPanel(rack, first, 0);
    // A rack with one slot takes both panels in slot 0, handed over in order. With two or more
    // slots the second panel goes to slot 1 and the rest stay empty.
    addPanel(rack, second, slotCount == 1 ? 0 : 1);
    restoreSelectedSegments();
}

void KXAbstractCDLGradeEditor::reorderPanels(KIRackViewController& rack,
                                             const std::shared_ptr<KXGradingRackPanelViewController>& other,
                                             const std::shared_ptr<XBGradeProxy>& proxy)
{
    const bool flipped = isFlipped(proxy);
    mOther = other;
    mPanelController = rack.panelGroupController();
    KIGroupController& groups = *mPanelController;
    const KIGroupElementRef cdl = groups.elementForRepresentedObject(panelValue(mCDLPanel));
    const QList<KIGroupElementRef> arranged = groups.arrangedElements();
    // Only the first arranged element is compared, so a CDL element that is absent or stands
    // anywhere else counts as not leading.
    const bool cdlLeads = cdl && !arranged.isEmpty() && arranged.first() == cdl;
    // The order is right when exactly one of the two holds. For example, a flipped grade with the
    // CDL leading gives true and true, so the swap goes ahead; a flipped grade with the other
    // panel leading gives false and true, and nothing moves.
    if (cdlLeads != flipped)
        return;
    const KIGroupElementRef otherElement = groups.elementForRepresentedObject(panelValue(other));
    if (!cdl || !otherElement)
        return;
    // Groups and indexes are read before anything is removed, since removal would shift them and
    // leave the elements without a group.
    const KIGroupRef cdlGroup = groups.groupForElement(cdl.get());
    const KIGroupRef otherGroup = groups.groupForElement(otherElement.get());
    const qint64 cdlIndex = cdlGroup->elements().indexOf(cdl);
    const qint64 otherIndex = otherGroup->elements().indexOf(otherElement);

    // Both leave and come back in one announcement: the last insertion, made outside the
    // transaction, tells the rack of the whole exchange.
    groups.startTransaction();
    groups.removeElement(cdl);
    groups.removeElement(otherElement);
    // Within one group the lower index must be filled first, or the second index could lie past
    // the end. With the other panel at 0 and the CDL at 1, the CDL goes in at 0 and then the other
    // at 1. In different groups each index stands on its own, so either order works.
    const bool cdlFirst = cdlGroup != otherGroup || otherIndex < cdlIndex;
    if (cdlFirst)
        groups.insertElement(cdl, otherGroup, otherIndex);
    else
        groups.insertElement(otherElement, cdlGroup, cdlIndex);
    groups.endTransaction();
    if (cdlFirst)
        groups.insertElement(otherElement, cdlGroup, cdlIndex);
    else
        groups.insertElement(cdl, otherGroup, otherIndex);
}

// Reads the order from the strip after the user has sorted it. Does nothing for a proxy that is
// not a CDL proxy or without a controller.
void KXAbstractCDLGradeEditor::updateFilterOrderWithPanelGroupController(const std::shared_ptr<KIGroupController>& controller)
{
    auto* proxy = dynamic_cast<KIDAbstractCDLGradeProxy*>(currentGradeProxy().get());
    if (!proxy || !controller)
        return;
    const KIGroupElementRef otherElement =
        mOther ? controller->elementForRepresentedObject(panelValue(mOther)) : KIGroupElementRef();
    // The controller kept from setup is preferred for the arrangement; the one passed in serves
    // only when no rack has been set up.
    const QList<KIGroupElementRef> arranged =
        mPanelController ? mPanelController->arrangedElements() : controller->arrangedElements();
    // If the other panel is unknown or has no element, this is false and the grade becomes CDL
    // first.
    const bool otherLeads = otherElement && !arranged.isEmpty() && arranged.first() == otherElement;
    // The order string is observed, so setting it is what stores the new order; the grade's
    // other values stay exactly as they were.
    if (otherLeads) {
        proxy->setOrderString(kLUTFirst);
        moveLookupTable(*proxy, kAfterCDL, kBeforeCDL);
    } else {
        proxy->setOrderString(kCDLFirst);
        moveLookupTable(*proxy, kBeforeCDL, kAfterCDL);
    }
}

void KXAbstractCDLGradeEditor::setupPagesForHardwarePanel(KXHardwarePanelController& panel)
{
    // A surface of an unknown kind is only logged, and the editor carries on without a room on it.
    if (!mRooms.activateOn(panel))
        KU_LOG_ERROR(kGradingModule, QStringLiteral("unsupported hardware panel: %1").arg(panel.className()));
}

// The proxy decides both the flip and the parameters. Without a proxy the filter is unflipped and
// filled from an empty map; without a filter the result is null.
std::shared_ptr<KPFilter> KXAbstractCDLGradeEditor::filterForCurrentGradeProxyWithTransformationMode(qint64 mode) const
{
    const std::shared_ptr<XBGradeProxy> proxy = currentGradeProxy();
    const std::shared_ptr<KPFilter> filter = cdlFilterFlipped(isFlipped(proxy));
    if (!filter)
        return nullptr;
    static const QStringList kScaled{QStringLiteral("inputOffset")};
    // Slope, offset and power are listed per channel, with one saturation for all three, which
    // makes ten keys. The single "inputOffset" above is a different key from the three channel
    // offsets.
    static const QStringList kGradingKeys{QStringLiteral("inputSlopeR"),  QStringLiteral("inputSlopeG"),
                                          QStringLiteral("inputSlopeB"),  QStringLiteral("inputOffsetR"),
                                          QStringLiteral("inputOffsetG"), QStringLiteral("inputOffsetB"),
                                          QStringLiteral("inputPowerR"),  QStringLiteral("inputPowerG"),
                                          QStringLiteral("inputPowerB"),  QStringLiteral("inputSaturation")};
    kxFillFilterForTransformationMode(*filter, proxy ? proxy->filterParameters() : QVariantMap(), mode, kScaled, kGradingKeys);
    return filter;
}

// Fallback for a subclass that does not override it: the message goes to stderr and the null makes
// the calling method return null too.
std::shared_ptr<KPFilter> KXAbstractCDLGradeEditor::cdlFilterFlipped(bool) const
{
    std::fputs("ERROR: cdlFilterFlipped to be implemented by subclasses\n", stderr);
    return nullptr;
}

// The flip is passed as an extra option to the factory, under the same filter name; the unflipped
// filter is requested with no option at all.
std::shared_ptr<KPFilter> KXAbstractCDLGradeEditor::filterNamed(const QString& name, bool flipped)
{
    if (flipped)
        return KUFilterFactory::filterWithName(name, {{QStringLiteral("it"), QStringLiteral("flip")}});
    return KUFilterFactory::filterWithName(name);
}

KXExtendedCDLGradeEditor::KXExtendedCDLGradeEditor() = default;
KXExtendedCDLGradeEditor::~KXExtendedCDLGradeEditor() = default;

std::shared_ptr<KPFilter> KXExtendedCDLGradeEditor::cdlFilterFlipped(bool flipped) const
{
    return filterNamed(QStringLiteral("KorvaneExtendedCDL"), flipped);
}

// Made once and kept, so that reorderPanels looks up the same object that setupPanels put in the
// rack. A new panel each time would have no element there.
std::shared_ptr<KXGradingRackPanelViewController> KXExtendedCDLGradeEditor::otherPanel()
{
    if (!mLUTPanel)
        mLUTPanel = std::make_shared<KXPrePostLUTPanelViewController>();
    return mLUTPanel;
}

KXSLogCDLGradeEditor::KXSLogCDLGradeEditor() = default;
KXSLogCDLGradeEditor::~KXSLogCDLGradeEditor() = default;

std::shared_ptr<KPFilter> KXSLogCDLGradeEditor::cdlFilterFlipped(bool flipped) const
{
    return filterNamed(QStringLiteral("KorvaneSLogCDL"), flipped);
}

// Kept after the first call for the same reason as the LUT panel: the rack's element is found by
// this very object.
std::shared_ptr<KXGradingRackPanelViewController> KXSLogCDLGradeEditor::otherPanel()
{
    if (!mSLogPanel)
        mSLogPanel = std::make_shared<KXSLogPanelViewController>();
    return mSLogPanel;
}
