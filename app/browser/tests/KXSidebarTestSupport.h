#pragma once

#include "app/shell/KXFileOpenController.h"

#include <QList>
#include <QStringList>

class KPOperationQueue;

// Records the paths it is asked to offload.
class KXRecordingFileOpenController : public KXFileOpenController
{
public:
    explicit KXRecordingFileOpenController(QList<QStringList>* record) : mRecord(record) {}
    int openFilesForOffload(const QStringList& paths) override;

private:
    QList<QStringList>* mRecord;
};

// The operations the main operation queue gained while it lives: the queue is held meanwhile and
// the operations dropped at the end.
struct KXQueuedOperations
{
    KXQueuedOperations();
    ~KXQueuedOperations();
    // Their class names, in order.
    QStringList added() const;
    KPOperationQueue& queue;
    qsizetype before = 0;
};
