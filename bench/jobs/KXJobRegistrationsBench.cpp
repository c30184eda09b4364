// The verify, archive and render registrations (job and task factories, save included) against
// hand-written prepared INSERTs of the same rows into the same library file in one transaction:
// a verify job of 10,000 files, an archive job of 10,000 files onto two tape sets (20,002 tasks),
// and a render job of 1,000 files with three configurations (the job's three copies and the
// tasks' 3,000 deep-copied configurations with their presets and destinations).
#include "bench/KorvaneBenchGoal.h"
#include "bench/model/KXModelBenchDb.h"

#include "jobs/registration/KXRegisterArchiveJobsAndTasksOperation.h"
#include "jobs/registration/KXRegisterRenderJobsAndTasksOperation.h"
#include "jobs/registration/KXRegisterVerifyJobsAndTasksOperation.h"
#include "model/KXActivityJob.h"
#include "model/KXFolder.h"
#include "model/KXProjectInfo.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderPreset.h"
#include "model/KXTapeSet.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "model/KXWorkState.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/store/KPPersistentStoreCoordinator.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <functional>
#include <sqlite3.h>

namespace {

// The fixture and the baseline loops share these sizes, so both sides of a comparison cover the
// same number of files. The goal labels in main spell the sizes out as text ("10,000 files x 2
// tape sets") and have to be edited along with them.
constexpr int kTaskBenchResources = 10000;
constexpr int kTaskBenchTapeSets = 2;
// Must not exceed kTaskBenchResources: the render job takes the first entries of the resource and
// version lists, and its baseline reads the key lists with at(i) up to this count.
constexpr int kTaskBenchRenderResources = 1000;
constexpr int kTaskBenchConfigurations = 3;
// Handed to korvaneBenchFastest for the registrations and the baselines alike, so neither side
// gets more attempts than the other.
constexpr int kTaskBenchRuns = 3;

// A prepared INSERT of one entity's rows into its table in the library file: Z_PK, Z_ENT, Z_OPT
// and the columns of the named properties; a to-one relationship takes a primary key and fills
// the destination's entity column where the schema has one.
class TaskBenchInsert
{
public:
    // Builds the column list and the value list side by side. Only the key and the named
    // properties become placeholders; entity numbers and Z_OPT go into the text as literals, being
    // the same for every row. For the properties uid and job the result is (Z_PK, Z_ENT, Z_OPT,
    // uid's column, job's column) with (?, number, 1, ?, ?), plus one more literal when job has an
    // entity column.
    TaskBenchInsert(const KXModelBenchDb& raw, const KPManagedObjectModel& model, const QString& entityName,
                    const QStringList& properties)
    {
        // The entity and each property name have to exist in the model, since the descriptions
        // found here are used directly.
        const KPEntityDescription* entity = model.entityNamed(entityName);
        QStringList columns{QStringLiteral("Z_PK"), QStringLiteral("Z_ENT"), QStringLiteral("Z_OPT")};
        QStringList values{QStringLiteral("?"), QString::number(raw.entity(entityName.toUtf8().constData())),
                           QStringLiteral("1")};
        for (const QString& name : properties) {
            const KPPropertyDescription* property = entity->propertyNamed(name);
            columns.append(property->columnName());
            values.append(QStringLiteral("?"));
            if (property->isRelationship()) {
                const auto* relationship = static_cast<const KPRelationshipDescription*>(property);
                // The entity number is that of the destination the relationship declares, not one
                // looked up from the row the key points to. As a literal it takes no bind index,
                // which keeps exactly one placeholder per property; row() counts on that when it
                // numbers its values.
                if (!relationship->entityColumnName().isEmpty()) {
                    columns.append(relationship->entityColumnName());
                    values.append(QString::number(
                        raw.entity(relationship->destinationEntityName().toUtf8().constData())));
                }
            }
        }
        // Compiled once per object, so a row costs only binding, stepping and resetting. The
        // objects are created inside the measured lambdas, so this preparation is part of the
        // baseline's time.
        mStatement = raw.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                     .arg(entity->tableName(), columns.join(','), values.join(',')));
    }
    // The inserts are locals of the lambda passed to baseline, so their statements are finalized
    // before its COMMIT runs.
    ~TaskBenchInsert() { sqlite3_finalize(mStatement); }
    // The object owns its statement; a copy would finalize the same one a second time.
    TaskBenchInsert(const TaskBenchInsert&) = delete;
    TaskBenchInsert& operator=(const TaskBenchInsert&) = delete;

