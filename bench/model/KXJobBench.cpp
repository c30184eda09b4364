// Jobs and tasks of the library model: the aggregates over a job of 10,000 tasks against a hand
// loop, the save of 10,000 changed tasks with and without the state validation, the lookup of
// running jobs among 100,000 finished ones against hand-written SQL, and render tasks with
// their deep-copied configurations against hand-written INSERTs of the same rows.
#include "bench/model/KXModelBenchDb.h"
#include "bench/KorvaneBenchGoal.h"

#include "datastore/KDModelManager.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXCopyJob.h"
#include "model/KXCopyTask.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXProjectInfo.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderPreset.h"
#include "model/KXRenderTask.h"
#include "model/KXVideoResource.h"
#include "model/KXWorkState.h"
#include "platform/core/KPFolders.h"
#include "platform/store/KPManagedObjectModel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <sqlite3.h>

namespace {

constexpr int kJobBenchTasks = 10000;
constexpr int kJobBenchFinishedJobs = 100000;
// Has to divide the total evenly for the spacing in jobBenchGenerateJobs to give exactly this many
// running jobs.
constexpr int kJobBenchRunningJobs = 100;
constexpr int kJobBenchRenderTasks = 1000;
// Each render task gets three configurations, each with its own preset, destination path and join
// row. The hand-written side thus writes 1 + 3 x 4 = 13 rows per task, 13,000 per run.
constexpr int kJobBenchConfigurations = 3;



// 100,000 finished jobs and 100 running ones as raw rows.
void jobBenchGenerateJobs(const QString& path)
{
    // Writes straight into the tables, past the model. The tables must already exist, which is why
    // main first saves an empty library.
    KXModelBenchDb b(path);
    const int copyJob = b.entity("CopyJob");
    // One transaction around all the rows; otherwise SQLite would commit each of the 100,100
    // inserts on its own.
    b.exec(QStringLiteral("BEGIN"));
    sqlite3_stmt* s = b.prepare(QStringLiteral("INSERT INTO ZACTIVITYJOB (Z_PK, Z_ENT, Z_OPT, ZUID, ZCREATIONDATE, ZNAME, ZSTATEIDENTIFIER, "
                                               "ZSTARTDATE, ZFINISHDATE, ZREADFLAG) VALUES (?, %1, 1, ?, ?, ?, ?, ?, ?, 1)")
                                    .arg(copyJob));
    const double now = kxModelBenchNow();
    const QString finished = KXWorkState::finishedSuccessfullyWorkState()->identifier();
    const QString started = KXWorkState::startedWorkState()->identifier();
    const int total = kJobBenchFinishedJobs + kJobBenchRunningJobs;
    for (int i = 1; i <= total; ++i) {
        // Spreads the running jobs evenly through the table. The total is 100,100 and 100,100 /
        // 100 = 1,001, so rows 1,001, 2,002 and on to 100,100 are running: exactly 100, which
        // leaves 100,000 finished.
        const bool running = i % (total / kJobBenchRunningJobs) == 0;
        sqlite3_bind_int64(s, 1, i);
        kxModelBenchBindText(s, 2, kxModelBenchUid());
        // Each job is dated one further back than the row before it. Job 500 starts at now - 500
        // and, if finished, ends 60 later at now - 440.
        sqlite3_bind_double(s, 3, now - i);
        kxModelBenchBindText(s, 4, QStringLiteral("Card %1").arg(i));
        kxModelBenchBindText(s, 5, running ? started : finished);
        sqlite3_bind_double(s, 6, now - i);
        // A running job has no finish date. The null is bound explicitly because sqlite3_reset
        // keeps old bindings, and the date of the previous finished job would otherwise be written
        // again.
        if (running)
            sqlite3_bind_null(s, 7);
        else
            sqlite3_bind_double(s, 7, now - i + 60);
        sqlite3_step(s);
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so this
        // must come before the next pass.
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    // Row ids are counted per table, under its root entity.
    b.exec(QStringLiteral("UPDATE Z_PRIMARYKEY SET Z_MAX = %1 WHERE Z_ENT IN (%2, %3)").arg(total).arg(copyJob).arg(b.entity("ActivityJob")));
    // The rows and the raised counter take effect together. With the counter at 100,100, objects
    // that the model inserts later get keys beyond the generated ones.
    b.exec(QStringLiteral("COMMIT"));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("jobbench"));
    const QString path = QDir(folder).filePath(QStringLiteral("Library.kxdb"));
    // Needs at least one installed model, since last() has no result for an empty list.
    const QString model = KPManagedObjectModel::installedModelFilePaths().last();
    {
        // Saving an empty context creates the library and its tables. The block ends this manager
        // before the rows are written by hand.
        KDModelManager create(path, model);
        create.registerNewManagedObjectContextWithName(QStringLiteral("main"))->save();
    }
    // Runs between the two managers, so that the one used for the measurements opens a library
    // which already holds the jobs and the raised key counter.
    jobBenchGenerateJobs(path);
    KDModelManager manager(path, model);
    KDManagedObjectContextRef context = manager.registerNewManagedObjectContextWithName(QStringLiteral("main"));
    KDManagedObjectContext* c = context.get();
    bool ok = true;

    // A job of 10,000 finished copy tasks: every walk goes the whole way.
    KXCopyJobRef job = std::dynamic_pointer_cast<KXCopyJob>(c->insertNewObjectForEntityForName(QStringLiteral("CopyJob")));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<KXActivityTaskRef> tasks;
    for (int i = 0; i < kJobBenchTasks; ++i) {
        auto task = std::dynamic_pointer_cast<KXCopyTask>(c->insertNewObjectForEntityForName(QStringLiteral("CopyTask")));
        task->setName(QStringLiteral("A%1.mov").arg(i));
        task->setStartDate(now);
        task->setFinishDate(now);
        // All tasks finish successfully, so a test for all finished meets no exception and a
        // search for a failed task meets no hit. Neither can stop early.
        task->setState(KXWorkState::finishedSuccessfullyWorkState());
        task->setProgress(1.0);
        tasks.append(task);
    }
    job->setChildren(tasks);
    // The job itself stays in the started state, so once saved it also matches the query for
    // queued or running jobs further down.
    job->setState(KXWorkState::startedWorkState());
    job->setStartDate(now);
    KPError jobError;
    if (!c->save(&jobError))
        std::fprintf(stderr, "could not save the job: %s\n", qPrintable(jobError.description()));

    // The identifiers are fetched once here, so that the hand loop pays only for reading and
    // comparing the state of each task.
    const QString finishedId = KXWorkState::finishedSuccessfullyWorkState()->identifier();
    const QString failedId = KXWorkState::finishedUnsuccessfullyWorkState()->identifier();
    const QString startedId = KXWorkState::startedWorkState()->identifier();
    constexpr int kRuns = 20;
    int sink = 0;
    // Walks the children until one breaks the expectation. A task matches if its state is the
    // given identifier or the failed one, and the walk goes on while that equals the wanted value.
    auto handLoop = [&](const QString& identifier, bool wanted) {
        return korvaneBenchFastest(kRuns, [&] {
            bool all = true;
            for (const KXActivityTaskRef& task : job->children()) {
                const QString state = task->stateIdentifier();
                if ((state == identifier || state == failedId) != wanted) {
                    all = false;
                    break;
                }
            }
            // Adds 1 for a complete walk, which makes the result of the loop count as used.
            sink += all;
        });
    };
    // Expects each task to be finished. All match on the first comparison, so the walk covers
    // 10,000 tasks with one comparison each.
    const double handAll = handLoop(finishedId, true);
    // Expects no task to be started or failed. None matches, so this walk is just as long but
    // makes both comparisons for each task.
    const double handAny = handLoop(startedId, false);
    // The result goes into the sink, so the compiler cannot leave out the call.
    const double modelAll = korvaneBenchFastest(kRuns, [&] { sink += job->allSubtasksAreFinished(); });
    const double modelFailed = korvaneBenchFastest(kRuns, [&] { sink += job->anySubtaskIsFailed(); });
    const double modelRestartable = korvaneBenchFastest(kRuns, [&] { sink += job->isRestartable(); });
    const double modelStatus = korvaneBenchFastest(kRuns, [&] { sink += job->statusFromRunningTask().isNull(); });
    std::printf("10,000 tasks: hand loop %.2f ms, allSubtasksAreFinished %.2f ms, anySubtaskIsFailed %.2f ms, "
                "isRestartable %.2f ms, statusFromRunningTask %.2f ms\n",
                handAll * 1e3, modelAll * 1e3, modelFailed * 1e3, modelRestartable * 1e3, modelStatus * 1e3);
    ok &= korvaneBenchGoal("allSubtasksAreFinished against a hand loop", modelAll / handAll, "<=", 2.0, "x");
    // This and the next two are measured against the walk that finds no match, while
    // allSubtasksAreFinished is measured against the one where all match.
    ok &= korvaneBenchGoal("anySubtaskIsFailed against a hand loop", modelFailed / handAny, "<=", 2.0, "x");
    ok &= korvaneBenchGoal("isRestartable against a hand loop", modelRestartable / handAny, "<=", 2.0, "x");
    ok &= korvaneBenchGoal("statusFromRunningTask against a hand loop", modelStatus / handAny, "<=", 2.0, "x");

    // Saving 10,000 changed tasks, with the state validation and without it.
    int round = 0;
    // Changes all the tasks, saves them and returns the seconds of the save alone. The validation
    // switch is static, so it applies to all tasks and stays as set after the call.
    auto changeAndSave = [&](bool validate) {
        KXActivityTask::setStateValidationEnabled(validate);
        ++round;
        // The round number gives a value not used before, so each save has real changes to write:
        // 0.999999 in round 1, 0.999998 in round 2, 0.99999 in round 10.
        for (const KXActivityTaskRef& task : tasks)
            task->setProgress(1.0 - round * 1e-6);
        // The clock starts after the setters, which keeps the cost of changing the tasks out of
        // the figure.
        const auto start = std::chrono::steady_clock::now();
        KPError error;
        if (!c->save(&error))
            std::fprintf(stderr, "could not save the tasks: %s\n", qPrintable(error.description()));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double saveOn = 1e9, saveOff = 1e9;
    // The two kinds alternate, so a drift over the ten saves, such as warming caches or a growing
    // file, touches both alike. The fastest of five is kept for each.
    for (int i = 0; i < 5; ++i) {
        saveOff = std::min(saveOff, changeAndSave(false));
        saveOn = std::min(saveOn, changeAndSave(true));
    }
    // Leaves validation on for the render task saves below, whatever the order of the calls in the
    // loop.
    KXActivityTask::setStateValidationEnabled(true);
    std::printf("save of 10,000 changed tasks: %.1f ms validated, %.1f ms without the state validation\n", saveOn * 1e3,
                saveOff * 1e3);
    ok &= korvaneBenchGoal("save of 10,000 changed tasks against no state validation", saveOn / saveOff, "<=", 1.3, "x");

    // Running jobs among 100,000 finished ones.
    KXModelBenchDb raw(path);
    // Every column, as the objects are filled from every column of the table.
    const QString selectSql = QStringLiteral(
        "SELECT * FROM ZACTIVITYJOB WHERE ZSTATEIDENTIFIER = ? OR ZSTATEIDENTIFIER = ? OR ZSTATEIDENTIFIER = ?");
    // Printing the plan shows whether SQLite searches by an index or scans the whole table, which
    // the time alone does not tell.
    std::printf("plan: %s", qPrintable(raw.text(QStringLiteral("EXPLAIN QUERY PLAN ") + selectSql)));
    // Prepared once outside the timing. Each run binds the states, steps through the rows and
    // resets.
    sqlite3_stmt* select = raw.prepare(selectSql);
    const double rawRunning = korvaneBenchFastest(kRuns, [&] {
        kxModelBenchBindText(select, 1, startedId);
        kxModelBenchBindText(select, 2, KXWorkState::scheduledWorkState()->identifier());
        kxModelBenchBindText(select, 3, KXWorkState::unscheduledWorkState()->identifier());
        // The match is the 100 generated running jobs and, once saved, the copy job from above:
        // 101 rows. Each column is converted by its stored type, to come closer to the work of
        // filling an object.
        while (sqlite3_step(select) == SQLITE_ROW)
            for (int column = 0; column < sqlite3_column_count(select); ++column)
                switch (sqlite3_column_type(select, column)) {
                case SQLITE_TEXT:
                    // Building a QString includes the conversion from UTF-8, which a reader of the
                    // objects would need as well.
                    sink += int(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(select, column)),
                                                  sqlite3_column_bytes(select, column))
                                    .size());
                    break;
                case SQLITE_FLOAT:
                    sink += sqlite3_column_double(select, column) > 0;
                    break;
                // Covers integers, nulls and blobs. SQLite returns 0 for a null read as an
                // integer.
                default:
                    sink += int(sqlite3_column_int64(select, column));
                }
        // Ends the read, so the statement holds no open snapshot of the library and can be bound
        // again in the next run.
        sqlite3_reset(select);
    });
    sqlite3_finalize(select);
    // For comparison only: the same rows' job columns alone.
    sqlite3_stmt* narrow = raw.prepare(QStringLiteral("SELECT Z_PK, Z_ENT, Z_OPT, ZUID, ZCREATIONDATE, ZNAME, ZSTATEIDENTIFIER, "
                                                      "ZSTARTDATE, ZFINISHDATE, ZREADFLAG FROM ZACTIVITYJOB WHERE "
                                                      "ZSTATEIDENTIFIER = ? OR ZSTATEIDENTIFIER = ? OR ZSTATEIDENTIFIER = ?"));
    // Only the key is taken from each row, which leaves mostly the cost of finding the rows. The
    // figure is printed but takes part in no goal.
    const double rawNarrow = korvaneBenchFastest(kRuns, [&] {
        kxModelBenchBindText(narrow, 1, startedId);
        kxModelBenchBindText(narrow, 2, KXWorkState::scheduledWorkState()->identifier());
        kxModelBenchBindText(narrow, 3, KXWorkState::unscheduledWorkState()->identifier());
        while (sqlite3_step(narrow) == SQLITE_ROW)
            sink += sqlite3_column_int(narrow, 0) > 0;
        sqlite3_reset(narrow);
    });
    sqlite3_finalize(narrow);
    qsizetype running = 0;
    // A fetch without a result counts as an empty list, so a failure shows as 0 jobs found in the
    // printed line.
    const double modelRunning = korvaneBenchFastest(kRuns, [&] {
        running = XMManagedObjectContext::queuedOrRunningActivityJobs(c).value_or(QList<KXActivityJobRef>()).size();
    });
    std::printf("queued or running jobs: %lld found, %.2f ms, hand-written SELECT of every column %.2f ms (of the job "
                "columns alone %.2f ms)\n",
                qlonglong(running), modelRunning * 1e3, rawRunning * 1e3, rawNarrow * 1e3);
    // The baseline is the SELECT of every column, not the narrow one.
    ok &= korvaneBenchGoal("queuedOrRunningActivityJobs against a hand-written SELECT", modelRunning / rawRunning, "<=", 3.0, "x");

