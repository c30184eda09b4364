// The grade editor manager over a real rack and real editors, with the control surfaces over the
// fake Wave, a loopback hub and the fake Euphonix driver.

#include "grading/editors/KXAlexaLookGradeEditor.h"
#include "grading/editors/KXCDLGradeEditors.h"
#include "grading/editors/KXCDLGradePanelViewController.h"
#include "grading/editors/KXAlexaLookPanels.h"
#include "grading/editors/KXGradeEditorManager.h"
#include "grading/editors/KXPrePostLUTPanelViewController.h"
#include "grading/editors/KXSLogPanelViewController.h"
#include "grading/editors/KXTarnwickPanels.h"
#include "grading/editors/tests/KXEditorsTestSupport.h"
#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "grading/model/KIDSLogCDLGradeProxy.h"
#include "grading/model/KXTarnwickGradeProxy.h"
#include "grading/surfaces/tests/KXSurfaceFixture.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/image/KPFilter.h"
#include "ui/colour/KIColorComboViews.h"
#include "ui/colour/KIRackViewController.h"
#include "ui/kit/KIGroupSortSelector.h"

#include <QAbstractButton>
#include <QButtonGroup>

namespace {

// The panels of a rack slot, in order.
QList<KIRackPanelViewController*> panelsInSlot(const KIRackViewController& rack, int slot)
{
    QList<KIRackPanelViewController*> panels;
    const auto& groups = rack.panelGroupController()->groups();
    // A slot index past the rack's last group gives an empty list rather than an out-of-range
    // access, so callers can ask for a slot the rack does not have and read the answer as "no
    // panels".
    if (slot >= groups.size())
        return panels;
    // Each group element carries its controller as a wrapped value under "panelViewController".
    // The pointers collected here own nothing, so they are good only while something else keeps
    // the panels alive.
    for (const KIGroupElementRef& element : groups.at(slot)->elements())
        panels << kpObjectFromValue<KIRackPanelViewController>(
                      element->representedObjectForKey(QStringLiteral("panelViewController")))
                      .get();
    return panels;
}

// Runs the call and returns the reason of the KPException it throws. A call that returns normally
// gives an empty string, so comparing with a non-empty text also proves that the call threw.
// Exceptions of other types pass through to the test.
QString reasonOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const KPException& exception) {
        return exception.reason();
    }
    return QString();
}

// Members are built in declaration order and destroyed in reverse. The manager takes the rack in
// its constructor and later a raw pointer into the surfaces, so it must stay declared after both
// and be destroyed before them.
struct KXEditorFixture
{
    KXSurfaceFixture surfaces;
    // One slot, so both panels of a two-panel editor land in slot 0. Tests that need another slot
    // count build their own rack.
    std::shared_ptr<KIRackViewController> rack = std::make_shared<KIRackViewController>(1);
    KXGradeEditorManager manager{rack};

    KXEditorFixture()
    {
        // Segment choices are kept in the process-wide user defaults. They are removed here and
        // again in the destructor, so that a choice made in one test cannot become the starting
        // state of another.
        KPUserDefaults::standardUserDefaults().removeObjectForKey(KXSelectedSegments::kDefaultsKey);
        // The surfaces must be known before the first grade is set, since the tests expect that
        // grade to bring a room up on them.
        manager.setHardwarePanelManager(surfaces.manager.get());
        (void)rack->view();
    }
    ~KXEditorFixture() { KPUserDefaults::standardUserDefaults().removeObjectForKey(KXSelectedSegments::kDefaultsKey); }
    // The room pointers are compared by identity with the editor's own rooms; null means that the
    // controller has no current room.
    KXHardwarePanelController::Room* waveRoom() const { return surfaces.manager->waveController().currentRoom(); }
    KXHardwarePanelController::Room* hubRoom() const { return surfaces.manager->hubController().currentRoom(); }
};

// The order string is set before the proxy reaches the manager, so the first fill of the rack
// already follows it.
std::shared_ptr<KIDExtendedCDLGradeProxy> cdlProxy(const QString& order)
{
    auto proxy = std::make_shared<KIDExtendedCDLGradeProxy>();
    proxy->setOrderString(order);
    return proxy;
}

