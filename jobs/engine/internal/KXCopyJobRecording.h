#pragma once

#include "model/KXModelForward.h"
#include "platform/store/KPManagedObjectID.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class KDManagedObjectContext;

// What the copy job's lifecycle (KXCopyJobOperation.cpp) shares with its library records
// (KXCopyJobRecords.cpp).

// Raises "Not on the main thread" on any other thread.
void kxCopyJobAssertMainThread();

// A copied destination waiting to be recorded in the library on the main thread.
struct KXCopyResourceRecording
{
    QString path;
    bool isSequence = false;
    KPManagedObjectID taskID;
    QStringList md5Hashes;
    QStringList sha1Hashes;
};

// The recordings of the tool status being handled on this thread (see handleStatusInfo).
extern thread_local QList<KXCopyResourceRecording>* kxCopyStatusRecordings;

// Queues the recordings with the destination recorder, which saves them in a background context
// and then calls handOn with the reason they are not in the library (null when they are).
void kxCopyRecordDestinationsThen(QList<KXCopyResourceRecording> recordings,
                                  std::function<void(const QString& failure)> handOn);
// Main thread: makes every recording queued for the main context in one transaction.
void kxCopyRecordQueuedResources();

QString kxCopySourceFileName(const KXCopyTaskRef& task);
KXCopyTaskRef kxCopyFindTask(KDManagedObjectContext& context, const QString& uid, const QVariant& taskID);
