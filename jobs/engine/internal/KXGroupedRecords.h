#pragma once

#include <QString>
#include <functional>

class KDManagedObjectContext;

// The library records of finished runs, made off the runs' threads by one worker in shared
// saves: the worker takes every record queued while it saved the last ones, makes them in one
// transaction of a background context (whose save waits until the main thread has merged it)
// and only then hands on each record's status, in the order they were queued. When the shared
// save fails, each record is made again on its own, so that one record that cannot be saved
// costs no other its place. A run's thread goes on to its next run while its record is saved.
namespace KXGroupedRecords {
// Makes one run's records in the context (inside a transaction); null on success, else the
// reason they could not be made.
using Record = std::function<QString(KDManagedObjectContext& context)>;
// Hands on the run's status once its records are saved: failure is null, else the reason they
// are not in the library. Called on the worker's thread.
using HandOn = std::function<void(const QString& failure)>;

void recordThen(const QString& contextName, Record record, HandOn handOn);
} // namespace KXGroupedRecords
