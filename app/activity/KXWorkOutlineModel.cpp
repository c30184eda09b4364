/*
 * Turns the jobs and tasks of a tree controller into the cells of a work list. A request resolves
 * the index to a node, the node to its represented object and the column number to an identifier;
 * the role then picks an icon, a progress fraction or a text. Texts come from two parallel
 * helpers, one for jobs and one for tasks, which compare the identifier with string literals and
 * give an empty value when none matches. The identifier list, the title list and those literals
 * must be changed together, since only position and spelling tie them to each other.
 */
#include "app/activity/KXWorkOutlineModel.h"

#include "app/activity/KXReadFlagIconValueTransformer.h"
#include "extensions/foundation/KUDurationFormatter.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXCopyJob.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXOffloadJob.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPValue.h"
#include "platform/ui/KPTableColumn.h"
#include "platform/ui/KPTreeController.h"
#include "shared/library/KXActivityDisplay.h"

#include <QLocale>
#include <cmath>

namespace {

// An invalid date gives an empty string, so the cell stays blank; a valid one is converted to
// local time before the locale formats it.
QString kxWorkDateText(const QDateTime& date)
{
    return date.isValid() ? QLocale().toString(date.toLocalTime(), QLocale::ShortFormat) : QString();
}

QString kxWorkDurationText(double seconds)
{
    // NaN, infinite and negative values must stop here, because they have no meaningful conversion
    // to the unsigned count below.
    if (!std::isfinite(seconds) || seconds < 0)
        return {};
    // Rounds to the nearest second: 89.5 becomes 90, and 0.4 becomes 0, which is still formatted
    // and not left blank.
    return KXDurationFormatter(KXDurationFormatter::ShortStyle).stringFromSeconds(quint64(std::llround(seconds)));
}

QString kxJobDestinationText(const KXActivityJob& job)
{
    QList<KXDestinationPathRef> paths;
    if (const auto* copy = dynamic_cast<const KXCopyJob*>(&job))
        paths = copy->destinationPaths();
    else if (const auto* offload = dynamic_cast<const KXOffloadJob*>(&job))
        paths = offload->destinationPaths();
    QStringList lines;
    for (const KXDestinationPathRef& path : paths)
        if (path)
            lines.append(path->absolutePathWithoutDefaultWildcards());
    // Sorting makes the text independent of the order in which the job hands out its paths.
    lines.sort();
    return lines.join(QLatin1Char('\n'));
}

// Only copy tasks have destination lines here; other tasks give an empty string. Unlike the job
// text, the lines keep the order they arrive in.
QString kxTaskDestinationText(const KXActivityTask& task)
{
    QStringList lines;
    if (const auto* copy = dynamic_cast<const KXCopyTask*>(&task))
        for (const KXCopyDestinationLine& line : KXTaskDisplay::destinationLines(*copy))
            lines.append(line.text);
    return lines.join(QLatin1Char('\n'));
}

QVariant kxJobText(const KXActivityJob& job, const QString& column)
{
    if (column == QLatin1String("jobType"))
        return job.name();
    if (column == QLatin1String("destination"))
        return kxJobDestinationText(job);
    if (column == QLatin1String("startDate"))
        return kxWorkDateText(job.startDate());
    if (column == QLatin1String("finishDate"))
        return kxWorkDateText(job.finishDate());
    // Both ends are needed, so an unfinished job shows no duration. A start at 10:00:00 and a
    // finish at 10:01:30 give 90 seconds; a finish before the start gives a negative number, which
    // the formatter helper turns into a blank.
    if (column == QLatin1String("duration"))
        return job.startDate().isValid() && job.finishDate().isValid()
                   ? kxWorkDurationText(double(job.startDate().secsTo(job.finishDate())))
                   : QString();
    if (column == QLatin1String("fileSize"))
        return KXJobDisplay::processed(job);
    if (column == QLatin1String("clipDuration"))
        return kxWorkDurationText(KXJobDisplay::clipDurationInSeconds(job));
    // No estimate shows as a blank, which differs from an estimate of zero seconds.
    if (column == QLatin1String("remainingTime")) {
        const std::optional<double> remaining = KXJobDisplay::remainingTimeForDisplay(job);
        return remaining ? kxWorkDurationText(*remaining) : QString();
    }
    // This column shows the creation date, the same key by which the queue's view controller
    // sorts.
    if (column == QLatin1String("scheduledDate"))
        return kxWorkDateText(job.creationDate());
    return {};
}

// Task rows have no branch for remaining time or scheduled date, so those cells stay blank.
// Progress is missing as well because data() serves it under its own role.
QVariant kxTaskText(const KXActivityTask& task, const QString& column)
{
    if (column == QLatin1String("jobType"))
        return task.name();
    if (column == QLatin1String("destination"))
        return kxTaskDestinationText(task);
    if (column == QLatin1String("startDate"))
        return kxWorkDateText(task.startDate());
    if (column == QLatin1String("finishDate"))
        return kxWorkDateText(task.finishDate());
    if (column == QLatin1String("duration"))
        return task.startDate().isValid() && task.finishDate().isValid()
                   ? kxWorkDurationText(double(task.startDate().secsTo(task.finishDate())))
                   : QString();
    if (column == QLatin1String("fileSize"))
        return KXTaskDisplay::processed(task);
    if (column == QLatin1String("clipDuration")) {
        const std::optional<double> seconds = KXTaskDisplay::clipDurationInSeconds(task);
        return seconds ? kxWorkDurationText(*seconds) : QString();
    }
    return {};
}

KPModelColumns kxWorkModelColumns()
{
    KPModelColumns columns;
    const QStringList titles = KXWorkOutlineModel::columnTitles();
    const QStringList identifiers = KXWorkOutlineModel::columnIdentifiers();
    // Titles and identifiers are paired by index, so the title list must be at least as long as
    // the identifier list.
    for (qsizetype i = 0; i < identifiers.size(); ++i)
        columns.append({titles[i], identifiers[i]});
    return columns;
}

} // namespace

