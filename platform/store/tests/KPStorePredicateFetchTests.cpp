/*
 * Checks that a fetch selects and orders the same records whether SQLite or the in-memory
 * evaluator does the work. The tests build a store from the JSON fixture model, fill it through
 * one context and then fetch through others: new ones, which have to read the file, and ones that
 * hold unsaved, edited, loaded or faulted objects. The helpers turn nested variant maps into
 * object graphs and reduce results to sets of uids, so order counts only where a test compares
 * lists. Contexts share a coordinator but not their unsaved changes, so records have to be saved
 * before a second context can find them.
 */
#include "platform/core/KPFolders.h"
#include "platform/store/KPManagedObjectContext.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/store/tests/KPPredicateCases.h"

#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// The attribute names here must cover the keys of the fixture records, because fill fails on a key
// its entity does not declare. The type code belongs to the entity and not to the name: flag has
// 800 on Item and 200 on UserInfo.
const char* kFixtureModel = R"({"entities": [
 {"name": "Item", "attributes": [
   {"name": "uid", "type": 700}, {"name": "name", "type": 700}, {"name": "caption", "type": 700},
   {"name": "comment", "type": 700}, {"name": "path", "type": 700}, {"name": "stateIdentifier", "type": 700},
   {"name": "rating", "type": 200}, {"name": "label", "type": 200}, {"name": "folderType", "type": 200},
   {"name": "flag", "type": 800}, {"name": "readFlag", "type": 800}, {"name": "creationDate", "type": 900}],
  "relationships": [
   {"name": "owner", "destination": "Owner", "inverse": "items"},
   {"name": "children", "destination": "Child", "inverse": "item", "toMany": true, "deleteRule": 2},
   {"name": "cuePoints", "destination": "CuePoint", "inverse": "item", "toMany": true, "deleteRule": 2}]},
 {"name": "Owner", "attributes": [{"name": "name", "type": 700}],
  "relationships": [{"name": "items", "destination": "Item", "inverse": "owner", "toMany": true},
                    {"name": "userInfo", "destination": "UserInfo"}]},
 {"name": "UserInfo", "attributes": [{"name": "flag", "type": 200}, {"name": "comment", "type": 700}]},
 {"name": "Child", "attributes": [{"name": "name", "type": 700}, {"name": "className", "type": 700}],
  "relationships": [{"name": "item", "destination": "Item", "inverse": "children"}]},
 {"name": "CuePoint", "attributes": [{"name": "name", "type": 700}],
  "relationships": [{"name": "item", "destination": "Item", "inverse": "cuePoints"}]}
]})";

// Follows the nesting of the data: a map under a to-one key becomes one new object, a list under a
// to-many key one new object per element. {"uid": "u", "owner": {"name": "n"}} sets uid on the
// item, inserts an Owner, fills in its name and links it. Equal maps are not merged, so two
// records with the same owner data get two Owner objects.
void fill(KPManagedObjectContext& c, const KPManagedObjectRef& object, const QVariantMap& values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const KPPropertyDescription* p = object->entity()->propertyNamed(it.key());
        // ASSERT needs a function returning void, and it leaves this call only: the rest of this
        // object stays unfilled while the caller's loop goes on, with the test marked as failed.
        ASSERT_TRUE(p) << it.key().toStdString();
        if (p->isAttribute()) {
            object->setValueForKey(it.value(), it.key());
            continue;
        }
        // Attributes have left through the continue above, so whatever arrives here is treated as
        // a relationship.
        auto* r = static_cast<const KPRelationshipDescription*>(p);
        if (!r->isToMany()) {
            auto target = c.insertNewObjectForEntityForName(r->destinationEntityName());
            // The recursion looks the nested keys up in the target's own entity, not in that of
            // the outer object.
            fill(c, target, it.value().toMap());
            object->setObjectForKey(target, it.key());
            continue;
        }
        // An empty list inserts and links nothing, which leaves the relationship empty.
        for (const QVariant& member : it.value().toList()) {
            auto target = c.insertNewObjectForEntityForName(r->destinationEntityName());
            fill(c, target, member.toMap());
            object->addObjectForKey(target, it.key());
        }
    }
}

