/*
 * Runs a random object generator against a test store and compares what it returns, what it logs
 * and what ends up in the database file. The test class supplies seeded generators, a reader for
 * numbers in log lines, and queries sent to the external sqlite3 tool. Larger tests generate a
 * graph first and then query the closed store or export it as XML; the others call single
 * generator methods on objects they build by hand. Log checks take the first matching line, so a
 * test that runs the generator again clears the log in between. Tests that depend on sqlite3 or
 * xmllint skip themselves when the tool is not installed.
 */
#include "datastore/KDRandomModelInstanceGenerator.h"
#include "datastore/KDXMLGenerate.h"
#include "datastore/tests/KDXMLTestSupport.h"

#include "datastore/KDFetchUtility.h"
#include "platform/core/KPException.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <random>

namespace {

// GoogleTest builds a new object of this class for each test, so the fixture member, with its
// manager, context and log, is also constructed anew each time.
class KDRandomGeneratorTest : public ::testing::Test
{
public:
    // Returns a generator bound to the fixture's model and context. Random numbers come from a
    // Mersenne Twister, whose sequence the C++ standard fixes, so one seed yields the same numbers
    // on each run. The generator works on the fixture's context and must not outlive the test.
    std::unique_ptr<KDRandomModelInstanceGenerator> generator(quint64 target, quint64 flushInterval, unsigned seed = 7)
    {
        auto g = std::make_unique<KDRandomModelInstanceGenerator>(target, flushInterval,
                                                                  fixture.manager->managedObjectModel(), fixture.context);
        auto engine = std::make_shared<std::mt19937>(seed);
        // Capturing the shared pointer by value keeps the engine alive after this method returns.
        // Copies of the lambda share that one engine and so continue a single sequence instead of
        // each restarting it.
        g->setRandomSource([engine] { return quint32((*engine)()); });
        return g;
    }
    const KPEntityDescription* entity(const QString& name) const
    {
        return fixture.manager->managedObjectModel()->entityNamed(name);
    }
    // The number in the log line matching the pattern (one capture), or -1.
    qint64 logged(const QString& pattern) const
    {
        // Anchoring both ends makes the pattern cover the whole message. The first match wins, so
        // an older line hides a later one of the same form until the log is cleared. A result of
        // -1 means no such line, which differs from a logged count of 0.
        const QRegularExpression expression(QLatin1Char('^') + pattern + QLatin1Char('$'));
        for (const QString& message : fixture.messages()) {
            const auto match = expression.match(message);
            if (match.hasMatch())
                return match.captured(1).toLongLong();
        }
        return -1;
    }
    // The first value sqlite3 prints for the query on the closed store.
    QString sql(const QString& query) const
    {
        QByteArray output;
        int exitCode = -1;
        // The tool reads the database file itself, past the context and its cached objects, and
        // -readonly keeps the check from changing the store. A failed start or a non-zero exit
        // becomes a text that no EXPECT_EQ here expects.
        if (!kdXMLRunTool("sqlite3", {"-readonly", fixture.dataBasePath, query}, {}, &output, &exitCode) || exitCode)
            return QStringLiteral("sqlite3 failed");
        // The whole output is returned with outer blanks trimmed, so queries should select a
        // single value, as the COUNT queries in these tests do.
        return QString::fromUtf8(output).trimmed();
    }
    // Counts rows by the entity's own number, because several entities can share one table: Audio
    // and Video rows lie in ZMEDIA and are told apart by Z_ENT. The name must exist in the model,
    // since the description is used without a null check.
    qint64 storedCount(const QString& entityName) const
    {
        const KPEntityDescription* e = entity(entityName);
        return sql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Z_ENT = %2").arg(e->tableName()).arg(e->entityNumber()))
            .toLongLong();
    }

    // Tests hold their generators as locals or temporaries, so these are gone before the fixture
    // and the context they use are destroyed.
    KDXMLStoreFixture fixture;
};

} // namespace

