/*
 * Tests storing object graphs as keyed archives and reading them back, and finding resource files
 * through a bundle. The archive tests write values with the archiver and compare what the
 * unarchiver returns; one reads the raw property list instead to pin down the layout. Damaged
 * input must lead to an invalid result, not a crash. The bundle test builds a temporary folder,
 * points an environment variable at it, and checks lookups with and without that override.
 */
#include "platform/core/KPBundle.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyedArchiver.h"
#include "platform/core/KPPropertyList.h"
#include "platform/core/tests/KPPropertyListTestSupport.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// A small object that archives itself, as a filter chain would.
class KPArchiveTestFilter : public KPObject, public KPCoding
{
    KP_OBJECT(KPArchiveTestFilter)
public:
    // The object's own class comes first, then its base, under the platform's name for it.
    QStringList archiveClassNames() const override { return {"KPArchiveTestFilter", "NSObject"}; }
    // The keys and value kinds must match those read in initWithCoder. The next filter is encoded
    // as an object, so archiving the first filter takes the whole chain with it.
    void encodeWithCoder(KPKeyedArchiver& coder) const override
    {
        coder.encodeObject(name, QStringLiteral("name"));
        coder.encodeDouble(amount, QStringLiteral("amount"));
        coder.encodeBool(enabled, QStringLiteral("enabled"));
        coder.encodeObject(kpObjectValue(next), QStringLiteral("next"));
    }
    // Reads the fields back under the same keys and reports failure if the name is empty, so a
    // filter without a name doesn't count as restored.
    bool initWithCoder(const KPKeyedUnarchiver& coder) override
    {
        name = coder.decodeObjectForKey(QStringLiteral("name")).toString();
        amount = coder.decodeDoubleForKey(QStringLiteral("amount"));
        enabled = coder.decodeBoolForKey(QStringLiteral("enabled"));
        next = kpObjectFromValue<KPArchiveTestFilter>(coder.decodeObjectForKey(QStringLiteral("next")));
        return !name.isEmpty();
    }
    QString name;
    double amount = 0;
    bool enabled = false;
    // Owns the following filter, and null ends the chain. Encoding follows this pointer.
    std::shared_ptr<KPArchiveTestFilter> next;
};
KP_REGISTER_CLASS(KPArchiveTestFilter, KPObject);

TEST(KPKeyedArchiver, DataArchiveHasThePlatformLayout)
{
    // The length is given because the data begins with a zero byte. Taken as a plain C string it
    // would be empty. The nine bytes are 0, 1 and the seven letters.
    const QByteArray payload("\x00\x01payload", 9);
    const QByteArray archive = KPKeyedArchiver::archivedDataWithRootObject(payload);
    ASSERT_TRUE(archive.startsWith("bplist00"));
    // Read without the unarchiver: UIDs come through as invalid values, the rest as written.
    const QVariantMap root = kpPropertyListFromData(archive).toMap();
    EXPECT_EQ(root.value("$archiver"), QVariant(QStringLiteral("NSKeyedArchiver")));
    EXPECT_EQ(root.value("$version").toLongLong(), 100000);
    // Place 0 is kept for the null marker, so the first real object is at 1. Plain data is stored
    // directly, without a class entry.
    EXPECT_EQ(root.value("$objects").toList(), (QVariantList{QStringLiteral("$null"), payload}));
    // The call that archives a single root object files it under this key.
    EXPECT_EQ(root.value("$top").toMap().keys(), QStringList{"$0"});
    EXPECT_EQ(KPKeyedUnarchiver::unarchiveObjectWithData(archive), QVariant(payload));
}

// Sends a nested value and a chain of two filters through an archive and back, with an integer
// under a second top-level key beside them.
TEST(KPKeyedArchiver, ValuesAndCodingObjectsRoundTrip)
{
    auto second = std::make_shared<KPArchiveTestFilter>();
    second->name = QStringLiteral("saturation");
    second->amount = 1.25;
    auto first = std::make_shared<KPArchiveTestFilter>();
    first->name = QStringLiteral("exposure");
    first->amount = -0.5;
    first->enabled = true;
    first->next = second;
    // The list ends with an invalid value on purpose: it has to keep its place as a null, so that
    // the decoded list still has three members.
    const QVariantMap value{{"text", QStringLiteral("A001")},
                            {"number", qlonglong(-7)},
                            {"date", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone::utc())},
                            {"list", QVariantList{1, QStringLiteral("two"), QVariant()}},
                            {"filter", kpObjectValue(first)}};
    KPKeyedArchiver archiver;
    archiver.encodeObject(value, QStringLiteral("root"));
    archiver.encodeInt64(42, QStringLiteral("count"));
    const QByteArray data = archiver.finishEncoding();
    ASSERT_FALSE(data.isEmpty());
    // Finishing hands over the data once. A second call gives an empty result, not the same bytes
    // again.
    EXPECT_TRUE(archiver.finishEncoding().isEmpty()) << "an archive is finished once";

    KPKeyedUnarchiver unarchiver(data);
    ASSERT_TRUE(unarchiver.isValid());
    EXPECT_EQ(unarchiver.decodeInt64ForKey(QStringLiteral("count")), 42);
    const QVariantMap decoded = unarchiver.decodeObjectForKey(QStringLiteral("root")).toMap();
    EXPECT_EQ(decoded.value("text"), value.value("text"));
    // Compared as a number, so the test doesn't depend on which integer type the decoded value
    // holds.
    EXPECT_EQ(decoded.value("number").toLongLong(), -7);
    EXPECT_EQ(decoded.value("date").toDateTime(), value.value("date").toDateTime());
    EXPECT_EQ(decoded.value("list").toList().size(), 3);
    EXPECT_FALSE(decoded.value("list").toList().at(2).isValid());
    const auto filter = kpObjectFromValue<KPArchiveTestFilter>(decoded.value("filter"));
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->name, QStringLiteral("exposure"));
    EXPECT_DOUBLE_EQ(filter->amount, -0.5);
    EXPECT_TRUE(filter->enabled);
    ASSERT_TRUE(filter->next);
    EXPECT_EQ(filter->next->name, QStringLiteral("saturation"));
    // The second filter had no successor, and the missing object comes back as a null pointer,
    // which ends the chain.
    EXPECT_FALSE(filter->next->next);
}

