/*
 * Runs kvnarchive for tape archive and restore and for the status, reset and list queries of tape
 * libraries, and turns its output lines into status values. The shared base class asks the
 * subclass for its arguments twice: launchTask() only to learn whether the properties are usable,
 * and arguments() to build the command line, with the changer controller's default arguments at
 * the end. While the tool runs, "ERROR:" lines are collected for the end of the run and the other
 * non-empty lines go to the subclass's handleLine(). Subclasses that gather lists publish the
 * whole list again after each addition.
 */
#include "jobs/engine/tools/internal/KXKvnTapeTaskControllers.h"

#include "jobs/common/internal/KXJobsLog.h"
#include "jobs/engine/tools/KXKvnTaskController.h"
#include "jobs/engine/tools/internal/KVNFileToolsError.h"
#include "jobs/engine/tools/internal/KXChangerController.h"
#include "logging/KULogger.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/ipc/KPXPCConnection.h"

KP_REGISTER_ABSTRACT_CLASS(KXKvnTapeTaskController, KXTaskController);
KP_REGISTER_ABSTRACT_CLASS(KXKvnTapeArchiveTaskController, KXKvnTapeTaskController);
KP_REGISTER_ABSTRACT_CLASS(KXKvnTapeRestoreTaskController, KXKvnTapeTaskController);
KP_REGISTER_ABSTRACT_CLASS(KXKvnLibraryStatusTaskController, KXKvnTapeTaskController);
KP_REGISTER_ABSTRACT_CLASS(KXKvnLibraryResetTaskController, KXKvnTapeTaskController);
KP_REGISTER_ABSTRACT_CLASS(KXKvnLibraryListTaskController, KXKvnTapeTaskController);

namespace {

// An empty type accepts a task of any type. Otherwise a null task or one of another type is logged
// and gives nullptr, which the caller has to check for.
template <typename Controller>
std::shared_ptr<Controller> kxTapeControllerForTask(const KXTaskRef& task, const QString& type)
{
    if (!task || (!type.isEmpty() && task->type() != type)) {
        KU_LOG_FUNCTION(
            0, "error", KXJobsModuleName,
            kpFormat(QStringLiteral("Task is of wrong type: %@"), task ? task->description() : QStringLiteral("(null)")));
        return nullptr;
    }
    return std::make_shared<Controller>(task);
}

// The fields of a line; the last field of the lines whose value is a name or a path is
// everything after the first ":" (a clip may be named "Day 1: A.mov").
QString kxTapeField(const QStringList& fields, qsizetype index)
{
    // A line with too few fields gives an empty string, which the number conversions of the
    // callers read as 0.
    return index < fields.size() ? fields[index] : QString();
}

QString kxTapeRestOfLine(const QString& line)
{
    // Only the first colon separates: "Writing:Day 1: A.mov" gives "Day 1: A.mov". Nothing is
    // trimmed, and a line without a colon gives an empty string.
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : line.mid(colon + 1);
}

QString kxTapeJoinedTapes(const QStringList& tapes)
{
    QString list;
    for (const QString& tape : tapes)
        list += tape + QLatin1Char(',');
    // Drops the comma after the last tape, so "A" and "B" give "A,B"; on an empty list there is
    // nothing to drop.
    list.chop(1);
    return list;
}

} // namespace

KXKvnTapeTaskController::KXKvnTapeTaskController(KXTaskRef task) : KXTaskController(std::move(task)) {}

QString KXKvnTapeTaskController::launchPath() const
{
    return KPXPC::toolsFolder() + QStringLiteral("/kvnarchive");
}

QStringList KXKvnTapeTaskController::arguments() const
{
    // No error string is passed, so the subclass does no checks here; launchTask() has made them
    // before it lets the base class start the tool.
    return queryArguments(nullptr) + KXChangerController::sharedController().defaultArguments();
}

QStringList KXKvnTapeTaskController::extraEnvironment() const
{
    // The variable is added only when a virtual library path is set; otherwise the environment
    // gets no extra entry.
    const QString library = KXChangerController::virtualTapeLibraryPath();
    if (library.isEmpty())
        return {};
    return {QStringLiteral("KORVANE_VIRTUAL_TAPE_LIBRARY=") + library};
}

