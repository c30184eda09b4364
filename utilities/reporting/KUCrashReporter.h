#pragma once

#include "utilities/reporting/KULogReader.h"
#include "utilities/reporting/KUReporter.h"

#include <QList>
#include <memory>
#include <optional>

// What a crash report carries: the log readers of the program and its tools, the recent crash
// text, zipped crash logs, run logs, system profile and preferences, and old console messages
// folded into the current run log. The window that shows it comes with the user interface.
class KUCrashReporter : public KUReporter
{
    KP_OBJECT(KUCrashReporter)
public:
    KUCrashReporter();

    // The programs whose logs belong to the report; the application's name by default.
    virtual QStringList applicationNames() const;
    void loadCrashReportReaders();
    void loadRunLogReaders();
    QList<std::shared_ptr<KUCrashLogReader>> crashReportReaders() const { return mCrashReportReaders; }
    QList<std::shared_ptr<KURunLogReader>> runLogReaders() const { return mRunLogReaders; }
    void dropCrashReportReaders() { mCrashReportReaders.clear(); }

    QStringList allCrashReportFilePaths() const;
    QStringList sentCrashReportFilePaths() const;
    QStringList unsentCrashReportFilePaths() const;
    QStringList allRunLogFilePaths() const;
    QStringList sentRunLogFilePaths() const;
    QStringList unsentRunLogFilePaths() const;
    std::optional<QString> crashReportString() const;
    QString runLogString() const;
    std::optional<QString> systemVersion() const;
    std::optional<QStringList> preferencesPaths() const;
    std::optional<QStringList> systemProfilePaths() const;
    // A zip of the files in the private temporary folder (mode 0600); nothing on failure.
    static std::optional<QUrl> createZipFileWithName(const QString& name, const QStringList& paths);
    void logOldLogStatementsFromConsole() const;
    // Extra fields a host adds last (replacing fields of the same name).
    virtual KUReportForm messageData() const { return {}; }

    QString reporterName() const { return mReporterName; }
    void setReporterName(const QString& v) { mReporterName = v; }
    QString reporterEmailAddress() const { return mReporterEmailAddress; }
    void setReporterEmailAddress(const QString& v) { mReporterEmailAddress = v; }

    // Stores name and address in the user defaults ("crashReporterName", "crashReporterEmail").
    void saveDefaults() const;
    // The form of one report, in wire order.
    KUReportForm buildForm(const QString& description);
    // What the form carries, as the user is shown it: field name and what it holds.
    static QList<QPair<QString, QString>> reportContents(const KUReportForm& form);

    // The report endpoint: the user default "crashReportEndpoint", registered from the build.
    static QString crashReportEndpoint();

private:
    QList<std::shared_ptr<KUCrashLogReader>> mCrashReportReaders;
    QList<std::shared_ptr<KURunLogReader>> mRunLogReaders;
    QString mReporterName;
    QString mReporterEmailAddress;
};
