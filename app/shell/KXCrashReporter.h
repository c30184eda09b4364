#pragma once

#include "utilities/reporting/KUCrashReporter.h"
#include "utilities/reporting/ui/KUCrashReporterWindowController.h"

#include <QUrl>
#include <functional>
#include <optional>

class KDBackupManager;

inline const QString KXIncludeLibraryInCrashReportKey = QStringLiteral("includeXandorackLibraryInCrashReport");
inline const QString KXLibraryAttachmentField = QStringLiteral("LIBRARY_ATTACHMENT");

// The application's crash report: the logs of the copy and archive tools beside its own, and,
// while "includeXandorackLibraryInCrashReport" is on, an encrypted zip of the library database
// as the form field "LIBRARY_ATTACHMENT". The zip is written into the application's support
// folder as "crashReport<yyyy-MM-dd_HHmmss>.kxdb.zip" (a free name when a report of the same
// second left one) and stays there.
class KXCrashReporter : public KUCrashReporter
{
    KP_OBJECT(KXCrashReporter)
public:
    KXCrashReporter() = default;

    QStringList applicationNames() const override;
    KUReportForm messageData() const override;
    // The zip of the library, written now; none while the setting is off or when the backup
    // failed (its error is then shown through the presenter on the main thread). Any thread.
    std::optional<QUrl> attachmentURL() const;

    // The backup manager that writes the zip: the shared model manager's by default (none
    // before the library is open). Tests put one of their own in.
    using BackupManagerProvider = std::function<KDBackupManager*()>;
    static void setBackupManagerProvider(BackupManagerProvider provider);
};

// The report window with the view that lets the user include the library, shown above the
// description while the backups have an encryption password ("backupEncryptionPassword").
class KXCrashReporterWindowController : public KUCrashReporterWindowController
{
    KP_OBJECT(KXCrashReporterWindowController)
public:
    KXCrashReporterWindowController();

    QList<QWidget*> visibleSubviews() const override;
    QWidget* includeLibraryView() const { return mIncludeLibraryView; }
    // Whether the offer is shown whatever the password says (the gallery's page); none follows
    // the password.
    void setOffersLibrary(std::optional<bool> offers) { mOffersLibrary = offers; }

protected:
    void windowDidLoad() override;

private:
    QPointer<QWidget> mIncludeLibraryView;
    std::optional<bool> mOffersLibrary;
};
