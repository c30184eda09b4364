// Rows merged from other contexts' saves and members set through a to-one on an unloaded
// to-many: neither makes or loads anything up front, and both read afterwards as if it had.
#include "platform/store/tests/KPStoreTestModel.h"

#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueObserving.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

KPManagedObjectRef lazyInsert(KPManagedObjectContext& c, const char* entity, const char* name)
{
    auto o = c.insertNewObjectForEntityForName(QString::fromLatin1(entity));
    o->setValueForKey(QString::fromLatin1(name), QStringLiteral("name"));
    return o;
}

// Another context makes the change and saves; into merges its save. The saved objects' ids.
QList<KPManagedObjectID> lazyMergeSave(const KPStoreFixture& f, KPManagedObjectContext& into,
                                       const std::function<QList<KPManagedObjectRef>(KPManagedObjectContext&)>& change)
{
    auto other = f.newContext();
    KPNotification saved;
    KPNotificationObservation catcher(KPManagedObjectContextDidSaveNotification, other.get(),
                                      [&](const KPNotification& n) { saved = n; });
    const QList<KPManagedObjectRef> objects = change(*other);
    EXPECT_TRUE(other->save());
    into.mergeChangesFromContextDidSaveNotification(saved);
    QList<KPManagedObjectID> ids;
    for (const KPManagedObjectRef& o : objects)
        ids.append(o->objectID());
    return ids;
}

QStringList lazyNames(const QList<KPManagedObjectRef>& objects)
{
    QStringList out;
    for (const auto& o : objects)
        out.append(o->valueForKey(QStringLiteral("name")).toString());
    return out;
}

int lazyRegisteredAmong(const KPManagedObjectContext& c, const QList<KPManagedObjectID>& ids)
{
    int n = 0;
    for (const KPManagedObjectRef& o : c.registeredObjects())
        n += ids.contains(o->objectID()) ? 1 : 0;
    return n;
}

} // namespace

// A merged insert answers as registered (a fault of its own entity, the same object every time
// and the one a fetch gives), is listed among the registered objects, and goes with a merged
// delete, the context's own delete and a reset; a loaded inverse takes it as a member.
TEST(KPStoreMergedInserts, RowsMergedInAnswerAsRegisteredObjects)
{
    KPStoreFixture f;
    auto setup = f.newContext();
    auto day = lazyInsert(*setup, "Folder", "Day");
    ASSERT_TRUE(setup->save());

    auto main = f.newContext();
    const QList<KPManagedObjectID> ids = lazyMergeSave(f, *main, [](KPManagedObjectContext& c) {
        return QList<KPManagedObjectRef>{lazyInsert(c, "Clip", "A"), lazyInsert(c, "RawClip", "B"),
                                         lazyInsert(c, "Clip", "C"), lazyInsert(c, "Clip", "D")};
    });
    // B deleted by a later save before anything here named it.
    lazyMergeSave(f, *main, [&](KPManagedObjectContext& c) {
        c.deleteObject(c.existingObjectWithID(ids[1]));
        return QList<KPManagedObjectRef>{};
    });
    EXPECT_FALSE(main->objectRegisteredForID(ids[1]));
    const KPManagedObjectRef a = main->objectRegisteredForID(ids[0]);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->isFault());
    EXPECT_EQ(main->objectRegisteredForID(ids[0]), a);
    EXPECT_EQ(main->objectWithID(ids[0]), a);
    EXPECT_EQ(a->valueForKey(QStringLiteral("name")), QStringLiteral("A"));
    EXPECT_EQ(lazyRegisteredAmong(*main, ids), 3);
    KPFetchRequest clips(QStringLiteral("Clip"));
    for (const KPManagedObjectRef& fetched : main->executeFetchRequest(clips))
        EXPECT_EQ(main->objectRegisteredForID(fetched->objectID()), fetched);

    // Deleted here and saved: gone; the rest gone with a reset.
    main->deleteObject(main->objectRegisteredForID(ids[2]));
    ASSERT_TRUE(main->save());
    EXPECT_FALSE(main->objectRegisteredForID(ids[2]));
    const QList<KPManagedObjectID> more = lazyMergeSave(
        f, *main, [](KPManagedObjectContext& c) { return QList<KPManagedObjectRef>{lazyInsert(c, "Clip", "E")}; });
    main->reset();
    EXPECT_FALSE(main->objectRegisteredForID(more[0]));
    EXPECT_FALSE(main->objectRegisteredForID(ids[3]));

    // A folder whose members are loaded takes the new clip, the object the context answers for it.
    auto mainDay = main->existingObjectWithID(day->objectID());
    ASSERT_TRUE(mainDay->objectsForKey(QStringLiteral("owners")).isEmpty());
    const QList<KPManagedObjectID> filed = lazyMergeSave(f, *main, [&](KPManagedObjectContext& c) {
        auto clip = lazyInsert(c, "Clip", "F");
        clip->setObjectForKey(c.existingObjectWithID(day->objectID()), QStringLiteral("folder"));
        return QList<KPManagedObjectRef>{clip};
    });
    const QList<KPManagedObjectRef> owners = mainDay->objectsForKey(QStringLiteral("owners"));
    ASSERT_EQ(owners.size(), 1);
    EXPECT_EQ(owners.front(), main->objectRegisteredForID(filed[0]));
}

