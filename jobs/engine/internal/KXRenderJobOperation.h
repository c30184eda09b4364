#pragma once

#include "jobs/engine/KXJobOperation.h"

#include <QHash>
#include <QStringList>

class KXRenderTask;

inline const QString KXEnforce64TranscodingForProResKey = QStringLiteral("enforce64TranscodingForProRes");

// Runs a render job on the rendering queue: before any task starts it gives every output a
// file name unique in its destination folder and has the render-bundle provider write the
// bundles; then one kvnrender run per task, at most "maxConcurrentRenderTaskCount" at once. A
// task's status becomes an activity-task status with the render tool's error texts; a
// successful task marks its source clips as transcoded.
class KXRenderJobOperation : public KXJobOperation
{
    KP_OBJECT(KXRenderJobOperation)

public:
    explicit KXRenderJobOperation(const KXActivityJob& job);

    // Names the outputs and has the bundles written, in one transaction "pathUniquification";
    // produces no statuses.
    std::optional<QList<QVariantMap>> prepareForActivityTasks(const QList<KXActivityTaskRef>& tasks) override;
    // Each output's destination path then names its file: the first version's clip name made
    // unique among the folder's movie files and the names given earlier in the pass, ".mov" (a
    // "/" in the name becomes "-"). A task without source versions is skipped and the pass goes
    // on.
    void uniquifyDestinationPathsForTasks(const QList<KXActivityTaskRef>& tasks);
    std::optional<QVariantMap> startActivityTask(const KXActivityTaskRef& task) override;
    void taskOperationReceivedStatusInfo(KXLocalTaskOperation* operation, const QVariantMap& statusInfo) override;
    // The status of one task's change, handed to the dispatcher (on the progress queue).
    void processTaskStatusInfo(const QString& uid, const QVariantMap& statusInfo);
    // The activity-task status of a task status; the first one with an exit code ends the task
    // in the shared record and fails it, or marks its clips transcoded.
    virtual QVariantMap activityStatusForStatusInfo(const QString& uid, const QVariantMap& statusInfo);
    void handleSuccesfullRenderTaskWithUUID(const QString& uid, const QVariantMap& statusInfo);
    // Removes the bundles of a task that has ended, finished or failed, and drops its entry.
    void removeRenderBundlesOfTask(const QString& uid);

    // "i386" when a source version's clip comes from an import plug-in that forces a 32-bit
    // render, else "x86_64" (stored with the task; the launch does not use it on Linux).
    static QString architectureForTask(const KXRenderTask& task);

    std::optional<QHash<QString, QStringList>> renderBundles() const;
    void setRenderBundles(const std::optional<QHash<QString, QStringList>>& bundles);

private:
    mutable std::mutex mRenderBundlesLock;
    std::optional<QHash<QString, QStringList>> mRenderBundles; // guarded by mRenderBundlesLock
};