// A proxy class outside the table.
class KXUnknownGradeProxy : public XBGradeProxy
{
    // The refusal test expects this class name at the end of the exception's reason.
    KP_OBJECT(KXUnknownGradeProxy)
};

} // namespace

// All cases go through one manager, so the editors add up: after four proxy classes there must be
// four entries, and a refused class must not add a fifth.
TEST(KXGradeEditorManager, PicksOneEditorPerProxyClassAndRefusesOthers)
{
    KXEditorFixture f;
    struct Case
    {
        std::shared_ptr<XBGradeProxy> proxy;
        QString editor;
    };
    const Case cases[] = {
        {std::make_shared<KIDAlexaLookGradeProxy>(), QStringLiteral("KXAlexaLookGradeEditor")},
        {std::make_shared<KIDExtendedCDLGradeProxy>(), QStringLiteral("KXExtendedCDLGradeEditor")},
        {std::make_shared<KIDSLogCDLGradeProxy>(), QStringLiteral("KXSLogCDLGradeEditor")},
        {KXTarnwickGradeProxy::defaultGradeProxy(), QStringLiteral("KXTarnwickGradeEditor")},
    };
    for (const Case& c : cases) {
        f.manager.setCurrentGradeProxy(c.proxy);
        ASSERT_TRUE(f.manager.currentGradeEditor());
        EXPECT_EQ(f.manager.currentGradeEditor()->className(), c.editor);
        EXPECT_EQ(f.manager.currentGradeEditor()->currentGradeProxy(), c.proxy);
    }
    EXPECT_EQ(f.manager.gradeEditors().size(), 4);
    // Taken before the refused call, so that the checks after it can show that the failure left
    // the map, the current editor and the rack as they were.
    const auto shown = f.manager.currentGradeEditor();
    EXPECT_EQ(reasonOf([&] { f.manager.setCurrentGradeProxy(std::make_shared<KXUnknownGradeProxy>()); }),
              QStringLiteral("Unsupported grade proxy: KXUnknownGradeProxy"));
    EXPECT_EQ(f.manager.gradeEditors().size(), 4);
    EXPECT_EQ(f.manager.currentGradeEditor(), shown);
    EXPECT_EQ(panelsInSlot(*f.rack, 0).size(), 1) << "the Tarnwick panel stays";
}