// A context whose changes gain an observer after rows were merged in still lists them in its
// objects-did-change notification when a later save updates or deletes them.
TEST(KPStoreMergedInserts, ObserversHearOfLaterChangesToRowsMergedBefore)
{
    KPStoreFixture f;
    auto main = f.newContext();
    const QList<KPManagedObjectID> ids = lazyMergeSave(f, *main, [](KPManagedObjectContext& c) {
        return QList<KPManagedObjectRef>{lazyInsert(c, "Clip", "A"), lazyInsert(c, "Clip", "B")};
    });
    QList<KPManagedObjectID> updated, deleted;
    KPNotificationObservation observer(KPManagedObjectContextObjectsDidChangeNotification, main.get(),
                                       [&](const KPNotification& n) {
                                           for (const QVariant& v : n.userInfo.value(KPUpdatedObjectsKey).toList())
                                               updated.append(kpObjectFromValue<KPManagedObject>(v)->objectID());
                                           for (const QVariant& v : n.userInfo.value(KPDeletedObjectsKey).toList())
                                               deleted.append(kpObjectFromValue<KPManagedObject>(v)->objectID());
                                       });
    lazyMergeSave(f, *main, [&](KPManagedObjectContext& c) {
        c.existingObjectWithID(ids[0])->setValueForKey(QStringLiteral("A2"), QStringLiteral("name"));
        c.deleteObject(c.existingObjectWithID(ids[1]));
        return QList<KPManagedObjectRef>{};
    });
    EXPECT_EQ(updated, QList<KPManagedObjectID>{ids[0]});
    EXPECT_EQ(deleted, QList<KPManagedObjectID>{ids[1]});
    EXPECT_FALSE(main->objectRegisteredForID(ids[1]));
    EXPECT_EQ(main->objectRegisteredForID(ids[0])->valueForKey(QStringLiteral("name")), QStringLiteral("A2"));
}

