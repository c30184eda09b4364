/*
 * Adds the library database to the crash report and builds the checkbox with which the user agrees
 * to it. The checkbox writes a user default; messageData() calls attachmentURL(), which reads that
 * default, has a backup manager write the zip and hands back its file URL for the form. The
 * manager comes from a replaceable provider guarded by a mutex, or else from the shared model
 * manager. When no zip can be written, the error is logged and shown, and the report goes on
 * without the field.
 */
#include "app/shell/KXCrashReporter.h"

#include "app/shell/KXAppLog.h"
#include "datastore/KDBackupManager.h"
#include "logging/KULogger.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXModelManager.h"
#include "utilities/files/KUPathUtility.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <mutex>

namespace {
std::mutex sKXBackupProviderLock;
KXCrashReporter::BackupManagerProvider& kxBackupProvider()
{
    // Allocated once and never freed, so the provider can still be used while static objects are
    // being destroyed. Callers hold sKXBackupProviderLock while they use the reference.
    static auto* provider = new KXCrashReporter::BackupManagerProvider;
    return *provider;
}

KDBackupManager* kxCurrentBackupManager()
{
    // The lock is held during the provider's call too. A provider must not call
    // setBackupManagerProvider(), because the mutex is not recursive.
    std::lock_guard guard(sKXBackupProviderLock);
    if (kxBackupProvider())
        return kxBackupProvider()();
    KXModelManager* manager = KXModelManager::existingSharedModelManager();
    return manager ? manager->backupManager() : nullptr;
}

// "crashReport<yyyy-MM-dd_HHmmss>.kxdb.zip" in the folder, with "-2", "-3", … before the
// extension when an earlier report of the same second left its zip there.
QString kxFreeAttachmentPath(const QString& folder)
{
    const QString stem =
        QStringLiteral("crashReport") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
    const QDir dir(folder);
    QString path = dir.filePath(stem + QStringLiteral(".kxdb.zip"));
    // The unnumbered name counts as the first, hence the start at 2: with stem.kxdb.zip and
    // stem-2.kxdb.zip taken, the result is stem-3.kxdb.zip.
    for (int number = 2; QFileInfo::exists(path); ++number)
        path = dir.filePath(kpFormat("%@-%i.kxdb.zip", stem, number));
    return path;
}

void kxShowBackupError(const KPError& error)
{
    // The error is captured by value, so the block does not depend on the caller's own KPError
    // still existing when it runs.
    KPMainThread::perform([error] {
        KPAlert alert;
        alert.messageText = QStringLiteral("The library could not be attached to the report");
        alert.informativeText = error.localizedDescription();
        alert.buttons = {QStringLiteral("OK")};
        KPPresenter::shared().presentAlert(alert, nullptr, [](int) {});
    });
}
} // namespace

void KXCrashReporter::setBackupManagerProvider(BackupManagerProvider provider)
{
    std::lock_guard guard(sKXBackupProviderLock);
    // An empty provider brings the shared model manager back, since kxCurrentBackupManager() tests
    // the provider before calling it.
    kxBackupProvider() = std::move(provider);
}

QStringList KXCrashReporter::applicationNames() const
{
    QStringList names = KUCrashReporter::applicationNames();
    names << QStringLiteral("kvncopy") << QStringLiteral("kvnarchive");
    return names;
}

KUReportForm KXCrashReporter::messageData() const
{
    KUReportForm data = KUCrashReporter::messageData();
    // Each call with the setting on has another zip written, so building the form twice for one
    // report costs two backups and leaves two files.
    if (const std::optional<QUrl> url = attachmentURL())
        kuSetIfPresent(data, KXLibraryAttachmentField, *url);
    return data;
}

std::optional<QUrl> KXCrashReporter::attachmentURL() const
{
    if (!KPUserDefaults::standardUserDefaults().boolForKey(KXIncludeLibraryInCrashReportKey))
        return std::nullopt;
    const QString folder = KUPathUtility::applicationSupportFolder();
    QDir().mkpath(folder);
    const QString path = kxFreeAttachmentPath(folder);
    KPError error;
    KDBackupManager* backups = kxCurrentBackupManager();
    // Without a manager the error is made here, so that the log and the alert below have a text;
    // the || then skips the backup call.
    if (!backups)
        error = KPError(KPCocoaErrorDomain, 4, {{KPLocalizedDescriptionKey, QStringLiteral("The library is not open.")}});
    // The outcome decides: a report never carries an empty part for a zip that was not written.
    if (!backups || !backups->backupDataModelToPath(path, true, &error)) {
        KU_LOG_ERROR(KXAppLogModule,
                     kpFormat("The library could not be attached to the crash report: %@", error.localizedDescription()));
        kxShowBackupError(error);
        return std::nullopt;
    }
    return QUrl::fromLocalFile(path);
}

KXCrashReporterWindowController::KXCrashReporterWindowController()
    : KUCrashReporterWindowController(std::make_shared<KXCrashReporter>())
{
}

void KXCrashReporterWindowController::windowDidLoad()
{
    KUCrashReporterWindowController::windowDidLoad();
    // The window is the parent and owns the view. mIncludeLibraryView is a QPointer and turns null
    // when the view is deleted.
    auto* view = new QWidget(window());
    view->setObjectName(QStringLiteral("includeLibraryView"));
    view->resize(window()->width(), 36);
    auto* layout = new QHBoxLayout(view);
    auto* include = new QCheckBox(QStringLiteral("Include my library (encrypted) to help find the problem"), view);
    // Set before the signal is connected, so showing the stored value does not write it back.
    include->setChecked(KPUserDefaults::standardUserDefaults().boolForKey(KXIncludeLibraryInCrashReportKey));
    QObject::connect(include, &QCheckBox::toggled, include,
                     [](bool on) { KPUserDefaults::standardUserDefaults().setBool(on, KXIncludeLibraryInCrashReportKey); });
    layout->addWidget(include);
    view->hide();
    mIncludeLibraryView = view;
}

QList<QWidget*> KXCrashReporterWindowController::visibleSubviews() const
{
    QList<QWidget*> views = KUCrashReporterWindowController::visibleSubviews();
    // Without a password no encrypted copy can be made: the offer is not shown.
    const bool offers = mOffersLibrary.value_or(!KDBackupManager::backupEncryptionPassword().isEmpty());
    if (!mIncludeLibraryView || !offers)
        return views;
    // Inserting at the description's index puts the checkbox directly above it: [a, description,
    // b] becomes [a, checkbox, description, b]. When the description is not listed, the checkbox
    // is left out as well.
    const qsizetype at = userDescriptionView ? views.indexOf(userDescriptionView.data()) : -1;
    if (at >= 0)
        views.insert(at, mIncludeLibraryView.data());
    return views;
}
