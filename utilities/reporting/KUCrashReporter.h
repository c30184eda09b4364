#pragma once

#include "utilities/reporting/KULogReader.h"
#include "utilities/reporting/KUReporter.h"

#include <QList>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

// What a crash report carries: the log readers of the program and its tools, the recent crash
// text, zipped crash logs, run logs, system profile and preferences, and old console messages
// folded into the current run log; and the flow of its window as observable properties, which
// the window (KUCrashReporterWindowController of the interface library) shows and edits:
// "state", "reporterName", "reporterEmailAddress", "reportDescription", "showStartupNotice",
// "showDetails", "didLoad", "windowTitle", "startupNoteText", "windowVisible", "sendEnabled",
// "sendButtonTitle", "progressVisible", "progressIndeterminate", "progressAnimating",
// "progressValue" (0 to 1) and "progressText". Main thread, but for the form, which a worker
// thread builds.
class KPClock;

class KUCrashReporter : public KUReporter
{
    KP_OBJECT(KUCrashReporter)
public:
    enum class State { Created, Shown, Sending, Sent, Failed };

    KUCrashReporter();
    ~KUCrashReporter() override;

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

    QString reporterName() const;
    void setReporterName(const QString& name);
    QString reporterEmailAddress() const;
    void setReporterEmailAddress(const QString& address);
    QString reportDescription() const;
    void setReportDescription(const QString& description);
    bool showStartupNotice() const;
    void setShowStartupNotice(bool show);
    bool showDetails() const;
    void setShowDetails(bool show);
    bool didLoad() const;
    void setDidLoad(bool loaded);
    // The start-up note as the window holds it; "<<ApplicationName>>" stands for the name.
    void setStartupNoteTemplate(const QString& text) { mStartupNoteTemplate = text; }

    State state() const;
    QString windowTitle() const;
    QString startupNoteText() const;
    bool windowVisible() const;
    bool sendEnabled() const;
    QString sendButtonTitle() const;
    bool progressVisible() const;
    bool progressIndeterminate() const;
    bool progressAnimating() const;
    double progressValue() const;
    QString progressText() const;

    // Stores name and address in the user defaults ("crashReporterName", "crashReporterEmail").
    void saveDefaults() const;
    // Name and address from the user defaults.
    void restoreDefaults();
    // The name from the login's full name (no address book here), the address empty.
    void autofillUserInfo();
    // Title, start-up note, progress hidden, Send enabled unless a report is on its way. What
    // the user wrote stays.
    void setupReportWindow();
    // Details shown, no start-up note, name and address from the defaults, an empty
    // description, then the window prepared and shown.
    void showReportWindow();
    void toggleReportDetails();
    // Reads the description here, builds the form on a worker thread and posts it from the
    // main thread to the crash-report endpoint.
    void sendReport();
    // The form of one report, in wire order.
    KUReportForm buildForm(const QString& description);
    // What the form carries, as the user is shown it: field name and what it holds.
    static QList<QPair<QString, QString>> reportContents(const KUReportForm& form);

    // The report endpoint: the user default "crashReportEndpoint", registered from the build.
    static QString crashReportEndpoint();

protected:
    void uploadProgress(qint64 sent, qint64 total) override;
    void didReceiveResponse(int statusCode, const QString& statusText) override;
    void didFinishLoading() override;
    void didFailWithError(const KPError& error) override;

private:
    void sendMessageDataMainThread(const KUReportForm& form);
    void succeed();
    void fail(const KPError& error);
    void setState(State state);

    QList<std::shared_ptr<KUCrashLogReader>> mCrashReportReaders;
    QList<std::shared_ptr<KURunLogReader>> mRunLogReaders;
    QString mStartupNoteTemplate;
    int mStatusCode = 0;
    std::thread mWorker;
    // Main-thread work queued by the worker or the clock checks it: false once this is gone.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
    KPClock* mOrderOutClock = nullptr;
    std::uint64_t mOrderOutTicket = 0;
};