// A set drops the order and folds equal uids together, so a record returned twice compares equal
// to the same record returned once. Tests that care about order or repetition need another check.
QSet<QString> uids(const QList<KPManagedObjectRef>& objects)
{
    QSet<QString> out;
    for (const auto& o : objects)
        out.insert(o->valueForKey(QStringLiteral("uid")).toString());
    return out;
}

// A store of the fixture model in a temporary folder of the name.
KPPersistentStoreCoordinatorRef kpPredicateFetchCoordinator(const QString& folder)
{
    auto model = KPManagedObjectModel::modelWithJSON(kFixtureModel);
    // Null reports the failure of either step, the model or the store; callers assert on the
    // result before they use it.
    if (!model)
        return nullptr;
    auto coordinator = std::make_shared<KPPersistentStoreCoordinator>(model);
    const QString path = KPFolders::makeTemporaryFolder(folder) + QStringLiteral("/s.kxdb");
    if (!coordinator->addPersistentStoreWithType(KPSQLiteStoreType, {}, path, {}))
        return nullptr;
    return coordinator;
}

// The new context starts without objects or changes of its own, which is why the tests can take
// its first fetch as a read from the store.
KPManagedObjectContextRef kpPredicateFetchContext(const KPPersistentStoreCoordinatorRef& coordinator)
{
    auto context = std::make_shared<KPManagedObjectContext>();
    context->setPersistentStoreCoordinator(coordinator);
    return context;
}