KXWorkOutlineModel::KXWorkOutlineModel(KPTreeController& controller, QObject* parent)
    : KPTreeModel(controller, kxWorkModelColumns(), parent)
{
}

// The position in this list is the column number that data() and headerData() receive, so
// reordering it moves the columns.
QStringList KXWorkOutlineModel::columnIdentifiers()
{
    return {QStringLiteral("readMark"),      QStringLiteral("jobType"),      QStringLiteral("destination"),
            QStringLiteral("startDate"),     QStringLiteral("finishDate"),   QStringLiteral("duration"),
            QStringLiteral("fileSize"),      QStringLiteral("clipDuration"), QStringLiteral("progress"),
            QStringLiteral("remainingTime"), QStringLiteral("scheduledDate")};
}

QStringList KXWorkOutlineModel::columnTitles()
{
    // The read-mark column shows only an icon and has an empty title, which must stay in place to
    // keep the later titles aligned.
    return {QString(),
            QStringLiteral("Job"),
            QStringLiteral("Destination"),
            QStringLiteral("Started"),
            QStringLiteral("Finished"),
            QStringLiteral("Duration"),
            QStringLiteral("Size"),
            QStringLiteral("Clip Duration"),
            QStringLiteral("Progress"),
            QStringLiteral("Remaining"),
            QStringLiteral("Scheduled")};
}

QVariant KXWorkOutlineModel::data(const QModelIndex& index, int role) const
{
    KPTreeNode* node = index.isValid() ? nodeForIndex(index) : nullptr;
    if (!node)
        return {};
    const KPObjectRef object = kpObjectFromValue(node->representedObject());
    const auto* job = dynamic_cast<const KXActivityJob*>(object.get());
    const auto* task = job ? nullptr : dynamic_cast<const KXActivityTask*>(object.get());
    // value() gives an empty string for a column outside the list, which then matches none of the
    // comparisons below.
    const QString column = columnIdentifiers().value(index.column());
    switch (role) {
    case IsJobRole:
        return job != nullptr;
    case ProgressRole:
        if (column != QLatin1String("progress"))
            return {};
        // Unknown progress is reported as 0.0, while other columns give an invalid value, so a
        // caller can tell "not started" from "not a progress cell".
        if (job)
            return job->progress().value_or(0.0);
        if (task)
            return task->progress().value_or(0.0);
        return {};
    case Qt::DecorationRole:
        // Reads the key isRead and not the stored flag, because the selection controller registers
        // that key to include marks not yet written to the store.
        if (job && column == QLatin1String("readMark"))
            return KXReadFlagIconValueTransformer().transformedValue(job->valueForKey(QStringLiteral("isRead")));
        return {};
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        if (job)
            return kxJobText(*job, column);
        if (task)
            return kxTaskText(*task, column);
        return {};
    default:
        return {};
    }
}

QVariant KXWorkOutlineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Inside the column range, roles not handled here give an empty value; vertical headers and
    // sections out of range go to the base class.
    if (orientation == Qt::Horizontal && section >= 0 && section < columnIdentifiers().size()) {
        if (role == KPTableColumns::KPTableColumnIdentifierRole)
            return columnIdentifiers()[section];
        if (role == Qt::DisplayRole)
            return columnTitles()[section];
        return {};
    }
    return QAbstractItemModel::headerData(section, orientation, role);
}
