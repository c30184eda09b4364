/*
 * Keeps wall-clock times of starts and stops under names and turns them into durations only when a
 * report is asked for. Starts and stops go through record() into two separate maps; the reports
 * then pair them by index, or by position for names without one. The timer's maps share one lock,
 * which must be recursive because statistics() calls addElapsedTime() while holding it. The event
 * recorder at the end is independent of the timers and has its own process-wide list and lock.
 */
#include "utilities/reporting/KVTiming.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPValue.h"

#include <QFile>
#include <QList>
#include <QTimeZone>
#include <algorithm>

KP_REGISTER_SINGLETON_CLASS(KVTiming, KPObject, []() -> std::shared_ptr<KPObject> { return nullptr; });
KP_REGISTER_CLASS(KVTimeEvent, KPObject);

namespace {

// Signed: a stop recorded before its start gives negative seconds.
double secondsBetween(std::chrono::system_clock::time_point start, std::chrono::system_clock::time_point stop)
{
    return std::chrono::duration<double>(stop - start).count();
}

QDateTime dateOf(std::chrono::system_clock::time_point time)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}

void writeText(const QString& path, const QString& text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toUtf8());
}

} // namespace

KVTiming::KVTiming() = default;

KVTiming::~KVTiming() = default;

// Orders the keys of the index maps. Indexes that compare as equivalent share one entry, so the
// int 1 and the double 1.0 are the same index.
bool KVTiming::IndexLess::operator()(const QVariant& a, const QVariant& b) const
{
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order == QPartialOrdering::Less)
        return true;
    // Equivalent values must answer false in both directions, or std::map loses the strict
    // ordering it relies on.
    if (order == QPartialOrdering::Greater || order == QPartialOrdering::Equivalent)
        return false;
    // Values without an order of their own: by type, then by text.
    if (a.typeId() != b.typeId())
        return a.typeId() < b.typeId();
    return kpDescription(a) < kpDescription(b);
}

void KVTiming::record(QMap<QString, Record>& records, const QString& name, const QVariant& index)
{
    // Taken before the map work, so a stop does not count its own lookup and insertion.
    const Clock::time_point now = Clock::now();
    const bool indexed = index.isValid();
    auto it = records.find(name);
    if (it == records.end()) {
        // The kind is fixed separately in the start map and in the stop map. If the two differ for
        // a name, both reports pass over that name.
        it = records.insert(name, Record());
        it->indexed = indexed;
    } else if (it->indexed != indexed) {
        return;
    }
    if (indexed)
        it->byIndex[index] = now;
    else
        it->inOrder.push_back(now);
}

void KVTiming::startTiming(const QString& name, const QVariant& index)
{
    std::lock_guard lock(mTimerLock);
    record(mTimers, name, index);
}

void KVTiming::stopTiming(const QString& name, const QVariant& index)
{
    std::lock_guard lock(mTimerLock);
    record(mStopTimers, name, index);
}

void KVTiming::addElapsedTime(double seconds, const QString& identifier)
{
    std::lock_guard lock(mTimerLock);
    auto it = mStatistics.find(identifier);
    if (it == mStatistics.end()) {
        // The first measurement seeds all three times; starting the minimum from zero would keep
        // it at zero for positive durations.
        mStatistics.insert(identifier, Statistics{seconds, seconds, seconds, 1});
        return;
    }
    it->sumTime += seconds;
    it->maxTime = std::max(it->maxTime, seconds);
    it->minTime = std::min(it->minTime, seconds);
    ++it->timesCalled;
}

// Takes no lock itself, so the caller must hold mTimerLock. The callback must leave mTimers and
// mStopTimers alone, since they are being iterated; changing mStatistics, as statistics() does, is
// fine.
template <typename F> void KVTiming::forEachIndexedPair(F f) const
{
    for (auto name = mTimers.cbegin(); name != mTimers.cend(); ++name) {
        const auto stops = mStopTimers.constFind(name.key());
        if (!name->indexed || stops == mStopTimers.cend() || !stops->indexed)
            continue;
        for (const auto& [index, start] : name->byIndex) {
            // An index that was started but not stopped yields no call, and a stop without a start
            // is never looked at.
            const auto stop = stops->byIndex.find(index);
            if (stop != stops->byIndex.end())
                f(name.key(), index, start, secondsBetween(start, stop->second));
        }
    }
}