// Goes from bytes that are no property list, through well-formed lists with wrong content, to a
// good archive cut short.
TEST(KPKeyedArchiver, DamagedArchivesGiveNothing)
{
    KPError error;
    EXPECT_FALSE(KPKeyedUnarchiver::unarchiveObjectWithData(QByteArray("garbage"), &error).isValid());
    EXPECT_FALSE(error.isNull());
    // This is a readable property list, but "$top" is a number and there are no objects, so it
    // isn't an archive.
    const QByteArray noArchive = kpPropertyListData(QVariantMap{{"$top", 1}}, KPPropertyListFormat::Binary);
    EXPECT_FALSE(KPKeyedUnarchiver(noArchive).isValid());
    // A reference beyond the objects and a dictionary that refers to itself.
    const char* const xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>$top</key><dict><key>$0</key><dict><key>CF$UID</key><integer>9</integer></dict>
<key>$1</key><dict><key>CF$UID</key><integer>1</integer></dict></dict>
<key>$objects</key><array><string>$null</string>
<dict><key>NS.objects</key><array><dict><key>CF$UID</key><integer>1</integer></dict></array>
<key>$class</key><dict><key>CF$UID</key><integer>2</integer></dict></dict>
<dict><key>$classname</key><string>NSArray</string><key>$classes</key><array><string>NSArray</string></array></dict>
</array></dict></plist>)";
    KPKeyedUnarchiver damaged{QByteArray(xml)};
    // The outer structure is in order, so the archive opens. Bad references show up only when the
    // object is decoded.
    ASSERT_TRUE(damaged.isValid());
    // Refers to place 9, while the archive has places 0 to 2.
    EXPECT_FALSE(damaged.decodeObjectForKey(QStringLiteral("$0")).isValid());
    // The array at place 1 has itself as its one member. Decoding has to notice the loop and end,
    // and still returns a list of one.
    EXPECT_EQ(damaged.decodeObjectForKey(QStringLiteral("$1")).toList().size(), 1);
    // An archive nested past the stack's depth is refused, not read.
    EXPECT_FALSE(KPKeyedUnarchiver(kpHandWrittenNestedArrays(100000)).isValid());
    const QByteArray good = KPKeyedArchiver::archivedDataWithRootObject(QVariantList{1, 2, 3});
    // Cuts the archive at every length from one byte to one short of the whole. The results aren't
    // compared, as the point is that each call returns.
    for (qsizetype n = 1; n < good.size(); ++n)
        KPKeyedUnarchiver::unarchiveObjectWithData(good.left(n));
}

TEST(KPBundle, ResourceFoldersFollowTheOverrideAndTheProgramFolder)
{
    QTemporaryDir dir;
    const KPBundle& main = KPBundle::mainBundle();
    // Resources are looked up in a subfolder with the bundle's name, so the test files have to go
    // there and not directly into the temporary folder.
    const QString folder = dir.filePath(main.name());
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* name : {"one.txt", "two.TXT", "three.dat"}) {
        QFile file(folder + QLatin1Char('/') + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The variable holds several folders separated by colons. The first doesn't exist, which
    // checks that the search goes on to the next.
    qputenv("KORVANE_RESOURCE_PATH", (QStringLiteral("/nonexistent:") + dir.path()).toUtf8());
    // Compared in canonical form, since the system's temporary folder may be reached through a
    // symbolic link.
    EXPECT_EQ(main.resourcePath(), QFileInfo(folder).canonicalFilePath());
    EXPECT_EQ(main.pathForResource(QStringLiteral("one"), QStringLiteral("txt")),
              QFileInfo(folder + QStringLiteral("/one.txt")).absoluteFilePath());
    EXPECT_TRUE(main.pathForResource(QStringLiteral("missing"), QStringLiteral("txt")).isEmpty());
    EXPECT_TRUE(main.pathForResource(QStringLiteral("../x"), QString()).isEmpty());
    // Finds "one.txt" and "two.TXT" but not "three.dat", so the type is matched without regard to
    // case.
    EXPECT_EQ(main.pathsForResourcesOfType(QStringLiteral("txt")).size(), 2);
    // Besides keeping the override from later tests, this shows that the variable is read at
    // lookup: the same bundle no longer finds the file it found above.
    qunsetenv("KORVANE_RESOURCE_PATH");
    EXPECT_TRUE(main.pathForResource(QStringLiteral("one"), QStringLiteral("txt")).isEmpty());
    // Without the override the folders end in the shared resource path and the bundle's name. An
    // empty list would pass as well, since the check is made per folder.
    for (const QString& f : main.resourceFolders())
        EXPECT_TRUE(f.endsWith(QStringLiteral("/share/korvane/") + main.name()));
}

} // namespace
