#pragma once

#include "utilities/reporting/KUReporter.h"

#include <cstdint>
#include <memory>

class KPClock;

// A bug report or feature request: name, address, title, type, description and one file,
// posted as a form to the bug-report endpoint or opened as a message in the mail client. The
// window (KUBugReporterWindowController of the interface library) shows and edits its
// observable properties: "state", "reporterName", "reporterEmailAddress", "reportTitle",
// "reportType", "reportAttachment", "reportDescription", "windowVisible", "sendEnabled",
// "openInMailEnabled", "sendButtonTitle", "progressVisible", "progressAnimating" and
// "progressText". Main thread only.
class KUBugReporter : public KUReporter
{
    KP_OBJECT(KUBugReporter)
public:
    enum class State { Closed, Open, Sending, Sent, Failed };

    KUBugReporter();
    ~KUBugReporter() override;

    static inline const QString kBugReport = QStringLiteral("Bug Report");
    static inline const QString kFeatureRequest = QStringLiteral("Feature Request");

    QString reporterName() const;
    void setReporterName(const QString& name);
    QString reporterEmailAddress() const;
    void setReporterEmailAddress(const QString& address);
    QString reportTitle() const;
    void setReportTitle(const QString& title);
    QString reportType() const;
    // A new type puts its template in the description ("Bug Report", "Feature Request").
    void setReportType(const QString& type);
    QString reportAttachment() const;
    void setReportAttachment(const QString& path);
    QString reportDescription() const;
    void setReportDescription(const QString& description);

    // The description templates, as the window holds them.
    QString defaultBugReport() const { return mDefaultBugReport; }
    QString defaultFeatureRequest() const { return mDefaultFeatureRequest; }
    void setDescriptionTemplates(const QString& bugReport, const QString& featureRequest);

    State state() const;
    bool windowVisible() const;
    bool sendEnabled() const;
    bool openInMailEnabled() const;
    QString sendButtonTitle() const;
    bool progressVisible() const;
    bool progressAnimating() const;
    QString progressText() const;

    // Every field reset, type "Bug Report", buttons enabled, the window shown.
    void showReportWindow();
    // The mail text of the report.
    QString bugReport() const;
    // The form fields in wire order; the attachment (tilde expanded) only when it is a file.
    KUReportForm reportForm() const;
    void sendReport();
    // Hides the window and hands the report to the mail client.
    void showReportInMail();
    // Where the attachment panel starts: the desktop folder.
    static QString attachmentFolder();

    // The settings "bugReportEndpoint" and "supportEmailAddress", registered from the build.
    static QString bugReportEndpoint();
    static QString supportEmailAddress();

protected:
    void didReceiveResponse(int statusCode, const QString& statusText) override;
    void didFinishLoading() override;
    void didFailWithError(const KPError& error) override;

private:
    void fail(const KPError& error);

    QString mDefaultBugReport;
    QString mDefaultFeatureRequest;
    int mStatusCode = 0;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
    KPClock* mOrderOutClock = nullptr;
    std::uint64_t mOrderOutTicket = 0;
};