// Objects set through their to-one join an unloaded to-many kept by their key without loading
// it; loaded later (on demand, by a prefetch, by an observer asking for values) it holds the
// stored members first and then those added that still point at it, each once. Saves, rollback
// and delete rules treat it as if it had been loaded.
TEST(KPStoreUnloadedToMany, MembersSetThroughTheirToOneJoinWhatTheStoreHolds)
{
    KPStoreFixture f;
    auto setup = f.newContext();
    auto day = lazyInsert(*setup, "Folder", "Day");
    auto other = lazyInsert(*setup, "Folder", "Other");
    for (const char* name : {"S1", "S2", "S3"})
        lazyInsert(*setup, "Clip", name)->setObjectForKey(day, QStringLiteral("folder"));
    ASSERT_TRUE(setup->save());
    const auto storedClip = [&](KPManagedObjectContext& c, const char* name) {
        for (const KPManagedObjectRef& o : setup->registeredObjects())
            if (o->valueForKey(QStringLiteral("name")) == QString::fromLatin1(name))
                return c.existingObjectWithID(o->objectID());
        return KPManagedObjectRef();
    };
    const QString owners = QStringLiteral("owners");

    // Read on demand, and by a prefetch.
    for (const bool prefetch : {false, true}) {
        SCOPED_TRACE(prefetch ? "prefetch" : "on demand");
        auto c = f.newContext();
        auto folder = c->existingObjectWithID(day->objectID());
        auto elsewhere = c->existingObjectWithID(other->objectID());
        auto n1 = lazyInsert(*c, "Clip", "N1");
        n1->setObjectForKey(folder, QStringLiteral("folder"));
        n1->setObjectForKey(folder, QStringLiteral("folder"));
        auto n2 = lazyInsert(*c, "Clip", "N2");
        n2->setObjectForKey(folder, QStringLiteral("folder"));
        n2->setObjectForKey(elsewhere, QStringLiteral("folder"));                   // added, then moved away
        storedClip(*c, "S2")->setObjectForKey(elsewhere, QStringLiteral("folder")); // a stored member moved away
        auto n3 = lazyInsert(*c, "Clip", "N3");
        n3->setObjectForKey(folder, QStringLiteral("folder"));
        EXPECT_TRUE(folder->isUpdated());
        if (prefetch)
            c->prefetchObjects({folder}, {owners});
        EXPECT_EQ(lazyNames(folder->objectsForKey(owners)),
                  (QStringList{QStringLiteral("S1"), QStringLiteral("S3"), QStringLiteral("N1"), QStringLiteral("N3")}));
        EXPECT_EQ(lazyNames(elsewhere->objectsForKey(owners)), (QStringList{QStringLiteral("N2"), QStringLiteral("S2")}));
    }

    // An observer that asks for the values loads the relationship inside the announcement.
    {
        auto c = f.newContext();
        auto folder = c->existingObjectWithID(day->objectID());
        QStringList added;
        auto observation = kpObserve(
            folder.get(), owners, KPKeyValueObservingOptionNew | KPKeyValueObservingOptionOld,
            [&](const QString&, KPObject*, const KPKeyValueChange& change) {
                for (const QVariant& v : change.newValue.toList())
                    added.append(kpObjectFromValue<KPManagedObject>(v)->valueForKey(QStringLiteral("name")).toString());
            });
        lazyInsert(*c, "Clip", "N4")->setObjectForKey(folder, QStringLiteral("folder"));
        EXPECT_EQ(added, QStringList{QStringLiteral("N4")});
        EXPECT_EQ(lazyNames(folder->objectsForKey(owners)),
                  (QStringList{QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3"), QStringLiteral("N4")}));
    }

    // Saved without ever being loaded: the folder's row version moves (a save elsewhere that read
    // the old one conflicts), and the new member is read back once.
    {
        auto c = f.newContext();
        auto stale = f.newContext();
        auto staleFolder = stale->existingObjectWithID(day->objectID());
        auto folder = c->existingObjectWithID(day->objectID());
        lazyInsert(*c, "Clip", "N5")->setObjectForKey(folder, QStringLiteral("folder"));
        ASSERT_TRUE(c->save());
        EXPECT_FALSE(folder->isUpdated());
        EXPECT_EQ(lazyNames(folder->objectsForKey(owners)),
                  (QStringList{QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3"), QStringLiteral("N5")}));
        staleFolder->setValueForKey(QStringLiteral("Renamed"), QStringLiteral("name"));
        KPError error;
        EXPECT_FALSE(stale->save(&error));
        EXPECT_EQ(error.code(), KPManagedObjectMergeError);
        auto check = f.newContext();
        EXPECT_EQ(lazyNames(check->existingObjectWithID(day->objectID())->objectsForKey(owners)),
                  (QStringList{QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3"), QStringLiteral("N5")}));
    }

    // Rolled back, and deleted with the folder by its cascade rule.
    {
        auto c = f.newContext();
        auto folder = c->existingObjectWithID(day->objectID());
        lazyInsert(*c, "Clip", "N6")->setObjectForKey(folder, QStringLiteral("folder"));
        c->rollback();
        EXPECT_EQ(lazyNames(folder->objectsForKey(owners)),
                  (QStringList{QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3"), QStringLiteral("N5")}));
        c->refreshObject(folder, false);
        auto n7 = lazyInsert(*c, "Clip", "N7");
        n7->setObjectForKey(folder, QStringLiteral("folder"));
        c->deleteObject(folder);
        c->processPendingChanges();
        EXPECT_TRUE(n7->isDeleted() || !n7->managedObjectContext());
        ASSERT_TRUE(c->save());
        KPFetchRequest clips(QStringLiteral("Clip"));
        EXPECT_TRUE(f.newContext()->executeFetchRequest(clips).isEmpty());
    }
}

// A new object's to-manys are empty without being read; once it is saved, a refresh or a
// rollback reads them from the store again, those it never used too.
TEST(KPStoreUnloadedToMany, ANewObjectsUnusedToManysAreReadAgainAfterARefreshOrRollback)
{
    KPStoreFixture f;
    auto c = f.newContext();
    auto refreshed = lazyInsert(*c, "Folder", "Refreshed");
    auto rolledBack = lazyInsert(*c, "Folder", "Rolled back");
    EXPECT_TRUE(refreshed->objectsForKey(QStringLiteral("children")).isEmpty());
    ASSERT_TRUE(c->save());
    // Members another context adds, never merged here.
    auto other = f.newContext();
    for (const auto& folder : {refreshed, rolledBack})
        lazyInsert(*other, "Clip", "Elsewhere")
            ->setObjectForKey(other->existingObjectWithID(folder->objectID()), QStringLiteral("folder"));
    ASSERT_TRUE(other->save());
    c->refreshObject(refreshed, false);
    EXPECT_EQ(lazyNames(refreshed->objectsForKey(QStringLiteral("owners"))), QStringList{QStringLiteral("Elsewhere")});
    rolledBack->setValueForKey(QStringLiteral("Renamed"), QStringLiteral("name"));
    c->rollback();
    EXPECT_EQ(lazyNames(rolledBack->objectsForKey(QStringLiteral("owners"))), QStringList{QStringLiteral("Elsewhere")});
}

// Objects set to one target together join its unloaded to-many in one announced change, as each
// set alone would have left it: stored members first, a moved member gone from its old owner,
// duplicates once. The save lands them all; a context with the to-many loaded takes the merged
// new rows in one change and keeps them as committed members.
TEST(KPStoreUnloadedToMany, ObjectsSetTogetherJoinTheirTargetInOneChange)
{
    KPStoreFixture f;
    auto setup = f.newContext();
    auto day = lazyInsert(*setup, "Folder", "Day");
    auto other = lazyInsert(*setup, "Folder", "Other");
    lazyInsert(*setup, "Clip", "S1")->setObjectForKey(day, QStringLiteral("folder"));
    auto moving = lazyInsert(*setup, "Clip", "Moved");
    moving->setObjectForKey(other, QStringLiteral("folder"));
    ASSERT_TRUE(setup->save());
    const QString owners = QStringLiteral("owners");
    const auto heardChanges = [&](const KPManagedObjectRef& folder, QList<QStringList>& heard) {
        return kpObserve(folder.get(), owners, KPKeyValueObservingOptionNew,
                         [&heard](const QString&, KPObject*, const KPKeyValueChange& change) {
                             if (!change.isPrior) {
                                 QList<KPManagedObjectRef> added;
                                 for (const QVariant& v : change.newValue.toList())
                                     added.append(kpObjectFromValue<KPManagedObject>(v));
                                 heard.append(lazyNames(added));
                             }
                         });
    };

    // A context that shows the folder's members, to take the save's merge.
    auto shown = f.newContext();
    auto shownFolder = shown->existingObjectWithID(day->objectID());
    EXPECT_EQ(lazyNames(shownFolder->objectsForKey(owners)), QStringList{QStringLiteral("S1")});

    auto c = f.newContext();
    auto folder = c->existingObjectWithID(day->objectID());
    auto elsewhere = c->existingObjectWithID(other->objectID());
    EXPECT_EQ(lazyNames(elsewhere->objectsForKey(owners)), QStringList{QStringLiteral("Moved")});
    auto n1 = lazyInsert(*c, "Clip", "N1");
    auto n2 = lazyInsert(*c, "Clip", "N2");
    auto moved = c->existingObjectWithID(moving->objectID());
    // An object of another context is refused before any object is set.
    auto strangers = f.newContext();
    auto stranger = lazyInsert(*strangers, "Clip", "Stranger");
    auto untouched = lazyInsert(*c, "Clip", "Untouched");
    EXPECT_THROW(KPManagedObject::setObjectForKeyOfObjects({untouched, stranger}, folder, QStringLiteral("folder")),
                 KPException);
    EXPECT_FALSE(untouched->objectForKey(QStringLiteral("folder")));
    c->deleteObject(untouched);
    QList<QStringList> heard;
    {
        const KPKeyValueObservation observation = heardChanges(folder, heard);
        KPManagedObject::setObjectForKeyOfObjects({n1, nullptr, n2, moved, n1}, folder, QStringLiteral("folder"));
    }
    EXPECT_EQ(heard, (QList<QStringList>{{QStringLiteral("N1"), QStringLiteral("N2"), QStringLiteral("Moved")}}));
    for (const auto& clip : {n1, n2, moved})
        EXPECT_EQ(clip->objectForKey(QStringLiteral("folder")), folder);
    EXPECT_TRUE(elsewhere->objectsForKey(owners).isEmpty());
    EXPECT_TRUE(folder->isUpdated());
    EXPECT_EQ(lazyNames(folder->objectsForKey(owners)),
              (QStringList{QStringLiteral("S1"), QStringLiteral("N1"), QStringLiteral("N2"), QStringLiteral("Moved")}));

    KPNotification saved;
    {
        KPNotificationObservation catcher(KPManagedObjectContextDidSaveNotification, c.get(),
                                          [&](const KPNotification& n) { saved = n; });
        ASSERT_TRUE(c->save());
    }
    const QStringList all{QStringLiteral("S1"), QStringLiteral("Moved"), QStringLiteral("N1"), QStringLiteral("N2")};
    auto check = f.newContext();
    QStringList stored = lazyNames(check->existingObjectWithID(day->objectID())->objectsForKey(owners));
    stored.sort();
    QStringList expected = all;
    expected.sort();
    EXPECT_EQ(stored, expected);

    heard.clear();
    {
        const KPKeyValueObservation observation = heardChanges(shownFolder, heard);
        shown->mergeChangesFromContextDidSaveNotification(saved);
    }
    // The two new rows in one change; the moved row, an update, in its own.
    EXPECT_TRUE(heard.contains(QStringList{QStringLiteral("N1"), QStringLiteral("N2")}));
    EXPECT_TRUE(heard.contains(QStringList{QStringLiteral("Moved")}));
    EXPECT_EQ(heard.size(), 2);
    QStringList merged = lazyNames(shownFolder->objectsForKey(owners));
    merged.sort();
    EXPECT_EQ(merged, expected);
    // Merged members are the store's: an unrelated edit rolled back keeps them.
    shownFolder->setValueForKey(QStringLiteral("Renamed"), QStringLiteral("name"));
    shown->rollback();
    merged = lazyNames(shownFolder->objectsForKey(owners));
    merged.sort();
    EXPECT_EQ(merged, expected);
    EXPECT_FALSE(shownFolder->hasChanges());
}

// An owner known only by its identifier takes new members through their to-one without its row
// being read, and stays a fault through the save. The save still moves its row version (a stale
// edit elsewhere conflicts) and lists it as updated; a context showing its members takes the new
// one in the merge, one that loads them later reads it, and a delete of it leaves both sets.
TEST(KPStoreUnloadedToMany, AnOwnerNeverReadTakesMembersAndStaysAFault)
{
    KPStoreFixture f;
    auto setup = f.newContext();
    auto day = lazyInsert(*setup, "Folder", "Day");
    lazyInsert(*setup, "Clip", "S1")->setObjectForKey(day, QStringLiteral("folder"));
    ASSERT_TRUE(setup->save());
    const QString owners = QStringLiteral("owners");
    const auto sortedOwners = [&](const KPManagedObjectRef& folder) {
        QStringList names = lazyNames(folder->objectsForKey(owners));
        names.sort();
        return names;
    };

    auto shown = f.newContext();
    auto shownDay = shown->existingObjectWithID(day->objectID());
    EXPECT_EQ(sortedOwners(shownDay), QStringList{QStringLiteral("S1")});
    auto stale = f.newContext();
    auto staleDay = stale->existingObjectWithID(day->objectID());

    auto c = f.newContext();
    auto folder = c->objectWithID(day->objectID());
    auto n1 = lazyInsert(*c, "Clip", "N1");
    n1->setObjectForKey(folder, QStringLiteral("folder"));
    EXPECT_TRUE(folder->isFault());
    EXPECT_TRUE(folder->isUpdated());
    KPNotification saved;
    {
        KPNotificationObservation catcher(KPManagedObjectContextDidSaveNotification, c.get(),
                                          [&](const KPNotification& n) { saved = n; });
        ASSERT_TRUE(c->save());
    }
    EXPECT_TRUE(folder->isFault());
    EXPECT_FALSE(folder->hasChanges());
    QList<KPManagedObjectID> updated;
    for (const QVariant& v : saved.userInfo.value(KPUpdatedObjectsKey).toList())
        updated.append(kpObjectFromValue<KPManagedObject>(v)->objectID());
    EXPECT_EQ(updated, QList<KPManagedObjectID>{day->objectID()});

    shown->mergeChangesFromContextDidSaveNotification(saved);
    EXPECT_EQ(sortedOwners(shownDay), (QStringList{QStringLiteral("N1"), QStringLiteral("S1")}));
    EXPECT_EQ(sortedOwners(folder), (QStringList{QStringLiteral("N1"), QStringLiteral("S1")}));
    EXPECT_EQ(sortedOwners(f.newContext()->existingObjectWithID(day->objectID())),
              (QStringList{QStringLiteral("N1"), QStringLiteral("S1")}));
    // The merged context has the new version; the one that never heard of the save conflicts.
    shownDay->setValueForKey(QStringLiteral("Shown"), QStringLiteral("name"));
    EXPECT_TRUE(shown->save());
    staleDay->setValueForKey(QStringLiteral("Stale"), QStringLiteral("name"));
    KPError error;
    EXPECT_FALSE(stale->save(&error));
    EXPECT_EQ(error.code(), KPManagedObjectMergeError);

    // Deleted elsewhere: gone from the merged set and from a later load.
    lazyMergeSave(f, *shown, [&](KPManagedObjectContext& other) {
        other.deleteObject(other.existingObjectWithID(n1->objectID()));
        return QList<KPManagedObjectRef>{};
    });
    EXPECT_EQ(sortedOwners(shownDay), QStringList{QStringLiteral("S1")});
    EXPECT_EQ(sortedOwners(f.newContext()->existingObjectWithID(day->objectID())), QStringList{QStringLiteral("S1")});

    // Read before the save (an observer, a validation), the owner keeps its change.
    {
        auto d = f.newContext();
        auto fault = d->objectWithID(day->objectID());
        lazyInsert(*d, "Clip", "N2")->setObjectForKey(fault, QStringLiteral("folder"));
        EXPECT_EQ(fault->valueForKey(QStringLiteral("name")), QStringLiteral("Shown"));
        EXPECT_TRUE(fault->isUpdated());
        d->refreshObject(fault, true);
        EXPECT_TRUE(fault->isUpdated());
        ASSERT_TRUE(d->save());
        EXPECT_EQ(sortedOwners(f.newContext()->existingObjectWithID(day->objectID())),
                  (QStringList{QStringLiteral("N2"), QStringLiteral("S1")}));
    }

    // A fault that kept the snapshot of an older version (refreshed, then renamed elsewhere) saves
    // its new member without a conflict, and is read as the file has it.
    {
        auto e = f.newContext();
        auto refreshed = e->existingObjectWithID(day->objectID());
        e->refreshObject(refreshed, false);
        lazyMergeSave(f, *e, [&](KPManagedObjectContext& other) {
            other.existingObjectWithID(day->objectID())->setValueForKey(QStringLiteral("Elsewhere"), QStringLiteral("name"));
            return QList<KPManagedObjectRef>{};
        });
        lazyInsert(*e, "Clip", "N3")->setObjectForKey(refreshed, QStringLiteral("folder"));
        EXPECT_TRUE(refreshed->isFault());
        ASSERT_TRUE(e->save());
        EXPECT_EQ(refreshed->valueForKey(QStringLiteral("name")), QStringLiteral("Elsewhere"));
        EXPECT_EQ(sortedOwners(refreshed), (QStringList{QStringLiteral("N2"), QStringLiteral("N3"), QStringLiteral("S1")}));
    }
}

// The owner's row deleted elsewhere before the save: the save fails whole, no member written.
TEST(KPStoreUnloadedToMany, ASaveIntoAnOwnerDeletedElsewhereLandsNothing)
{
    KPStoreFixture f;
    auto setup = f.newContext();
    auto day = lazyInsert(*setup, "Folder", "Day");
    auto kept = lazyInsert(*setup, "Folder", "Kept");
    ASSERT_TRUE(setup->save());

    auto c = f.newContext();
    auto gone = c->objectWithID(day->objectID());
    auto n1 = lazyInsert(*c, "Clip", "N1");
    n1->setObjectForKey(gone, QStringLiteral("folder"));
    lazyInsert(*c, "Clip", "N2")->setObjectForKey(c->objectWithID(kept->objectID()), QStringLiteral("folder"));
    auto reader = f.newContext();
    auto readKept = reader->existingObjectWithID(kept->objectID());
    auto other = f.newContext();
    other->deleteObject(other->existingObjectWithID(day->objectID()));
    ASSERT_TRUE(other->save());
    KPError error;
    EXPECT_FALSE(c->save(&error));
    EXPECT_EQ(error.code(), KPManagedObjectValidationError);
    KPFetchRequest clips(QStringLiteral("Clip"));
    EXPECT_TRUE(f.newContext()->executeFetchRequest(clips).isEmpty());
    // The other folder's version did not move: a context that read it before saves an edit.
    readKept->setValueForKey(QStringLiteral("Renamed"), QStringLiteral("name"));
    EXPECT_TRUE(reader->save());
}
