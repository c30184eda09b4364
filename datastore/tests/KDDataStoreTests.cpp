/*
 * Exercises contexts, the model manager, fetches, managed objects and relationship caches, nearly
 * always against a real store built by KDStoreFixture in its own folder. Objects are inserted into
 * a context and saved when its outermost transaction ends or when it is flushed; the tests then
 * check return values, notifications, lock counts and exceptions. Where a worker's save needs the
 * main thread, the work goes through kdRunOnWorkerWithMainLoop, which keeps events moving; where
 * only locking or a thrown exception matters, a plain thread is enough.
 */
#include "datastore/tests/KDDataStoreTestSupport.h"
#include "datastore/KDDataStoreErrors.h"
#include "datastore/KDFetchUtility.h"
#include "datastore/KDManagedObject.h"
#include "datastore/KDManagedObjectCache.h"
#include "datastore/KDUserInterfaceDelegate.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPMainThread.h"
#include "platform/store/predicates/KPPredicate.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

// The model's Folder entity names this class. Each folder owns a cache and is its delegate: the
// derived key namedItems is computed from the relationship items and holds those items whose name
// is not empty. The counter asked goes up with each question from the cache, so a test can tell a
// rebuilt set from a reused one.
class KDTestFolder : public KDManagedObject, public KDManagedObjectCacheDelegate
{
    KP_OBJECT(KDTestFolder)
public:
    void initialize() override
    {
        // Keeps what uid held at this moment, so that a test can show it is filled in only after
        // initialize.
        uidAtInitialize = valueForKey(QStringLiteral("uid"));
        // The map leads from the derived key to the relationship it is computed from.
        cache = std::make_unique<KDManagedObjectCache>(QMap<QString, QString>{{QStringLiteral("namedItems"), QStringLiteral("items")}},
                                                       QStringLiteral("Folder"));
        // The cache gets a bare pointer to the folder, which owns the cache and so outlives it.
        cache->setDelegate(this);
        cache->startListening();
    }
    // Returning the item puts it in the derived set, and an invalid QVariant leaves it out. With
    // one item named "one" and another without a name, the delegate is asked about both and the
    // set has size 1.
    QVariant cacheObjectForKey(const QString&, const QVariant& item) override
    {
        auto object = kpObjectFromValue<KPManagedObject>(item);
        ++asked;
        return object && !object->valueForKey(QStringLiteral("name")).toString().isEmpty() ? item : QVariant();
    }
    std::unique_ptr<KDManagedObjectCache> cache;
    QVariant uidAtInitialize;
    int asked = 0;
};
// The model refers to the class by its name as text, so the name here must match the one in the
// model's Folder entry.
KP_REGISTER_CLASS(KDTestFolder, KDManagedObject);

namespace {
KPManagedObjectRef insert(KDManagedObjectContext& context, const char* entity, const QString& name)
{
    auto object = context.insertNewObjectForEntityForName(QString::fromLatin1(entity));
    object->setValueForKey(name, QStringLiteral("name"));
    return object;
}

// Counts the did-save notifications of the given context while work runs. The observation is
// local, so counting stops when the function returns, also when work throws.
int savesOf(KDManagedObjectContext* context, const std::function<void()>& work)
{
    int saves = 0;
    KPNotificationObservation observation(KPManagedObjectContextDidSaveNotification, context,
                                          [&](const KPNotification&) { ++saves; });
    work();
    return saves;
}
} // namespace

