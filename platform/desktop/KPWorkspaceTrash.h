#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

class QObject;

// Moving files to the desktop's Trash (the freedesktop Trash in the data home, or the
// volume's own ".Trash-<uid>" on another volume), each file on its own.
namespace KPWorkspace {

struct RecycleResult
{
    QUrl url;
    bool moved = false;
    QString trashPath; // where the file went; empty when it did not move
};

// Moves every file now, in the order given; a file that cannot be moved (missing, no right, no
// Trash on its volume) stays where it is and says so. Any thread.
QList<RecycleResult> recycleURLsNow(const QList<QUrl>& urls);
// The same on a worker thread; the completion runs with every file's result on the thread of
// the context object, and not at all once the context is gone.
void recycleURLs(const QList<QUrl>& urls, QObject* context, std::function<void(const QList<RecycleResult>&)> completion);

} // namespace KPWorkspace