    // Values in the order of the properties: text, a double, an integer (a key) or a blob.
    void row(qlonglong pk, std::initializer_list<QVariant> values)
    {
        // SQLite numbers parameters from 1. The key takes the first, so the properties start at 2.
        sqlite3_bind_int64(mStatement, 1, pk);
        int index = 2;
        // There must be as many values as properties: resetting a statement keeps its bindings, so
        // a value left out would silently repeat that of the row before.
        for (const QVariant& value : values) {
            // The type held by the QVariant picks the binding: a date passed as a double stays a
            // double, while the plain 0 for readFlag and the qlonglong keys fall through to the
            // integer branch. An empty QVariant would also end there and be stored as 0, not as
            // NULL.
            if (value.typeId() == QMetaType::QString)
                kxModelBenchBindText(mStatement, index, value.toString());
            else if (value.typeId() == QMetaType::Double)
                sqlite3_bind_double(mStatement, index, value.toDouble());
            else if (value.typeId() == QMetaType::QByteArray) {
                const QByteArray bytes = value.toByteArray();
                // SQLITE_TRANSIENT makes SQLite take its own copy, needed because the local byte
                // array is gone before the statement is stepped.
                sqlite3_bind_blob(mStatement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            } else
                sqlite3_bind_int64(mStatement, index, value.toLongLong());
            ++index;
        }
        // An INSERT returns no rows, so SQLITE_DONE is the one successful result. A failure is
        // printed and the run goes on with the next row.
        if (sqlite3_step(mStatement) != SQLITE_DONE)
            std::fprintf(stderr, "baseline insert failed: %s\n", sqlite3_errmsg(sqlite3_db_handle(mStatement)));
        // Without the reset, the binds for the next row would be refused, as a stepped statement
        // accepts no new values.
        sqlite3_reset(mStatement);
    }

private:
    sqlite3_stmt* mStatement = nullptr;
};

// A prepared INSERT of join rows (with their position, for ordered relationships).
class TaskBenchJoin
{
public:
    // The table and both entity numbers are fixed in the text; the three placeholders left are the
    // source key, the destination key and the position, in that order.
    TaskBenchJoin(const KXModelBenchDb& raw, const KPManagedObjectModel& model, const QString& entityName,
                  const QString& relationshipName)
    {
        const KPRelationshipDescription* r = model.entityNamed(entityName)->relationshipNamed(relationshipName);
        // A reversed relationship keeps its owner in the Z_DEST columns. The entity numbers are
        // swapped here and the keys in row(), and the two swaps must stay together or a key would
        // stand beside the wrong entity.
        mReversed = r->joinReversed();
        const int source = raw.entity(entityName.toUtf8().constData());
        const int destination = raw.entity(r->destinationEntityName().toUtf8().constData());
        mStatement = raw.prepare(QStringLiteral("INSERT INTO %1 (Z_SOURCE, Z_SOURCE_ENT, Z_DEST, Z_DEST_ENT, Z_POSITION) "
                                                "VALUES (?, %2, ?, %3, ?)")
                                     .arg(r->joinTable())
                                     .arg(mReversed ? destination : source)
                                     .arg(mReversed ? source : destination));
    }
    ~TaskBenchJoin() { sqlite3_finalize(mStatement); }
    TaskBenchJoin(const TaskBenchJoin&) = delete;
    TaskBenchJoin& operator=(const TaskBenchJoin&) = delete;
    void row(qlonglong from, qlonglong to, int position)
    {
        // The caller always passes the owner first. For example row(7, 9, 0) stores source 7 and
        // destination 9, or source 9 and destination 7 when the relationship is reversed.
        sqlite3_bind_int64(mStatement, 1, mReversed ? to : from);
        sqlite3_bind_int64(mStatement, 2, mReversed ? from : to);
        sqlite3_bind_int64(mStatement, 3, position);
        sqlite3_step(mStatement);
        sqlite3_reset(mStatement);
    }

private:
    sqlite3_stmt* mStatement = nullptr;
    bool mReversed = false;
};

// 10,000 clip files with their versions on a card, two tape sets, and a project with three
// render configurations.
struct TaskBenchLibrary
{
    KXLibraryFixture library;
    // Only IDs are kept after the constructor, in the order of insertion, so the same index in
    // resourceIDs and versionIDs means the same clip.
    QList<KPManagedObjectID> resourceIDs, versionIDs, tapeSetIDs, configurationIDs;
    KPManagedObjectID projectInfoID, binID;
    QString renders;