// Refuses a task with unusable properties before a process exists. The run is still finished, with
// an error and its own exit code, so that the refusal is reported like a failed run; the return
// value tells the caller that nothing was started.
bool KXKvnTapeTaskController::launchTask()
{
    QString error;
    // Called only for the error text; the arguments it returns are dropped. A query that never
    // sets the error is never refused.
    queryArguments(&error);
    if (!error.isEmpty()) {
        KU_LOG_ERROR(KXJobsModuleName, kpFormat(QStringLiteral("Tape task %@ refused: %@"), UUID(), error));
        finishRunWithoutProcess(
            KPError(KPInvalidArgumentException, KXKvnTapeBadPropertiesExitCode, {{KPLocalizedDescriptionKey, error}}),
            KXKvnTapeBadPropertiesExitCode);
        return false;
    }
    return KXTaskController::launchTask();
}

void KXKvnTapeTaskController::taskWrapperReceivedLine(KXTaskWrapper*, const QString& line)
{
    if (line.isEmpty())
        return;
    if (line.startsWith(QLatin1String("ERROR:"))) {
        // 6 is the length of "ERROR:"; the trim takes off the space after it, if there is one.
        // These lines do not reach handleLine().
        mToolErrorLines.append(line.mid(6).trimmed());
        return;
    }
    handleLine(line);
}

void KXKvnTapeTaskController::taskWrapperFinishedProcess(KXTaskWrapper* wrapper)
{
    // The error text goes on the task before the base class handles the end of the process, so
    // that it is already there when the run is finished.
    if (!mToolErrorLines.isEmpty())
        task()->setValueForStatusInfoKey(mToolErrorLines.join(QStringLiteral("; ")), KXTaskStatusInfoLastToolError);
    KXTaskController::taskWrapperFinishedProcess(wrapper);
}

KPError KXKvnTapeTaskController::errorForExitCode(int exitCode) const
{
    if (exitCode == 0)
        return KPError();
    return KPError(KVErrorDomainKorvaneArchive, exitCode, {{KPLocalizedDescriptionKey, KVNArchiveErrorDescription(exitCode)}});
}

QVariant KXKvnTapeTaskController::property(const QString& key) const
{
    return task()->valueForTypeSpecificPropertiesKey(key);
}

// Turns the count in the second field, in thousandths of the scale of sourceFileSize, into a
// fraction: a size of 2000000 and "Progress:500" give 500 / 2000 = 0.25. Without a size the
// progress stays at 0.5, which also avoids a division by zero. The speed is a constant, not a
// measurement.
void KXKvnTapeTaskController::progressStep(const QStringList& fields, const QString& activity)
{
    const double size = property(QStringLiteral("sourceFileSize")).toDouble();
    const double units = double(kxTapeField(fields, 1).toLongLong());
    const double progress = size != 0 ? units / (size / 1000.0) : 0.5;
    task()->setValueForStatusInfoKey(activity, KXTaskStatusInfoActivityKey);
    task()->setValueForStatusInfoKey(50.0f, KXTaskStatusInfoSpeedKey);
    task()->setValueForStatusInfoKey(progress, KXTaskStatusInfoProgressKey);
}

// ---- archive

std::shared_ptr<KXKvnTapeArchiveTaskController> KXKvnTapeArchiveTaskController::create(const KXTaskRef& task)
{
    return kxTapeControllerForTask<KXKvnTapeArchiveTaskController>(task, KXKvnTapeArchiveTaskType);
}

KXKvnTapeArchiveTaskController::KXKvnTapeArchiveTaskController(KXTaskRef task) : KXKvnTapeTaskController(std::move(task)) {}

QStringList KXKvnTapeArchiveTaskController::queryArguments(QString* error) const
{
    const QString source = property(QStringLiteral("sourceIdentifier")).toString();
    const QStringList tapes = property(QStringLiteral("tapeIdentifiers")).toStringList();
    // Only the first problem found is reported. The argument list is built even then, so a caller
    // that passes an error string must look at it before using the result.
    if (error && source.isEmpty())
        *error = QStringLiteral("source Identifier must not be nil");
    else if (error && tapes.isEmpty())
        *error = QStringLiteral("tape identifiers must not be nil or empty");
    return {QStringLiteral("--clip"), source, QStringLiteral("-t"), kxTapeJoinedTapes(tapes)};
}