// Every case of the predicate table, fetched from the store (SQL where it translates) and
// from a context whose records are still unsaved (memory), selects the same records as the
// in-memory evaluator.
TEST(KPStorePredicates, FetchesAgreeWithTheEvaluator)
{
    const KPPersistentStoreCoordinatorRef coordinator = kpPredicateFetchCoordinator(QStringLiteral("predicates"));
    ASSERT_TRUE(coordinator);
    // This context is filled but not saved, so its own records stay pending for the whole test.
    auto pending = kpPredicateFetchContext(coordinator);
    for (const QVariant& record : kpPredicateFixtureRecords())
        fill(*pending, pending->insertNewObjectForEntityForName(QStringLiteral("Item")), record.toMap());
    auto saving = kpPredicateFetchContext(coordinator);
    for (const QVariant& record : kpPredicateFixtureRecords())
        fill(*saving, saving->insertNewObjectForEntityForName(QStringLiteral("Item")), record.toMap());
    KPError error;
    ASSERT_TRUE(saving->save(&error)) << error.localizedDescription().toStdString();

    // An edit undone by hand leaves every record changed, so that memory judges it again.
    auto edited = std::make_shared<KPManagedObjectContext>();
    edited->setPersistentStoreCoordinator(coordinator);
    for (const auto& o : edited->executeFetchRequest(KPFetchRequest(QStringLiteral("Item")))) {
        // The uid is read before it is overwritten, since the second set needs it to restore the
        // stored value.
        const QVariant uid = o->valueForKey(QStringLiteral("uid"));
        o->setValueForKey(QStringLiteral("edited"), QStringLiteral("uid"));
        o->setValueForKey(uid, QStringLiteral("uid"));
    }

    // Forms over relationships that the plain-value table cannot hold: counts through a
    // to-one, and a compound too large for SQLite's expression tree.
    const QString a = QStringLiteral("a1b2-C3"), b = QStringLiteral("a1b3-d4"), c = QStringLiteral("ff00-xx"),
                  d = QStringLiteral("0000-aa");
    QStringList terms;
    // The terms 'x0' to 'x1499' are there for size; only the last term is expected to match, so
    // the result is the single record b. Chained by OR they nest deeper than the 1000 levels
    // SQLite allows an expression by default.
    for (int i = 0; i < 1500; ++i)
        terms.append(QStringLiteral("uid == 'x%1'").arg(i));
    terms.append(QStringLiteral("uid == 'a1b3-d4'"));
    // constData() below hands out a pointer into these bytes, so they sit in a local that lives as
    // long as the case list.
    const QByteArray large = terms.join(QStringLiteral(" OR ")).toUtf8();
    // Contexts holding the records loaded, and holding some of them as faults (one of four:
    // their values are read one by one; one of two: the whole query is read again).
    auto loaded = kpPredicateFetchContext(coordinator);
    // The list is not read again. Holding it keeps the objects alive through the loop, so that
    // they are still loaded when the later fetches run.
    const auto loadedItems = loaded->executeFetchRequest(KPFetchRequest(QStringLiteral("Item")));
    // The items keep their objects referenced from case to case, and every is the stride at which
    // they become faults again: of eight items, 4 picks indexes 0 and 4, while 2 picks 0, 2, 4 and
    // 6.
    struct FaultingContext
    {
        KPManagedObjectContextRef context;
        QList<KPManagedObjectRef> items;
        int every;
    };
    std::vector<FaultingContext> faulting;
    for (int every : {4, 2}) {
        auto context = kpPredicateFetchContext(coordinator);
        faulting.push_back({context, context->executeFetchRequest(KPFetchRequest(QStringLiteral("Item"))), every});
    }

    std::vector<KPPredicateCase> cases = kpPredicateCases();
    // Record c is expected to have no owner. Its count is then nil and not zero, so it matches
    // here, and it matches the NOT form below as well, because nil > 0 does not hold and NOT turns
    // that into a match.
    cases.push_back({"owner.items.@count == nil", {}, {c}});
    // fill gives each record with owner data an Owner of its own, so counting back through the
    // inverse finds exactly one item.
    cases.push_back({"owner.items.@count == 1", {}, {a, b, d}});
    cases.push_back({"NOT (owner.items.@count > 0)", {}, {c}});
    cases.push_back({large.constData(), {}, {b}});

    for (const KPPredicateCase& k : cases) {
        // Cuts the text for failure messages; the large compound alone runs to about 26,000
        // characters.
        const std::string format = std::string(k.format).substr(0, 80);
        KPPredicateRef predicate = KPPredicate::predicateWithFormat(QString::fromUtf8(k.format), k.arguments, &error);
        ASSERT_TRUE(predicate) << format;
        const QSet<QString> expected(k.matchingUids.begin(), k.matchingUids.end());
        KPFetchRequest request(QStringLiteral("Item"));
        request.setPredicate(predicate);
        // Made anew for each case, so that no objects from an earlier case can take part in the
        // answer.
        auto fresh = std::make_shared<KPManagedObjectContext>();
        fresh->setPersistentStoreCoordinator(coordinator);
        KPError fetchError;
        EXPECT_EQ(uids(fresh->executeFetchRequest(request, &fetchError)), expected) << format;
        EXPECT_FALSE(fetchError) << format << ": " << fetchError.localizedDescription().toStdString();
        // The count is compared with the size of the expected set, so a row counted twice shows up
        // here although the uid set above would hide it.
        EXPECT_EQ(fresh->countForFetchRequest(request), expected.size()) << format;
        // The store holds saved records with the same uids as the pending ones, so one uid can
        // come from both sides. The comparison as a set allows for that.
        EXPECT_EQ(uids(pending->executeFetchRequest(request)), expected) << format << " (unsaved)";
        EXPECT_EQ(uids(edited->executeFetchRequest(request)), expected) << format << " (saved, edited)";
        EXPECT_EQ(uids(loaded->executeFetchRequest(request)), expected) << format << " (loaded)";
        for (const FaultingContext& f : faulting) {
            // Repeated for each case because a fetch fills the objects it returns, as the check
            // below demands. Without this the contexts would drift towards fully loaded and the
            // later cases would no longer meet faults.
            for (qsizetype i = 0; i < f.items.size(); i += f.every)
                f.context->refreshObject(f.items[i], false);
            const auto found = f.context->executeFetchRequest(request);
            EXPECT_EQ(uids(found), expected) << format << " (one of " << f.every << " a fault)";
            // Equal uids are not enough: an object that was a fault before the fetch has to come
            // back with its values filled in.
            for (const KPManagedObjectRef& o : found)
                EXPECT_FALSE(o->isFault()) << format << " (one of " << f.every << " a fault)";
        }
    }
}

