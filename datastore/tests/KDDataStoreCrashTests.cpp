// A program that saves through the data store and is killed at any write of a save leaves a
// library that the model manager opens again, sound, with every save that returned before.
#include "datastore/tests/KDDataStoreTestSupport.h"
#include "datastore/KDFetchUtility.h"
#include "datastore/KDUserInterfaceDelegate.h"
#include "platform/core/tests/main/KorvaneTestChild.h"
#include "platform/store/KPPersistentStore.h"
#include "platform/store/tests/KPStoreTestVFS.h"

#include <QFile>
#include <atomic>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

constexpr int kDataStoreCrashSaveReturned = 7;

KPManagedObjectRef insertCrashNamed(KPManagedObjectContext& context, const char* entity, const QString& name)
{
    auto object = context.insertNewObjectForEntityForName(QString::fromLatin1(entity));
    object->setValueForKey(name, QStringLiteral("name"));
    return object;
}

// Two flushes that return: what every crash afterwards must keep.
bool dataStoreCrashSavesBefore(KDModelManager& manager, KDManagedObjectContext& context)
{
    auto day = insertCrashNamed(context, "Folder", QStringLiteral("Day 1"));
    for (int i = 0; i < 5; ++i)
        insertCrashNamed(context, "Item", QStringLiteral("A%1").arg(i))->setObjectForKey(day, QStringLiteral("folder"));
    if (!manager.flushAllContexts())
        return false;
    insertCrashNamed(context, "Plain", QStringLiteral("note"));
    day->setValueForKey(QStringLiteral("Day 1 (checked)"), QStringLiteral("name"));
    return manager.flushAllContexts();
}

// One flush over the folder, item and plain tables that grows the file: inserts, an update
// and a delete.
bool dataStoreCrashSaveKilled(KDModelManager& manager, KDManagedObjectContext& context)
{
    const auto folders = KDFetchUtility::allObjectsForEntity(QStringLiteral("Folder"), &context);
    if (!folders || folders->isEmpty())
        return false;
    const KPManagedObjectRef day = folders->front();
    day->setValueForKey(QStringLiteral("Day 1 (renamed)"), QStringLiteral("name"));
    const QString padding(300, QLatin1Char('x'));
    for (int i = 0; i < 40; ++i) {
        auto roll = insertCrashNamed(context, "Folder", QStringLiteral("Roll %1 %2").arg(i).arg(padding));
        insertCrashNamed(context, "SubItem", QStringLiteral("R%1").arg(i))->setObjectForKey(roll, QStringLiteral("folder"));
        insertCrashNamed(context, "Plain", QStringLiteral("P%1").arg(i));
    }
    for (const KPManagedObjectRef& item : day->objectsForKey(QStringLiteral("items")))
        if (item->valueForKey(QStringLiteral("name")) == QStringLiteral("A0"))
            context.deleteObject(item);
    return manager.flushAllContexts();
}

// What a library holds, in a comparable form.
QStringList dataStoreCrashSummary(KDModelManager& manager)
{
    auto context = manager.registerNewBackgroundManagedObjectContextWithName(QStringLiteral("summary"));
    QStringList out;
    for (const char* entity : {"Folder", "Item", "Plain"}) {
        for (const KPManagedObjectRef& o :
             KDFetchUtility::allObjectsForEntity(QString::fromLatin1(entity), context.get()).value_or(QList<KPManagedObjectRef>())) {
            QString line = QStringLiteral("%1 %2").arg(o->entity()->name(), o->valueForKey(QStringLiteral("name")).toString().left(12));
            if (o->entity()->relationshipNamed(QStringLiteral("folder")))
                if (auto folder = o->objectForKey(QStringLiteral("folder")))
                    line += QStringLiteral(" in ") + folder->valueForKey(QStringLiteral("name")).toString().left(12);
            out.append(line);
        }
    }
    manager.deregisterManagedObjectContext(context);
    out.sort();
    return out;
}

