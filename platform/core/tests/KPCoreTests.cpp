#include "platform/core/KPBundle.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPError.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPPropertyList.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/KPValue.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

struct FormatCase
{
    const char* format;
    QVariantList args;
    const char* expected;
};

TEST(KPFormat, Conversions)
{
    const FormatCase cases[] = {
        {"%@-%qi.kvnLog", {QStringLiteral("Xandorack"), qlonglong(12)}, "Xandorack-12.kvnLog"},
        {"%.1f %@", {1.54, QStringLiteral("MB")}, "1.5 MB"},
        {"%02x%02X", {10, 255}, "0aFF"},
        {"%lu bytes", {qulonglong(18446744073709551615ull)}, "18446744073709551615 bytes"},
        {"%lld", {qlonglong(-5)}, "-5"},
        {"%d%%", {50}, "50%"},
        {"%5d|%-5d|", {42, 42}, "   42|42   |"},
        {"%@", {QVariant()}, "(null)"},
        {"%@", {kpNull()}, "<null>"},
        {"%@ %@", {23.976, true}, "23.976 1"},
        {"%s", {QStringLiteral("abc")}, "abc"},
        {"%c", {65}, "A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kpFormatList(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.expected)) << c.format;
}

TEST(KPFormat, VariadicArguments)
{
    EXPECT_EQ(kpFormat("%@ (%di)", "file", 3), QStringLiteral("file (3i)"));
    EXPECT_EQ(kpFormat("%@", QVariantList{1, QStringLiteral("a b")}), QStringLiteral("(\n    1,\n    \"a b\"\n)"));
}

TEST(KPFormat, IgnoresTheUserLocale)
{
    if (!setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    EXPECT_EQ(kpFormat("%.1f", 1.5), QStringLiteral("1.5"));
    EXPECT_EQ(kpFormat("%@", 1.5), QStringLiteral("1.5"));
    setlocale(LC_ALL, "C");
}

class RegistryBase : public KPObject
{
    KP_OBJECT(RegistryBase)
};
class RegistryDerived : public RegistryBase
{
    KP_OBJECT(RegistryDerived)
};
KP_REGISTER_ABSTRACT_CLASS(RegistryBase, KPObject);
KP_REGISTER_CLASS(RegistryDerived, RegistryBase);

TEST(KPClassRegistry, CreatesByNameAndTestsSubclasses)
{
    auto& registry = KPClassRegistry::shared();
    EXPECT_TRUE(registry.isSubclassOfClass("RegistryDerived", "KPObject"));
    EXPECT_FALSE(registry.isSubclassOfClass("RegistryBase", "RegistryDerived"));
    EXPECT_EQ(registry.createInstance("RegistryBase"), nullptr);
    auto object = registry.create<RegistryBase>("RegistryDerived");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->className(), QStringLiteral("RegistryDerived"));
    const QStringList names = registry.allClassNames();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST(KPPropertyList, ValueKindsRoundTrip)
{
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1368000000123, QTimeZone::utc());
    const QVariantMap value{{"s", QStringLiteral("text")}, {"i", qlonglong(-42)},      {"r", 2.5},
                            {"b", true},                   {"d", date},                {"x", QByteArray("\x00\x01", 2)},
                            {"a", QVariantList{1, "two"}},  {"m", QVariantMap{{"k", 1}}}};
    for (auto format : {KPPropertyListFormat::XML, KPPropertyListFormat::Binary}) {
        const QVariantMap back = kpPropertyListFromData(kpPropertyListData(value, format)).toMap();
        EXPECT_EQ(back.value("s").typeId(), QMetaType::QString);
        EXPECT_EQ(back.value("i").toLongLong(), -42);
        EXPECT_EQ(back.value("r").typeId(), QMetaType::Double);
        EXPECT_EQ(back.value("b").typeId(), QMetaType::Bool);
        // XML property lists keep whole seconds, binary ones the fraction too.
        const qint64 expectedMs = format == KPPropertyListFormat::XML ? date.toMSecsSinceEpoch() / 1000 * 1000
                                                                       : date.toMSecsSinceEpoch();
        EXPECT_EQ(back.value("d").toDateTime().toMSecsSinceEpoch(), expectedMs);
        EXPECT_EQ(back.value("x").toByteArray(), QByteArray("\x00\x01", 2));
        EXPECT_EQ(back.value("a").toList().size(), 2);
        EXPECT_EQ(back.value("m").toMap().value("k").toLongLong(), 1);
    }
    // Dates that the 32-bit property-list seconds cannot hold are refused, not wrapped.
    EXPECT_FALSE(kpIsPropertyListValue(QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc())));
    EXPECT_FALSE(kpIsPropertyListValue(QDateTime(QDate(2100, 1, 1), QTime(0, 0), QTimeZone::utc())));
    EXPECT_TRUE(kpIsPropertyListValue(QDateTime(QDate(1950, 1, 1), QTime(0, 0), QTimeZone::utc())));
    KPError error;
    EXPECT_FALSE(kpPropertyListFromData("<plist><dict><key>", &error).isValid());
    EXPECT_FALSE(error.isNull());
}

TEST(KPUserDefaults, RegisteredAndPersistentValues)
{
    KPUserDefaults defaults(KPFolders::preferencesDirectory() + "/com.korvane.tests.defaults.plist");
    defaults.registerDefaults({{"logLevel", 1}});
    EXPECT_EQ(defaults.integerForKey("logLevel"), 1);
    int notifications = 0;
    KPNotificationObservation observation(KPUserDefaultsDidChangeNotification, &defaults,
                                          [&](const KPNotification&) { ++notifications; });
    defaults.setInteger(3, "logLevel");
    EXPECT_EQ(notifications, 1);
    KPUserDefaults reread(defaults.filePath());
    EXPECT_EQ(reread.integerForKey("logLevel"), 3);
    defaults.removeObjectForKey("logLevel");
    EXPECT_EQ(defaults.integerForKey("logLevel"), 1);
}

TEST(KPFolders, PrivateTemporaryFolder)
{
    const QString tmp = KPFolders::temporaryDirectory();
    EXPECT_FALSE(tmp.startsWith("/tmp/Korvane"));
    EXPECT_TRUE(QDir(tmp).exists());
    EXPECT_EQ(QFile::permissions(tmp) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

TEST(KPBundle, MainBundleIsTheTestProgram)
{
    const KPBundle& main = KPBundle::mainBundle();
    EXPECT_EQ(main.bundleIdentifier(), QStringLiteral("com.korvane.tests.KorvanePlatformCore"));
    // Registering an identifier again keeps earlier references valid.
    KPBundle::registerBundle("KPTestBundle", "com.korvane.tests.again", "1", {}, false);
    const KPBundle* first = KPBundle::bundleWithIdentifier("com.korvane.tests.again");
    KPBundle::registerBundle("KPTestBundle", "com.korvane.tests.again", "2", {}, false);
    EXPECT_EQ(KPBundle::bundleWithIdentifier("com.korvane.tests.again"), first);
    EXPECT_EQ(first->version(), QStringLiteral("2"));
    EXPECT_EQ(&KPBundle::mainBundle(), &main);
}

} // namespace
