// The S-Log curve panel over real S-Log CDL proxies: opening the window stores nothing, the
// operator's changes store the curve where the grade's transaction observers see them, with
// the saturation untouched, and a new grade is shown without being written.

#include "grading/editors/KGCurveDisplayView.h"
#include "grading/editors/KXSLogPanelViewController.h"
#include "grading/editors/tests/KXEditorsTestSupport.h"
#include "grading/model/KGCurve.h"
#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "grading/model/KIDSLogCDLGradeProxy.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/tests/main/KorvaneTestWait.h"
#include "utilities/operations/KUTransactionMediator.h"

#include <QLabel>
#include <QTest>

namespace {

// Counts the transactions of one proxy, as the grade controller hears them.
class TransactionCounter : public KPObject, public KUTransactionListener
{
public:
    // The name, the sender and the key paths are ignored; the tests compare the bare count after
    // each step.
    void observeTransactionWithName(const QString&, KPObject*, const QSet<QString>&) override { ++transactions; }
    int transactions = 0;
};

// The joint's position is read from the curve on each call, so a second drag starts where the
// first one left the joint. The release completes the edit, and no frame has to pass.
void dragFirstJoint(KGCurveView* curve, const QPoint& by)
{
    const QPoint joint = kxWidgetPoint(curve, curve->curveElements()[0].endPoint());
    QTest::mousePress(curve, Qt::LeftButton, {}, joint);
    QTest::mouseMove(curve, joint + by);
    QTest::mouseRelease(curve, Qt::LeftButton, {}, joint + by);
}

struct SLogPanel
{
    SLogPanel()
    {
        KPUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("gradeControlPointIndex"));
        // A saturation of 0.7 is set up front so that a curve store which also wrote the
        // saturation would be noticed.
        proxy->setSaturation(0.7f);
        panel->setCurrentGradeProxy(proxy);
        panel->view();
    }
    ~SLogPanel()
    {
        panel->teardown();
        // The panel is a member initialiser and so is built before the constructor body runs.
        // Removing the key here leaves the next fixture's panel without a stored index.
        KPUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("gradeControlPointIndex"));
    }
    std::shared_ptr<KIDSLogCDLGradeProxy> proxy = std::make_shared<KIDSLogCDLGradeProxy>();
    std::shared_ptr<KXSLogPanelViewController> panel = std::make_shared<KXSLogPanelViewController>();
};

} // namespace

TEST(KXSLogPanel, OpeningStoresNothingAndEachEditReachesTheTransactionObservers)
{
    // Both orders are run because the order decides at which position the curve is stored. Each
    // pass has its own fixture, so no curve or count carries over.
    for (const char* order : {"cdl-lut", "lut-cdl"}) {
        SLogPanel f;
        SCOPED_TRACE(order);
        f.proxy->setOrderString(QString::fromLatin1(order));
        // The observer is added after the order is set, so that change is not counted.
        auto counter = std::make_shared<TransactionCounter>();
        KUTransactionObservableMediation::addTransactionObserver(f.proxy.get(), counter.get(), QStringLiteral("store"),
                                                                 f.proxy->transactionObservableKeyPaths(), 0);
        KXAnnouncedKeys saturation(f.proxy.get(), {QStringLiteral("saturation")});
        EXPECT_EQ(f.panel->toneMapLutNameLabel()->text(), QStringLiteral("Alexa Default"));
        f.panel->editCurve();
        KGCurveView* curve = f.panel->curveEditView();
        EXPECT_TRUE(curve->allowBoundaryEdit());
        ASSERT_EQ(curve->numberOfPoints(), 3);
        // The second joint of a three-segment diagonal would be at y 0.6667, so this value
        // identifies the default shape.
        EXPECT_NEAR(curve->curveElements()[1].endPoint().y(), 0.8623512, 1e-7);
        curve->repaint();
        // Transactions arrive through the event loop, so a zero count means something only after
        // the loop has run for a while.
        QTest::qWait(30);
        EXPECT_EQ(counter->transactions, 0);
        EXPECT_FALSE(f.proxy->slogCurve());
        EXPECT_EQ(f.panel->toneMapLutNameLabel()->text(), QStringLiteral("Alexa Default"));

        dragFirstJoint(curve, QPoint(6, -12));
        // The curve sits at -10 when the table comes before the CDL and at 10 when it comes after.
        // Wrapping the pointer in QByteArray compares the text and not the address.
        const qint64 key = QByteArray(order) == "lut-cdl" ? -10 : 10;
        // The cast gives null both for an empty position and for a table of another type, and the
        // test stops on either.
        const auto stored = std::dynamic_pointer_cast<KGCurve>(f.proxy->lookupTableAtPosition(key));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->toneMapData().size(), 4096 * 2);
        EXPECT_EQ(stored->toneMapData(), curve->LUTDataOfLength(4096));
        EXPECT_EQ(stored->toneMapEditElements().size(), 8);
        EXPECT_EQ(f.panel->toneMapLutNameLabel()->text(), QStringLiteral("Custom"));
        EXPECT_EQ(f.panel->toneMapLUTView()->curveData(), stored->toneMapData());
        // The press, move and release of one drag are expected to raise the count by one, not by
        // one for each event.
        EXPECT_TRUE(korvaneSpinUntil([&] { return counter->transactions == 1; }, 2000)) << counter->transactions;

        // A second edit of the curve now in the grade is heard as well.
        dragFirstJoint(curve, QPoint(4, 8));
        EXPECT_TRUE(korvaneSpinUntil([&] { return counter->transactions == 2; }, 2000)) << counter->transactions;
        // So is an order change alone.
        f.proxy->setOrderString(QStringLiteral("cdl-lut") == QLatin1String(order) ? QStringLiteral("lut-cdl")
                                                                                  : QStringLiteral("cdl-lut"));
        EXPECT_TRUE(korvaneSpinUntil([&] { return counter->transactions == 3; }, 2000)) << counter->transactions;
        EXPECT_TRUE(saturation.announced.isEmpty());
        EXPECT_EQ(f.proxy->saturation(), 0.7f);
        // The counter was passed as a raw pointer and is destroyed before the fixture's proxy, so
        // it is removed while both are alive.
        KUTransactionObservableMediation::removeTransactionObserver(f.proxy.get(), counter.get(), QStringLiteral("store"));

        // Reopening shows the edited points again.
        const QVariantList edited = stored->toneMapEditElements();
        // The five segments are set in the view alone. The match below also needs the object in
        // stored to be the grade's curve still, after the second drag and the order change.
        curve->setNumberOfPoints(5);
        f.panel->editCurve();
        EXPECT_EQ(curve->editElements(), edited);
    }
}