TEST(KDManagedObjectContext, NestedTransactionsSaveOnceWhenTheOuterEnds)
{
    KDStoreFixture fixture;
    auto context = fixture.manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
    const int saves = savesOf(context.get(), [&] {
        auto outer = context->beginTransactionWithName(QStringLiteral("outer"));
        auto inner = context->beginTransactionWithName(QStringLiteral("inner"));
        insert(*context, "Item", QStringLiteral("a"));
        EXPECT_EQ(context->lockCount(), 2u);
        try {
            // outer lies beneath inner on the stack, so this call must raise and must leave both
            // transactions in place, as the size check below shows.
            context->endTransaction(outer);
            ADD_FAILURE() << "ending the outer transaction first must raise";
        } catch (const KPException& e) {
            EXPECT_EQ(e.reason(), QStringLiteral("Ended transaction must be last on the stack"));
        }
        EXPECT_EQ(context->transactions().size(), 2);
        context->endTransaction(inner);
        // Ending inner only takes it off the stack. The inserted item stays unsaved until outer
        // ends, which gives the single save counted below.
        EXPECT_TRUE(context->hasChanges());
        context->endTransaction(outer);
    });
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(context->lockCount(), 0u);
    // A default-constructed id stands for no thread, so nobody is recorded as holding the lock.
    EXPECT_EQ(context->lockingThread(), std::thread::id());
    EXPECT_THROW(context->endTransaction(nullptr), KPException);
}

TEST(KDManagedObjectContext, WorkerSaveIsMergedIntoTheMainContextBeforeItsTransactionEnds)
{
    KDStoreFixture fixture;
    auto main = fixture.manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
    int mainSaves = 0;
    kdRunOnWorkerWithMainLoop([&] {
        auto background = fixture.manager->registerNewBackgroundManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
        auto transaction = background->beginTransactionWithName(QStringLiteral("import"));
        auto item = insert(*background, "Item", QStringLiteral("from worker"));
        background->endTransaction(transaction);
        // When endTransaction returns on the worker, the item has its permanent ID, no merge is
        // pending and the main context already knows the object. Code that ends a transaction on a
        // worker can rely on all three, so the merge must not be put off until later.
        const KPManagedObjectID id = item->objectID();
        EXPECT_FALSE(id.isTemporaryID());
        EXPECT_FALSE(fixture.manager->pendingMergeNotification().has_value());
        // The main context is used from the worker here, so its lock is held around the lookup.
        main->lock();
        EXPECT_TRUE(main->objectRegisteredForID(id));
        main->unlock();
        // A background context named like the main context leaves the main one registered.
        fixture.manager->deregisterManagedObjectContext(background);
    });
    EXPECT_EQ(fixture.manager->managedObjectContextWithName(QStringLiteral("managedObjectContext")), main);
    // The main context's own save reaches nobody else and is not merged into itself.
    mainSaves = savesOf(main.get(), [&] {
        auto t = main->beginTransactionWithName({});
        insert(*main, "Item", QStringLiteral("main"));
        main->endTransaction(t);
    });
    EXPECT_EQ(mainSaves, 1);
    // One item came from the worker and one from the main context.
    EXPECT_EQ(KDFetchUtility::countOfObjectsForEntity(QStringLiteral("Item"), main.get()), 2u);
}

TEST(KDManagedObjectContext, FlushAllContextsWithAnOpenTransactionReturnsError2000)
{
    KDStoreFixture fixture;
    auto main = fixture.manager->registerNewManagedObjectContextWithName(QStringLiteral("main"));
    auto scratch = fixture.manager->registerNewUnsaveableManagedObjectContextWithName(QStringLiteral("scratch"));
    ASSERT_TRUE(scratch);
    // A name already in use is answered in two ways: the call for an unsaveable context returns
    // null, while the one for a saveable context raises.
    EXPECT_FALSE(fixture.manager->registerNewUnsaveableManagedObjectContextWithName(QStringLiteral("scratch")));
    EXPECT_THROW(fixture.manager->registerNewManagedObjectContextWithName(QStringLiteral("main")), KPException);
    insert(*scratch, "Item", QStringLiteral("scratch"));
    auto transaction = main->beginTransactionWithName(QStringLiteral("edit"));
    insert(*main, "Item", QStringLiteral("pending"));
    KPError error;
    // main has one open transaction, so the flush is refused with an error that names the context
    // and the number of transactions. The pending item is neither saved nor dropped.
    EXPECT_FALSE(fixture.manager->flushAllContexts(&error));
    EXPECT_EQ(error.domain(), KDDataModelDomain);
    EXPECT_EQ(error.code(), 2000);
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("context main because 1 transactions")));
    EXPECT_TRUE(main->hasChanges());
    // The refused flush did not disturb the transaction, so ending it still saves the item.
    main->endTransaction(transaction);
    EXPECT_FALSE(main->hasChanges());
    // scratch still holds its unsaved item, yet the call succeeds: an unsaveable context does not
    // hold up flushAllContexts. Flushing scratch directly, as below, raises.
    EXPECT_TRUE(fixture.manager->flushAllContexts(&error));
    try {
        scratch->flush();
        ADD_FAILURE();
    } catch (const KPException& e) {
        EXPECT_EQ(e.name(), KXUnsaveableManagedObjectContextSavedException);
    }
}