// Checks each entity's count three ways: the returned map, the log line and the rows in the store
// must agree, and the sum must equal the logged total.
TEST_F(KDRandomGeneratorTest, GenerationFillsTheStoreAndChecksItsCounts)
{
    if (!kdXMLToolAvailable("sqlite3"))
        GTEST_SKIP() << "sqlite3 is not installed";
    auto g = generator(500, 50);
    const KDEntityNameCounts statistics = g->startGenerationSimultaneouslyToOtherThreads(false);
    const qint64 created = logged("Finished creating (\\d+) instances");
    // The total may pass the target of 500, because completing required relationships creates
    // further objects.
    EXPECT_GE(created, 500);
    quint64 total = 0;
    for (auto it = statistics.constBegin(); it != statistics.constEnd(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        total += it.value();
        EXPECT_EQ(logged(QStringLiteral("Created (\\d+) instances of entity named %1").arg(it.key())), qint64(it.value()));
        EXPECT_EQ(storedCount(it.key()), qint64(it.value()));
    }
    EXPECT_EQ(qint64(total), created);
    // Every take has its reel and every reel at least three takes; ratings keep their default.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM ZTAKE WHERE ZREEL IS NULL OR ZMEDIA IS NULL"), "0");
    // The subquery runs per reel and yields 0 for a reel without takes, so such reels are counted
    // as violations too.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM ZREEL r WHERE (SELECT COUNT(*) FROM ZTAKE t WHERE t.ZREEL = r.Z_PK) < 3"), "0");
    // IS NOT also counts rows where the rating is NULL, which a plain <> comparison would pass
    // over.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM ZSAMPLE WHERE ZRATING IS NOT 3"), "0");
    // Integer 16 values stay within the type's range.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM ZSAMPLE WHERE ZCOUNT16 > 32767 OR ZCOUNT16 < 0"), "0");
    // Media is abstract, so rows in its table must carry the number of a concrete sub-entity and
    // never its own.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM ZMEDIA WHERE Z_ENT = " + QString::number(entity("Media")->entityNumber())), "0");
}

TEST_F(KDRandomGeneratorTest, FillAllConnectsOptionalRelationshipsWithoutCycles)
{
    if (!kdXMLToolAvailable("sqlite3"))
        GTEST_SKIP() << "sqlite3 is not installed";
    generator(40, 1000)->startGenerationSimultaneouslyToOtherThreads(false);
    // The seeds 11, 12 and 13 give each round its own choices, and later rounds meet relationships
    // that earlier ones already filled, which is where a cycle could be closed.
    for (int round = 0; round < 3; ++round)
        generator(0, 0, 11 + round)->fillRelationshipsForAllEntities();
    QRegularExpression finished("^Finished modifying (\\d+) instances & (\\d+) relationships$");
    const QStringList messages = fixture.messages();
    // One closing line is expected per round, so three rounds must give three matches.
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [&](const QString& m) { return finished.match(m).hasMatch(); }),
              3);
    // Some parents must have been set; otherwise the cycle query below would find nothing to walk
    // and prove nothing.
    EXPECT_NE(sql("SELECT COUNT(*) FROM ZREEL WHERE ZPARENT IS NOT NULL"), "0");
    // Walks up from each reel that has a parent, keeping the start beside the current ancestor. If
    // 2 had parent 1 and 1 had parent 2, the rows (2, 1) and (2, 2) would follow, and the second,
    // with node equal to start, counts as a cycle. UNION ALL does not drop repeated rows, so the
    // depth limit is what ends the walk on a cyclic graph.
    EXPECT_EQ(sql("WITH RECURSIVE up(start, node, depth) AS ("
                  " SELECT Z_PK, ZPARENT, 1 FROM ZREEL WHERE ZPARENT IS NOT NULL"
                  " UNION ALL SELECT up.start, r.ZPARENT, up.depth + 1 FROM up JOIN ZREEL r ON r.Z_PK = up.node"
                  " WHERE r.ZPARENT IS NOT NULL AND up.depth < 100000)"
                  " SELECT COUNT(*) FROM up WHERE node = start"),
              "0");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM ZSAMPLE WHERE ZRATING IS NOT 3"), "0");
}