    // 1,000 render tasks of three configurations each: the inserts with their deep copies and
    // the save, against INSERTs of the same rows.
    const QString renders = QDir(folder).filePath(QStringLiteral("Renders"));
    QDir().mkpath(renders);
    auto project = std::dynamic_pointer_cast<KXFolder>(c->insertNewObjectForEntityForName(QStringLiteral("Folder")));
    // The folder is given project info before it is passed as the project of the presets and
    // configurations below.
    project->setProjectInfo(std::dynamic_pointer_cast<KXProjectInfo>(c->insertNewObjectForEntityForName(QStringLiteral("ProjectInfo"))));
    const QVariantMap presetSettings{{QStringLiteral("export"), QVariantMap{{QStringLiteral("codec"), QStringLiteral("prores4444")}}}};
    QList<KXRenderConfigurationRef> configurations;
    // Each configuration gets a preset of its own, so the deep copies have three separate presets
    // to work from.
    for (int i = 0; i < kJobBenchConfigurations; ++i) {
        KXRenderPresetRef preset =
            XMManagedObjectContext::insertNewRenderPresetWithName(c, QStringLiteral("Preset %1").arg(i), presetSettings, project);
        configurations.append(XMManagedObjectContext::insertNewRenderConfigurationWithPath(c, renders, preset, project));
    }
    auto resource = std::dynamic_pointer_cast<KXVideoResource>(c->insertNewObjectForEntityForName(QStringLiteral("VideoResource")));
    resource->setRelativePath(QStringLiteral("/Day1/A001C001.mov"));
    // Saves the project, presets, configurations and resource beforehand, so that the first timed
    // run does not pay for them.
    c->save();
    // Each run adds another 1,000 tasks to the same library, 3,000 by the end. The inserts and the
    // save are timed together, and the fastest run counts.
    const double modelRender = korvaneBenchFastest(3, [&] {
        for (int i = 0; i < kJobBenchRenderTasks; ++i)
            XMManagedObjectContext::insertNewRenderTaskWithVideoResources(c, {resource}, {}, configurations);
        KPError error;
        if (!c->save(&error))
            std::fprintf(stderr, "could not save the render tasks: %s\n", qPrintable(error.description()));
    });