TEST(KDManagedObjectContext, LockBookkeepingAndThreadsEndingWhileHoldingTheLock)
{
    KDStoreFixture fixture;
    auto context = fixture.manager->registerNewManagedObjectContextWithName(QStringLiteral("main"));
    context->unlock(); // logged, not raised
    EXPECT_EQ(context->lockCount(), 0u);

    std::thread plain([&] { context->lock(); });
    plain.join();
    EXPECT_EQ(context->lockCount(), 0u);
    // The count alone could be reset while the lock itself stayed taken, so the lock is really
    // acquired here.
    EXPECT_TRUE(context->tryLock()) << "the lock of an ended std::thread is released";
    // The qualified name calls the base class's version and passes over an override in
    // KDManagedObjectContext.
    context->KPManagedObjectContext::unlock();

    // This thread ends with two nested transactions open. Both must vanish from the stack and the
    // lock count must go from 2 back to 0, or the context would stay unusable for other threads.
    QThread* qt = QThread::create([&] {
        context->beginTransactionWithName(QStringLiteral("left open"));
        context->beginTransactionWithName(QStringLiteral("nested"));
    });
    qt->start();
    // The thread must have finished before the delete, since Qt aborts the program when a running
    // QThread is destroyed.
    qt->wait();
    delete qt;
    EXPECT_EQ(context->lockCount(), 0u);
    EXPECT_EQ(context->lockingThread(), std::thread::id());
    EXPECT_TRUE(context->transactions().isEmpty());
    // A new lock counts from 1, so nothing is left over from the ended threads.
    context->lock();
    EXPECT_EQ(context->lockCount(), 1u);
    context->unlock();

    // Another thread's unlock releases nothing.
    context->lock();
    std::thread other([&] { context->unlock(); });
    other.join();
    EXPECT_EQ(context->lockCount(), 1u);
    EXPECT_TRUE(context->isLockedByCurrentThread());
    context->unlock();
}

TEST(KDManagedObjectContext, LookupsByIdentifierAndObjectCaches)
{
    KDStoreFixture fixture;
    auto context = fixture.manager->registerNewManagedObjectContextWithName(QStringLiteral("main"));
    auto item = insert(*context, "Item", QStringLiteral("x"));
    // This copy keeps the temporary ID, while item->objectID() gives a permanent one after the
    // call to obtainPermanentIDsForObjects. Each lookup accepts its own kind of ID and raises on
    // the other.
    const KPManagedObjectID temporary = item->objectID();
    EXPECT_EQ(context->existingObjectWithTemporaryID(temporary), item);
    EXPECT_THROW(context->existingObjectWithPermanentID(temporary), KPException);
    ASSERT_TRUE(context->obtainPermanentIDsForObjects({item}));
    EXPECT_EQ(context->existingObjectWithPermanentID(item->objectID()), item);
    EXPECT_THROW(context->existingObjectWithTemporaryID(item->objectID()), KPException);
    // The URI names a store that the coordinator does not have, which raises and does not merely
    // find nothing.
    EXPECT_THROW(context->existingObjectWithPermanentIDURI(QUrl(QStringLiteral("x-kpstore://nowhere/Item/p1"))), KPException);
    // Asking twice with the same ID must give the same cache, so that separate callers share its
    // contents.
    EXPECT_EQ(context->objectCacheWithID(QStringLiteral("volumes")), context->objectCacheWithID(QStringLiteral("volumes")));
    EXPECT_EQ(KDManagedObjectContext::informativeTextForError(KPError(KPCocoaErrorDomain, 1570)),
              QStringLiteral("Missing mandatory property error"));
    // A code without a text of its own gives an empty string, so callers can add the result
    // without a check.
    EXPECT_EQ(KDManagedObjectContext::informativeTextForError(KPError(KPCocoaErrorDomain, 1234)), QString());
}