// The uid prefix range decides the rows whose uid is ASCII; memory judges the others and the
// unsaved changes, in a fresh context and in one that holds the rows loaded.
TEST(KPStorePredicates, UidPrefixRangeLeavesOnlyNonASCIIRowsToMemory)
{
    const KPPersistentStoreCoordinatorRef coordinator = kpPredicateFetchCoordinator(QStringLiteral("uidprefix"));
    ASSERT_TRUE(coordinator);
    auto saving = kpPredicateFetchContext(coordinator);
    // Both groups hold matches and misses for the prefix ABC under [cd], which ignores case and
    // accents. Of the ASCII uids, abc-1 and abc-6 match while ABD-2 and xabc-7 do not. Of the
    // others, the third and fourth fold to abc-3 and abc-4, the fifth has its accent only after
    // the prefix, and the last folds to abd-8 and fails.
    const QStringList stored = {QStringLiteral("abc-1"), QStringLiteral("ABD-2"), QStringLiteral("\u00e4bc-3"),
                                QStringLiteral("ab\u00e7-4"), QStringLiteral("abc\u00e9-5"), QStringLiteral("abc-6"),
                                QStringLiteral("xabc-7"), QStringLiteral("\u00e4bd-8")};
    for (const QString& uid : stored)
        saving->insertNewObjectForEntityForName(QStringLiteral("Item"))->setValueForKey(uid, QStringLiteral("uid"));
    ASSERT_TRUE(saving->save());
    KPFetchRequest request(QStringLiteral("Item"));
    request.setPredicate(KPPredicate::predicateWithFormat(QStringLiteral("uid BEGINSWITH[cd] %@"), {QStringLiteral("ABC")}));
    // Leaves out abc-6, which the context below renames; the check on the fresh context adds it
    // back.
    const QSet<QString> expected = {QStringLiteral("abc-1"), QStringLiteral("\u00e4bc-3"), QStringLiteral("ab\u00e7-4"),
                                    QStringLiteral("abc\u00e9-5")};
    auto context = kpPredicateFetchContext(coordinator);
    for (const auto& o : context->executeFetchRequest(KPFetchRequest(QStringLiteral("Item"))))
        if (o->valueForKey(QStringLiteral("uid")) == QStringLiteral("abc-6"))
            o->setValueForKey(QStringLiteral("zzz-6"), QStringLiteral("uid")); // unsaved: no longer matches
    // The repeats check that a fetch leaves nothing behind, in the context or in the shared
    // coordinator, that changes the next answer.
    for (int pass = 0; pass < 3; ++pass) {
        auto fresh = kpPredicateFetchContext(coordinator);
        // The rename to zzz-6 is not saved, so a context reading the store still finds abc-6 and
        // has to return it.
        EXPECT_EQ(uids(fresh->executeFetchRequest(request)), expected + QSet<QString>{QStringLiteral("abc-6")}) << pass;
        EXPECT_EQ(uids(context->executeFetchRequest(request)), expected) << pass;
    }
}