QString dataStoreCrashIntegrity(KDModelManager& manager)
{
    sqlite3_stmt* s = nullptr;
    QStringList lines;
    if (sqlite3_prepare_v2(manager.persistentStoreCoordinator()->persistentStore()->database(), "PRAGMA integrity_check", -1,
                           &s, nullptr) != SQLITE_OK)
        return QStringLiteral("cannot check");
    while (sqlite3_step(s) == SQLITE_ROW)
        lines.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))));
    sqlite3_finalize(s);
    return lines.join(QLatin1Char('\n'));
}

// Counts what the set-up would have shown instead of opening the library.
struct KDCrashCountingDelegate : KDUserInterfaceDelegate
{
    std::atomic<int> shown{0};
    int runDatabaseLoadFailedWindow(const QString&, const QString&, KDModelManager*) override
    {
        ++shown;
        return ModalRunEndedOtherwise;
    }
    void runLibraryUnavailableAlert(const QString&, const QString&) override { ++shown; }
};

} // namespace

// Opens the library arguments[0] with the model arguments[1] through the model manager, flushes
// twice, then flushes a multi-table save with a kill after the arguments[2]-th file change
// (exit code 7 when that flush returned first).
KORVANE_TEST_CHILD(dataStoreCrashDuringFlush)
{
    KPStoreTestVFS::install();
    // A killed process loses nothing the kernel holds: syncs need not reach the disk.
    KPStoreTestVFS::skipSyncs(true);
    KDModelManager manager(arguments.value(0), arguments.value(1));
    if (!manager.persistentStoreCoordinator())
        return 2;
    auto context = manager.registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
    if (!dataStoreCrashSavesBefore(manager, *context))
        return 3;
    KPStoreTestVFS::armCrash(arguments.value(2).toInt());
    if (!dataStoreCrashSaveKilled(manager, *context))
        return 4;
    KPStoreTestVFS::armCrash(0);
    return kDataStoreCrashSaveReturned;
}

TEST(KDDataStoreCrash, KillAtEveryWriteOfAFlushLeavesALibraryTheModelManagerOpens)
{
    KDStoreFixture fixture;
    QStringList before, after;
    {
        auto context = fixture.manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
        ASSERT_TRUE(dataStoreCrashSavesBefore(*fixture.manager, *context));
        before = dataStoreCrashSummary(*fixture.manager);
        ASSERT_TRUE(dataStoreCrashSaveKilled(*fixture.manager, *context));
        after = dataStoreCrashSummary(*fixture.manager);
        ASSERT_NE(before, after);
    }
    fixture.manager.reset();
    auto delegate = std::make_shared<KDCrashCountingDelegate>();
    KDUserInterfaceDelegate::setShared(delegate);
    int killed = 0;
    bool committed = false;
    for (int n = 1; n < 2000; ++n) {
        const QString path = fixture.folder + QStringLiteral("/Crashed%1.kxdb").arg(n);
        const KorvaneChildResult child =
            korvaneRunTestChild(QStringLiteral("dataStoreCrashDuringFlush"), {path, fixture.modelPath, QString::number(n)});
        ASSERT_TRUE(child.exitCode == -1 || child.exitCode == kDataStoreCrashSaveReturned)
            << "point " << n << ": " << child.exitCode << " " << child.output.toStdString();
        const bool returned = child.exitCode == kDataStoreCrashSaveReturned;
        {
            KDModelManager manager(path, fixture.modelPath);
            ASSERT_TRUE(manager.persistentStoreCoordinator()) << "point " << n;
            EXPECT_EQ(delegate->shown.load(), 0) << "point " << n;
            EXPECT_EQ(dataStoreCrashIntegrity(manager), QStringLiteral("ok")) << "point " << n;
            EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal"))) << "point " << n;
            const QStringList summary = dataStoreCrashSummary(manager);
            if (returned || committed) {
                EXPECT_EQ(summary, after) << "point " << n;
            } else if (summary != before) {
                // The kill came after the commit point (the journal's deletion): the whole save.
                EXPECT_EQ(summary, after) << "point " << n;
                committed = true;
            }
        }
        QFile::remove(path);
        if (returned)
            break;
        ++killed;
    }
    KDUserInterfaceDelegate::setShared(nullptr);
    EXPECT_GT(killed, 20) << "the flush should have had many write points";
    EXPECT_TRUE(committed) << "a kill between the commit point and the flush's return keeps the save";
}