TEST(KDModelManager, AStoreThatCannotBeOpenedLeavesNoCoordinator)
{
    KDStoreFixture fixture;
    // Only the fixture's folder and model file are needed from here on; the managers under test
    // are built below.
    fixture.manager.reset();
    const QString damaged = fixture.dataBasePath + QStringLiteral(".damaged");
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file exists and can be read, but 4096 bytes of 'x' are not a database.
    file.write(QByteArray(4096, 'x'));
    file.close();
    // A folder that cannot exist: adding the store fails, and no storeless coordinator is kept.
    KDModelManager unwritable(QStringLiteral("/proc/no-such-folder/Library.kxdb"), fixture.modelPath);
    EXPECT_FALSE(unwritable.persistentStoreCoordinator());
    EXPECT_THROW(unwritable.registerNewBackgroundManagedObjectContextWithName(QStringLiteral("job")), KPException);
    KDModelManager manager(damaged, fixture.modelPath);
    EXPECT_FALSE(manager.persistentStoreCoordinator());
    try {
        manager.registerNewManagedObjectContextWithName(QStringLiteral("main"));
        ADD_FAILURE();
    } catch (const KPException& e) {
        EXPECT_EQ(e.reason(), QStringLiteral("Persistent store coordinator must not be nil"));
    }
    // Without a coordinator, asking for a saveable context raises, while asking for an unsaveable
    // one returns null, so callers of the latter must check the result.
    EXPECT_FALSE(manager.registerNewUnsaveableManagedObjectContextWithName(QStringLiteral("scratch")));
    EXPECT_THROW(manager.managedObjectContextWithName(QString()), KPException);
    // Merging is allowed on the main thread only. The expectation sits inside the lambda because
    // an exception that left the thread's function would end the process.
    std::thread worker([&] { EXPECT_THROW(manager.mergeChangesBetweenAllContextsMainThread(), KPException); });
    worker.join();
}