// Calls the per-object methods directly on hand-made objects, all inside one transaction that is
// rolled back at the end.
TEST_F(KDRandomGeneratorTest, CompletionAndFillRules)
{
    auto g = generator(0, 0);
    auto& context = *fixture.context;
    auto transaction = context.beginTransactionWithName({});
    // A required to-many with a minimum count of 3 and one member gains two.
    auto reel = context.insertNewObjectForEntityForName("Reel");
    auto take = context.insertNewObjectForEntityForName("Take");
    reel->addObjectForKey(take, "takes");
    const KDGeneratedObjectSet created = g->completeRelationshipsForObject(reel);
    // The returned set holds just the newly created objects: three required minus the one present
    // makes two.
    EXPECT_EQ(created.size(), 2);
    EXPECT_EQ(reel->objectsForKey("takes").size(), 3);
    // A required to-one to an abstract entity gets its first concrete sub-entity.
    const KDGeneratedObjectSet forTake = g->completeRelationshipsForObject(take);
    // Only the media is missing here. Adding the take to the reel's takes has already set its reel
    // through the inverse, so one object is created and not two.
    ASSERT_EQ(forTake.size(), 1);
    EXPECT_EQ(take->objectForKey("media")->entity()->name(), "Audio");
    EXPECT_EQ(take->objectForKey("reel"), reel);

    // A to-one that has a value is never replaced; validated attributes keep their value.
    auto sample = context.insertNewObjectForEntityForName("Sample");
    sample->setObjectForKey(reel, "owner");
    // The value 4 differs from the default of 3, so a reset to the default would show up as well
    // as a random value.
    sample->setValueForKey(4, "rating");
    // Five repetitions give the random source several chances to replace the owner or the rating.
    for (int i = 0; i < 5; ++i) {
        g->fillRelationshipsForObject(sample, true, nullptr);
        g->randomizeAttributesOfObject(sample);
    }
    EXPECT_EQ(sample->objectForKey("owner"), reel);
    EXPECT_EQ(sample->valueForKey("rating").toInt(), 4);
    EXPECT_FALSE(sample->valueForKey("uid").toString().isEmpty());
    EXPECT_EQ(sample->valueForKey("thumbnail").toByteArray().size(), 36);
    const int count16 = sample->valueForKey("count16").toInt();
    // 0x7FFF is 32767, the largest signed 16-bit value.
    EXPECT_TRUE(count16 >= 0 && count16 <= 0x7FFF);

    // Loop check: a parent chain back to the object is a loop; an object met twice counts as one.
    auto a = context.insertNewObjectForEntityForName("Reel");
    auto b = context.insertNewObjectForEntityForName("Reel");
    auto c = context.insertNewObjectForEntityForName("Reel");
    // Builds the chain c to b to a, read from child to parent.
    b->setObjectForKey(a, "parent");
    c->setObjectForKey(b, "parent");
    const KPRelationshipDescription* parent = entity("Reel")->relationshipNamed("parent");
    const KPRelationshipDescription* children = entity("Reel")->relationshipNamed("children");
    // Giving a the parent c would close the ring a, c, b, a. The reverse, c under a, is no loop
    // because a has no parent. Adding a to the children of c means the same as the first call,
    // seen from the inverse side, so it must give the same answer.
    EXPECT_TRUE(g->wouldResultInSelfReferencingLoopForObject(a, c, parent));
    EXPECT_FALSE(g->wouldResultInSelfReferencingLoopForObject(c, a, parent));
    EXPECT_TRUE(g->wouldResultInSelfReferencingLoopForObject(c, a, children));
    EXPECT_FALSE(g->wouldResultInSelfReferencingLoopForObject(a, take, parent));
    // A graph that already holds a cycle ends the check.
    a->setObjectForKey(c, "parent");
    auto d = context.insertNewObjectForEntityForName("Reel");
    EXPECT_TRUE(g->wouldResultInSelfReferencingLoopForObject(d, c, parent));
    // The rollback comes before the transaction ends, so the ring and the reels without their
    // three takes are dropped and not saved.
    context.rollback();
    context.endTransaction(transaction);
}