    // Entity numbers are looked up in the library, so the statements below carry no fixed numbers
    // that would depend on the model.
    const int renderTaskEnt = raw.entity("RenderTask"), configurationEnt = raw.entity("RenderConfiguration"),
              presetEnt = raw.entity("RenderPreset"), pathEnt = raw.entity("DestinationPath");
    // The middle of the join table's name is left open and matched by the percent sign. The name
    // is trimmed because it is pasted into the text of an INSERT below.
    const QString joinTable =
        raw.text(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'Z_%USEDINRENDERTASKS'")).trimmed();
    // Starts far above the keys in use, so the hand-written rows do not collide with the model's.
    // It is raised before each use and never set back: each run takes 10 keys per task, 10,000 in
    // all, and the next run continues from there.
    qlonglong nextPk = 100000000;
    // Filler of 120 bytes for the preset's configuration column. Nothing here reads it back.
    const QByteArray presetBlob(120, 'p');
    const double rawRender = korvaneBenchFastest(3, [&] {
        // One transaction per run, to compare with the single save on the model's side. Preparing
        // the statements and committing are inside the timing.
        raw.exec(QStringLiteral("BEGIN"));
        sqlite3_stmt* task = raw.prepare(QStringLiteral("INSERT INTO ZACTIVITYTASK (Z_PK, Z_ENT, Z_OPT, ZUID, ZCREATIONDATE, ZNAME, "
                                                        "ZSTATEIDENTIFIER) VALUES (?, %1, 1, ?, ?, ?, ?)")
                                             .arg(renderTaskEnt));
        // Inside this lambda the name path means the statement and hides the library path of main.
        sqlite3_stmt* path = raw.prepare(QStringLiteral("INSERT INTO ZDESTINATIONPATH (Z_PK, Z_ENT, Z_OPT, ZUID, ZCREATIONDATE, "
                                                        "ZRELATIVEPATH, ZENABLED) VALUES (?, %1, 1, ?, ?, ?, 0)")
                                             .arg(pathEnt));
        sqlite3_stmt* preset = raw.prepare(QStringLiteral("INSERT INTO ZRENDERPRESET (Z_PK, Z_ENT, Z_OPT, ZUID, ZCREATIONDATE, ZNAME, "
                                                          "ZCONFIGURATION) VALUES (?, %1, 1, ?, ?, ?, ?)")
                                               .arg(presetEnt));
        sqlite3_stmt* configuration = raw.prepare(QStringLiteral("INSERT INTO ZRENDERCONFIGURATION (Z_PK, Z_ENT, Z_OPT, ZUID, "
                                                                 "ZCREATIONDATE, ZRENDERPRESET, ZDESTINATIONPATH) "
                                                                 "VALUES (?, %1, 1, ?, ?, ?, ?)")
                                                      .arg(configurationEnt));
        // A table name cannot be a bound parameter in SQLite, so the name and both entity numbers
        // are put into the text. Only the two keys are bound.
        sqlite3_stmt* join = raw.prepare(
            QStringLiteral("INSERT INTO %1 (Z_SOURCE, Z_SOURCE_ENT, Z_DEST, Z_DEST_ENT) VALUES (?, %2, ?, %3)")
                .arg(joinTable)
                .arg(configurationEnt)
                .arg(renderTaskEnt));
        const double date = kxModelBenchNow();
        for (int i = 0; i < kJobBenchRenderTasks; ++i) {
            const qlonglong taskPk = ++nextPk;
            sqlite3_bind_int64(task, 1, taskPk);
            kxModelBenchBindText(task, 2, kxModelBenchUid());
            sqlite3_bind_double(task, 3, date);
            kxModelBenchBindText(task, 4, QStringLiteral("A001C001.mov"));
            kxModelBenchBindText(task, 5, KXWorkState::unscheduledWorkState()->identifier());
            sqlite3_step(task);
            sqlite3_reset(task);
            for (int k = 0; k < kJobBenchConfigurations; ++k) {
                // The declarations run from left to right, so the keys are consecutive. The first
                // task takes 100000001, and its first path, preset and configuration take
                // 100000002, 100000003 and 100000004.
                const qlonglong pathPk = ++nextPk, presetPk = ++nextPk, configurationPk = ++nextPk;
                sqlite3_bind_int64(path, 1, pathPk);
                kxModelBenchBindText(path, 2, kxModelBenchUid());
                sqlite3_bind_double(path, 3, date);
                kxModelBenchBindText(path, 4, renders);
                sqlite3_step(path);
                sqlite3_reset(path);
                sqlite3_bind_int64(preset, 1, presetPk);
                kxModelBenchBindText(preset, 2, kxModelBenchUid());
                sqlite3_bind_double(preset, 3, date);
                kxModelBenchBindText(preset, 4, QStringLiteral("Preset %1").arg(k));
                // SQLITE_STATIC tells SQLite not to copy the bytes. That holds because presetBlob
                // is declared outside the lambda and outlives the statement.
                sqlite3_bind_blob(preset, 5, presetBlob.constData(), int(presetBlob.size()), SQLITE_STATIC);
                sqlite3_step(preset);
                sqlite3_reset(preset);
                sqlite3_bind_int64(configuration, 1, configurationPk);
                kxModelBenchBindText(configuration, 2, kxModelBenchUid());
                sqlite3_bind_double(configuration, 3, date);
                // Written after the preset and the path, whose keys it refers to. All three keys
                // are chosen in advance, so nothing has to be read back from SQLite.
                sqlite3_bind_int64(configuration, 4, presetPk);
                sqlite3_bind_int64(configuration, 5, pathPk);
                sqlite3_step(configuration);
                sqlite3_reset(configuration);
                // The configuration is the source and the task the destination, in the same order
                // as the two entity numbers in the statement text.
                sqlite3_bind_int64(join, 1, configurationPk);
                sqlite3_bind_int64(join, 2, taskPk);
                sqlite3_step(join);
                sqlite3_reset(join);
            }
        }
        // The statements are prepared anew in each run, so they are finalized in each. One left
        // over would keep its connection from closing normally.
        for (sqlite3_stmt* s : {task, path, preset, configuration, join})
            sqlite3_finalize(s);
        raw.exec(QStringLiteral("COMMIT"));
    });
    std::printf("1,000 render tasks of 3 configurations: %.1f ms, hand-written INSERTs %.1f ms\n", modelRender * 1e3,
                rawRender * 1e3);
    ok &= korvaneBenchGoal("render task inserts with deep copies against hand-written INSERTs", modelRender / rawRender, "<=", 3.0,
                           "x");
    // Reading the sink here keeps the sums from being unused, so the timed loops cannot be
    // optimized away. The printed line itself carries no information.
    if (sink == -1)
        std::printf("\n");
    QDir(folder).removeRecursively();
    return ok ? 0 : 1;
}