TEST(KDManagedObject, InsertionSetsUidAndCreationDateAfterInitialize)
{
    KDStoreFixture fixture;
    auto context = fixture.manager->registerNewManagedObjectContextWithName(QStringLiteral("main"));
    // Taken before the insertion so that it bounds the creation date from below; the check allows
    // one millisecond of slack for rounding.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    auto folder = std::dynamic_pointer_cast<KDTestFolder>(insert(*context, "Folder", QStringLiteral("f")));
    ASSERT_TRUE(folder);
    const QString uid = folder->valueForKey(QStringLiteral("uid")).toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")).match(uid).hasMatch());
    // The text is the UUID's own, byte for byte: read back, it is a random (version 4) one.
    EXPECT_EQ(QUuid(uid).version(), QUuid::Random);
    EXPECT_EQ(QUuid(uid).variant(), QUuid::DCE);
    EXPECT_EQ(QUuid(uid).toString(QUuid::WithoutBraces).toUpper(), uid);
    // An invalid, null or empty value passes: all three mean that uid had not been set when
    // initialize ran. An initialize override therefore cannot rely on it.
    EXPECT_FALSE(folder->uidAtInitialize.isValid() && !folder->uidAtInitialize.isNull() &&
                 !folder->uidAtInitialize.toString().isEmpty());
    const QDateTime created = folder->valueForKey(QStringLiteral("creationDate")).toDateTime();
    EXPECT_GE(created, before.addMSecs(-1));
    EXPECT_LE(created, QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(folder->wasInitiallyInserted());

    // Plain has neither uid nor creationDate, so the insertion must look at the entity before it
    // fills them in.
    auto plain = insert(*context, "Plain", QStringLiteral("p"));
    EXPECT_FALSE(plain->entity()->attributeNamed(QStringLiteral("uid")));

    int savedAfterInsert = 0;
    KPNotificationObservation observation(KXManagedObjectDidSaveAfterInsert, folder.get(),
                                          [&](const KPNotification& n) {
                                              EXPECT_TRUE(n.userInfo.contains(KXObjectIDKey));
                                              ++savedAfterInsert;
                                          });
    // A null error means success, and it is also the answer when there was nothing to save.
    EXPECT_TRUE(context->flush().isNull());
    folder->setValueForKey(QStringLiteral("renamed"), QStringLiteral("name"));
    EXPECT_TRUE(context->flush().isNull());
    // The notification comes for the save of the renamed folder as well as for the one that stored
    // it first, so the count is 2 and not 1.
    EXPECT_EQ(savedAfterInsert, 2);
    EXPECT_TRUE(context->flush().isNull()) << "no changes: no save";
}

TEST(KDManagedObject, ErrorsCombineIntoOneMultipleValidationError)
{
    const KPError first(KPCocoaErrorDomain, 1570), second(KPCocoaErrorDomain, 1550), added(KPCocoaErrorDomain, 1580);
    const KPError multiple(KPCocoaErrorDomain, 1560,
                           {{KPDetailedErrorsKey, QVariantList{QVariant::fromValue(first), QVariant::fromValue(second)}},
                            {QStringLiteral("extra"), 1}});
    // The original already carries a list of errors, so the new one joins that list and no second
    // wrapper is made: 1580 goes to the front, followed by 1570 and 1550. Other userInfo entries,
    // such as extra, are kept.
    const KPError combined = KDManagedObject::errorFromOriginalError(multiple, added);
    EXPECT_EQ(combined.code(), 1560);
    const QVariantList detailed = combined.userInfo().value(KPDetailedErrorsKey).toList();
    ASSERT_EQ(detailed.size(), 3);
    EXPECT_EQ(detailed[0].value<KPError>().code(), 1580);
    EXPECT_EQ(combined.userInfo().value(QStringLiteral("extra")).toInt(), 1);
    // Here the original is a single error, so a new list is made of the two.
    EXPECT_EQ(KDManagedObject::errorFromOriginalError(first, added).userInfo().value(KPDetailedErrorsKey).toList().size(), 2);
    EXPECT_EQ(KDUndoManager::sharedManager(), KDUndoManager::sharedManager());
}

TEST(KDFetchUtility, NullVersusEmptyOrderAndSubentities)
{
    KDStoreFixture fixture;
    auto context = fixture.manager->registerNewManagedObjectContextWithName(QStringLiteral("main"));
    auto none = KDFetchUtility::allObjectsForEntity(QStringLiteral("Item"), context.get());
    // Without a predicate, finding nothing gives a list that is present but empty.
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->isEmpty());
    auto b = insert(*context, "Item", QStringLiteral("b"));
    // b is inserted first but dated 60 seconds ahead, so a comes first when the result is ordered
    // by creation date.
    b->setValueForKey(QDateTime::currentDateTimeUtc().addSecs(60), QStringLiteral("creationDate"));
    insert(*context, "SubItem", QStringLiteral("a"));
    context->lock(); // the lock is recursive: a holder may call every operation
    EXPECT_TRUE(context->flush().isNull());
    auto all = KDFetchUtility::allObjectsForEntity(QStringLiteral("Item"), context.get());
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(all->size(), 2);
    EXPECT_EQ(all->first()->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("a"));
    // The SubItem counts as an Item by default, which gives 2; with false for subentities only b
    // is left, which gives 1.
    EXPECT_EQ(KDFetchUtility::countOfObjectsForEntity(QStringLiteral("Item"), context.get()), 2u);
    EXPECT_EQ(KDFetchUtility::countOfObjectsForEntity(QStringLiteral("Item"), context.get(), false), 1u);
    const auto nothing = KPPredicate::predicateWithFormat(QStringLiteral("name == 'zzz'"));
    // With a predicate, finding nothing gives no list at all, so callers must test the result
    // before they use it.
    EXPECT_FALSE(KDFetchUtility::allObjectsForEntity(QStringLiteral("Item"), nothing, context.get()).has_value());
    const auto named = KPPredicate::predicateWithFormat(QStringLiteral("name == 'b'"));
    EXPECT_EQ(KDFetchUtility::allObjectsForEntity(QStringLiteral("Item"), named, context.get())->size(), 1);
    EXPECT_EQ(KDFetchUtility::countOfObjectsForEntity(QStringLiteral("Item"), named, context.get()), 1u);
    // An unknown entity name counts as 0 and does not raise, so a misspelt name looks like an
    // empty table.
    EXPECT_EQ(KDFetchUtility::countOfObjectsForEntity(QStringLiteral("NoSuchEntity"), context.get()), 0u);
    context->unlock();
    EXPECT_EQ(context->lockCount(), 0u);
}