// Strings with characters above U+FFFF and in U+E000-U+FFFF order by UTF-16 code units in SQL
// as in memory, in sorts and in comparisons.
TEST(KPStorePredicates, StringOrderFollowsUTF16Units)
{
    auto model = KPManagedObjectModel::modelWithJSON(kFixtureModel);
    auto coordinator = std::make_shared<KPPersistentStoreCoordinator>(model);
    ASSERT_TRUE(coordinator->addPersistentStoreWithType(
        KPSQLiteStoreType, {}, KPFolders::makeTemporaryFolder(QStringLiteral("order")) + QStringLiteral("/o.kxdb"), {}));
    auto c = std::make_shared<KPManagedObjectContext>();
    c->setPersistentStoreCoordinator(coordinator);
    // U+1F600 is the unit pair D83D DE00, which sorts below U+E000 by units but above it by code
    // point or UTF-8 bytes. The order by units is a+U+10000, a+U+FF21, z, U+1F600, U+E000, U+FFFD;
    // by bytes the two strings with a would swap and U+1F600 would come last.
    const QStringList names{QString::fromUtf8("\U0001F600"), QString::fromUtf8("\uE000"), QString::fromUtf8("\uFFFD"),
                            QStringLiteral("z"), QString::fromUtf8("a\U00010000"), QString::fromUtf8("a\uFF21")};
    for (const QString& name : names) {
        auto o = c->insertNewObjectForEntityForName(QStringLiteral("Item"));
        o->setValueForKey(name, QStringLiteral("name"));
        // uid repeats the name so that uids() can tell the records apart.
        o->setValueForKey(name, QStringLiteral("uid"));
    }
    auto ordered = [](const QList<KPManagedObjectRef>& objects) {
        QStringList out;
        for (const auto& o : objects)
            out.append(o->valueForKey(QStringLiteral("name")).toString());
        return out;
    };
    KPFetchRequest sorted(QStringLiteral("Item"));
    sorted.setSortDescriptors(QList<KPSortDescriptor>{KPSortDescriptor(QStringLiteral("name"), true)});
    KPFetchRequest above(QStringLiteral("Item"));
    // By units only U+FFFD lies above U+E000. A comparison by bytes would return U+1F600 as well.
    above.setPredicate(KPPredicate::predicateWithFormat(QStringLiteral("name > %@"), {QString::fromUtf8("\uE000")}));
    // Both fetches have to run before the save, while the records exist in this context only;
    // otherwise the reference would not come from memory.
    const QStringList inMemory = ordered(c->executeFetchRequest(sorted));
    const QSet<QString> aboveInMemory = uids(c->executeFetchRequest(above));
    QStringList expected = names;
    // QString's less-than compares UTF-16 units, which gives an expected order that does not
    // depend on the store code.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(inMemory, expected);
    ASSERT_TRUE(c->save());
    auto fresh = std::make_shared<KPManagedObjectContext>();
    fresh->setPersistentStoreCoordinator(coordinator);
    EXPECT_EQ(ordered(fresh->executeFetchRequest(sorted)), inMemory);
    EXPECT_EQ(uids(fresh->executeFetchRequest(above)), aboveInMemory);
}

// A text constant cut inside a surrogate pair cannot be bound as it is (SQLite would receive
// "?"): fetches and counts refuse it, saved or not, instead of matching the row named "?".
TEST(KPStorePredicates, ConstantsWithALoneSurrogateAreRefused)
{
    const KPPersistentStoreCoordinatorRef coordinator = kpPredicateFetchCoordinator(QStringLiteral("surrogates"));
    ASSERT_TRUE(coordinator);
    auto saving = kpPredicateFetchContext(coordinator);
    // The first two rows are what a lossy conversion would hit: the cut constant turned into "?"
    // equals the first and begins both. The third row really starts with the cut unit, so a
    // comparison by units would find it with CONTAINS.
    for (const QString& name : {QStringLiteral("?"), QStringLiteral("?x"), QString::fromUtf8("\U0001F600")}) {
        auto o = saving->insertNewObjectForEntityForName(QStringLiteral("Item"));
        o->setValueForKey(name, QStringLiteral("name"));
        o->setValueForKey(name, QStringLiteral("uid"));
    }
    ASSERT_TRUE(saving->save());
    // left(1) counts UTF-16 units, so it keeps the high surrogate D83D and drops its partner DE00.
    const QString cut = QString::fromUtf8("\U0001F600").left(1);
    const QVariantList cutList{QStringLiteral("a"), cut};
    // The constant also hides where evaluation might not reach it: second in a list, and in an OR
    // under an AND whose first half no row fulfils, since rating is not set. The refusal therefore
    // has to come from checking the whole predicate, not from judging rows.
    const struct
    {
        const char* format;
        QVariant argument;
    } cases[] = {
        {"name == %@", cut},
        {"name != %@", cut},
        {"name BEGINSWITH %@", cut + QStringLiteral("x")},
        {"name CONTAINS %@", cut},
        {"name IN %@", cutList},
        {"rating == 1 AND (name == 'a' OR name ENDSWITH %@)", cut},
    };
    for (const auto& k : cases) {
        KPFetchRequest request(QStringLiteral("Item"));
        request.setPredicate(KPPredicate::predicateWithFormat(QString::fromLatin1(k.format), {k.argument}));
        for (const KPManagedObjectContextRef& context : {kpPredicateFetchContext(coordinator), saving}) {
            KPError error;
            EXPECT_TRUE(context->executeFetchRequest(request, &error).isEmpty()) << k.format;
            // An empty result could also mean that nothing matched, so the error code is what
            // proves the refusal; the user info names the attribute compared with the bad
            // constant.
            EXPECT_EQ(error.code(), KPManagedObjectValidationError) << k.format;
            EXPECT_EQ(error.userInfo().value(KPValidationKeyErrorKey).toString(), QStringLiteral("name")) << k.format;
            KPError countError;
            // Zero would be a valid count, so a refused count has to return KPNotFound.
            EXPECT_EQ(context->countForFetchRequest(request, &countError), KPNotFound) << k.format;
            EXPECT_EQ(countError.code(), KPManagedObjectValidationError) << k.format;
        }
    }
}