TEST_F(KDRandomGeneratorTest, StoredObjectsAndTargetZero)
{
    {
        auto transaction = fixture.context->beginTransactionWithName({});
        for (int i = 0; i < 7; ++i)
            fixture.context->insertNewObjectForEntityForName("Tag");
        fixture.context->endTransaction(transaction);
    }
    auto g = generator(0, 10);
    const KDEntityNameCounts statistics = g->startGenerationSimultaneouslyToOtherThreads(false);
    // Objects stored beforehand are part of the statistics although none were created, and
    // entities without objects have no entry in the map.
    EXPECT_EQ(statistics, (KDEntityNameCounts{{"Tag", 7}}));
    EXPECT_EQ(logged("Created (\\d+) instances of entity named Tag"), 7);
    EXPECT_EQ(logged("Finished creating (\\d+) instances"), 0);
    // Without clearing, logged would return the line of an earlier run, as reconnection and
    // modification end with the same message.
    fixture.log->clearLog();
    g->startRelationshipReconnection();
    EXPECT_EQ(logged("Finished modifying (\\d+) instances"), 0);
    fixture.log->clearLog();
    g->startAttributeModification();
    EXPECT_EQ(logged("Finished modifying (\\d+) instances"), 0);

    // With a target, modification handles 20 objects per pass and may end above it.
    fixture.log->clearLog();
    g->setTargetObjectCount(30);
    g->startAttributeModification();
    // Two passes of 20 are needed to reach 30, which makes 40. Only seven tags exist, so the
    // figure counts modifications, and one tag can be counted repeatedly.
    EXPECT_EQ(logged("Modified (\\d+) instances of entity named Tag"), 40);
    EXPECT_EQ(logged("Finished modifying (\\d+) instances"), 40);
    fixture.log->clearLog();
    g->setTargetObjectCount(5);
    g->startRelationshipReconnection();
    // Reconnection stops exactly at the target of 5 and does not round up to a full pass of 20.
    EXPECT_EQ(logged("Finished modifying (\\d+) instances"), 5);
    EXPECT_EQ(logged("Modified (\\d+) instances of entity named Tag"), 5);
}

TEST_F(KDRandomGeneratorTest, ReconnectionAndModificationStopOnAnEmptyStore)
{
    // The target of 10 can never be reached with nothing stored, so both runs must notice this and
    // return instead of looping.
    auto g = generator(10, 10);
    g->startRelationshipReconnection();
    EXPECT_EQ(logged("Finished modifying (\\d+) instances"), 0);
    fixture.log->clearLog();
    g->startAttributeModification();
    EXPECT_EQ(logged("Finished modifying (\\d+) instances"), 0);
}