TEST(KDManagedObjectCache, InvalidatesWhenTheRelationshipChanges)
{
    KDStoreFixture fixture;
    auto context = fixture.manager->registerNewManagedObjectContextWithName(QStringLiteral("main"));
    auto folder = std::dynamic_pointer_cast<KDTestFolder>(insert(*context, "Folder", QStringLiteral("f")));
    ASSERT_TRUE(folder);
    KDManagedObjectCache& cache = *folder->cache;
    EXPECT_TRUE(cache.isListening());
    EXPECT_TRUE(cache.caches().isEmpty());
    int told = 0;
    // The observation has to stay alive for as long as changes are to be counted.
    auto observation = kpObserve(folder.get(), QStringLiteral("namedItems"), 0,
                                 [&](const QString&, KPObject*, const KPKeyValueChange&) { ++told; });
    // An invalid value is turned down and must not leave an empty entry behind, which could pass
    // for a computed set.
    EXPECT_FALSE(cache.addObjectToCacheForKey(QVariant(), QStringLiteral("namedItems")));
    EXPECT_TRUE(cache.caches().isEmpty());

    auto item = insert(*context, "Item", QStringLiteral("one"));
    // Only the item's side is set; the folder's items change through the inverse, and that is the
    // change the cache listens for.
    item->setObjectForKey(folder, QStringLiteral("folder"));
    insert(*context, "Item", QString())->setObjectForKey(folder, QStringLiteral("folder"));
    EXPECT_GE(told, 1) << "changing the relationship tells the derived property's observers";
    EXPECT_EQ(cache.cacheForKey(QStringLiteral("namedItems")).size(), 1);
    // The delegate was asked while the set was built. If the next read asked again, this number
    // would grow.
    const int askedOnce = folder->asked;
    EXPECT_EQ(cache.cacheForKey(QStringLiteral("namedItems")).size(), 1);
    EXPECT_EQ(folder->asked, askedOnce) << "a valid cache is not rebuilt";

    // The change drops the cached set and does not extend it. The next read builds it anew from
    // the relationship and finds "one" and "two", while the nameless item is left out again.
    insert(*context, "Item", QStringLiteral("two"))->setObjectForKey(folder, QStringLiteral("folder"));
    EXPECT_FALSE(cache.caches().contains(QStringLiteral("namedItems")));
    EXPECT_EQ(cache.cacheForKey(QStringLiteral("namedItems")).size(), 2);

    // This is a copy of the set, so set[1] can still be used after the removals have changed the
    // cache.
    const QVariantList set = cache.cacheForKey(QStringLiteral("namedItems"));
    EXPECT_TRUE(cache.removeObjectFromCacheForKey(set[0], QStringLiteral("namedItems")));
    // The object is gone already, so a second removal reports false.
    EXPECT_FALSE(cache.removeObjectFromCacheForKey(set[0], QStringLiteral("namedItems")));
    EXPECT_TRUE(cache.removeObjectFromCacheForKey(set[1], QStringLiteral("namedItems")));
    EXPECT_FALSE(cache.caches().contains(QStringLiteral("namedItems"))) << "an emptied cache is dropped";
    // The removals touched only the cache and not the relationship, so a rebuild finds both items
    // again.
    EXPECT_EQ(cache.cacheForKey(QStringLiteral("namedItems")).size(), 2);

    // The cache has been listening since initialize, so this start is a repeat, as is the second
    // stop below. Both must be accepted.
    cache.startListening();
    cache.stopListening();
    cache.stopListening();
    // While the cache was listening, this would have dropped the set. Now the set from the last
    // rebuild stays and does not include "three".
    insert(*context, "Item", QStringLiteral("three"))->setObjectForKey(folder, QStringLiteral("folder"));
    EXPECT_TRUE(cache.caches().contains(QStringLiteral("namedItems"))) << "a cache that stopped listening keeps its set";
}