QString KVTiming::statistics()
{
    std::lock_guard lock(mTimerLock);
    forEachIndexedPair([this](const QString& name, const QVariant&, Clock::time_point, double seconds) {
        addElapsedTime(seconds, name);
    });
    for (auto name = mTimers.cbegin(); name != mTimers.cend(); ++name) {
        const auto stops = mStopTimers.constFind(name.key());
        if (name->indexed || stops == mStopTimers.cend() || stops->indexed)
            continue;
        // The first start goes with the first stop, the second with the second, and so on,
        // whatever the nesting. Three starts and two stops give two pairs, and the last start is
        // left out.
        const size_t pairs = std::min(name->inOrder.size(), stops->inOrder.size());
        for (size_t i = 0; i < pairs; ++i)
            addElapsedTime(secondsBetween(name->inOrder[i], stops->inOrder[i]), name.key());
    }
    const QString rule = QString(40, QLatin1Char('=')) + QLatin1Char('\n');
    QString text = QStringLiteral("\n") + rule + QStringLiteral("Statistics:\n") + rule;
    for (auto it = mStatistics.cbegin(); it != mStatistics.cend(); ++it) {
        text += it.key() + QLatin1Char('\n');
        text += kpFormat("# of Calls:\t %d\t\t", it->timesCalled);
        // No division by zero: an entry is created with a count of 1 and the count only grows.
        text += kpFormat("avgTime:\t %f\t\t", it->sumTime / it->timesCalled);
        text += kpFormat("maxTime:\t %f\t\t", it->maxTime);
        text += kpFormat("minTime:\t %f\n", it->minTime);
        text += QString(38, QLatin1Char('-')) + QLatin1Char('\n');
    }
    return text + rule;
}

QMap<QString, KVTiming::Statistics> KVTiming::statisticsRecords() const
{
    std::lock_guard lock(mTimerLock);
    return mStatistics;
}

void KVTiming::saveCSVToFileAtPath(const QString& path) const
{
    QString text = QStringLiteral("identifier,index,duration,startDate\n");
    {
        // The lock covers only the building of the text, so timing calls on other threads do not
        // wait for the disk.
        std::lock_guard lock(mTimerLock);
        forEachIndexedPair([&](const QString& name, const QVariant& index, Clock::time_point start, double seconds) {
            text += kpFormat("%@,%@,%f,%@\n", name, index, seconds, dateOf(start));
        });
    }
    writeText(path, text);
}

void KVTiming::saveFrameIndexBasedCSVToFileAtPath(const QString& path) const
{
    // Index to (name, duration) entries, one per name.
    std::map<QVariant, QList<QPair<QString, double>>, IndexLess> table;
    QStringList columns;
    {
        std::lock_guard lock(mTimerLock);
        forEachIndexedPair([&](const QString& name, const QVariant& index, Clock::time_point, double seconds) {
            // A row appears only through a completed pair, so an index that no name finished has
            // no line in the file.
            auto& entries = table[index];
            if (std::none_of(entries.cbegin(), entries.cend(), [&](const auto& e) { return e.first == name; }))
                entries.append({name, seconds});
        });
        // Every started name gets a column, including names without an index and names never
        // stopped; their cells are filled with 0.0 below.
        columns = mTimers.keys();
    }
    QString text = QStringLiteral("index");
    for (const QString& column : columns)
        text += kpFormat(",%@-duration", column);
    text += QLatin1Char('\n');
    for (const auto& [index, entries] : table) {
        text += kpFormat("%@", index);
        for (const QString& column : columns) {
            const auto found =
                std::find_if(entries.cbegin(), entries.cend(), [&](const auto& e) { return e.first == column; });
            text += found == entries.cend() ? QStringLiteral(",0.0") : kpFormat(",%@", found->second);
        }
        text += QLatin1Char('\n');
    }
    writeText(path, text);
}

namespace {
struct EventList
{
    std::mutex mutex;
    QList<std::shared_ptr<KVTimeEvent>> events;
};

EventList& eventList()
{
    // Never deleted, so events can still be added while other static objects are being destroyed.
    static EventList* list = new EventList;
    return *list;
}

// Seconds from 1970 to the platform's reference date, 1 January 2001 UTC.
constexpr double kReferenceDateOffset = 978307200.0;
} // namespace

void KVTimeRecorder::addEventWithType(const QString& type)
{
    auto event = std::make_shared<KVTimeEvent>();
    event->setType(type);
    // Stamped before the lock is taken, so with several threads the list order can differ slightly
    // from the time order.
    event->setDate(QDateTime::currentDateTimeUtc());
    EventList& list = eventList();
    std::lock_guard lock(list.mutex);
    list.events.append(std::move(event));
}

QString KVTimeRecorder::saveCsv()
{
    QString text = QStringLiteral("Timestamp,Event\n");
    {
        EventList& list = eventList();
        std::lock_guard lock(list.mutex);
        // Milliseconds since 1970 become seconds since 2001: 978307201500 is written as 1.500000.
        for (const auto& event : list.events)
            text += kpFormat("%f,%@\n", event->date().toMSecsSinceEpoch() / 1000.0 - kReferenceDateOffset,
                             event->type());
    }
    const QString folder = KPFolders::temporaryDirectory();
    if (folder.isEmpty())
        return QString();
    const QString path = folder + kpFormat("/stats-%@.csv", QDateTime::currentDateTimeUtc());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0)
        return QString();
    return path;
}
