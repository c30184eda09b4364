#include "KPNotificationCenter.h"
#include "KorvaneTestPrinters.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

TEST(KPNotificationCenter, DeliversByNameAndObject)
{
    KPNotificationCenter& center = KPNotificationCenter::defaultCenter();
    const int sender = 0, other = 0;
    QStringList seen;
    const auto byName = center.addObserver("KPTestNotification", nullptr, [&](const KPNotification& n) {
        seen << QStringLiteral("name:") + n.userInfo.value("k").toString();
    });
    const auto byObject = center.addObserver("KPTestNotification", &sender, [&](const KPNotification& n) {
        seen << QStringLiteral("object:") + n.userInfo.value("k").toString();
    });
    center.post("KPTestNotification", &sender, {{"k", "1"}});
    center.post("KPTestNotification", &other, {{"k", "2"}});
    center.post("KPOtherNotification", &sender, {{"k", "3"}});
    EXPECT_EQ(seen, QStringList({"name:1", "object:1", "name:2"}));
    center.removeObserver(byName);
    center.removeObserver(byObject);
    seen.clear();
    center.post("KPTestNotification", &sender);
    EXPECT_TRUE(seen.isEmpty());
}

TEST(KPNotificationCenter, ObserversRemovedDuringAPostAreNotCalled)
{
    KPNotificationCenter& center = KPNotificationCenter::defaultCenter();
    int later = 0;
    KPNotificationCenter::Token second = 0;
    const auto first = center.addObserver("KPRemovalNotification", nullptr,
                                          [&](const KPNotification&) { center.removeObserver(second); });
    second = center.addObserver("KPRemovalNotification", nullptr, [&](const KPNotification&) { ++later; });
    center.post("KPRemovalNotification");
    EXPECT_EQ(later, 0);
    center.removeObserver(first);

    int scoped = 0;
    {
        KPNotificationObservation observation("KPScopedNotification", nullptr,
                                              [&](const KPNotification&) { ++scoped; });
        center.post("KPScopedNotification");
    }
    center.post("KPScopedNotification");
    EXPECT_EQ(scoped, 1);
}

} // namespace