namespace {
// Notes how the save-failure alert was called and shows nothing. The counter and the flag are
// atomic, while informative is a plain string that the test reads only after the worker has been
// joined.
struct RecordingDelegate : KDUserInterfaceDelegate
{
    std::atomic<int> alerts{0};
    std::atomic<bool> onMainThread{false};
    QString informative;
    void runSaveFailureAlert(const QString&, const QString& text, const QString&) override
    {
        onMainThread = KPMainThread::isMainThread();
        informative = text;
        ++alerts;
    }
};
} // namespace

TEST(KDManagedObjectContext, AFailedSaveShowsTheAlertOnTheMainThreadAndRaises)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    KDUserInterfaceDelegate::setShared(delegate);
    KDStoreFixture fixture;
    kdRunOnWorkerWithMainLoop([&] {
        auto context = fixture.manager->registerNewBackgroundManagedObjectContextWithName(QStringLiteral("worker"));
        context->setAbortOnFlushError(false);
        auto transaction = context->beginTransactionWithName(QStringLiteral("bad"));
        // The required title is left unset, so the save at the end of the transaction must fail.
        context->insertNewObjectForEntityForName(QStringLiteral("Strict"));
        try {
            context->endTransaction(transaction);
            ADD_FAILURE() << "a save that cannot be completed raises";
        } catch (const KDSaveFailedException& e) {
            EXPECT_EQ(e.reason(), QStringLiteral("Could not save model"));
            EXPECT_TRUE(e.userInfo().contains(QStringLiteral("naiveSaveError")));
        }
        // The failed save must still give back the context's lock and the flush lock; if either
        // stayed held, later saves could block.
        EXPECT_EQ(context->lockCount(), 0u);
        EXPECT_TRUE(KDFlushLock::tryLock()) << "the flush lock is released";
        // The probe above took the lock, so it has to be given back.
        KDFlushLock::unlock();
    });
    // One failed save shows exactly one alert.
    EXPECT_EQ(delegate->alerts, 1);
    EXPECT_TRUE(delegate->onMainThread);
    EXPECT_TRUE(delegate->informative.endsWith(QStringLiteral("Missing mandatory property error\n")))
        << qPrintable(delegate->informative);
    // The delegate is shared by the whole program, so it is taken out again before other tests
    // run.
    KDUserInterfaceDelegate::setShared(nullptr);
}
