#pragma once

#include "platform/core/KPObject.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVariant>
#include <chrono>
#include <map>
#include <mutex>
#include <vector>

// Measures named stretches of work, optionally per index (a frame number, say), and reports
// minimum, maximum, average and count per name, or writes the durations as CSV.
//
// There is no shared timer: sharedTimer() gives none and creating the class by name gives none,
// so profiling is off and call sites read
//     if (KVTiming* timer = KVTiming::sharedTimer()) timer->startTiming(name, index);
// A timer is made only by a subclass (a profiling build, the tests).
class KVTiming : public KPObject
{
    KP_OBJECT(KVTiming)

public:
    static KVTiming* sharedTimer() { return nullptr; }
    ~KVTiming() override;

    // Records now as a start (or stop) of the name: under the index, replacing an earlier one of
    // that index, or appended to the name's list when there is no index (an invalid QVariant). A
    // name keeps the kind of its first use; a call of the other kind is ignored.
    void startTiming(const QString& name, const QVariant& index = QVariant());
    void stopTiming(const QString& name, const QVariant& index = QVariant());
    // Adds one measurement to the name's running statistics.
    void addElapsedTime(double seconds, const QString& identifier);

    // "identifier,index,duration,startDate" lines of the indexed names whose stop exists.
    // Written as UTF-8; failures are not reported.
    void saveCSVToFileAtPath(const QString& path) const;
    // One line per index, ascending, with a "<name>-duration" column per name.
    void saveFrameIndexBasedCSVToFileAtPath(const QString& path) const;
    // Adds every completed start and stop pair to the running statistics (again on each call;
    // they are never cleared) and reports them as text.
    QString statistics();

    struct Statistics
    {
        double sumTime = 0;
        double minTime = 0;
        double maxTime = 0;
        qint32 timesCalled = 0;
    };
    QMap<QString, Statistics> statisticsRecords() const;

    KVTiming(const KVTiming&) = delete;
    KVTiming& operator=(const KVTiming&) = delete;

protected:
    KVTiming();

private:
    using Clock = std::chrono::system_clock;
    struct IndexLess
    {
        bool operator()(const QVariant& a, const QVariant& b) const;
    };
    // The starts or stops of one name: by index, or in call order.
    struct Record
    {
        bool indexed = false;
        std::map<QVariant, Clock::time_point, IndexLess> byIndex;
        std::vector<Clock::time_point> inOrder;
    };
    static void record(QMap<QString, Record>& records, const QString& name, const QVariant& index);
    // Calls f(name, index, start, seconds) for every indexed pair, in name and index order.
    template <typename F> void forEachIndexedPair(F f) const;

    QMap<QString, Record> mTimers;
    QMap<QString, Record> mStopTimers;
    mutable std::recursive_mutex mTimerLock;
    QMap<QString, Statistics> mStatistics;
};

// A named event with the time it was recorded.
class KVTimeEvent : public KPObject
{
    KP_OBJECT(KVTimeEvent)

public:
    QDateTime date() const { return mDate; }
    void setDate(const QDateTime& date) { mDate = date; }
    QString type() const { return mType; }
    void setType(const QString& type) { mType = type; }

private:
    QDateTime mDate;
    QString mType;
};

// The process's time-stamped list of named events.
class KVTimeRecorder
{
public:
    static void addEventWithType(const QString& type);
    // Writes "Timestamp,Event" lines (seconds since 1 January 2001 UTC) to "stats-<now>.csv" in
    // the private temporary folder and returns its path; the events are kept. A null string when
    // the file cannot be written.
    static QString saveCsv();
};
