/*
 * Turns one render configuration of a job into an FCP X XML file on disk and reports through a
 * replaceable alert. The job's tasks, its source folder and the configuration are handed to the
 * exporter as object IDs; the text that comes back is parsed once as a check, then written through
 * a temporary file. The alert presenter is the one piece of shared state, and a mutex guards it.
 */
#include "jobs/engine/fcpxml/internal/KXRenderJobFCPXXML.h"

#include "extensions/foundation/KUManagedObjectCopying.h"
#include "extensions/strings/KUStringSequenceCompare.h"
#include "jobs/common/internal/KXJobsLog.h"
#include "jobs/engine/fcpxml/KXGeneralFCPXXMLExporter.h"
#include "logging/KULogger.h"
#include "model/KXActivityTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderJob.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPPathString.h"
#include "platform/core/KPUserDefaults.h"

#include <QSaveFile>
#include <QXmlStreamReader>
#include <mutex>

namespace {
std::mutex& fcpxAlertPresenterMutex()
{
    static std::mutex mutex;
    return mutex;
}

KXRenderJobFCPXXML::AlertPresenter& fcpxAlertPresenter()
{
    static KXRenderJobFCPXXML::AlertPresenter presenter;
    return presenter;
}

// The presenter is copied under the lock and called after its release, so a slow alert holds up no
// other thread and a presenter may itself call setAlertPresenter without deadlocking on the
// non-recursive mutex.
void fcpxShowAlert(const QString& title, const QString& message, const QString& button)
{
    KXRenderJobFCPXXML::AlertPresenter presenter;
    {
        std::lock_guard lock(fcpxAlertPresenterMutex());
        presenter = fcpxAlertPresenter();
    }
    if (presenter) {
        presenter(title, message, button);
        return;
    }
    KU_LOG_FUNCTION(0, "error", KXJobsModuleName, kpFormat(QStringLiteral("%@: %@"), title, message));
}
} // namespace

namespace KXRenderJobFCPXXML {

// An empty presenter is accepted and sends later alerts back to the log.
void setAlertPresenter(AlertPresenter presenter)
{
    std::lock_guard lock(fcpxAlertPresenterMutex());
    fcpxAlertPresenter() = std::move(presenter);
}

void registerDefaults()
{
    KPUserDefaults::standardUserDefaults().registerDefaults({{KXOpenClipsInFCPXAfterExportKey, false}});
}

QString createFCXPXMLForConfiguration(const KXRenderJobRef& job, const KXRenderConfigurationRef& configuration)
{
    registerDefaults();
    // A null configuration or destination ends up as an empty folder path, so the single test
    // below covers both.
    const KXDestinationPathRef destination = configuration ? configuration->destinationPath() : nullptr;
    const QString folderPath = destination ? destination->absolutePath() : QString();
    if (!job || folderPath.isEmpty()) {
        KU_LOG_FUNCTION(0, "error", KXJobsModuleName, QStringLiteral("can't create fcpxml from nothing"));
        return QString();
    }
    const QString path =
        kpStringByAppendingPathComponent(folderPath, kpFormat(QStringLiteral("%@.fcpxml"), KUStringSequenceCompare::UUID()));
    // IDs are passed instead of objects because the exporter reads them in a context of its own.
    // They keep the order of the job's children, and null children are skipped.
    QList<KPManagedObjectID> taskIDs;
    for (const KXActivityTaskRef& task : job->children())
        if (task)
            taskIDs.append(KUManagedObjectCopying::permanentObjectID(task));
    const KXFolderRef folder = job->sourceFolder();
    // No options dictionary is given, which turns every export option on.
    const std::optional<QString> document = KXGeneralFCPXXMLExporter().fcpXmlForRenderTaskIDs(
        taskIDs, KUManagedObjectCopying::permanentObjectID(configuration),
        folder ? KUManagedObjectCopying::permanentObjectID(folder) : KPManagedObjectID(), std::nullopt);
    if (!document)
        return QString();
    // Under a temporary name, renamed when complete: a failed write leaves no file that looks
    // complete.
    QSaveFile file(path);
    const QByteArray bytes = document->toUtf8();
    // What is written must be a document an XML reader takes; one that is not is not written.
    QXmlStreamReader reader(bytes);
    // atEnd() also becomes true at the first error, so malformed text ends the loop too.
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError()) {
        KU_LOG_FUNCTION(
            0, "error", KXJobsModuleName,
            kpFormat(QStringLiteral("couldn't write fcpxml file %@: the document is not well-formed XML (line %lld: %@)"),
                     path, reader.lineNumber(), reader.errorString()));
        return QString();
    }
    // The order matters: commit() renames the file only after a complete write. On an earlier
    // failure the QSaveFile is destroyed uncommitted, which discards the temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        KU_LOG_FUNCTION(0, "error", KXJobsModuleName,
                        kpFormat(QStringLiteral("couldn't write fcpxml file %@: %@"), path, file.errorString()));
        return QString();
    }
    // Runs after the commit, so the file exists by then; the alert does not change the path
    // returned.
    if (KPUserDefaults::standardUserDefaults().boolForKey(KXOpenClipsInFCPXAfterExportKey))
        openFCPXXMLFileURL(QUrl::fromLocalFile(path));
    return path;
}

void openFCPXXMLFileURL(const QUrl&)
{
    fcpxShowAlert(QStringLiteral("Could not open file with Final Cut Pro X"),
                  QStringLiteral("Make sure Final Cut Pro X is running"), QStringLiteral("OK"));
}

} // namespace KXRenderJobFCPXXML
