// Model versions, mapping files, the progressive migration and its place in the store set-up,
// over the synthetic library model of fixtures/migration (versions 1 to 6, mappings 2-3, 2-4).
#include "datastore/KDBackupManager.h"
#include "datastore/KDDataStoreErrors.h"
#include "datastore/KDFetchUtility.h"
#include "datastore/KDManagedObjectModelExtensions.h"
#include "datastore/KDMigrationManager.h"
#include "datastore/KDMigrationPanelController.h"
#include "datastore/KDMigrationSteps.h"
#include "datastore/KDModelManager.h"
#include "datastore/KDUserInterfaceDelegate.h"
#include "datastore/tests/KDDataStoreTestSupport.h"
#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/tests/main/KorvaneTestWait.h"
#include "platform/store/KPFetchRequest.h"
#include "platform/store/KPPersistentStore.h"
#include "platform/store/KPPersistentStoreCoordinator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace {

// What the test steps saw: the step's name, the version of the store it ran on, the store's path.
struct KDMigrationStepRun
{
    QString name;
    // Taken from the number in the path of the model the step's context has open, not from the
    // step's own sourceVersion(). The two can differ: the pre step of version 5 records 4, because
    // it runs on the version 4 store before the step from 4 to 6.
    qint64 storeVersion;
    QString storePath;
};
// Points at the runs of the live KDMigrationStepRecording, and is null otherwise. The step classes
// below are registered for the whole program, so null is also what keeps them from changing stores
// in tests that do not record.
std::vector<KDMigrationStepRun>* gKDMigrationStepRuns = nullptr;
// The post step of version 2 damages the store it completed, when set.
bool gKDMigrationCorruptAfterPostStep2 = false;

void kdRecordMigrationStep(const QString& name, KDManagedObjectContext& context)
{
    // Without a recording a step leaves no trace, so a migration in a test that records nothing
    // needs no set-up here.
    if (!gKDMigrationStepRuns)
        return;
    const QString modelPath = context.persistentStoreCoordinator()->managedObjectModel()->path();
    gKDMigrationStepRuns->push_back(
        {name, KPManagedObjectModel::versionOfModelAtPath(modelPath), context.modelManager()->dataBasePath()});
}

// Defines and registers one step class. The class name matters, since the tests check which names
// are picked up and which are passed over. The extra statements are pasted into migrateWithContext
// after the run is recorded, so they can use context and the members of Base, and they run only
// while a recording is alive. A comma in extra must stand inside parentheses, or the preprocessor
// takes it as the start of another argument.
#define KD_MIGRATION_TEST_STEP(Class, Base, version, extra)                                                            \
    class Class : public Base                                                                                          \
    {                                                                                                                  \
        KP_OBJECT(Class)                                                                                               \
    public:                                                                                                            \
        qint64 sourceVersion() const override { return version; }                                                    \
        void migrateWithContext(KDManagedObjectContext& context) override                                            \
        {                                                                                                              \
            kdRecordMigrationStep(className(), context);                                                               \
            if (gKDMigrationStepRuns) {                                                                                \
                extra;                                                                                                 \
            }                                                                                                          \
        }                                                                                                              \
    };                                                                                                                 \
    KP_REGISTER_CLASS(Class, Base)

// Version 0 lies below the earliest model, so neither this step nor its post counterpart may
// appear among the recorded runs.
KD_MIGRATION_TEST_STEP(KDMigrationTestV0PreMigration, KDPreMigration, 0, {});
// Removes the clips named "obsolete" from the version 2 store before it is mapped to version 4.
KD_MIGRATION_TEST_STEP(KDMigrationTestV2PreMigration, KDPreMigration, 2,
                       deleteObjectsForEntity(QStringLiteral("Clip"), KPPredicate::withFormat("name == %@", QStringLiteral("obsolete")),
                                              context));
// Versions 4 and 5 both fall into the one step from 4 to 6, which shows that a step of the chain
// runs the pre steps of the versions it jumps over as well as that of its source.
KD_MIGRATION_TEST_STEP(KDMigrationTestV4PreMigration, KDPreMigration, 4, {});
KD_MIGRATION_TEST_STEP(KDMigrationTestV5PreMigration, KDPreMigration, 5, {});
// The leading underscore has to keep this class out of the runs, although version 2 is passed by
// the chain and its plain sibling does run.
KD_MIGRATION_TEST_STEP(_KDMigrationTestHiddenPreMigration, KDPreMigration, 2, {});
// Registered like the others, but its name does not end in "PreMigration", so it must not run
// either.
KD_MIGRATION_TEST_STEP(KDMigrationTestV2PreMigrationUnsuffixed, KDPreMigration, 2, {});
KD_MIGRATION_TEST_STEP(KDMigrationTestV0PostMigration, KDPostMigration, 0, {});
KD_MIGRATION_TEST_STEP(KDMigrationTestV2PostMigration, KDPostMigration, 2, {
    if (gKDMigrationCorruptAfterPostStep2) {
        // ReadWrite does not truncate, so the write replaces just the first 100 bytes, where an
        // SQLite file has its header, and the file keeps its length. The next step of the chain
        // then finds a store it cannot open.
        QFile file(context.modelManager()->dataBasePath());
        if (file.open(QIODevice::ReadWrite))
            file.write(QByteArray(100, '\x5a'));
    }
});
KD_MIGRATION_TEST_STEP(KDMigrationTestV4PostMigration, KDPostMigration, 4, {});
KD_MIGRATION_TEST_STEP(KDMigrationTestV5PostMigration, KDPostMigration, 5, {});
KD_MIGRATION_TEST_STEP(_KDMigrationTestHiddenPostMigration, KDPostMigration, 2, {});
KD_MIGRATION_TEST_STEP(KDMigrationTestV2PostMigrationUnsuffixed, KDPostMigration, 2, {});

// Switches the recording on for its own lifetime. Only one may be alive at a time, because the
// destructor sets the pointer to null and does not restore an earlier one. It must also stay where
// it was built, as the global holds the address of its member.
struct KDMigrationStepRecording
{
    std::vector<KDMigrationStepRun> runs;
    KDMigrationStepRecording() { gKDMigrationStepRuns = &runs; }
    ~KDMigrationStepRecording()
    {
        // The destructor body runs before the members are destroyed, so the global pointer is
        // cleared while runs still exists.
        gKDMigrationStepRuns = nullptr;
        // Reset here and not in the test, so that a test left early by a fatal assertion does not
        // damage the stores of the next one.
        gKDMigrationCorruptAfterPostStep2 = false;
    }
};

