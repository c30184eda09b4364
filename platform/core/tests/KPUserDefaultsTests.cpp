/*
 * Tests a settings store kept in property list files: value types, several writers, notifications,
 * damaged files and the moment of writing. A setter's change is visible at once through the same
 * object but may wait before it reaches the file; a turn of the event loop, an update, the
 * destructor or the end of the process writes it. That is why tests open a second object on the
 * same path to see what is stored. The child bodies run in processes of their own and share the
 * standard defaults with the test that starts them.
 */
#include "platform/core/KPFolders.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPPropertyList.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/tests/main/KorvaneTestChild.h"

#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointF>
#include <QProcess>
#include <QTimeZone>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

const QDateTime kUserDefaultsDate = QDateTime::fromSecsSinceEpoch(1368000000, QTimeZone::utc());

// One value of every kind a defaults file holds, with the type it must come back as.
struct TypedValue
{
    const char* key;
    QVariant value;
    int type;
};

QList<TypedValue> typedValues()
{
    // The values are picked to show damage: an integer of more than 32 bits, data with a zero
    // byte, text beyond ASCII, and a false nested two maps deep.
    return {
        {"string", QStringLiteral("Tag 1 – Karte A"), QMetaType::QString},
        {"integer", qlonglong(-1099511627776), QMetaType::LongLong},
        {"real", 0.1, QMetaType::Double},
        {"boolean", true, QMetaType::Bool},
        {"date", kUserDefaultsDate, QMetaType::QDateTime},
        {"data", QByteArray("\x00\xff\x10", 3), QMetaType::QByteArray},
        {"array", QVariantList{qlonglong(1), QStringLiteral("two"), 2.5}, QMetaType::QVariantList},
        {"dictionary", QVariantMap{{"nested", QVariantMap{{"flag", false}}}, {"rate", 23.976}},
         QMetaType::QVariantMap},
    };
}

KORVANE_TEST_CHILD(WriteTypedDefaults)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    for (const TypedValue& v : typedValues())
        if (!defaults.setObject(v.value, QString::fromLatin1(v.key))) return 1;
    return 0;
}

KORVANE_TEST_CHILD(ReadTypedDefaults)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    int failures = 0;
    for (const TypedValue& v : typedValues()) {
        const QVariant back = defaults.objectForKey(QString::fromLatin1(v.key));
        // The type is checked apart from the value because QVariant can call numbers of different
        // types equal, such as an integer 1 and a real 1.0.
        if (back.typeId() != v.type || back != v.value) {
            std::printf("%s came back as %s: %s\n", v.key, back.typeName(), qPrintable(back.toString()));
            ++failures;
        }
    }
    // The number of mismatches is the exit code, so the parent needs just a comparison with 0 and
    // shows the printed lines if it fails.
    return failures;
}

KORVANE_TEST_CHILD(SetManyKeys)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // The parent passes a different prefix to each child, so the two never write the same key.
    const QString prefix = arguments.value(0);
    for (int i = 0; i < 40; ++i)
        if (!defaults.setInteger(i, prefix + QString::number(i))) return 1;
    return 0;
}

// The reader is a fresh process, so it can know the values from storage alone and not from memory
// left by the writer.
TEST(KPUserDefaults, EveryValueTypeSurvivesASecondProcess)
{
    const KorvaneChildResult written = korvaneRunTestChild("WriteTypedDefaults");
    ASSERT_EQ(written.exitCode, 0) << written.output.constData();
    // The reader runs in a German locale where one is installed: reals must not lose their fraction.
    QProcessEnvironment environment;
    if (korvaneLocaleAvailable("de_DE.UTF-8"))
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    const KorvaneChildResult read = korvaneRunTestChild("ReadTypedDefaults", {}, environment);
    EXPECT_EQ(read.exitCode, 0) << read.output.constData();
}

