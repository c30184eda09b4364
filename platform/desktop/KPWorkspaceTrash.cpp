/*
 * Moves local files to the Trash one by one and gives one result for each URL. recycleURLs() runs
 * the same loop on the global thread pool, then queues the completion to the context object's
 * thread.
 */
#include "platform/desktop/KPWorkspaceTrash.h"

#include <QFile>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

namespace KPWorkspace {

QList<RecycleResult> recycleURLsNow(const QList<QUrl>& urls)
{
    QList<RecycleResult> results;
    results.reserve(urls.size());
    for (const QUrl& url : urls) {
        RecycleResult result;
        result.url = url;
        // A URL that is not local or names no existing file still gets a result, with moved false,
        // so results and urls match by index.
        if (url.isLocalFile() && QFile::exists(url.toLocalFile())) {
            QString trashPath;
            result.moved = QFile::moveToTrash(url.toLocalFile(), &trashPath);
            if (result.moved)
                result.trashPath = trashPath;
        }
        results.append(result);
    }
    return results;
}

void recycleURLs(const QList<QUrl>& urls, QObject* context, std::function<void(const QList<RecycleResult>&)> completion)
{
    QPointer<QObject> receiver(context);
    QThreadPool::globalInstance()->start([urls, receiver, completion = std::move(completion)] {
        const QList<RecycleResult> results = recycleURLsNow(urls);
        // The files have been moved by now; a missing context drops only the report.
        if (!completion || !receiver)
            return;
        QMetaObject::invokeMethod(
            receiver.data(),
            [receiver, completion, results] {
                if (receiver)
                    completion(results);
            },
            Qt::QueuedConnection);
    });
}

} // namespace KPWorkspace