const QString kKDMigrationFixtures = QStringLiteral(KORVANE_TEST_SOURCE_DIR "/tests/fixtures/migration");

// Returns void because ASSERT_TRUE needs a function without a result. A failed assertion leaves
// only this helper, and the calling test goes on with the failure recorded.
void kdMigrationWriteFile(const QString& path, const QByteArray& contents)
{
    // Lets callers name files in folders that do not exist yet, such as the model folder of a new
    // library or the "Migrations" folder before any migration has run.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    file.write(contents);
}

QByteArray kdMigrationReadFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty bytes, the same as an empty file. A wrongly
    // named fixture therefore shows up later, when the model or mapping copied from it does not
    // load.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A library folder: "Models" with the test model folder and the chosen mapping files, and the
// database "Shoot.kxdb" beside it.
struct KDMigrationLibrary
{
    // The members are initialised in the order they are declared and each path is built from an
    // earlier one, so folder has to stay first and models before momd.
    QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("migration"));
    QString models = QDir(folder).filePath(QStringLiteral("Models"));
    QString momd = QDir(models).filePath(QStringLiteral("KDMigrationTest.momd"));
    QString db = QDir(folder).filePath(QStringLiteral("Shoot.kxdb"));
    // Only the path is set up here; the folder is not created. Tests rely on that when they check
    // that the folder does not exist after a run.
    QString migrations = QDir(folder).filePath(QStringLiteral("Migrations"));

    // Copies the fixtures into the temporary folder, so a test can replace a model or add mappings
    // without touching the source tree. An empty list gives a library whose steps can only be
    // inferred.
    explicit KDMigrationLibrary(const QStringList& mappings = {QStringLiteral("2-3.cdm"), QStringLiteral("2-4.cdm")})
    {
        for (int v = 1; v <= 6; ++v)
            addModel(v, kdMigrationReadFile(fixtureModel(v)));
        for (const QString& name : mappings)
            kdMigrationWriteFile(QDir(models).filePath(name), kdMigrationReadFile(QDir(kKDMigrationFixtures).filePath(name)));
    }
    static QString fixtureModel(int version)
    {
        return kKDMigrationFixtures + QStringLiteral("/KDMigrationTest.momd/KDMigrationTest%1.mom").arg(version);
    }
    QString modelPath(int version) const { return QDir(momd).filePath(QStringLiteral("KDMigrationTest%1.mom").arg(version)); }
    // Replaces the file when the version is already there, which is how a test swaps in a changed
    // version 6.
    void addModel(int version, const QByteArray& json) { kdMigrationWriteFile(modelPath(version), json); }
    // The database written by a version 7 that is not among the models.
    void writeStoreOfUnshippedVersion() const;
    // Builds the name under which a migration step leaves its store. For example ("mapping", 2, 4)
    // gives "Shoot_mapping_2_to_4_AfterMigration.kxdb" in the "Migrations" folder.
    QString intermediate(const char* kind, int from, int to) const
    {
        return QDir(migrations).filePath(QStringLiteral("Shoot_%1_%2_to_%3_AfterMigration.kxdb").arg(QLatin1String(kind)).arg(from).arg(to));
    }
};

// A store of the given model with clips on two volumes; "obsolete" is one more clip.
void kdMigrationWriteStore(const QString& db, const QString& modelPath, int clips, bool withObsolete = true)
{
    auto model = KPManagedObjectModel::modelWithContentsOfFile(modelPath);
    ASSERT_TRUE(model);
    auto coordinator = std::make_shared<KPPersistentStoreCoordinator>(model);
    ASSERT_TRUE(coordinator->addPersistentStoreWithType(KPSQLiteStoreType, QString(), db, {}));
    KPManagedObjectContext context;
    context.setPersistentStoreCoordinator(coordinator);
    KPManagedObjectRef volumes[2];
    for (int i = 0; i < 2; ++i) {
        volumes[i] = context.insertNewObjectForEntityForName(QStringLiteral("Volume"));
        volumes[i]->setValueForKey(QStringLiteral("Card %1").arg(i), QStringLiteral("name"));
    }
    // The clip's name attribute is called "title" in the later models, so the model itself is
    // asked which key it has. That lets one helper write stores of versions 1, 5 and 7 alike.
    const bool titled = model->entityNamed(QStringLiteral("Clip"))->attributeNamed(QStringLiteral("title"));
    // With clips = 6 and withObsolete set, i runs from 0 to 6: 0 to 5 become "A001C000" to
    // "A001C005" and 6 becomes "obsolete" with the duration 6.5. The store then holds seven clips,
    // which the counts in the tests have to allow for.
    for (int i = 0; i < clips + (withObsolete ? 1 : 0); ++i) {
        auto clip = context.insertNewObjectForEntityForName(QStringLiteral("Clip"));
        clip->setValueForKey(i < clips ? QStringLiteral("A001C%1").arg(i, 3, 10, QLatin1Char('0')) : QStringLiteral("obsolete"),
                             titled ? QStringLiteral("title") : QStringLiteral("name"));
        clip->setValueForKey(double(i) + 0.5, QStringLiteral("duration"));
        // Even clips go on "Card 0" and odd ones on "Card 1", so a relationship that is lost or
        // crossed in a migration shows in the clip list.
        clip->setObjectForKey(volumes[i % 2], QStringLiteral("volume"));
    }
    KPError error;
    ASSERT_TRUE(context.save(&error)) << qPrintable(error.description());
}

void KDMigrationLibrary::writeStoreOfUnshippedVersion() const
{
    // Starts from the version 6 model and renames one attribute, which changes that entity's
    // version hash. The store then matches none of the six models in the library.
    QByteArray v7 = kdMigrationReadFile(fixtureModel(6));
    // The replacement depends on the exact spelling and spacing of the fixture's JSON. If the text
    // is not found nothing is replaced, and the store would simply be one of version 6.
    v7.replace("\"name\": \"serial\"", "\"name\": \"location\"");
    // Placed beside the "Models" folder and not in it, so that the model managers do not list
    // version 7.
    const QString unshipped = QDir(folder).filePath(QStringLiteral("KDMigrationTest7.mom"));
    kdMigrationWriteFile(unshipped, v7);
    kdMigrationWriteStore(db, unshipped, 2);
}