TEST(KPUserDefaults, TwoProcessesKeepEachOthersKeys)
{
    // Both children are started before either is waited for, so their writes can overlap. A store
    // that replaced the file with its own view would lose the other's keys.
    QProcess* first = korvaneStartTestChild("SetManyKeys", {QStringLiteral("first")});
    QProcess* second = korvaneStartTestChild("SetManyKeys", {QStringLiteral("second")});
    const KorvaneChildResult a = korvaneWaitForTestChild(first);
    const KorvaneChildResult b = korvaneWaitForTestChild(second);
    ASSERT_EQ(a.exitCode, 0) << a.output.constData();
    ASSERT_EQ(b.exitCode, 0) << b.output.constData();
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // This process may have loaded the defaults before the children wrote, so it has to take in
    // their changes first.
    ASSERT_TRUE(defaults.synchronize());
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(defaults.objectForKey(QStringLiteral("first%1").arg(i)), QVariant(qlonglong(i)));
        EXPECT_EQ(defaults.objectForKey(QStringLiteral("second%1").arg(i)), QVariant(qlonglong(i)));
    }
}

TEST(KPUserDefaults, ThreadsKeepEachOthersKeys)
{
    KPUserDefaults defaults(KPFolders::preferencesDirectory() + "/com.korvane.tests.threads.plist");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&defaults, t]() {
            for (int i = 0; i < 10; ++i) {
                defaults.setInteger(i, QStringLiteral("t%1-%2").arg(t).arg(i));
                // Reading and writing must be one step here. If two threads could read the same
                // count, an increment would be lost and the total would fall short of 4 * 10 = 40.
                defaults.updateObject("count", [](const QVariant& v) { return v.toLongLong() + 1; });
                (void)defaults.dictionaryRepresentation();
            }
        });
    for (auto& thread : threads)
        thread.join();
    // Each thread ends with an update, which also writes changes still waiting, so a second object
    // finds the 40 separate keys and "count" without a turn of the event loop.
    KPUserDefaults reread(defaults.filePath());
    EXPECT_EQ(reread.persistentDomain().size(), 4 * 10 + 1);
    EXPECT_EQ(reread.integerForKey("count"), 40);
}

TEST(KPUserDefaults, OneNotificationPerChange)
{
    KPUserDefaults defaults(KPFolders::preferencesDirectory() + "/com.korvane.tests.notify.plist");
    int count = 0;
    // Listens to this one object. The count is compared right after each call, so the notification
    // must arrive before the call returns, not when the file is written.
    KPNotificationObservation observation(KPUserDefaultsDidChangeNotification, &defaults,
                                          [&](const KPNotification&) { ++count; });
    defaults.setString("a", "key");
    EXPECT_EQ(count, 1);
    defaults.setObject(QVariantList{1, 2}, "list");
    EXPECT_EQ(count, 2);
    defaults.updateObject("counter", [](const QVariant& current) { return current.toLongLong() + 1; });
    EXPECT_EQ(count, 3);
    defaults.removeObjectForKey("key");
    EXPECT_EQ(count, 4);
    // A value no property list can hold is refused and changes nothing.
    EXPECT_FALSE(defaults.setObject(QVariant::fromValue(QPointF(1, 2)), "point"));
    EXPECT_EQ(count, 4);
}

TEST(KPUserDefaults, ADamagedFileIsKeptAside)
{
    const QString folder = KPFolders::preferencesDirectory();
    const QString path = folder + "/com.korvane.tests.damaged.plist";
    // QFile does not create missing folders, so the folder has to exist before the broken file is
    // placed in it.
    ASSERT_TRUE(KPFolders::createDirectory(folder, 0700));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\"?><plist><dict><key>half");
    }
    KPUserDefaults defaults(path);
    // The unreadable file makes synchronize fail at first, yet the store stays usable: after the
    // next change it succeeds, and the old bytes are found under a name ending in ".damaged-" and
    // a suffix.
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_TRUE(defaults.setBool(true, "fresh"));
    EXPECT_TRUE(defaults.synchronize());
    KPUserDefaults reread(path);
    EXPECT_TRUE(reread.boolForKey("fresh"));
    const QStringList aside = QDir(folder).entryList({"com.korvane.tests.damaged.plist.damaged-*"});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(folder + "/" + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The cut-off end of the text shows that the file set aside holds the original content and not
    // a repaired or rewritten one.
    EXPECT_TRUE(kept.readAll().endsWith("<key>half"));
}