    TaskBenchLibrary()
    {
        // All objects are inserted inside one transaction, so the fixture is written when it ends
        // and none of this work falls into a measurement.
        KDManagedObjectContext* c = library.context.get();
        auto transaction = c->beginTransactionWithName(QStringLiteral("fill"));
        auto card = library.insert<KXVolume>(QStringLiteral("Volume"));
        card->setLabel(QStringLiteral("CARD"));
        card->setMountPath(QStringLiteral("/media/CARD"));
        QList<KPManagedObjectRef> objects;
        QList<KXVideoResourceRef> resources;
        QList<KXVideoVersionRef> versions;
        for (int i = 0; i < kTaskBenchResources; ++i) {
            auto r = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
            r->setVolume(card);
            // Eight files share a folder through the integer division, and the number is padded to
            // five digits: file 9 becomes /DCIM/F1/A00009.mov and file 9999
            // /DCIM/F1249/A09999.mov. The names the baselines write have the same form.
            r->setRelativePath(QStringLiteral("/DCIM/F%1/A%2.mov").arg(i / 8).arg(i, 5, 10, QLatin1Char('0')));
            resources.append(r);
            versions.append(library.insert<KXVideoVersion>(QStringLiteral("VideoVersion")));
        }
        QList<KXTapeSetRef> tapeSets;
        for (int i = 0; i < kTaskBenchTapeSets; ++i) {
            tapeSets.append(XMManagedObjectContext::insertNewTapeSet(c));
            tapeSets.last()->setName(QStringLiteral("Set %1").arg(i));
        }
        const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("Feature"));
        const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("Day 1"));
        renders = QDir(library.folder).filePath(QStringLiteral("Renders"));
        QDir().mkpath(renders);
        // All three presets get these same settings, which is why main may read the stored form
        // from whichever preset row comes first.
        const QVariantMap settings{
            {QStringLiteral("export"), QVariantMap{{QStringLiteral("codec"), QStringLiteral("prores4444")}}}};
        QList<KXRenderConfigurationRef> configurations;
        for (int i = 0; i < kTaskBenchConfigurations; ++i) {
            const KXRenderPresetRef preset = XMManagedObjectContext::insertNewRenderPresetWithName(
                c, QStringLiteral("Preset %1").arg(i), settings, project);
            configurations.append(XMManagedObjectContext::insertNewRenderConfigurationWithPath(c, renders, preset, project));
        }
        c->endTransaction(transaction); // saves
        // The IDs are collected after the transaction has ended, when the objects have been saved.
        for (const auto& r : resources)
            resourceIDs.append(r->objectID());
        for (const auto& v : versions)
            versionIDs.append(v->objectID());
        for (const auto& t : tapeSets)
            tapeSetIDs.append(t->objectID());
        for (const auto& configuration : configurations)
            configurationIDs.append(configuration->objectID());
        projectInfoID = project->projectInfo()->objectID();
        binID = bin->objectID();
    }

    // One registration in the context handed in, inside an outer transaction whose end saves;
    // the number of tasks of the job registered.
    qsizetype registrationWithSave(const std::shared_ptr<KXRegisterJobsAndTasksOperation>& registration)
    {
        // The work has to be complete when start() returns, because the transaction is ended and
        // the job's ID read straight after it. The context must be set before the start.
        KDManagedObjectContext* c = library.context.get();
        auto outer = c->beginTransactionWithName(QStringLiteral("bench"));
        registration->setContext(library.context);
        registration->start();
        c->endTransaction(outer);
        // Looks the job up again by its ID as a check on the result: -1, which then shows in the
        // printed line, means that no activity job was found, as opposed to 0 for a job without
        // tasks.
        const auto job = std::dynamic_pointer_cast<KXActivityJob>(c->existingObjectWithID(registration->jobID()));
        return job ? job->children().size() : -1;
    }
};