// "title on volume" of every clip of a version 6 store, sorted.
QStringList kdMigrationClipsOfStore(const QString& db, const QString& modelPath)
{
    auto model = KPManagedObjectModel::modelWithContentsOfFile(modelPath);
    auto coordinator = std::make_shared<KPPersistentStoreCoordinator>(model);
    // Opened read-only so that looking at the result does not alter the file. A failure comes back
    // as a list with one telling entry, which shows in the comparison of the test.
    if (!coordinator->addPersistentStoreWithType(KPSQLiteStoreType, QString(), db, {{KPReadOnlyPersistentStoreOption, true}}))
        return {QStringLiteral("store does not open")};
    KPManagedObjectContext context;
    context.setPersistentStoreCoordinator(coordinator);
    QStringList out;
    for (const auto& clip : context.executeFetchRequest(KPFetchRequest(QStringLiteral("Clip")))) {
        const auto volume = clip->objectForKey(QStringLiteral("volume"));
        out.append(QStringLiteral("%1 on %2 rated %3")
                       .arg(clip->valueForKey(QStringLiteral("title")).toString(),
                            volume ? volume->valueForKey(QStringLiteral("name")).toString() : QStringLiteral("none"),
                            clip->valueForKey(QStringLiteral("rating")).toString()));
    }
    // The fetch asks for no order, so the lines are sorted to make the comparison independent of
    // how the rows come back.
    out.sort();
    return out;
}

// Returns the trimmed standard output, or a text starting with "failed: " and the error output
// when the program does not end within 60 seconds or exits with another code than 0.
QString kdMigrationRun(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("failed: ") + QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString kdMigrationSha1(const QString& path)
{
    // sha1sum prints the digest, then blanks and the path; the first section up to a blank is the
    // digest alone. The tests compare digests taken before and after to show that the database
    // file was not written.
    return kdMigrationRun(QStringLiteral("sha1sum"), {path}).section(QLatin1Char(' '), 0, 0);
}

// The entity version hashes of the store's metadata as stock sqlite3 and Python's plistlib read
// them: entity name to hexadecimal hash.
QVariantMap kdMigrationMetadataHashesBySqlite(const QString& db)
{
    // Goes around the project's own store code on purpose of the check: sqlite3 hands out the
    // metadata blob as hexadecimal text, plistlib decodes it and the hashes are printed as JSON.
    // An error shared by the project's writer and reader would otherwise go unnoticed.
    const QString script = QStringLiteral(
        "import json, plistlib, subprocess, sys\n"
        "blob = subprocess.run(['sqlite3', sys.argv[1], 'SELECT hex(Z_PLIST) FROM Z_METADATA WHERE Z_VERSION = 1'],"
        " check=True, capture_output=True, text=True).stdout.strip()\n"
        "hashes = plistlib.loads(bytes.fromhex(blob))['NSStoreModelVersionHashes']\n"
        "print(json.dumps({name: value.hex() for name, value in hashes.items()}))\n");
    const QString output = kdMigrationRun(QStringLiteral("python3"), {QStringLiteral("-c"), script, db});
    // Output that is not JSON, such as the "failed: " text, parses to an empty document and so to
    // an empty map, which does not equal the hashes of a model.
    return QJsonDocument::fromJson(output.toUtf8()).object().toVariantMap();
}

QVariantMap kdMigrationModelHashes(const QString& modelPath)
{
    QVariantMap out;
    const QVariantMap hashes = KPManagedObjectModel::modelWithContentsOfFile(modelPath)->entityVersionHashesByName();
    // Both Qt's toHex and Python's hex() write lower-case digits without separators, so these
    // values compare directly with those the script prints.
    for (auto it = hashes.cbegin(); it != hashes.cend(); ++it)
        out.insert(it.key(), QString::fromLatin1(it.value().toByteArray().toHex()));
    return out;
}

QStringList kdMigrationFileNames(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths)
        names.append(QFileInfo(path).fileName());
    return names;
}

using KDMigrationLog = KDDataStoreTestLog;

// One model text serves all the versions in the listing test, so the versions found there can only
// come from the file names.
const char* kKDMigrationTinyModel = R"({"entities": [{"name": "Thing", "attributes": [{"name": "name", "type": 700}]}]})";

} // namespace

TEST(KDObjectModelManager, ListsVersionedFilesInNumericOrderAndLoadsEachOnce)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("models"));
    const QString momd = QDir(folder).filePath(QStringLiteral("T.momd"));
    // As text "T12" sorts before "T3" and "T9"; by number the order is 3, 9, 12. "Tx.mom" has no
    // number and must be left out of the list.
    for (const char* name : {"T12.mom", "T9.mom", "T3.mom", "Tx.mom"})
        kdMigrationWriteFile(QDir(momd).filePath(QLatin1String(name)), kKDMigrationTinyModel);
    kdMigrationWriteFile(QDir(momd).filePath(QStringLiteral("notes.txt")), "not a model");

    KDObjectModelManager manager(momd);
    EXPECT_EQ(kdMigrationFileNames(manager.objectModelFilePaths()),
              (QStringList{QStringLiteral("T3.mom"), QStringLiteral("T9.mom"), QStringLiteral("T12.mom")}));
    EXPECT_EQ(manager.latestModel()->version(), 12);
    EXPECT_EQ(manager.earliestModel()->version(), 3);
    // A version that lies between existing ones but has no file gives no model, and not the
    // nearest one.
    EXPECT_FALSE(manager.modelWithVersion(5));
    EXPECT_EQ(manager.modelWithVersion(9)->version(), 9);
    EXPECT_EQ(manager.allModels().size(), 3);
    EXPECT_TRUE(manager.latestModel()->description().contains(QStringLiteral("\nVersion: 12\nPath: ")));

    struct Case
    {
        const char* path;
        QStringList listed;
    };
    // A path straight to a versioned model file lists that one file. A file without a version, one
    // with another suffix and a missing folder each give an empty list and do not raise.
    const Case cases[] = {
        {"T.momd/T9.mom", {QStringLiteral("T9.mom")}},
        {"T.momd/Tx.mom", {}},
        {"T.momd/T9.json", {}},
        {"Missing.momd", {}},
    };
    KDMigrationLog log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(kdMigrationFileNames(KDObjectModelManager(QDir(folder).filePath(QLatin1String(c.path))).objectModelFilePaths()),
                  c.listed);
    }
    EXPECT_TRUE(log.contains(QStringLiteral("Could not get contents of momd directory at path")));

    // Loads are cached by path; a file that cannot be loaded is tried again.
    EXPECT_EQ(manager.modelWithPath(manager.objectModelFilePaths().first()).get(), manager.earliestModel().get());
    // Written after the manager made its list, so it is reached by its path only. The first two
    // calls fail, and the third succeeds once the contents are valid, which would not happen if
    // the failure had been cached.
    const QString broken = QDir(momd).filePath(QStringLiteral("T20.mom"));
    kdMigrationWriteFile(broken, "{ not json");
    EXPECT_FALSE(manager.modelWithPath(broken));
    EXPECT_FALSE(manager.modelWithPath(broken));
    kdMigrationWriteFile(broken, kKDMigrationTinyModel);
    EXPECT_TRUE(manager.modelWithPath(broken));

    // Uses try and catch because the name and the reason are checked as well as the raising;
    // ADD_FAILURE covers the case that the call returns normally.
    try {
        manager.modelWithPath(QString());
        ADD_FAILURE() << "no path must raise";
    } catch (const KPException& exception) {
        EXPECT_EQ(exception.name(), KPInvalidArgumentException);
        EXPECT_EQ(exception.reason(), QStringLiteral("Path for model must not be nil"));
    }
    // Asking for the latest or earliest model of an empty list raises, while asking for a version
    // that is not there merely returns nothing.
    KDObjectModelManager empty(QDir(folder).filePath(QStringLiteral("Missing.momd")));
    EXPECT_THROW(empty.latestModel(), KPException);
    EXPECT_THROW(empty.earliestModel(), KPException);
}

