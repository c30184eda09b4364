/*
 * Saves the records of many runs in shared library transactions. recordThen() appends an item to a
 * mutex-guarded list and starts a drain only when none is active; the drain takes the whole list
 * at once, saves it, then calls each item's hand-on with null or the reason it failed. When a
 * group of several can't be saved, its records run again one by one, so a Record must bear being
 * called twice. Records and hand-ons run in an operation of the shared queue, not inside
 * recordThen().
 */
#include "jobs/engine/internal/KXGroupedRecords.h"

#include "datastore/KDManagedObjectContext.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/common/internal/KXJobsLog.h"
#include "logging/KULogger.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPOperationQueue.h"

#include <QList>
#include <mutex>

namespace {
struct KXGroupedRecordsItem
{
    QString contextName;
    KXGroupedRecords::Record record;
    KXGroupedRecords::HandOn handOn;
};

struct KXGroupedRecordsQueue
{
    std::mutex mutex;
    QList<KXGroupedRecordsItem> items; // guarded by mutex
    bool draining = false;             // guarded by mutex
    KPOperationQueue* queue = nullptr;
};

KXGroupedRecordsQueue& kxGroupedRecordsQueue()
{
    static KXGroupedRecordsQueue* shared = [] {
        auto* q = new KXGroupedRecordsQueue; // lives until the process ends
        q->queue = new KPOperationQueue();
        q->queue->setName(QStringLiteral("groupedRecords"));
        // A drain that has just cleared draining may still be returning when the next one is
        // added; a width of one keeps the two from overlapping.
        q->queue->setMaxConcurrentOperationCount(1);
        return q;
    }();
    return *shared;
}

class KXGroupedRecordsDrain : public KPOperation
{
public:
    explicit KXGroupedRecordsDrain(std::function<void()> work) : mWork(std::move(work)) {}
    void main() override { mWork(); }

private:
    std::function<void()> mWork;
};

QString kxGroupedSaveFailureText(std::exception_ptr exception)
{
    try {
        std::rethrow_exception(exception);
    } catch (const KDSaveFailedException& failed) {
        // The first of the two entries that holds a real error supplies the text; without one, or
        // for another exception type, the general text below is used.
        for (const char* key : {"naiveSaveError", "conflictMergeError"}) {
            const QVariant error = failed.userInfo().value(QLatin1String(key));
            if (error.canConvert<KPError>() && !error.value<KPError>().isNull())
                return error.value<KPError>().localizedDescription();
        }
    } catch (...) {
    }
    return KPOperation::exceptionText(exception);
}

// Makes the items' records in one saved transaction; null when it was saved, else the reason,
// the context rolled back. failures gets each item's own reason (null for the others).
QString kxGroupedSave(const QList<KXGroupedRecordsItem>& items, QStringList* failures)
{
    failures->clear();
    // A group is saved under the first item's context name, so items must not be empty; a retry
    // alone uses the item's own name.
    KXJobsModelAccess::BackgroundContext background(items.first().contextName);
    KDManagedObjectContext* context = background.context();
    if (!context)
        return QStringLiteral("the library is not open");
    // A save that fails is reported on the runs it concerns.
    context->setAbortOnFlushError(false);
    QString failure;
    try {
        KXJobsModelAccess::Transaction transaction(context);
        for (const KXGroupedRecordsItem& item : items) {
            QString text;
            try {
                text = item.record(*context);
            } catch (...) {
                text = KPOperation::exceptionText(std::current_exception());
            }
            failures->append(text);
        }
        transaction.end();
        // Changes left after the end mean that the save did not take although nothing was thrown,
        // so this counts as a failure and is rolled back too.
        if (context->hasChanges())
            failure = QStringLiteral("the library kept the records unsaved");
    } catch (...) {
        failure = kxGroupedSaveFailureText(std::current_exception());
    }
    if (!failure.isNull()) {
        KU_LOG_FUNCTION(
            0, "error", KXJobsModuleName,
            kpFormat(QStringLiteral("Saving the records of %@ runs failed: %@"), QString::number(items.size()), failure));
        context->rollback();
    }
    failures->resize(items.size());
    return failure;
}

void kxGroupedDrain()
{
    KXGroupedRecordsQueue& shared = kxGroupedRecordsQueue();
    for (;;) {
        QList<KXGroupedRecordsItem> items;
        {
            std::lock_guard lock(shared.mutex);
            // The empty check and the reset share one lock. With a later reset, an item appended
            // in between would see draining still true, start no drain and stay in the list.
            if (shared.items.isEmpty()) {
                shared.draining = false;
                return;
            }
            items.swap(shared.items);
        }
        QStringList failures;
        const QString together = kxGroupedSave(items, &failures);
        if (!together.isNull() && items.size() > 1) {
            // If only the second of three records breaks the save, the retries give null, its
            // reason, null: the first and third are saved after all.
            for (qsizetype i = 0; i < items.size(); ++i) {
                QStringList alone;
                const QString own = kxGroupedSave({items.at(i)}, &alone);
                failures[i] = own.isNull() ? alone.value(0) : own;
            }
        } else if (!together.isNull()) {
            failures[0] = together;
        }
        for (qsizetype i = 0; i < items.size(); ++i) {
            // No lock is held here, so a hand-on may call recordThen() again: its item joins the
            // list and the next pass takes it.
            try {
                items.at(i).handOn(failures.at(i));
            } catch (...) {
                KU_LOG_FUNCTION(0, "error", KXJobsModuleName,
                                kpFormat(QStringLiteral("Handing on a run's status failed: %@"),
                                         KPOperation::exceptionText(std::current_exception())));
            }
        }
    }
}
} // namespace

void KXGroupedRecords::recordThen(const QString& contextName, Record record, HandOn handOn)
{
    KXGroupedRecordsQueue& shared = kxGroupedRecordsQueue();
    {
        std::lock_guard lock(shared.mutex);
        shared.items.append({contextName, std::move(record), std::move(handOn)});
        if (shared.draining)
            return;
        shared.draining = true;
    }
    shared.queue->addOperation(std::make_shared<KXGroupedRecordsDrain>(kxGroupedDrain));
}