// Compares, for each sort, the order from the context that inserted the records with the order a
// new context reads from the saved store. Objects are compared position by position, so records
// with equal sort keys have to fall in the same order on both paths too.
TEST(KPStorePredicates, SortsInSQLAndMemoryAgree)
{
    auto model = KPManagedObjectModel::modelWithJSON(kFixtureModel);
    auto coordinator = std::make_shared<KPPersistentStoreCoordinator>(model);
    ASSERT_TRUE(coordinator->addPersistentStoreWithType(
        KPSQLiteStoreType, {}, KPFolders::makeTemporaryFolder(QStringLiteral("sorts")) + QStringLiteral("/s.kxdb"), {}));
    auto c = std::make_shared<KPManagedObjectContext>();
    c->setPersistentStoreCoordinator(coordinator);
    for (const QVariant& record : kpPredicateFixtureRecords())
        fill(*c, c->insertNewObjectForEntityForName(QStringLiteral("Item")), record.toMap());
    // In the second sort the two keys run in opposite directions, so each descriptor has to keep
    // its own direction.
    const QList<QList<KPSortDescriptor>> sorts = {
        {KPSortDescriptor(QStringLiteral("rating"), true)},
        {KPSortDescriptor(QStringLiteral("label"), false), KPSortDescriptor(QStringLiteral("name"), true)},
        {KPSortDescriptor(QStringLiteral("comment"), true)},
        {KPSortDescriptor(QStringLiteral("name"), true, KPSortComparison::CaseInsensitiveCompare)},
        {KPSortDescriptor(QStringLiteral("creationDate"), false)},
    };
    for (const auto& sort : sorts) {
        KPFetchRequest request(QStringLiteral("Item"));
        request.setSortDescriptors(sort);
        const auto unsaved = c->executeFetchRequest(request);
        // Only the first round has new records to write. The ids of both lists are read after this
        // point, when the objects of both stand for stored rows.
        ASSERT_TRUE(c->save());
        auto fresh = std::make_shared<KPManagedObjectContext>();
        fresh->setPersistentStoreCoordinator(coordinator);
        const auto stored = fresh->executeFetchRequest(request);
        // Stops the test on a difference in length, because the loop below indexes both lists by
        // the size of one.
        ASSERT_EQ(stored.size(), unsaved.size());
        for (int i = 0; i < stored.size(); ++i)
            EXPECT_EQ(stored[i]->objectID(), unsaved[i]->objectID()) << sort.front().key().toStdString() << " " << i;
    }
}

} // namespace