TEST(KDObjectModelManager, MatchesStoresAndAnswersModelQueries)
{
    KDMigrationLibrary library;
    // Version 5 and not 6, so that a search which just returns the newest model would fail here.
    kdMigrationWriteStore(library.db, library.modelPath(5), 2);
    KDObjectModelManager manager(library.momd);
    const QVariantMap metadata = KPPersistentStoreCoordinator::metadataForPersistentStoreOfType(KPSQLiteStoreType, library.db);
    ASSERT_TRUE(manager.latestModelMatchingMetadata(metadata));
    EXPECT_EQ(manager.latestModelMatchingMetadata(metadata)->version(), 5) << "the second-newest model";

    // A copy of real metadata in which only the hashes are exchanged, so the missing match can be
    // due to nothing else.
    QVariantMap foreign = metadata;
    foreign[KPStoreModelVersionHashesKey] = QVariantMap{{QStringLiteral("Thing"), QByteArray("x")}};
    EXPECT_FALSE(manager.latestModelMatchingMetadata(foreign));

    // "Base" is abstract and "Leaf" inherits from it, which leaves "Leaf" and "Owner" as the two
    // concrete entities. The relationship "owner" is declared on "Base" and inherited by "Leaf",
    // but must be listed once, under the entity that declares it.
    const auto model = KPManagedObjectModel::modelWithJSON(R"({"entities": [
        {"name": "Base", "abstract": true, "attributes": [{"name": "uid", "type": 700}],
         "relationships": [{"name": "owner", "destination": "Owner", "inverse": "items", "toMany": false}]},
        {"name": "Leaf", "parent": "Base", "attributes": []},
        {"name": "Owner", "attributes": [], "relationships": [{"name": "items", "destination": "Base", "inverse": "owner", "toMany": true}]}]})");
    ASSERT_TRUE(model);
    EXPECT_EQ(concreteEntitiesByName(*model).keys().size(), 2);
    EXPECT_TRUE(concreteEntitiesByName(*model).contains(QStringLiteral("Leaf")));
    EXPECT_FALSE(concreteEntitiesByName(*model).contains(QStringLiteral("Base")));
    QStringList names;
    for (const KPRelationshipDescription* r : relationships(*model))
        names.append(r->entity()->name() + QLatin1Char('.') + r->name());
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Base.owner"), QStringLiteral("Owner.items")}));
}

TEST(KDObjectModelManager, WithoutAPathListsTheStoresInstalledModelsAndTheMappingsBesideThem)
{
    KDMigrationLibrary library;
    // The variable belongs to the whole process. It is put back before the first assertion,
    // because a failed ASSERT returns from the test at once and would leave the changed value to
    // the tests that follow.
    const QByteArray saved = qgetenv("KORVANE_MODEL_PATH");
    qputenv("KORVANE_MODEL_PATH", library.models.toUtf8());
    KDObjectModelManager models;
    KDMappingModelManager mappings;
    const QStringList installed = KPManagedObjectModel::installedModelFilePaths();
    // A null array means that the variable was not set at all, which is different from set but
    // empty; the first case has to be restored by removing it.
    if (saved.isNull())
        qunsetenv("KORVANE_MODEL_PATH");
    else
        qputenv("KORVANE_MODEL_PATH", saved);
    ASSERT_FALSE(installed.isEmpty());
    EXPECT_EQ(models.latestModel()->path(), installed.last());
    // The program's own installed models (the library model beside the test program) are listed too.
    for (int version = 1; version <= 6; ++version)
        EXPECT_TRUE(installed.contains(QFileInfo(library.modelPath(version)).canonicalFilePath())) << version;
    EXPECT_EQ(kdMigrationFileNames(mappings.mappingModelFilePaths()), (QStringList{QStringLiteral("2-3.cdm"), QStringLiteral("2-4.cdm")}));
}