TEST(KXSLogPanel, AnotherGradeIsShownWithoutWritingAndSegmentCountsFollowTheIndex)
{
    SLogPanel f;
    // With no stored value the index starts at 0 here, while the printer-lights panel starts at 1.
    EXPECT_EQ(f.panel->gradeControlPointIndex(), 0);
    f.panel->editCurve();
    KGCurveView* curve = f.panel->curveEditView();
    dragFirstJoint(curve, QPoint(5, -10));
    ASSERT_TRUE(f.proxy->slogCurve());

    // Data without points: gradeControlPointIndex + 2 segments.
    auto other = std::make_shared<KIDSLogCDLGradeProxy>();
    // This gives the new grade a curve of its own, without which slogCurve() on the next line
    // would be null.
    other->resetCustomSlogCurve();
    other->slogCurve()->setToneMapData(KIDAlexaLookGradeProxy::linearToneMapData());
    KXAnnouncedKeys otherWrites(other.get(), {QStringLiteral("lookupTables.description"), QStringLiteral("saturation")});
    KXAnnouncedKeys firstWrites(f.proxy.get(), {QStringLiteral("lookupTables.description"), QStringLiteral("saturation")});
    // Taken before the switch, so the comparison below shows whether displaying the grade altered
    // its table.
    const QByteArray otherData = other->toneMap();
    f.panel->setCurrentGradeProxy(other);
    curve->repaint();
    QTest::qWait(30);
    EXPECT_TRUE(otherWrites.announced.isEmpty());
    EXPECT_TRUE(firstWrites.announced.isEmpty());
    EXPECT_EQ(other->toneMap(), otherData);
    EXPECT_EQ(f.panel->toneMapLutNameLabel()->text(), QStringLiteral("Custom"));
    EXPECT_EQ(f.panel->toneMapLUTView()->curveData(), otherData);
    f.panel->editCurve();
    // The index is 0, so the count is 0 + 2 = 2.
    EXPECT_EQ(curve->numberOfPoints(), 2);

    f.panel->setCurrentGradeProxy(std::make_shared<KIDSLogCDLGradeProxy>());
    EXPECT_EQ(f.panel->toneMapLutNameLabel()->text(), QStringLiteral("Alexa Default"));
    f.panel->setGradeControlPointIndex(3);
    EXPECT_EQ(KPUserDefaults::standardUserDefaults().integerForKey(QStringLiteral("gradeControlPointIndex")), 3);
    // The count is 3 and not 3 + 2 = 5: the rule above applies to data without points, and this
    // fresh grade has no curve data.
    EXPECT_EQ(curve->numberOfPoints(), 3);

    // Without a grade a change is not stored, and the graph falls back to its default.
    f.panel->setCurrentGradeProxy(nullptr);
    f.panel->setGradeControlPointIndex(4);
    EXPECT_EQ(f.panel->toneMapLutNameLabel()->text(), QStringLiteral("Custom"));
    // Empty data is what makes the graph take its default the next time it draws.
    EXPECT_TRUE(f.panel->toneMapLUTView()->curveData().isEmpty());
}