// Chooses by the text before the first colon, in this order: progress, slice events, Bru values,
// the path being written. Other lines are ignored.
void KXKvnTapeArchiveTaskController::handleLine(const QString& line)
{
    const QStringList fields = line.split(QLatin1Char(':'));
    const QString first = fields.first();
    if (first.startsWith(QLatin1String("Progress"))) {
        progressStep(fields, QStringLiteral("copy"));
    } else if (first.endsWith(QLatin1String("Archive"))) {
        // A line such as "PausingArchive:T1:120" appends a Pause event for tape T1 at block 120.
        // With none of the three beginnings the event keeps its default type.
        KXArchiveSliceEvent event;
        if (first.startsWith(QLatin1String("Pausing")))
            event.eventType = KXArchiveSliceEvent::Pause;
        else if (first.startsWith(QLatin1String("Resuming")))
            event.eventType = KXArchiveSliceEvent::Resume;
        else if (first.startsWith(QLatin1String("Ending")))
            event.eventType = KXArchiveSliceEvent::End;
        event.tapeIdentifier = kxTapeField(fields, 1);
        event.blockNumber = kxTapeField(fields, 2).toULongLong();
        mSliceEvents.append(event);
        // The events are published as one growing list in the order of the output, so a reader
        // sees the full history and not just the newest event.
        task()->setValueForStatusInfoKey(QVariant::fromValue(mSliceEvents), KXTaskStatusInfoSliceEventsKey);
    } else if (first.startsWith(QLatin1String("Bru"))) {
        if (first.endsWith(QLatin1String("ID")))
            mBruInfo.identifier = kxTapeRestOfLine(line);
        else if (first.endsWith(QLatin1String("Label")))
            mBruInfo.label = kxTapeRestOfLine(line);
        // Identifier and label come on separate lines and are collected in one member, so a reader
        // may see one of them filled before the other.
        task()->setValueForStatusInfoKey(QVariant::fromValue(mBruInfo), KXTaskStatusInfoBruInfoKey);
    } else if (first.startsWith(QLatin1String("Writing"))) {
        task()->setValueForStatusInfoKey(kxTapeRestOfLine(line), KXTaskStatusInfoRelativeDestinationPathKey);
    }
}

// ---- restore

std::shared_ptr<KXKvnTapeRestoreTaskController> KXKvnTapeRestoreTaskController::create(const KXTaskRef& task)
{
    // The empty type switches off the type check, so only a null task is refused here.
    return kxTapeControllerForTask<KXKvnTapeRestoreTaskController>(task, QString());
}

KXKvnTapeRestoreTaskController::KXKvnTapeRestoreTaskController(KXTaskRef task) : KXKvnTapeTaskController(std::move(task)) {}

QStringList KXKvnTapeRestoreTaskController::queryArguments(QString* error) const
{
    const QString destination = property(QStringLiteral("destinationIdentifier")).toString();
    const QVariantList blocks = property(QStringLiteral("startingBlocks")).toList();
    const QStringList tapes = property(QStringLiteral("tapeIdentifiers")).toStringList();
    if (error) {
        if (destination.isEmpty())
            *error = QStringLiteral("destination identifier must not be nil");
        else if (blocks.isEmpty())
            *error = QStringLiteral("starting blocks must not be nil or empty");
        else if (tapes.isEmpty())
            *error = QStringLiteral("tape identifiers must not be nil or empty");
        else if (tapes.size() != blocks.size())
            *error = QStringLiteral("tape identifier count must match starting block count");
    }
    // Builds "tape:block" pairs: tapes A and B with blocks 10 and 20 give "A:10,B:20". The loop
    // stops at the shorter list, so a call without the checks above does not read past an end.
    QString list;
    for (qsizetype i = 0; i < tapes.size() && i < blocks.size(); ++i)
        list += tapes[i] + QLatin1Char(':') + QString::number(blocks[i].toULongLong()) + QLatin1Char(',');
    list.chop(1);
    return {QStringLiteral("--extract"), destination, QStringLiteral("-t"), list};
}

void KXKvnTapeRestoreTaskController::handleLine(const QString& line)
{
    // Restore takes nothing but progress from the output; the other lines are dropped.
    if (line.startsWith(QLatin1String("Progress")))
        progressStep(line.split(QLatin1Char(':')), QStringLiteral("restore"));
}

// ---- status

std::shared_ptr<KXKvnLibraryStatusTaskController> KXKvnLibraryStatusTaskController::create(const KXTaskRef& task)
{
    return kxTapeControllerForTask<KXKvnLibraryStatusTaskController>(task, KXKvnChangerStatusTaskType);
}