TEST(KDMappingModelManager, PicksTheFurthestAndTheNearestMappingAndNeverOneThatLeadsBack)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("mappings"));
    // A mapping counts only when its target is above its source, which rules out "3-3" and "4-2";
    // "x" has no versions at all. The rest are ordered by number, source first and then target, so
    // "12-13" comes last.
    for (const char* name : {"1-3.cdm", "1-7.cdm", "12-13.cdm", "2-3.cdm", "5-6.cdm", "9-10.cdm", "3-3.cdm", "4-2.cdm", "x.cdm"})
        kdMigrationWriteFile(QDir(folder).filePath(QLatin1String(name)), "{}");
    // Still expected in the list, because listing goes by the file name and does not parse the
    // contents.
    kdMigrationWriteFile(QDir(folder).filePath(QStringLiteral("1-2.cdm")), "not json");
    KDMigrationLog log;
    KDMappingModelManager manager(folder);
    EXPECT_EQ(kdMigrationFileNames(manager.mappingModelFilePaths()),
              (QStringList{QStringLiteral("1-2.cdm"), QStringLiteral("1-3.cdm"), QStringLiteral("1-7.cdm"), QStringLiteral("2-3.cdm"),
                           QStringLiteral("5-6.cdm"), QStringLiteral("9-10.cdm"), QStringLiteral("12-13.cdm")}));
    for (const char* ignored : {"3-3.cdm", "4-2.cdm", "x.cdm"})
        EXPECT_TRUE(log.contains(QStringLiteral("Ignoring mapping model at path %1").arg(QDir(folder).filePath(QLatin1String(ignored)))))
            << ignored;

    struct Case
    {
        const char* query;
        quint64 version;
        const char* expected; // nullptr: none
    };
    // From version 1 the mappings reach 2, 3 and 7, so the furthest is "1-7". "above" looks for
    // the nearest source strictly greater than the version: 4 finds "5-6", 9 skips its own "9-10"
    // and finds "12-13", and 12 finds none. Version 4 has no furthest mapping because its only
    // file leads back to 2.
    const Case cases[] = {
        {"furthest", 1, "1-7.cdm"}, {"furthest", 12, "12-13.cdm"}, {"furthest", 3, nullptr}, {"furthest", 4, nullptr},
        {"above", 4, "5-6.cdm"},    {"above", 1, "2-3.cdm"},       {"above", 9, "12-13.cdm"}, {"above", 12, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " " + std::to_string(c.version));
        const KDMappingModelWrapperRef found = QLatin1String(c.query) == QLatin1String("furthest")
                                                   ? manager.furthestReachingMappingModelForVersion(c.version)
                                                   : manager.anyMappingModelWithSourceVersionGreaterThan(c.version);
        if (!c.expected)
            EXPECT_FALSE(found);
        else
            EXPECT_EQ(found ? QFileInfo(found->path()).fileName() : QStringLiteral("none"), QLatin1String(c.expected));
    }
    const KDMappingModelWrapperRef seven = manager.furthestReachingMappingModelForVersion(1);
    EXPECT_EQ(seven.get(), manager.mappingModelWithPath(seven->path()).get()) << "cached by path";
    EXPECT_EQ(seven->sourceVersion(), 1u);
    EXPECT_EQ(seven->targetVersion(), 7u);
    EXPECT_TRUE(seven->mappingModel().has_value());
    EXPECT_TRUE(seven->description().contains(QStringLiteral("\nSource Version: 1\nTarget Version: 7\nPath: ")));
    // An empty path gives no wrapper here, unlike modelWithPath of the model manager, which
    // raises.
    EXPECT_FALSE(manager.mappingModelWithPath(QString()));

    // The wrapper exists even though the contents do not parse, since the versions come from the
    // name. The fault appears only when the mapping itself is asked for, as an empty optional or
    // as an error.
    const KDMappingModelWrapperRef malformed = manager.mappingModelWithPath(QDir(folder).filePath(QStringLiteral("1-2.cdm")));
    ASSERT_TRUE(malformed);
    EXPECT_FALSE(malformed->mappingModel().has_value());
    KPError error;
    EXPECT_FALSE(malformed->mappingModelForModels(nullptr, nullptr, &error));
    EXPECT_FALSE(error.isNull());
}

TEST(KDMigrationManager, MigratesStepByStepRunningEachStepTypeInItsStep)
{
    // "4-2.cdm" and "3-3.cdm" lead back: were they candidates, the chain would never end.
    KDMigrationLibrary library({QStringLiteral("2-3.cdm"), QStringLiteral("2-4.cdm")});
    // A valid mapping's contents under a name that leads back, so it can only be refused for its
    // versions and not for being unreadable.
    kdMigrationWriteFile(QDir(library.models).filePath(QStringLiteral("4-2.cdm")), kdMigrationReadFile(kKDMigrationFixtures + QStringLiteral("/2-4.cdm")));
    kdMigrationWriteFile(QDir(library.models).filePath(QStringLiteral("3-3.cdm")), "{}");
    // The expected chain from version 1 has three steps. No mapping starts at 1 and the nearest
    // source above is 2, so 1 to 2 is inferred; at 2 the mapping to 4 reaches further than the one
    // to 3; at 4 no mapping starts there or above, so the last step is inferred straight to 6.
    kdMigrationWriteStore(library.db, library.modelPath(1), 6);
    // Has to be alive before the migration starts: besides recording, it enables the pre step that
    // deletes the clip "obsolete".
    KDMigrationStepRecording recording;
    KDMigrationManager migration(library.migrations, library.db, library.momd);
    KPError error;
    ASSERT_TRUE(migration.progressivelyMigrateURL(QUrl::fromLocalFile(library.db), &error));
    EXPECT_TRUE(error.isNull());

    // The last store became the database by a rename; the earlier ones stay until the store
    // set-up removes the folder.
    EXPECT_EQ(QDir(library.migrations).entryList({QStringLiteral("*_AfterMigration.kxdb")}, QDir::Files),
              kdMigrationFileNames({library.intermediate("inferred", 1, 2), library.intermediate("mapping", 2, 4)}));

    // The mapping carried name to title, inference the rest; the pre step of version 2 deleted
    // the clip "obsolete" in the version 2 store.
    QStringList expected;
    // The zero-padded numbers make this loop produce the lines already in sorted order, so they
    // match the sorted list of the store. The rating 0 is the default that version 6 gives its new
    // attribute.
    for (int i = 0; i < 6; ++i)
        expected.append(QStringLiteral("A001C%1 on Card %2 rated 0").arg(i, 3, 10, QLatin1Char('0')).arg(i % 2));
    EXPECT_EQ(kdMigrationClipsOfStore(library.db, library.modelPath(6)), expected);
    // Read with outside tools, so that the hashes in the file are checked independently of the
    // code that wrote them.
    const QVariantMap hashes = kdMigrationMetadataHashesBySqlite(library.db);
    EXPECT_EQ(hashes.size(), 2);
    EXPECT_EQ(hashes, kdMigrationModelHashes(library.modelPath(6)));

    std::map<QString, std::vector<qint64>> ran;
    std::map<QString, QString> stores;
    for (const KDMigrationStepRun& run : recording.runs) {
        ran[run.name].push_back(run.storeVersion);
        // Keeps one store for each step name, the last one seen; the run lists compared further
        // down show that each step ran once.
        stores[run.name] = QFileInfo(run.storePath).fileName();
        EXPECT_EQ(QFileInfo(run.storePath).absolutePath(), library.migrations) << "never on the database: " << qPrintable(run.name);
    }
    EXPECT_EQ(stores[QStringLiteral("KDMigrationTestV2PreMigration")], QFileInfo(library.intermediate("inferred", 1, 2)).fileName());
    EXPECT_EQ(stores[QStringLiteral("KDMigrationTestV4PostMigration")], QFileInfo(library.intermediate("mapping", 2, 4)).fileName());
    EXPECT_EQ(stores[QStringLiteral("KDMigrationTestV5PostMigration")], QFileInfo(library.intermediate("inferred", 4, 6)).fileName());
    // The numbers are the versions of the stores, not of the steps. The step of version 5 sees
    // version 4 as a pre step and version 6 as a post step, because pre steps run on the source
    // store and post steps on the completed target.
    const std::map<QString, std::vector<qint64>> expectedRuns = {
        {QStringLiteral("KDMigrationTestV2PreMigration"), {2}},  // not in 1 to 2: 2 is not below 2
        {QStringLiteral("KDMigrationTestV4PreMigration"), {4}},
        {QStringLiteral("KDMigrationTestV5PreMigration"), {4}},
        {QStringLiteral("KDMigrationTestV2PostMigration"), {2}}, // once, after 1 to 2
        {QStringLiteral("KDMigrationTestV4PostMigration"), {4}}, // after 2 to 4, not again after 4 to 6
        {QStringLiteral("KDMigrationTestV5PostMigration"), {6}},
    };
    EXPECT_EQ(ran, expectedRuns) << "versions 0, names starting with \"_\" and names without the suffix never run";
    // The names are listed in the order of the chain, which is also what stops a post step from
    // running again in a later step.
    EXPECT_EQ(migration.executedPostMigrationClassNames(),
              (QStringList{QStringLiteral("KDMigrationTestV2PostMigration"), QStringLiteral("KDMigrationTestV4PostMigration"),
                           QStringLiteral("KDMigrationTestV5PostMigration")}));
}