// Adds foreign objects in the middle of a run and checks both reactions: with the argument true
// the mismatch is logged, with false it is raised as an exception.
TEST_F(KDRandomGeneratorTest, CountMismatchIsLoggedOrRaised)
{
    for (const bool simultaneous : {true, false}) {
        SCOPED_TRACE(simultaneous);
        fixture.log->clearLog();
        auto g = generator(20, 5, simultaneous ? 3 : 4);
        bool saved = false;
        g->setGenerationPassHook([&](quint64) {
            // The hook can run on several passes; the flag limits the foreign save to the first
            // one.
            if (saved)
                return;
            saved = true;
            // Another writer saves one object of every entity without required relationships.
            KPManagedObjectContext other;
            // Sharing the coordinator puts these objects into the same store while they stay
            // unknown to the generator's own tally.
            other.setPersistentStoreCoordinator(fixture.manager->persistentStoreCoordinator());
            for (const char* name : {"Tag", "Note", "Audio", "Video"})
                other.insertNewObjectForEntityForName(QString::fromLatin1(name));
            KPError error;
            ASSERT_TRUE(other.save(&error)) << error.description().toStdString();
        });
        // The spelling in the pattern has to equal the logged message letter for letter. One of
        // the four names suffices, since the exception carries a single reason.
        const QRegularExpression mismatch(
            "^Number of enitities named (Tag|Note|Audio|Video) created by generator \\(\\d+\\) does not match number "
            "of objects in context \\(\\d+\\)$");
        if (simultaneous) {
            EXPECT_NO_THROW(g->startGenerationSimultaneouslyToOtherThreads(true));
            const QStringList messages = fixture.messages();
            EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                                    [&](const QString& m) { return mismatch.match(m).hasMatch(); }));
        } else {
            try {
                g->startGenerationSimultaneouslyToOtherThreads(false);
                ADD_FAILURE() << "the mismatch must raise";
            } catch (const KPException& e) {
                EXPECT_EQ(e.name(), KPGenericException);
                EXPECT_TRUE(mismatch.match(e.reason()).hasMatch()) << e.reason().toStdString();
            }
        }
    }
}

TEST_F(KDRandomGeneratorTest, GeneratedGraphExportsWellFormed)
{
    if (!kdXMLToolAvailable("xmllint"))
        GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    generator(120, 1000, 21)->startGenerationSimultaneouslyToOtherThreads(false);
    generator(0, 0, 22)->fillRelationshipsForAllEntities();
    KDXMLGenerateProvider provider;
    // An empty ignore set exports each property, which gives the exporter the widest input.
    provider.ignoredProperties = [](const KPManagedObject&) { return QSet<QString>{}; };
    // Registered providers are not part of the fixture and would carry over into later tests, so
    // they are removed after the export. The one registered for Media also serves its sub-entities
    // Audio and Video.
    for (const char* name : {"Sample", "Reel", "Take", "Tag", "Note", "Media"})
        KDXMLGenerateProviders::registerProvider(QString::fromLatin1(name), provider);
    KDXMLEntityInstances all;
    for (const KPEntityDescription* e : fixture.manager->managedObjectModel()->entities())
        all.insert(e);
    const auto reels = KDFetchUtility::allObjectsForEntity("Reel", fixture.context.get(), true);
    ASSERT_TRUE(reels && !reels->isEmpty());
    // The context stays locked while its objects are read and the document is turned into bytes.
    fixture.context->lock();
    const KDXMLDocument document = KDXMLGenerate::xmlDocumentWithEntityInstances(*reels->first(), all, {});
    const QByteArray data = KDXMLGenerate::xmlDataForDocument(document.get());
    fixture.context->unlock();
    for (const char* name : {"Sample", "Reel", "Take", "Tag", "Note", "Media"})
        KDXMLGenerateProviders::removeProvider(QString::fromLatin1(name));
    const QString path = QDir(fixture.folder).filePath("generated.xml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();
    int exitCode = -1;
    QByteArray errors;
    ASSERT_TRUE(kdXMLRunTool("xmllint", {"--noout", "--huge", path}, {}, nullptr, &exitCode, &errors));
    EXPECT_EQ(exitCode, 0) << errors.left(1000).constData();
    // A nearly empty document would also be well-formed, so a minimum number of identifiers shows
    // that the graph was really walked.
    EXPECT_GT(data.count(" id=\""), 100);
    if (kdXMLToolAvailable("python3"))
        EXPECT_EQ(kdXMLCheckIdentifiers(path), "ok");
}