KXKvnLibraryStatusTaskController::KXKvnLibraryStatusTaskController(KXTaskRef task) : KXKvnTapeTaskController(std::move(task))
{
}

QStringList KXKvnLibraryStatusTaskController::queryArguments(QString*) const
{
    return {QStringLiteral("--status"), property(QStringLiteral("changerIdentifier")).toString()};
}

// Reads "name:state:label" into one slot entry. The keys for state and label are left out when the
// field is empty, and the label is looked at only when there is a state: "S1:Full:T1" gives all
// three, "S1" just the name.
void KXKvnLibraryStatusTaskController::handleLine(const QString& line)
{
    const QStringList fields = line.split(QLatin1Char(':'));
    const QString name = fields.first();
    for (const QVariant& info : mSlotInfos)
        if (info.toMap().value(KXTaskStatusInfoKeyLibraryStatusSlotName).toString() == name)
            return; // the first line for a slot wins
    QVariantMap slot{{KXTaskStatusInfoKeyLibraryStatusSlotName, name}};
    const QString state = kxTapeField(fields, 1);
    if (!state.isEmpty()) {
        slot.insert(KXTaskStatusInfoKeyLibraryStatusSlotStatus, state);
        const QString label = kxTapeField(fields, 2);
        if (!label.isEmpty())
            slot.insert(KXTaskStatusInfoKeyLibraryStatusSlotTapeLabel, label);
    }
    mSlotInfos.append(slot);
    // The list so far is published after each new slot, so readers can show slots while the query
    // is still running.
    task()->setValueForStatusInfoKey(mSlotInfos, KXTaskStatusInfoKeyLibraryStatusSlots);
}

// ---- reset

std::shared_ptr<KXKvnLibraryResetTaskController> KXKvnLibraryResetTaskController::create(const KXTaskRef& task)
{
    return kxTapeControllerForTask<KXKvnLibraryResetTaskController>(task, KXKvnChangerResetTaskType);
}

KXKvnLibraryResetTaskController::KXKvnLibraryResetTaskController(KXTaskRef task) : KXKvnTapeTaskController(std::move(task))
{
}

QStringList KXKvnLibraryResetTaskController::queryArguments(QString*) const
{
    return {QStringLiteral("--reset"), property(QStringLiteral("changerIdentifier")).toString()};
}

// The text of the line is not read: any output shows that the reset is under way. There is no
// measure of how far it is, so the progress is put at the middle.
void KXKvnLibraryResetTaskController::handleLine(const QString&)
{
    task()->setValueForStatusInfoKey(QStringLiteral("perform"), KXTaskStatusInfoActivityKey);
    task()->setValueForStatusInfoKey(0.0f, KXTaskStatusInfoSpeedKey);
    task()->setValueForStatusInfoKey(0.5f, KXTaskStatusInfoProgressKey);
}

// ---- list

std::shared_ptr<KXKvnLibraryListTaskController> KXKvnLibraryListTaskController::create(const KXTaskRef& task)
{
    return kxTapeControllerForTask<KXKvnLibraryListTaskController>(task, KXKvnChangerListTaskType);
}

KXKvnLibraryListTaskController::KXKvnLibraryListTaskController(KXTaskRef task) : KXKvnTapeTaskController(std::move(task)) {}

QStringList KXKvnLibraryListTaskController::queryArguments(QString*) const
{
    // The list query needs no property of the task, so there is nothing to check or report.
    return {QStringLiteral("--list")};
}

// The part before the first colon identifies the changer and the rest is its name, further colons
// included: "C1:Lib: A" gives "C1" and "Lib: A". Without a colon the whole line is the identifier
// and no name is stored. A repeated identifier is ignored, so the first line for a changer wins.
void KXKvnLibraryListTaskController::handleLine(const QString& line)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    const QString identifier = colon < 0 ? line : line.left(colon);
    for (const QVariant& info : mChangerInfos)
        if (info.toMap().value(KXTaskStatusInfoKeyChangerIdentifier).toString() == identifier)
            return;
    QVariantMap changer{{KXTaskStatusInfoKeyChangerIdentifier, identifier}};
    if (colon >= 0)
        changer.insert(KXTaskStatusInfoKeyChangerName, line.mid(colon + 1));
    mChangerInfos.append(changer);
    task()->setValueForStatusInfoKey(mChangerInfos, KXTaskStatusInfoKeyChangers);
}