TEST(KDMigrationManager, WithoutMappingFilesOneInferredStepReachesTheLatestModel)
{
    // The braces matter: with parentheses this line would declare a function and not a library.
    KDMigrationLibrary library{QStringList()};
    kdMigrationWriteStore(library.db, library.modelPath(1), 3, false);
    KDMigrationManager migration(library.migrations, library.db, library.momd);
    {
        // The inner block ends the recording before the second migration further down.
        KDMigrationStepRecording recording;
        ASSERT_TRUE(migration.progressivelyMigrateURL(QUrl::fromLocalFile(library.db)));
        std::vector<QString> postStores;
        for (const KDMigrationStepRun& run : recording.runs)
            if (run.name.endsWith(QLatin1String("PostMigration")))
                postStores.push_back(QFileInfo(run.storePath).fileName());
        // With a single step from 1 to 6 the post steps of versions 2, 4 and 5 all fall into it,
        // so the same store name is expected three times.
        EXPECT_EQ(postStores, std::vector<QString>(3, QFileInfo(library.intermediate("inferred", 1, 6)).fileName()));
    }
    // The only intermediate store was renamed to become the database, so nothing with that suffix
    // is left.
    EXPECT_TRUE(QDir(library.migrations).entryList({QStringLiteral("*_AfterMigration.kxdb")}, QDir::Files).isEmpty());
    EXPECT_EQ(kdMigrationMetadataHashesBySqlite(library.db), kdMigrationModelHashes(library.modelPath(6)));
    // A current store given as the database itself is done at once.
    const QString sha1 = kdMigrationSha1(library.db);
    // Success without work: the return value is true and the digest stays the same, so the file
    // was not even rewritten. An empty URL, in contrast, is a failure.
    EXPECT_TRUE(migration.progressivelyMigrateURL(QUrl::fromLocalFile(library.db)));
    EXPECT_EQ(kdMigrationSha1(library.db), sha1);
    EXPECT_FALSE(migration.progressivelyMigrateURL(QUrl()));
}

TEST(KDMigrationManager, LeftoversOfAnInterruptedRunAreReplaced)
{
    KDMigrationLibrary library;
    kdMigrationWriteStore(library.db, library.modelPath(1), 4);
    // This is exactly the name the first step of the new run writes to, so the leftover is in the
    // way unless it is removed.
    kdMigrationWriteFile(library.intermediate("inferred", 1, 2), "half a store from a killed run");
    // SQLite looks for a journal by the name of the database file. A stale one left beside a new
    // store could be taken for that store's own, so journals have to go together with their
    // stores.
    kdMigrationWriteFile(library.intermediate("inferred", 1, 2) + QStringLiteral("-journal"), "its journal");
    kdMigrationWriteFile(QDir(library.migrations).filePath(QStringLiteral("Shoot.kxdb")), "an old working copy");
    kdMigrationWriteFile(QDir(library.migrations).filePath(QStringLiteral("Shoot.kxdb-journal")), "and its journal");
    KDMigrationManager migration(library.migrations, library.db, library.momd);
    ASSERT_TRUE(migration.progressivelyMigrateURL(QUrl::fromLocalFile(library.db)));
    // Four clips and "obsolete" make five: no recording is alive here, so the pre step of version
    // 2 deletes nothing.
    EXPECT_EQ(kdMigrationClipsOfStore(library.db, library.modelPath(6)).size(), 5);
}

TEST(KDMigrationManager, AStoreNoShippedModelMatchesFailsWithTheOutdatedVersionError)
{
    KDMigrationLibrary library;
    library.writeStoreOfUnshippedVersion();
    const QString sha1 = kdMigrationSha1(library.db);

    KDMigrationLog log;
    KDMigrationManager migration(library.migrations, library.db, library.momd);
    const QVariantMap metadata = KPPersistentStoreCoordinator::metadataForPersistentStoreOfType(KPSQLiteStoreType, library.db);
    // The check on the metadata alone already gives the answer, before any migration is tried.
    EXPECT_FALSE(migration.canUpdateModelWithMetadata(metadata));
    KPError error;
    EXPECT_FALSE(migration.progressivelyMigrateURL(QUrl::fromLocalFile(library.db), &error));
    EXPECT_EQ(error.domain(), KDErrorDomain);
    EXPECT_EQ(error.code(), KDErrorCodeOutdatedModelVersion);
    EXPECT_TRUE(log.contains(QStringLiteral("Could not find source managed object model")));
    // The failure comes before anything is written to the database.
    EXPECT_EQ(kdMigrationSha1(library.db), sha1);

    // An empty model folder: the latest model's invalid-argument error is caught and logged.
    KDMigrationManager nothing(library.migrations, library.db, QDir(library.folder).filePath(QStringLiteral("None.momd")));
    EXPECT_FALSE(nothing.progressivelyMigrateURL(QUrl::fromLocalFile(library.db)));
    EXPECT_TRUE(log.contains(QStringLiteral("Path for model must not be nil")));
}