// Follows one manager through same-kind, other-kind, null and surface-less changes. Clearing the
// Wave room by hand between steps is the probe: a room that is still null afterwards shows that no
// set-up ran, a room that is back shows that it did.
TEST(KXGradeEditorManager, SetsUpRoomsOnlyWhenTheEditorChanges)
{
    KXEditorFixture f;
    auto look = std::make_shared<KIDAlexaLookGradeProxy>();
    f.manager.setCurrentGradeProxy(look);
    const auto alexa = std::dynamic_pointer_cast<KXAlexaLookGradeEditor>(f.manager.currentGradeEditor());
    ASSERT_TRUE(alexa);
    // Both surfaces get the editor's own room, and the Wave room passes the grade down to its
    // current page.
    EXPECT_EQ(f.waveRoom(), alexa->waveAlexaRoom().get());
    EXPECT_EQ(f.hubRoom(), alexa->tangentHUBAlexaRoom().get());
    EXPECT_EQ(alexa->waveAlexaRoom()->currentGradeProxy(), look);
    EXPECT_EQ(alexa->waveAlexaRoom()->currentPage()->currentGradeProxy(), look);

    // The same proxy, then another of the kind: the reorder step only (no room is made current
    // again), the new proxy handed on.
    f.surfaces.manager->waveController().setCurrentRoom(nullptr);
    f.manager.setCurrentGradeProxy(look);
    auto second = std::make_shared<KIDAlexaLookGradeProxy>();
    // A different object of the same class. The Wave room must stay null, as nothing is set up
    // again, yet the panel and the hub room must already hold this proxy.
    f.manager.setCurrentGradeProxy(second);
    EXPECT_EQ(f.waveRoom(), nullptr);
    EXPECT_EQ(alexa->primariesPanelController()->currentGradeProxy(), second);
    EXPECT_EQ(alexa->tangentHUBAlexaRoom()->currentGradeProxy(), second);

    // Another kind and back: the same editor, panels and rooms, set up and activated again.
    f.manager.setCurrentGradeProxy(cdlProxy(QStringLiteral("cdl-lut")));
    const auto cdl = std::dynamic_pointer_cast<KXExtendedCDLGradeEditor>(f.manager.currentGradeEditor());
    ASSERT_TRUE(cdl);
    EXPECT_EQ(f.waveRoom(), cdl->waveCDLRoom().get());
    // Kept to prove that coming back to the look reuses the same panel object instead of building
    // another.
    const auto primaries = alexa->primariesPanelController();
    f.manager.setCurrentGradeProxy(look);
    EXPECT_EQ(f.manager.currentGradeEditor(), alexa);
    EXPECT_EQ(alexa->primariesPanelController(), primaries);
    EXPECT_EQ(f.waveRoom(), alexa->waveAlexaRoom().get());

    // No grade: an empty rack and no editor; the next proxy of the same kind is set up afresh.
    f.manager.setCurrentGradeProxy(nullptr);
    // After a null grade there is no current editor, so the next look counts as a change of editor
    // although the last one shown was also a look.
    EXPECT_FALSE(f.manager.currentGradeEditor());
    EXPECT_TRUE(panelsInSlot(*f.rack, 0).isEmpty());
    // Without this the old room could still be current, and the last check of this step would pass
    // even if nothing had been set up.
    f.surfaces.manager->waveController().setCurrentRoom(nullptr);
    f.manager.setCurrentGradeProxy(look);
    EXPECT_EQ(panelsInSlot(*f.rack, 0).size(), 2);
    EXPECT_EQ(f.waveRoom(), alexa->waveAlexaRoom().get());

    // Without panel support the rack fills and no room comes.
    f.manager.setDisablePanelSupport(true);
    f.surfaces.manager->waveController().setCurrentRoom(nullptr);
    // An editor of another kind is needed here: the same kind would leave the room null anyway and
    // prove nothing about the disabled panel support.
    f.manager.setCurrentGradeProxy(cdlProxy(QStringLiteral("cdl-lut")));
    EXPECT_EQ(panelsInSlot(*f.rack, 0).size(), 2);
    EXPECT_EQ(f.waveRoom(), nullptr);
}

// Moves from the look to a grade whose editor brings no Wave room, and to no grade at all. In both
// cases the surface keeps the look's room, so the room itself has to let go of the grade or the
// dials would go on changing a look that is no longer shown.
TEST(KXGradeEditorManager, SurfacesEditNoGradeWhileOneWithoutRoomsIsShown)
{
    KXSensitivityScope sensitivity(0.5);
    KXEditorFixture f;
    f.surfaces.attachWave();
    auto look = std::make_shared<KIDAlexaLookGradeProxy>();
    f.manager.setCurrentGradeProxy(look);
    // The first dial turn must change this snapshot. It proves that the dial works at all, without
    // which the unchanged values below would mean nothing.
    const QVariantMap before = look->filterParameters();
    f.surfaces.dial(1, 40);
    EXPECT_NE(look->filterParameters(), before) << "the dial edits the shown look";

    for (const std::shared_ptr<XBGradeProxy>& hidden :
         {std::static_pointer_cast<XBGradeProxy>(KXTarnwickGradeProxy::defaultGradeProxy()), std::shared_ptr<XBGradeProxy>()}) {
        // The look is shown again in each round so that the room holds it before it is hidden.
        // Otherwise the second round would start with a room that the first had already emptied.
        f.manager.setCurrentGradeProxy(look);
        f.manager.setCurrentGradeProxy(hidden);
        // The look's editor is no longer the current one, so it is fetched from the manager's
        // editors, whose key is the proxy's class name.
        const auto alexa =
            std::dynamic_pointer_cast<KXAlexaLookGradeEditor>(f.manager.gradeEditors().value("KIDAlexaLookGradeProxy"));
        EXPECT_EQ(f.waveRoom(), alexa->waveAlexaRoom().get()) << "the surface keeps its room";
        EXPECT_FALSE(f.waveRoom()->currentGradeProxy());
        // Taken after the look was hidden, so a change made by the hiding itself is not blamed on
        // the dials.
        const QVariantMap shown = look->filterParameters();
        for (int dial = 1; dial <= 12; ++dial)
            f.surfaces.dial(dial, 40);
        EXPECT_EQ(look->filterParameters(), shown);
    }
}

