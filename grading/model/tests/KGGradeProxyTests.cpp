// The grade proxies: notifications counted per key, class-level values by composed name, the
// ARL views and the base proxy's answers.
#include "grading/model/XBThreeWayGradeProxy.h"
#include "grading/model/tests/KGTestSupport.h"
#include "platform/core/KPKeyValueCoding.h"
#include "utilities/colour/KUTriple.h"

#include <QMap>
#include <gtest/gtest.h>

namespace {

// Counts the notifications it receives, per key path.
class ProxyCountingObserver : public KPObject
{
public:
    // A key appears only with its first notification, so an empty map means that nothing was sent.
    QMap<QString, int> counts;
    // The object and the change are ignored. Repeats add up, so a key sent twice shows as 2 and
    // fails a case that expects 1.
    void observeValueForKeyPath(const QString& keyPath, KPObject*, const KPKeyValueChange&) override { ++counts[keyPath]; }
    // The observer registers itself by raw pointer, so stop has to be called with the same object
    // and keys before the observer goes away.
    void observe(KPObject* object, const QStringList& keyPaths)
    {
        for (const QString& keyPath : keyPaths)
            object->addObserver(this, keyPath);
    }
    void stop(KPObject* object, const QStringList& keyPaths)
    {
        for (const QString& keyPath : keyPaths)
            object->removeObserver(this, keyPath);
    }
};

// Sets the neutral grade explicitly, 0 for the first channel and 1 for the others, so the cases
// don't lean on what the constructor leaves. At these values all three ARL views read zero.
std::shared_ptr<XBThreeWayGradeProxy> proxyAtDefaults()
{
    auto proxy = std::make_shared<XBThreeWayGradeProxy>();
    proxy->setFirstChannelRGB(KURGBTriple::tripleWithRed(0, 0, 0));
    proxy->setSecondChannelRGB(KURGBTriple::tripleWithRed(1, 1, 1));
    proxy->setThirdChannelRGB(KURGBTriple::tripleWithRed(1, 1, 1));
    proxy->setSaturation(1.0f);
    return proxy;
}

TEST(XBThreeWayGradeProxy, NotificationsPerKey)
{
    // Every case watches all seven keys, so a notification for a key the case didn't name breaks
    // the comparison too.
    const QStringList keys = {"firstChannelRGB", "firstChannelARL", "secondChannelRGB", "secondChannelARL",
                              "thirdChannelRGB", "thirdChannelARL", "saturation"};
    struct Case
    {
        const char* what;
        std::function<void(XBThreeWayGradeProxy&)> change;
        QMap<QString, int> expected;
        // Tells whether firstChannelRGB() must still return the very same object after the change,
        // not just an equal triple.
        bool keepsFirstTriple;
    };
    // An RGB change under 1e-5 is dropped without a notification and keeps the old triple; a
    // difference of 1e-5 itself is taken. Saturation has no such test and notifies even when set
    // to its own value. A change through either view of a channel, or by key, notifies its RGB and
    // ARL keys once each.
    const QList<Case> cases = {
        {"first channel within 1e-5",
         [](XBThreeWayGradeProxy& p) { p.setFirstChannelRGB(KURGBTriple::tripleWithRed(0, 9e-6f, 0)); },
         {},
         true},
        {"first channel differing by 1e-5",
         [](XBThreeWayGradeProxy& p) { p.setFirstChannelRGB(KURGBTriple::tripleWithRed(0, 1e-5f, 0)); },
         {{"firstChannelRGB", 1}, {"firstChannelARL", 1}},
         false},
        {"the same triple object", [](XBThreeWayGradeProxy& p) { p.setFirstChannelRGB(p.firstChannelRGB()); }, {}, true},
        {"saturation to its value", [](XBThreeWayGradeProxy& p) { p.setSaturation(p.saturation()); }, {{"saturation", 1}}, true},
        {"third channel",
         [](XBThreeWayGradeProxy& p) { p.setThirdChannelRGB(KURGBTriple::tripleWithRed(1.5f, 1, 1)); },
         {{"thirdChannelRGB", 1}, {"thirdChannelARL", 1}},
         true},
        {"second channel through its ARL view",
         [](XBThreeWayGradeProxy& p) { p.setSecondChannelARL(KUARLTriple::tripleWithAngle(0, 0, 0.2f)); },
         {{"secondChannelRGB", 1}, {"secondChannelARL", 1}},
         true},
        {"by key path",
         [](XBThreeWayGradeProxy& p) {
             p.setValueForKey(kpObjectValue(KURGBTriple::tripleWithRed(0.5f, 1, 1)), "secondChannelRGB");
         },
         {{"secondChannelRGB", 1}, {"secondChannelARL", 1}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new proxy per case keeps one change from shifting the starting values of the next.
        auto proxy = proxyAtDefaults();
        // Taken before the change, so the last check can compare object identity.
        const auto first = proxy->firstChannelRGB();
        ProxyCountingObserver observer;
        observer.observe(proxy.get(), keys);
        c.change(*proxy);
        // The observer is taken off before the checks, while both it and the proxy are still
        // alive.
        observer.stop(proxy.get(), keys);
        EXPECT_EQ(observer.counts, c.expected);
        EXPECT_EQ(proxy->firstChannelRGB() == first, c.keepsFirstTriple);
    }
}

TEST(XBThreeWayGradeProxy, ARLViews)
{
    auto proxy = proxyAtDefaults();
    // Covers the nine components, three per channel, and reads them by key path, so the names are
    // tested along with the values.
    for (const char* key : {"firstChannelARL", "secondChannelARL", "thirdChannelARL"})
        for (const char* component : {"angle", "radius", "level"})
            EXPECT_NEAR(proxy->valueForKeyPath(QStringLiteral("%1.%2").arg(key, component)).toFloat(), 0.0f, 1e-6f)
                << key << "." << component;
    // An ARL of zero means the neutral value of its channel, not zero in RGB: the second channel
    // goes from 1.5 back to 1.
    proxy->setSecondChannelRGB(KURGBTriple::tripleWithRed(1.5f, 1.5f, 1.5f));
    proxy->setSecondChannelARL(KUARLTriple::tripleWithAngle(0, 0, 0));
    EXPECT_NEAR(proxy->secondChannelRGB()->red(), 1.0f, 1e-6f);
    EXPECT_NEAR(proxy->secondChannelRGB()->blue(), 1.0f, 1e-6f);
    // The first channel's neutral is 0, so the same zero ARL takes 0.2 back to 0 here.
    proxy->setFirstChannelRGB(KURGBTriple::tripleWithRed(0.2f, 0.2f, 0.2f));
    proxy->setFirstChannelARL(KUARLTriple::tripleWithAngle(0, 0, 0));
    EXPECT_NEAR(proxy->firstChannelRGB()->green(), 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(proxy->valueForKeyPath(QStringLiteral("firstChannelRGB.red")).toFloat(), proxy->firstChannelRGB()->red());
}

TEST(XBGradeProxy, ClassValuesByComposedName)
{
    struct Case
    {
        const char* className;
        const char* keyPath;
        QVariant value; // invalid: nothing
    };
    // A name is min, max or default followed by the key with a capital, and a dot can lead on to
    // one component. ARL views have a default but no minimum or maximum. The base class, an
    // unknown class and an unknown key answer with an invalid variant and not with zero, so a real
    // 0, as for minSaturation, stays distinct.
    const QList<Case> cases = {
        {"XBThreeWayGradeProxy", "maxSecondChannelRGB.green", 2.0f},
        {"XBThreeWayGradeProxy", "defaultSaturation", 1.0f},
        {"XBThreeWayGradeProxy", "minFirstChannelRGB.red", -0.5f},
        {"XBThreeWayGradeProxy", "maxFirstChannelRGB.blue", 0.5f},
        {"XBThreeWayGradeProxy", "minThirdChannelRGB.red", 0.5f},
        {"XBThreeWayGradeProxy", "defaultThirdChannelARL.level", 0.0f},
        {"XBThreeWayGradeProxy", "minSaturation", 0.0f},
        {"XBThreeWayGradeProxy", "maxSaturation", 2.0f},
        {"XBThreeWayGradeProxy", "minFirstChannelARL", QVariant()},
        {"XBThreeWayGradeProxy", "maxThirdChannelARL", QVariant()},
        {"XBThreeWayGradeProxy", "defaultNothing", QVariant()},
        {"XBGradeProxy", "defaultSaturation", QVariant()},
        {"NoSuchProxy", "defaultSaturation", QVariant()},
    };
    for (const Case& c : cases) {
        const QVariant value =
            XBGradeProxy::classValueForKeyPath(QString::fromLatin1(c.className), QString::fromLatin1(c.keyPath));
        // Validity is compared on its own because an invalid variant converts to 0 and would pass
        // for a real zero.
        EXPECT_EQ(value.isValid(), c.value.isValid()) << c.className << " " << c.keyPath;
        if (c.value.isValid())
            EXPECT_FLOAT_EQ(value.toFloat(), c.value.toFloat()) << c.className << " " << c.keyPath;
    }
    // Every call answers a new value.
    const auto a = kpObjectFromValue(XBGradeProxy::classValueForKeyPath("XBThreeWayGradeProxy", "defaultSecondChannelRGB"));
    // Both objects are held at once, so different pointers do mean different objects. Being able
    // to change one without affecting the other depends on this.
    const auto b = kpObjectFromValue(XBGradeProxy::classValueForKeyPath("XBThreeWayGradeProxy", "defaultSecondChannelRGB"));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
}

TEST(XBGradeProxy, BaseAnswers)
{
    XBGradeProxy proxy;
    // The log must be open before isEdited() is called, since the message that call leaves is what
    // the next checks look for.
    KGScopedTestLog log;
    EXPECT_FALSE(proxy.isEdited());
    // The count is taken right after the one call, so it shows that isEdited() logs exactly one
    // item.
    EXPECT_EQ(log->items().size(), 1);
    EXPECT_TRUE(log->itemContaining(QStringLiteral("isEdited is called on superclass XBGradeProxy")));
    EXPECT_TRUE(proxy.filterParameters().isEmpty());
    EXPECT_TRUE(proxy.renderFilterParameters().isEmpty());
    EXPECT_FALSE(proxy.filter());
    EXPECT_TRUE(proxy.transactionObservableKeyPaths().isEmpty());
    // The base proxy names no keys while the three-way proxy names the seven watched in
    // NotificationsPerKey. As sets they compare without regard to order.
    const QSet<QString> threeWay = XBThreeWayGradeProxy().transactionObservableKeyPaths();
    EXPECT_EQ(threeWay, (QSet<QString>{"firstChannelRGB", "secondChannelRGB", "thirdChannelRGB", "firstChannelARL",
                                       "secondChannelARL", "thirdChannelARL", "saturation"}));
}

} // namespace