namespace {
// Stands in for the user interface: it counts and stores the calls and shows nothing, so the tests
// run without windows.
struct KDMigrationRecordingDelegate : KDUserInterfaceDelegate
{
    int shown = 0;
    int hidden = 0;
    std::vector<int> pages;
    QStringList windowTitles;
    QString windowMessage;
    int runDatabaseLoadFailedWindow(const QString& title, const QString& message, KDModelManager*) override
    {
        windowTitles.append(title);
        windowMessage = message;
        // Answers as if the window had closed without one of its buttons being chosen, so no
        // follow-up action is started.
        return ModalRunEndedOtherwise;
    }
    void showMigrationPanel(KDMigrationPanelController*) override { ++shown; }
    void migrationPanelDidSelectPage(KDMigrationPanelController*, int page) override { pages.push_back(page); }
    void hideMigrationPanel(KDMigrationPanelController*) override { ++hidden; }
};

// Installs the recording delegate as the shared one and removes it again at the end. Declare it
// before the panel or the model manager: locals are destroyed in reverse order, so a panel that
// closes in its destructor still finds the delegate.
struct KDMigrationDelegateScope
{
    std::shared_ptr<KDMigrationRecordingDelegate> delegate = std::make_shared<KDMigrationRecordingDelegate>();
    KDMigrationDelegateScope() { KDUserInterfaceDelegate::setShared(delegate); }
    ~KDMigrationDelegateScope() { KDUserInterfaceDelegate::setShared(nullptr); }
};

// Grows the file to an exact size by adding bytes at its end; the pages of the store in front of
// them stay as they are.
void kdMigrationPadFile(const QString& path, qint64 size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // If the store were already larger than the wanted size, resize would cut off part of it.
    ASSERT_LT(file.size(), size);
    ASSERT_TRUE(file.resize(size));
}
} // namespace

TEST(KDMigrationPanelController, KeepsItsPageAndTellsTheDelegateOnlyWhileShown)
{
    KDMigrationDelegateScope scope;
    {
        KDMigrationPanelController panel;
        // The page is chosen before the panel is shown: the panel remembers it, but the delegate
        // hears nothing.
        panel.showSuccess();
        EXPECT_EQ(panel.selectedPage(), KDMigrationPanelController::SuccessPage);
        EXPECT_FALSE(panel.isShown());
        EXPECT_TRUE(scope.delegate->pages.empty());
        panel.showPanel();
        EXPECT_TRUE(panel.isShown());
        EXPECT_TRUE(panel.isAnimating());
        panel.showFailure();
        // The list holds the failure page alone, so showing the panel did not report the success
        // page chosen earlier.
        EXPECT_EQ(scope.delegate->pages, std::vector<int>{KDMigrationPanelController::FailurePage});
        panel.hidePanel();
        EXPECT_FALSE(panel.isAnimating());
        // Left open on purpose, so that the end of the block has a shown panel to close. That
        // gives the second of the two hide calls counted below.
        panel.showPanel();
    }
    EXPECT_EQ(scope.delegate->shown, 2);
    EXPECT_EQ(scope.delegate->hidden, 2) << "releasing a shown panel closes it";
}

TEST(KDModelManager, MigratesAnOlderStoreAtSetUpShowingThePanelAboveTwoMillionBytes)
{
    struct Case
    {
        qint64 size;
        bool panel;
    };
    // The two sizes sit on either side of the limit: exactly 2000000 bytes still migrates without
    // the panel, and one byte more shows it.
    for (const Case c : {Case{2000000, false}, Case{2000001, true}}) {
        SCOPED_TRACE(c.size);
        KDMigrationDelegateScope scope;
        KDMigrationLibrary library;
        kdMigrationWriteStore(library.db, library.modelPath(1), 5);
        kdMigrationPadFile(library.db, c.size);
        KDModelManager manager(library.db, library.momd);
        ASSERT_TRUE(manager.persistentStoreCoordinator());
        ASSERT_TRUE(manager.migrationPanelController());
        EXPECT_EQ(manager.migrationPanelController()->isShown(), c.panel);
        EXPECT_EQ(scope.delegate->shown, c.panel ? 1 : 0);
        // Expected in both cases, as the panel controller keeps its page even when the panel was
        // not shown.
        EXPECT_EQ(manager.migrationPanelController()->selectedPage(), KDMigrationPanelController::SuccessPage);
        // After a successful set-up the folder with the intermediate stores is gone, unlike after
        // progressivelyMigrateURL alone, which leaves them.
        EXPECT_FALSE(QFileInfo::exists(library.migrations));
        EXPECT_TRUE(scope.delegate->windowTitles.isEmpty());
        auto context = manager.registerNewManagedObjectContextWithName(QStringLiteral("main"));
        // Five clips and "obsolete", which stays because no recording enables the deleting pre
        // step.
        EXPECT_EQ(KDFetchUtility::countOfObjectsForEntity(QStringLiteral("Clip"), context.get()), 6u);
        // The "migration" backup holds the store as it was, of the old model version.
        const QStringList backups = QDir(manager.backupManager()->hourlyBackupFolderPath()).entryList(QDir::Files | QDir::Hidden);
        // Hidden files are listed too, so a leftover partial backup with a dot name would also
        // make the count wrong.
        ASSERT_EQ(backups.size(), 1);
        EXPECT_TRUE(backups.first().endsWith(QStringLiteral("-type:migration-mv:1.kxdb.zip"))) << qPrintable(backups.first());
    }
}

TEST(KDModelManager, NoMigrationRunsWithoutItsBackup)
{
    KDMigrationDelegateScope scope;
    KDMigrationLibrary library;
    kdMigrationWriteStore(library.db, library.modelPath(1), 5);
    // A file named "Backup" where the backup folder belongs: no backup can be written.
    kdMigrationWriteFile(QFileInfo(library.db).dir().filePath(QStringLiteral("Backup")), "not a folder");
    // Taken after the store is complete and before the manager exists, so any write by the set-up
    // changes the digest.
    const QString sha1 = kdMigrationSha1(library.db);
    KDMigrationLog log;
    KDModelManager manager(library.db, library.momd);
    EXPECT_FALSE(manager.persistentStoreCoordinator());
    ASSERT_TRUE(manager.migrationPanelController());
    EXPECT_EQ(manager.migrationPanelController()->selectedPage(), KDMigrationPanelController::FailurePage);
    EXPECT_TRUE(log.contains(QStringLiteral("the migration backup failed")));
    EXPECT_EQ(kdMigrationSha1(library.db), sha1);
    // The backup comes first: when it fails, not even the folder for the intermediate stores is
    // made.
    EXPECT_FALSE(QFileInfo::exists(library.migrations));
}