// With one slot the panels share it in order; with more, the first panel goes to slot 0 and the
// second to slot 1. For "lut-cdl" on two slots that means the LUT panel in slot 0 and the CDL
// panel in slot 1.
TEST(KXGradeEditorManager, FillsTheRackByEditorAndSlotCount)
{
    struct Case
    {
        const char* what;
        std::shared_ptr<XBGradeProxy> proxy;
        qint64 slotCount;
        QStringList slot0, slot1;
        // Expected for the CDL and S-Log grades, whose panel order can change, and not for the
        // look or Tarnwick.
        bool sortControls;
    };
    const QString lights = QStringLiteral("KXAlexaPrinterLightsPanelViewController");
    const QString primaries = QStringLiteral("KXAlexaPrimariesPanelViewController");
    const QString cdlPanel = QStringLiteral("KXCDLGradePanelViewController");
    const QString lut = QStringLiteral("KXPrePostLUTPanelViewController");
    const QString slog = QStringLiteral("KXSLogPanelViewController");
    // In the S-Log editor the S-Log panel stands where the extended editor has its LUT panel, so
    // "lut-cdl" puts it ahead of the CDL panel.
    auto slogFlipped = std::make_shared<KIDSLogCDLGradeProxy>();
    slogFlipped->setOrderString(QStringLiteral("lut-cdl"));
    const Case cases[] = {
        {"look, one slot", std::make_shared<KIDAlexaLookGradeProxy>(), 1, {lights, primaries}, {}, false},
        {"look, three slots", std::make_shared<KIDAlexaLookGradeProxy>(), 3, {lights}, {primaries}, false},
        {"cdl-lut, one slot", cdlProxy(QStringLiteral("cdl-lut")), 1, {cdlPanel, lut}, {}, true},
        {"lut-cdl, one slot", cdlProxy(QStringLiteral("lut-cdl")), 1, {lut, cdlPanel}, {}, true},
        {"lut-cdl, two slots", cdlProxy(QStringLiteral("lut-cdl")), 2, {lut}, {cdlPanel}, true},
        {"S-Log lut-cdl, one slot", slogFlipped, 1, {slog, cdlPanel}, {}, true},
        {"Tarnwick", KXTarnwickGradeProxy::defaultGradeProxy(), 1, {QStringLiteral("KXTarnwickMainGradePanelController")}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets new surfaces, a new rack and a new manager, so no panel of the previous
        // case can be left over. The surfaces come first because the manager holds a raw pointer
        // to them.
        KXSurfaceFixture surfaces;
        auto rack = std::make_shared<KIRackViewController>(quint64(c.slotCount));
        KXGradeEditorManager manager(rack);
        manager.setHardwarePanelManager(surfaces.manager.get());
        manager.setCurrentGradeProxy(c.proxy);
        QStringList slot0, slot1;
        for (auto* panel : panelsInSlot(*rack, 0))
            slot0 << panel->className();
        for (auto* panel : panelsInSlot(*rack, 1))
            slot1 << panel->className();
        EXPECT_EQ(slot0, c.slot0);
        EXPECT_EQ(slot1, c.slot1);
        // In the three-slot case this checks that the third slot stays empty. In the others the
        // rack has no such slot and the helper returns an empty list.
        EXPECT_TRUE(panelsInSlot(*rack, 2).isEmpty());
        EXPECT_EQ(rack->hasSortControls(), c.sortControls);
    }
    // A rack without slots: emptied, then refused.
    KXSurfaceFixture surfaces;
    auto rack = std::make_shared<KIRackViewController>(0);
    for (const std::shared_ptr<XBGradeProxy>& proxy :
         {std::static_pointer_cast<XBGradeProxy>(std::make_shared<KIDAlexaLookGradeProxy>()),
          std::static_pointer_cast<XBGradeProxy>(cdlProxy(QStringLiteral("cdl-lut")))}) {
        // A new manager for each proxy, on the same slotless rack, so the second refusal does not
        // depend on what the first left behind in a manager.
        KXGradeEditorManager manager(rack);
        // No hardware panel manager is set here, so panel support is off and the refusal is about
        // the rack alone.
        manager.setDisablePanelSupport(true);
        EXPECT_EQ(reasonOf([&] { manager.setCurrentGradeProxy(proxy); }),
                  QStringLiteral("Need at least one rack slot to setup panels"));
    }
}

// The order runs both ways: a new grade's order string rearranges the panels, and a rearranged
// strip writes the order back into the grade.
TEST(KXGradeEditorManager, SwapsTheCDLPanelsInOneChangeAndStoresTheOrderFromTheStrip)
{
    KXEditorFixture f;
    auto flipped = cdlProxy(QStringLiteral("lut-cdl"));
    f.manager.setCurrentGradeProxy(flipped);
    const auto editor = std::dynamic_pointer_cast<KXExtendedCDLGradeEditor>(f.manager.currentGradeEditor());
    ASSERT_TRUE(editor);
    // Index 0 is the LUT panel and index 1 the CDL panel. The check after the swap names them the
    // other way round, so it also proves that the same two panel objects are reused.
    const QList<KIRackPanelViewController*> flippedOrder{editor->prePostLUTPanelViewController().get(),
                                                         editor->cdlPanelController().get()};
    ASSERT_EQ(panelsInSlot(*f.rack, 0), flippedOrder);

    int changes = 0;
    // Counts changes of the arranged elements. The observation starts after the first fill, so
    // that fill is not counted, and it is held in a variable for the rest of the test.
    const KPKeyValueObservation counting = kpObserve(f.rack->panelGroupController().get(), KIArrangedElementsKey, 0,
                                                     [&](const QString&, KPObject*, const KPKeyValueChange&) { ++changes; });
    auto plain = cdlProxy(QStringLiteral("cdl-lut"));
    f.manager.setCurrentGradeProxy(plain);
    // One change for the whole swap: taking a panel out and putting it back as separate steps
    // would show observers a rack with a panel missing.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(panelsInSlot(*f.rack, 0), (QList<KIRackPanelViewController*>{flippedOrder[1], flippedOrder[0]}));
    f.manager.setCurrentGradeProxy(cdlProxy(QStringLiteral("cdl-lut")));
    EXPECT_EQ(changes, 1) << "the order is already the grade's";

    // The operator drags the LUT panel to the front, then back: the order string and the table
    // follow, every other value exactly as it was.
    const QVariant table = kpObjectValue(std::make_shared<KPObject>());
    // Runs several saturations with and without a table, since rewriting the order must neither
    // alter another value nor invent a table where there was none.
    struct Case
    {
        float saturation;
        bool withTable;
    };
    for (const Case c : {Case{1.0f, true}, Case{0.0f, true}, Case{0.5f, false}, Case{1.5f, true}, Case{2.0f, false}}) {
        auto proxy = cdlProxy(QStringLiteral("cdl-lut"));
        proxy->setSaturation(c.saturation);
        // "10" is the key that goes with "cdl-lut". Once the order is flipped, the same table is
        // expected under "-10".
        if (c.withTable)
            proxy->lookupTables()->setObservableObjectForKey(table, QStringLiteral("10"));
        f.manager.setCurrentGradeProxy(proxy);
        // Takes the LUT element out and puts it back at the index, then posts the notification the
        // manager listens for. From cdl, lut: removal leaves cdl, and index 0 gives lut, cdl. From
        // there, removal leaves cdl again and index 1 appends, which gives cdl, lut.
        const auto drag = [&](qint64 index) {
            KIGroupController& groups = *f.rack->panelGroupController();
            // Found by the panel it represents and not by position, because its position differs
            // between the two drags. The reference is kept across the removal so that the same
            // element goes back in.
            const KIGroupElementRef lut = groups.elementForRepresentedObject(
                kpObjectValue(std::static_pointer_cast<KPObject>(editor->prePostLUTPanelViewController())));
            const KIGroupRef slot = groups.groups().first();
            groups.removeElement(lut);
            groups.insertElement(lut, slot, index);
            KPNotificationCenter::defaultCenter().post(KIGroupSortSelectorSlotOrderHasChangedNotification);
        };
        drag(0);
        EXPECT_EQ(proxy->orderString(), QStringLiteral("lut-cdl"));
        // The table must move and not be copied: it is present under the new key if there was one,
        // and the old key is empty in either case.
        EXPECT_EQ(proxy->lookupTables()->objectForKey(QStringLiteral("-10")).isValid(), c.withTable);
        EXPECT_FALSE(proxy->lookupTables()->objectForKey(QStringLiteral("10")).isValid());
        // Compared without a tolerance, so the saturation may not even be recomputed on the way.
        EXPECT_EQ(proxy->saturation(), c.saturation);
        drag(1);
        EXPECT_EQ(proxy->orderString(), QStringLiteral("cdl-lut"));
        EXPECT_EQ(proxy->lookupTables()->objectForKey(QStringLiteral("10")).isValid(), c.withTable);
        EXPECT_FALSE(proxy->lookupTables()->objectForKey(QStringLiteral("-10")).isValid());
        EXPECT_EQ(proxy->saturation(), c.saturation);
    }

    // Without an editor a slot-order change does nothing.
    f.manager.setCurrentGradeProxy(nullptr);
    // There is nothing to compare here; the test passes if the notification is handled without an
    // exception or a crash while no editor is current.
    KPNotificationCenter::defaultCenter().post(KIGroupSortSelectorSlotOrderHasChangedNotification);
}

TEST(KXGradeEditorManager, KeepsSegmentChoicesOfTheLookAndExtendedCDLEditorsOnly)
{
    KXEditorFixture f;
    // Checks the button with that id in the given combo view, as a click on the segment would
    // leave it. Both numbers count from 0.
    const auto select = [](const std::shared_ptr<KIColorBallRackController>& rack, int combo, int segment) {
        KIColorControlComboView* view = rack->colorControlComboViews().at(combo);
        view->segmentedControl()->button(segment)->setChecked(true);
    };
    auto look = std::make_shared<KIDAlexaLookGradeProxy>();
    f.manager.setCurrentGradeProxy(look);
    const auto alexa = std::dynamic_pointer_cast<KXAlexaLookGradeEditor>(f.manager.currentGradeEditor());
    // The fixture removed the stored choices, so these views start from the default.
    for (KIColorControlComboView* combo :
         alexa->primariesPanelController()->colorBallRackController()->colorControlComboViews())
        EXPECT_EQ(kxSelectedSegment(combo), 0) << "nothing stored: the first segment";
    select(alexa->primariesPanelController()->colorBallRackController(), 1, 2);
    select(alexa->printerLightsPanelController()->printerLightsRackController(), 0, 1);

    // The stored map is read after the switch to another editor, by which time the look's choices
    // must have been saved.
    f.manager.setCurrentGradeProxy(cdlProxy(QStringLiteral("cdl-lut")));
    const QVariantMap stored = KXSelectedSegments::stored();
    EXPECT_EQ(stored.value("alexaMidtones").toInt(), 2);
    EXPECT_EQ(stored.value("alexaPrinterLights").toInt(), 1);
    // This combo was left alone. A missing entry would read as 0 as well.
    EXPECT_EQ(stored.value("alexaShadows").toInt(), 0);
    const auto extended = std::dynamic_pointer_cast<KXExtendedCDLGradeEditor>(f.manager.currentGradeEditor());
    select(extended->cdlPanelController()->colorBallRackController(), 2, 1);

    // The S-Log editor restores what the extended one saved, and saves nothing itself.
    f.manager.setCurrentGradeProxy(std::make_shared<KIDSLogCDLGradeProxy>());
    EXPECT_EQ(KXSelectedSegments::stored().value("cdlHighlights").toInt(), 1);
    const auto slog = std::dynamic_pointer_cast<KXSLogCDLGradeEditor>(f.manager.currentGradeEditor());
    KIColorControlComboView* highlights =
        slog->cdlPanelController()->colorBallRackController()->colorControlComboViews().at(2);
    EXPECT_EQ(kxSelectedSegment(highlights), 1);
    // Moves the S-Log editor's view to segment 2 while the store holds 1. Leaving that editor must
    // not carry the 2 into the store.
    select(slog->cdlPanelController()->colorBallRackController(), 2, 2);
    f.manager.setCurrentGradeProxy(look);
    EXPECT_EQ(KXSelectedSegments::stored().value("cdlHighlights").toInt(), 1);
    EXPECT_EQ(kxSelectedSegment(alexa->primariesPanelController()->colorBallRackController()->colorControlComboViews().at(1)),
              2);
}

TEST(KXGradeEditorManager, ScalesLookAndCDLValuesByTheTransformationMode)
{
    // Values from 1 upwards are multiplied by 1.3 and values below 1 divided by it, so 2 becomes
    // 2.6 and 0.5 becomes about 0.385. The value 1 itself is multiplied, and 0 stays 0.
    struct Gain
    {
        float value, expected;
    };
    for (const Gain g : {Gain{2.0f, 2.6f}, Gain{1.0f, 1.3f}, Gain{0.5f, 0.5f / 1.3f}, Gain{0.0f, 0.0f}})
        EXPECT_NEAR(kxScaledGainValue(g.value), g.expected, 1e-6) << g.value;

    auto look = std::make_shared<KIDAlexaLookGradeProxy>();
    // Red is above 1 and green below it, so one look exercises both branches of the gain scaling.
    look->setSlope(KURGBTriple::tripleWithRed(2.0f, 0.5f, 1.0f));
    look->setPower(KURGBTriple::tripleWithRed(0.0f, 1.0f, 1.0f));
    // Offset and printer lights are plainly multiplied by 1.3: -0.1 becomes -0.13 and 0.2 becomes
    // 0.26. Under the gain rule 0.2 would be divided and come out near 0.154.
    look->setOffset(KURGBTriple::tripleWithRed(-0.1f, 0.0f, 0.0f));
    look->setPrinterLights(KURGBTriple::tripleWithRed(0.2f, 0.0f, 0.0f));
    // Used without a manager or a rack, since building the filter needs just the current proxy.
    KXAlexaLookGradeEditor editor;
    editor.setCurrentGradeProxy(look);
    const auto scaled = editor.filterForCurrentGradeProxyWithTransformationMode(1);
    // Without a filter there is nothing to measure, so the test is skipped and not failed where
    // the unit cannot be loaded.
    if (!scaled)
        GTEST_SKIP() << "the look filter unit is not loaded";
    const auto value = [](const std::shared_ptr<KPFilter>& filter, const char* key) {
        return filter->valueForKey(QString::fromLatin1(key)).toFloat();
    };
    EXPECT_NEAR(value(scaled, "inputSlopeR"), 2.6f, 1e-6);
    EXPECT_NEAR(value(scaled, "inputSlopeG"), 0.3846154f, 1e-6);
    EXPECT_EQ(value(scaled, "inputPowerR"), 0.0f);
    EXPECT_NEAR(value(scaled, "inputOffsetR"), -0.13f, 1e-6);
    EXPECT_NEAR(value(scaled, "inputPrinterLightsR"), 0.26f, 1e-6);
    // Mode 0 passes the look's own values on unscaled.
    const auto plain = editor.filterForCurrentGradeProxyWithTransformationMode(0);
    EXPECT_NEAR(value(plain, "inputSlopeR"), 2.0f, 1e-6);
    // Mode 2 leaves the grading keys at the filter's defaults.
    const auto defaults = KXAlexaLookGradeEditor::alexaLookFilter();
    // Fills the keys of the reference filter, so that the comparison below is with real default
    // values.
    defaults->setDefaults();
    const auto toneOnly = editor.filterForCurrentGradeProxyWithTransformationMode(2);
    // Slope, offset and printer lights were set on the look above, so a value that leaked through
    // in this mode would show up against the defaults.
    for (const char* key : {"inputSlopeR", "inputOffsetR", "inputPrinterLightsR", "inputSaturation"})
        EXPECT_EQ(toneOnly->valueForKey(QString::fromLatin1(key)), defaults->valueForKey(QString::fromLatin1(key))) << key;
}
