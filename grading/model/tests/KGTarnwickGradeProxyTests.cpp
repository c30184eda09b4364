// The Tarnwick proxy, and which changes of the proxies reach grading transactions.
#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "grading/model/KXTarnwickGradeProxy.h"
#include "grading/model/formats/lut/KGIridasCubeLUT.h"
#include "grading/model/tests/KGTestSupport.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyValueObserving.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

namespace {

TEST(KXTarnwickGradeProxy, DefaultFilterParameters)
{
    // The whole map is compared, so a missing or an additional parameter fails as well as a wrong
    // value.
    const QVariantMap expected = {
        {"inputSoftContrast", 1.0f},     {"inputDissolveTime", 0.5f},  {"inputSaturation", 1.0f},
        {"inputHighlightSharpen", 0.0f}, {"inputHighlightBlur", 0.0f}, {"inputHighlightMix", 0.0f},
        {"inputShadowsSharpen", 0.0f},   {"inputShadowsBlur", 0.0f},   {"inputShadowsMix", 0.0f},
        {"inputExposure", 0.0f},         {"inputSaturation2", 1.0f},   {"inputContrast2", 1.0f},
        {"inputSoftContrast2", 1.0f},    {"inputOffsetR", 0.0f},       {"inputOffsetG", 0.0f},
        {"inputOffsetB", 0.0f},          {"inputSlopeR", 1.0f},        {"inputSlopeG", 1.0f},
        {"inputSlopeB", 1.0f},           {"inputSharpness2", 0.0f},    {"inputHazeIntensity2", 0.0f}};
    const auto proxy = KXTarnwickGradeProxy::defaultGradeProxy();
    EXPECT_EQ(proxy->filterParameters(), expected);
    EXPECT_EQ(proxy->whiteBalance(), 6500.0f);
    EXPECT_EQ(proxy->contrast(), 1.0f);
    EXPECT_EQ(proxy->defaultExposure(), 0.0f);
    EXPECT_EQ(proxy->transactionObservableKeyPaths().size(), 23);
    EXPECT_FALSE(proxy->transactionObservableKeyPaths().contains("defaultTint"));

    // One property feeds two filter parameters, so both must follow the setter.
    proxy->setSaturation(0.5f);
    EXPECT_EQ(proxy->filterParameters().value("inputSaturation").toFloat(), 0.5f);
    EXPECT_EQ(proxy->filterParameters().value("inputSaturation2").toFloat(), 0.5f);
    // These properties can be stored but have no part in the filter parameters.
    for (const char* key : {"contrast", "tint", "whiteBalance", "defaultTint"}) {
        // Taken anew for each key, since the proxy keeps the changes of the earlier rounds.
        const QVariantMap before = proxy->filterParameters();
        proxy->setValueForKey(0.25f, key);
        EXPECT_EQ(proxy->filterParameters(), before) << key;
        // Reading the value back shows that the key was really set; otherwise the unchanged
        // parameters would prove nothing.
        EXPECT_EQ(proxy->valueForKey(key).toFloat(), 0.25f) << key;
    }
    // The slopes of 1 come from defaultGradeProxy(), not from the constructor.
    EXPECT_EQ(KXTarnwickGradeProxy().filterParameters().value("inputSlopeR").toFloat(), 0.0f) << "a plain proxy is all 0";
}

TEST(KXTarnwickGradeProxy, Edited)
{
    struct Case
    {
        const char* what;
        std::function<void(KXTarnwickGradeProxy&)> change;
        bool edited;
    };
    // Each change runs on a fresh default proxy. Exposure, white balance and tint are compared
    // with the clip's own values, held in the default... properties, so changing only the clip's
    // side can also make a proxy edited. The comparison has no tolerance: 1.0000001f is the very
    // next float above 1.0 and already counts.
    const QList<Case> cases = {
        {"the default proxy", [](KXTarnwickGradeProxy&) {}, false},
        {"haze2 0.1", [](KXTarnwickGradeProxy& p) { p.setHaze2(0.1f); }, true},
        {"exposure 800 with the clip's 800",
         [](KXTarnwickGradeProxy& p) {
             // Both sides end at 800, so nothing differs, although neither is at its initial 0 any
             // more.
             p.setDefaultExposure(800);
             p.setExposure(800);
         },
         false},
        {"exposure 800 without a clip value", [](KXTarnwickGradeProxy& p) { p.setExposure(800); }, true},
        {"white balance at the clip's 5600",
         [](KXTarnwickGradeProxy& p) {
             p.setDefaultWhiteBalance(5600);
             p.setWhiteBalance(5600);
         },
         false},
        {"white balance 6500 against the clip's 5600", [](KXTarnwickGradeProxy& p) { p.setDefaultWhiteBalance(5600); }, true},
        {"the clip's tint alone", [](KXTarnwickGradeProxy& p) { p.setDefaultTint(0.3f); }, true},
        {"contrast2 a hair off", [](KXTarnwickGradeProxy& p) { p.setContrast2(1.0000001f); }, true},
    };
    for (const Case& c : cases) {
        const auto proxy = KXTarnwickGradeProxy::defaultGradeProxy();
        c.change(*proxy);
        // Created after the change, just before the call under test, which must leave the log
        // empty.
        KGScopedTestLog log;
        EXPECT_EQ(proxy->isEdited(), c.edited) << c.what;
        EXPECT_TRUE(log->items().isEmpty()) << c.what;
    }
}

// Records both routes by which a change can arrive: a count of the plain key-value notifications,
// and one set of key paths for each transaction.
class TarnwickObserver : public KPObject, public KUTransactionListener
{
public:
    int changes = 0;
    QList<QSet<QString>> transactions;
    void observeValueForKeyPath(const QString&, KPObject*, const KPKeyValueChange&) override { ++changes; }
    void observeTransactionWithName(const QString&, KPObject*, const QSet<QString>& keyPaths) override
    {
        transactions << keyPaths;
    }
};

// Runs the event loop for a fixed time. processEvents() can return as soon as nothing is pending,
// so it is called again until the deadline, which lets events posted later still be handled.
void tarnwickSpin(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(KGGradeTransactions, WhichChangesReachATransaction)
{
    using namespace KUTransactionObservableMediation;
    struct Case
    {
        const char* what;
        std::shared_ptr<XBGradeProxy> proxy;
        std::function<void(XBGradeProxy&)> change;
        const char* plainKey; // observed by key-value observation
        bool transaction;
    };
    // Each change casts to the type of the proxy in its own case, so the two must be kept in step.
    // The cases show that defaultTint notifies its observer without a transaction, and that
    // setting contrast to the 1.0 it already has still causes both.
    const QList<Case> cases = {
        {"Tarnwick defaultTint", KXTarnwickGradeProxy::defaultGradeProxy(),
         [](XBGradeProxy& p) { static_cast<KXTarnwickGradeProxy&>(p).setDefaultTint(0.2f); }, "defaultTint", false},
        {"Tarnwick contrast", KXTarnwickGradeProxy::defaultGradeProxy(),
         [](XBGradeProxy& p) { static_cast<KXTarnwickGradeProxy&>(p).setContrast(1.2f); }, "contrast", true},
        {"Tarnwick contrast to its value", KXTarnwickGradeProxy::defaultGradeProxy(),
         [](XBGradeProxy& p) { static_cast<KXTarnwickGradeProxy&>(p).setContrast(1.0f); }, "contrast", true},
        {"a LUT stored in a CDL proxy", std::make_shared<KIDExtendedCDLGradeProxy>(),
         [](XBGradeProxy& p) {
             auto lut = std::make_shared<KGIridasCubeLUT>();
             lut->initWithLutData(kgIdentityLattice(32), 32);
             // The change is made inside the nested table, not through a setter of the proxy, yet
             // it must arrive under the proxy's path lookupTables.description.
             static_cast<KIDExtendedCDLGradeProxy&>(p).lookupTables()->setObservableObjectForKey(kpObjectValue(lut), "10");
         },
         "lookupTables.description", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto observer = std::make_shared<TarnwickObserver>();
        // Both registrations are given a raw pointer, and the proxy outlives this round because
        // the case list holds it. They are therefore undone at the end of the round, before the
        // observer goes away.
        c.proxy->addObserver(observer.get(), c.plainKey);
        addTransactionObserver(c.proxy.get(), observer.get(), "grade");
        c.change(*c.proxy);
        // The full wait matters most where no transaction is expected: its absence shows only
        // after one has had time to arrive. It would also reveal a second, late notification.
        tarnwickSpin(100);
        EXPECT_EQ(observer->changes, 1);
        EXPECT_EQ(observer->transactions.size(), c.transaction ? 1 : 0);
        removeTransactionObserver(c.proxy.get(), observer.get(), "grade");
        c.proxy->removeObserver(observer.get(), c.plainKey);
    }
}

} // namespace