TEST(KDModelManager, AFailedMigrationLeavesTheDatabaseUntouchedAndTheStoreClosed)
{
    struct Case
    {
        const char* name;
        bool corruptIntermediate;
        bool impossibleInference;
    };
    // The two cases fail at different places in the chain. The damage is done after the step from
    // 1 to 2, so the step from 2 to 4 meets it; the changed version 6 matters only to the last
    // step, from 4 to 6.
    for (const Case& c : {Case{"corrupt intermediate store", true, false}, Case{"impossible inference", false, true}}) {
        SCOPED_TRACE(c.name);
        KDMigrationDelegateScope scope;
        KDMigrationLibrary library;
        if (c.impossibleInference) {
            // Version 6 adds a mandatory attribute without a default value.
            QByteArray v6 = kdMigrationReadFile(KDMigrationLibrary::fixtureModel(6));
            // Takes the default value away from the attribute. Existing rows would then have no
            // value for it, so no mapping can be inferred. As with the other replacement, it
            // depends on the exact spelling of the fixture.
            v6.replace("\"default\": 0", "\"indexed\": false");
            library.addModel(6, v6);
        }
        kdMigrationWriteStore(library.db, library.modelPath(1), 5);
        // Above the size limit for the panel, so that the delegate is told of the failure page.
        kdMigrationPadFile(library.db, 2500000);
        const QString sha1 = kdMigrationSha1(library.db);
        KDMigrationStepRecording recording;
        // Takes effect only together with the recording above, whose destructor also clears it, so
        // the second case starts clean.
        gKDMigrationCorruptAfterPostStep2 = c.corruptIntermediate;
        KDModelManager manager(library.db, library.momd);
        EXPECT_FALSE(manager.persistentStoreCoordinator());
        ASSERT_TRUE(manager.migrationPanelController());
        EXPECT_EQ(manager.migrationPanelController()->selectedPage(), KDMigrationPanelController::FailurePage);
        EXPECT_EQ(scope.delegate->pages, std::vector<int>{KDMigrationPanelController::FailurePage});
        EXPECT_TRUE(scope.delegate->windowTitles.isEmpty()) << "the passes ask the user nothing";
        // The failure of the set-up is not raised by the manager's constructor or by asking for
        // the coordinator; it reaches the caller here, when a context is to be registered.
        try {
            manager.registerNewManagedObjectContextWithName(QStringLiteral("main"));
            ADD_FAILURE() << "registration must raise";
        } catch (const KPException& exception) {
            EXPECT_EQ(exception.name(), KPInternalInconsistencyException);
            EXPECT_EQ(exception.reason(), QStringLiteral("Persistent store coordinator must not be nil"));
        }
        // The steps work on stores in the "Migrations" folder and the database is replaced only at
        // the very end, so a failure in any step leaves it byte for byte as it was.
        EXPECT_EQ(kdMigrationSha1(library.db), sha1);
        EXPECT_TRUE(QFileInfo::exists(library.migrations)) << "kept after a failure";
    }
}

TEST(KDModelManager, AStoreOfAnUnshippedVersionRunsTheIncompatibleVersionWindowAndStaysClosed)
{
    KDMigrationDelegateScope scope;
    KDMigrationLibrary library;
    library.writeStoreOfUnshippedVersion();
    // The address has to be set before the manager is created, as the message is put together
    // during set-up. It is removed again before the first assertion, so it does not stay in the
    // defaults for other tests.
    KPUserDefaults::standardUserDefaults().setString(QStringLiteral("https://downloads.example.invalid/korvane"),
                                                     QStringLiteral("productDownloadURL"));
    KDMigrationLog log;
    KDModelManager manager(library.db, library.momd);
    KPUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("productDownloadURL"));
    EXPECT_FALSE(manager.persistentStoreCoordinator());
    // One title in the list also shows that the window ran only once.
    EXPECT_EQ(scope.delegate->windowTitles, QStringList{QStringLiteral("Incompatible %1 Library Version").arg(kdApplicationName())});
    EXPECT_TRUE(scope.delegate->windowMessage.endsWith(QStringLiteral("download the latest version from https://downloads.example.invalid/korvane")))
        << qPrintable(scope.delegate->windowMessage);
    EXPECT_TRUE(log.contains(QStringLiteral("Could not find source managed object model")));
    EXPECT_EQ(manager.migrationPanelController()->selectedPage(), KDMigrationPanelController::FailurePage);
}

TEST(KDPreMigration, DeletesTheMatchingObjectsAndLogsTheirNumber)
{
    KDStoreFixture fixture;
    auto context = fixture.manager->registerNewManagedObjectContextWithName(QStringLiteral("main"));
    // The objects are inserted inside a named transaction, and ending it completes them before the
    // steps look for matches.
    auto transaction = context->beginTransactionWithName(QStringLiteral("fill"));
    for (const char* name : {"keep", "drop", "drop"}) {
        auto item = context->insertNewObjectForEntityForName(QStringLiteral("Plain"));
        item->setValueForKey(QString::fromLatin1(name), QStringLiteral("name"));
    }
    context->endTransaction(transaction);
    KDMigrationLog log;
    // The base class is used directly, without a subclass, which is why the log lines below carry
    // the name KDPreMigration.
    KDPreMigration step;
    // A predicate that matches nothing is not an error: the step deletes nothing and still logs
    // the number 0.
    step.deleteObjectsForEntity(QStringLiteral("Plain"), KPPredicate::withFormat("name == %@", QStringLiteral("none")), *context);
    step.deleteObjectsForEntity(QStringLiteral("Plain"), KPPredicate::withFormat("name == %@", QStringLiteral("drop")), *context);
    // Of "keep", "drop" and "drop" only the first is left, so both matches were deleted and not
    // just the first one found.
    EXPECT_EQ(KDFetchUtility::countOfObjectsForEntity(QStringLiteral("Plain"), context.get()), 1u);
    EXPECT_TRUE(log.contains(QStringLiteral("Pre migration KDPreMigration deleted 0 objects of entity named Plain")));
    EXPECT_TRUE(log.contains(QStringLiteral("Pre migration KDPreMigration deleted 2 objects of entity named Plain")));
}