// The primary keys of the fixture's rows of an entity, in row order.
QList<qlonglong> taskBenchKeys(const KXModelBenchDb& raw, const KPManagedObjectModel& model, const char* entity)
{
    QList<qlonglong> keys;
    // Matching Z_ENT exactly leaves out rows of other entities kept in the same table.
    const QString text = raw.text(QStringLiteral("SELECT Z_PK FROM %1 WHERE Z_ENT = %2 ORDER BY Z_PK")
                                      .arg(model.entityNamed(QString::fromLatin1(entity))->tableName())
                                      .arg(raw.entity(entity)));
    // The query's text holds one key per line. Skipping empty parts makes an entity without rows
    // give an empty list instead of a single key 0.
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        keys.append(line.toLongLong());
    return keys;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Gathers the three goals with &=, which does not short-circuit: a missed goal still lets the
    // later registrations be measured and printed, and only the exit code changes.
    bool ok = true;
    TaskBenchLibrary bench;
    const KPManagedObjectModel& model = *bench.library.context->persistentStoreCoordinator()->managedObjectModel();
    // Opened on the file the context has already saved into, so the baseline's rows go into the
    // same tables and indexes as the registrations' rows.
    KXModelBenchDb raw(bench.library.dataBasePath);
    // The keys are read before anything is measured, so the lists hold no rows added by a
    // registration or a baseline.
    const QList<qlonglong> resourceKeys = taskBenchKeys(raw, model, "VideoResource");
    const QList<qlonglong> versionKeys = taskBenchKeys(raw, model, "VideoVersion");
    const QList<qlonglong> tapeSetKeys = taskBenchKeys(raw, model, "TapeSet");
    const QList<qlonglong> volumeKeys = taskBenchKeys(raw, model, "Volume");
    const QString unscheduled = KXWorkState::unscheduledWorkState()->identifier();
    // The stored form of a preset's settings, as the copies carry it.
    const QByteArray presetSettings = [&] {
        // Reading the bytes back from a saved preset gives the baseline a blob of the same size
        // and encoding as the store writes, without encoding the settings itself.
        sqlite3_stmt* s = raw.prepare(QStringLiteral("SELECT %1 FROM %2 LIMIT 1")
                                          .arg(model.entityNamed("RenderPreset")->attributeNamed("configuration")->columnName(),
                                               model.entityNamed("RenderPreset")->tableName()));
        QByteArray bytes;
        // The bytes are copied out here because SQLite's pointer is valid only until the statement
        // is finalized below.
        if (sqlite3_step(s) == SQLITE_ROW)
            bytes = QByteArray(static_cast<const char*>(sqlite3_column_blob(s, 0)), sqlite3_column_bytes(s, 0));
        sqlite3_finalize(s);
        return bytes;
    }();
    // Shared by all baselines and never set back, so repeated runs insert fresh keys. It starts
    // far above the fixture's row count to keep clear of the store's own keys; one verify run
    // takes 10,001 of them, one render run 10,010.
    qlonglong nextKey = 1000000000;
    // The store's pragmas, and the page cache its large saves take, so that the baseline
    // spills no dirty index pages either.
    raw.exec(QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; PRAGMA cache_size=-262144"));
    // The explicit transaction gives the baseline one commit, as the registration has one save;
    // without it every INSERT would commit and sync by itself. The COMMIT lies inside the measured
    // time because the registrations are timed with their save.
    auto baseline = [&](const std::function<void()>& rows) {
        return korvaneBenchFastest(kTaskBenchRuns, [&] {
            raw.exec(QStringLiteral("BEGIN IMMEDIATE"));
            rows();
            raw.exec(QStringLiteral("COMMIT"));
        });
    };

    // The key lists are sorted, so last() is the highest key. The baseline stores it only as the
    // value of a relationship column.
    const qlonglong projectKey = taskBenchKeys(raw, model, "ProjectInfo").last();
    const qlonglong binKey = taskBenchKeys(raw, model, "Folder").last();
    const QString scheduled = KXWorkState::scheduledWorkState()->identifier();
    // The copies of the three configurations, each with its preset and destination, linked to
    // the owner through the join table.
    auto configurationCopies = [&](TaskBenchInsert& path, TaskBenchInsert& preset, TaskBenchInsert& configuration,
                                   TaskBenchJoin& join, qlonglong owner, double date) {
        for (int k = 0; k < kTaskBenchConfigurations; ++k) {
            // The configuration's row carries the keys of its path and preset, so all three are
            // drawn first. Starting from 1000000001, the first round uses 1000000002, 1000000003
            // and 1000000004. With the join row that makes four rows a round and twelve for each
            // owner.
            const qlonglong pathKey = ++nextKey, presetKey = ++nextKey, configurationKey = ++nextKey;
            // mid(1) drops the leading slash, turning /tmp/x/Renders into tmp/x/Renders for the
            // relativePath column; the 0 goes to enabled.
            path.row(pathKey, {kxModelBenchUid(), date, bench.renders.mid(1), 0, volumeKeys.last()});
            preset.row(presetKey, {kxModelBenchUid(), date, QStringLiteral("Preset %1").arg(k), presetSettings});
            configuration.row(configurationKey, {kxModelBenchUid(), date, presetKey, pathKey});
            // The loop index is the position, which keeps the configurations in order within their
            // owner.
            join.row(owner, configurationKey, k);
        }
    };
    auto fileName = [](int i) { return QStringLiteral("A%1.mov").arg(i, 5, 10, QLatin1Char('0')); };

    // A verify job of one task per file.
    qsizetype verifyTasks = 0;
    // Each run registers another whole job in the same library; the task count printed is that of
    // the last run.
    const double verifyRegistration = korvaneBenchFastest(kTaskBenchRuns, [&] {
        verifyTasks = bench.registrationWithSave(
            std::make_shared<KXRegisterVerifyJobsAndTasksOperation>(bench.resourceIDs, bench.projectInfoID, bench.binID));
    });
    const double verifyRows = baseline([&] {
        // The values passed to row() below follow these name lists by position, so a property
        // added or moved here needs the same change there.
        TaskBenchInsert job(raw, model, "VerifyJob",
                            {"uid", "creationDate", "name", "stateIdentifier", "readFlag", "sourceFolder", "project"});
        TaskBenchInsert task(raw, model, "VerifyTask", {"uid", "creationDate", "name", "stateIdentifier", "verifyResource", "job"});
        // Read once per run and shared by all its rows, so the clock is not part of the cost of a
        // row.
        const double date = kxModelBenchNow();
        const qlonglong jobKey = ++nextKey;
        job.row(jobKey, {kxModelBenchUid(), date, QStringLiteral("Day 1"), scheduled, 0, binKey, projectKey});
        for (int i = 0; i < kTaskBenchResources; ++i)
            task.row(++nextKey, {kxModelBenchUid(), date, fileName(i), unscheduled, resourceKeys.at(i), jobKey});
    });
    std::printf("verify registration: %lld tasks in %.0f ms with the save, prepared INSERTs %.0f ms\n", qlonglong(verifyTasks),
                verifyRegistration * 1e3, verifyRows * 1e3);
    // The goal compares the two times as a ratio: 1.2 s against 0.5 s would be 2.4x and within the
    // limit of 3.0.
    ok &= korvaneBenchGoal("verify registration, 10,000 files with save / prepared INSERTs", verifyRegistration / verifyRows,
                           "<=", 3.0, "x");

    // An archive job of every file on both tape sets, between the two changer tasks.
    qsizetype archiveTasks = 0;
    const double archiveRegistration = korvaneBenchFastest(kTaskBenchRuns, [&] {
        archiveTasks = bench.registrationWithSave(std::make_shared<KXRegisterArchiveJobsAndTasksOperation>(
            bench.resourceIDs, bench.tapeSetIDs, bench.projectInfoID));
    });
    const double archiveRows = baseline([&] {
        TaskBenchInsert job(raw, model, "ArchiveJob", {"uid", "creationDate", "name", "stateIdentifier", "project"});
        // The first and last task have neither a file nor a tape set, so they need a shorter
        // statement of their own.
        TaskBenchInsert plain(raw, model, "ActivityTask", {"uid", "creationDate", "name", "stateIdentifier", "job"});
        TaskBenchInsert task(raw, model, "ArchiveTask",
                             {"uid", "creationDate", "name", "stateIdentifier", "sourceResource", "tapeSet", "job"});
        const double date = kxModelBenchNow();
        const qlonglong jobKey = ++nextKey;
        job.row(jobKey, {kxModelBenchUid(), date, QStringLiteral("archive"), unscheduled, projectKey});
        plain.row(++nextKey, {kxModelBenchUid(), date, QStringLiteral("init"), unscheduled, jobKey});
        // Each file gets one task per tape set before the next file follows: 10,000 x 2 rows, and
        // with the two plain tasks 20,002.
        for (int i = 0; i < kTaskBenchResources; ++i)
            for (int t = 0; t < kTaskBenchTapeSets; ++t)
                task.row(++nextKey, {kxModelBenchUid(), date, fileName(i), unscheduled, resourceKeys.at(i), tapeSetKeys.at(t), jobKey});
        plain.row(++nextKey, {kxModelBenchUid(), date, QStringLiteral("reset"), unscheduled, jobKey});
    });
    std::printf("archive registration: %lld tasks in %.0f ms with the save, prepared INSERTs %.0f ms\n", qlonglong(archiveTasks),
                archiveRegistration * 1e3, archiveRows * 1e3);
    ok &= korvaneBenchGoal("archive registration, 10,000 files x 2 tape sets with save / prepared INSERTs",
                           archiveRegistration / archiveRows, "<=", 3.0, "x");

    // A render job of one task per file, the job and each task with copies of their own of the
    // three configurations.
    const QList<KPManagedObjectID> renderResources = bench.resourceIDs.mid(0, kTaskBenchRenderResources);
    // Cut exactly like the resources, so that entry i of both lists belongs together; the baseline
    // pairs its keys by the same index.
    const QList<KPManagedObjectID> renderVersions = bench.versionIDs.mid(0, kTaskBenchRenderResources);
    qsizetype renderTasks = 0;
    const double renderRegistration = korvaneBenchFastest(kTaskBenchRuns, [&] {
        renderTasks = bench.registrationWithSave(std::make_shared<KXRegisterRenderJobsAndTasksOperation>(
            renderResources, bench.configurationIDs, bench.projectInfoID, bench.binID, renderVersions));
    });
    // One run writes 15,013 rows: 13 for the job (its own row and twelve for its configurations)
    // and 15 for each of the 1,000 tasks (its own, two joins and twelve for its configurations).
    const double renderRows = baseline([&] {
        TaskBenchInsert job(raw, model, "RenderJob",
                            {"uid", "creationDate", "name", "stateIdentifier", "readFlag", "sourceFolder", "project"});
        TaskBenchInsert task(raw, model, "RenderTask", {"uid", "creationDate", "name", "stateIdentifier", "job"});
        TaskBenchInsert path(raw, model, "DestinationPath", {"uid", "creationDate", "relativePath", "enabled", "volumeInfo"});
        TaskBenchInsert preset(raw, model, "RenderPreset", {"uid", "creationDate", "name", "configuration"});
        TaskBenchInsert configuration(raw, model, "RenderConfiguration", {"uid", "creationDate", "renderPreset", "destinationPath"});
        // The job and the tasks need separate join statements although the relationship has the
        // same name, because the owner's entity number is fixed in the text.
        TaskBenchJoin jobConfigurations(raw, model, "RenderJob", "renderConfigurations");
        TaskBenchJoin taskConfigurations(raw, model, "RenderTask", "renderConfigurations");
        TaskBenchJoin resources(raw, model, "RenderTask", "sourceResources");
        TaskBenchJoin versions(raw, model, "RenderTask", "sourceVersions");
        const double date = kxModelBenchNow();
        const qlonglong jobKey = ++nextKey;
        job.row(jobKey, {kxModelBenchUid(), date, QStringLiteral("Day 1"), scheduled, 0, binKey, projectKey});
        configurationCopies(path, preset, configuration, jobConfigurations, jobKey, date);
        for (int i = 0; i < kTaskBenchRenderResources; ++i) {
            const qlonglong taskKey = ++nextKey;
            task.row(taskKey, {kxModelBenchUid(), date, fileName(i), unscheduled, jobKey});
            // Each task has a single resource and a single version, hence position 0 in both
            // joins.
            resources.row(taskKey, resourceKeys.at(i), 0);
            versions.row(taskKey, versionKeys.at(i), 0);
            // Called again for every task, so no configuration, preset or path row is shared
            // between tasks or with the job.
            configurationCopies(path, preset, configuration, taskConfigurations, taskKey, date);
        }
    });
    // The number of copies is computed from the constants, (1,000 + 1) x 3 = 3,003, while the
    // number of tasks comes from the registered job.
    std::printf("render registration: %lld tasks (%d configuration copies) in %.0f ms with the save, prepared INSERTs %.0f ms\n",
                qlonglong(renderTasks), (kTaskBenchRenderResources + 1) * kTaskBenchConfigurations, renderRegistration * 1e3,
                renderRows * 1e3);
    ok &= korvaneBenchGoal("render registration, 1,000 files x 3 configurations with save / prepared INSERTs",
                           renderRegistration / renderRows, "<=", 3.0, "x");
    return ok ? 0 : 1;
}