TEST(KPUserDefaults, TheFirstWriteCreatesTheFolder)
{
    // The test does not create "new"; the store has to do that when it first writes.
    const QString path = KPFolders::preferencesDirectory() + "/new/com.korvane.tests.first.plist";
    KPUserDefaults defaults(path);
    EXPECT_TRUE(defaults.setInteger(7, "value"));
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(KPUserDefaults(path).integerForKey("value"), 7);
}

TEST(KPUserDefaults, ChangesOfOneTurnReachTheFileTogether)
{
    const QString path = KPFolders::preferencesDirectory() + "/com.korvane.tests.turn.plist";
    KPUserDefaults defaults(path);
    {
        // Another process's key, written while ours wait.
        KPUserDefaults other(path);
        ASSERT_TRUE(other.updateObject("other", [](const QVariant&) { return QVariant(1); }));
    }
    // Four changes to three keys wait together. They apply in order, so removing "other" and then
    // setting it leaves 3, and the value 1 from the file does not come back.
    defaults.setInteger(1, "first");
    defaults.setString("two", "second");
    defaults.removeObjectForKey("other");
    defaults.setInteger(3, "other");
    EXPECT_EQ(defaults.integerForKey("first"), 1);
    EXPECT_EQ(defaults.integerForKey("other"), 3);
    // A new object reads the file, which does not have the change yet, although the object that
    // made it already answers 1.
    EXPECT_FALSE(KPUserDefaults(path).persistentDomain().contains("first"));
    QCoreApplication::processEvents();
    const QVariantMap stored = KPUserDefaults(path).persistentDomain();
    EXPECT_EQ(stored, (QVariantMap{{"first", qlonglong(1)}, {"second", "two"}, {"other", qlonglong(3)}}));
    // After the write the object's own view and the file must agree, including the key that began
    // with the other writer.
    EXPECT_EQ(defaults.persistentDomain(), stored);
}

TEST(KPUserDefaults, PendingChangesAreWrittenByTheNextWrite)
{
    const QString path = KPFolders::preferencesDirectory() + "/com.korvane.tests.pending.plist";
    {
        KPUserDefaults defaults(path);
        defaults.setInteger(1, "counter");
        // The update sees the pending value and writes it with its own.
        ASSERT_TRUE(defaults.updateObject("counter", [](const QVariant& v) { return v.toLongLong() + 1; }));
        defaults.setBool(true, "flag");
        // The waiting 1 plus the update's 1 gives 2, in the file without a turn of the event loop.
        // "flag" was set after that update and so is still waiting.
        EXPECT_EQ(KPUserDefaults(path).integerForKey("counter"), 2);
        EXPECT_FALSE(KPUserDefaults(path).boolForKey("flag"));
        defaults.setBool(true, "closing");
    }
    // The destructor wrote what was left.
    const KPUserDefaults reread(path);
    EXPECT_TRUE(reread.boolForKey("flag"));
    EXPECT_TRUE(reread.boolForKey("closing"));
}

// Leaves a change waiting and never turns the event loop itself. std::exit does not unwind this
// function, so the write cannot depend on returning from it.
KORVANE_TEST_CHILD(SetAndExit)
{
    KPUserDefaults::standardUserDefaults().setString(arguments.value(0), "ending");
    if (arguments.value(0) == QLatin1String("exit"))
        std::exit(0);
    return 0;
}

TEST(KPUserDefaults, PendingChangesAreWrittenAtExit)
{
    // Each pass stores its own word, so a value left by "return" cannot make the "exit" pass
    // succeed.
    for (const char* ending : {"return", "exit"}) {
        const KorvaneChildResult child = korvaneRunTestChild("SetAndExit", {QString::fromLatin1(ending)});
        ASSERT_EQ(child.exitCode, 0) << child.output.constData();
        KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
        // On the second pass this object already holds the first child's value and must pick up
        // the newer one.
        ASSERT_TRUE(defaults.synchronize());
        EXPECT_EQ(defaults.stringForKey("ending"), QLatin1String(ending));
    }
}

} // namespace
