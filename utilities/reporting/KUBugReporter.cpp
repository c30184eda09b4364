/*
 * Keeps the fields of a bug report and the state of its window as stored keys, and sends the
 * report over HTTP or hands it to the mail client. showReportWindow() resets the form and opens
 * it, and sendReport() moves the state to Sending and posts the form. The connection then calls
 * back: didReceiveResponse() notes the status, and didFinishLoading() or didFailWithError() ends
 * in Sent or Failed. After a success the window is hidden by a scheduled callback, and after a
 * failure the buttons work again for another try.
 */
#include "utilities/reporting/KUBugReporter.h"

#include "logging/KULogger.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPClock.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPUserDefaults.h"
#include "utilities/KUUtilitiesErrors.h"
#include "utilities/reporting/KUReportKeys.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef KORVANE_BUG_REPORT_ENDPOINT
// Used only when the build defines no endpoint of its own; bugReporterSetting() registers the
// value as the default for its key.
#define KORVANE_BUG_REPORT_ENDPOINT ""
#endif
#ifndef KORVANE_SUPPORT_EMAIL_ADDRESS
#define KORVANE_SUPPORT_EMAIL_ADDRESS ""
#endif

KP_REGISTER_CLASS(KUBugReporter, KUReporter);

namespace {

const QString kRule = QStringLiteral("---------------------------------------------------------------------------\n");

QString bugReporterApplicationName()
{
    return KPBundle::mainBundle().name();
}

QString applicationVersion()
{
    return KPBundle::mainBundle().version();
}

// Expands only the user's own home folder: with home /home/me, "~/a.txt" becomes /home/me/a.txt,
// as mid(1) keeps the slash. Forms such as "~other/a.txt" come back unchanged.
QString expandingTilde(const QString& path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// The built-in value is registered before the key is read, so that the key has a default at that
// moment.
QString bugReporterSetting(const QString& key, const char* built)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    defaults.registerDefaults({{key, QString::fromUtf8(built)}});
    return defaults.stringForKey(key);
}

} // namespace

// Declares each key with its starting value. The type starts empty, so the first
// setReportType(kBugReport) counts as a change and fills in the template.
KUBugReporter::KUBugReporter()
{
    declareStoredKey(KUReportKeys::state, int(State::Closed));
    declareStoredKey(KUReportKeys::reporterName, QString());
    declareStoredKey(KUReportKeys::reporterEmailAddress, QString());
    declareStoredKey(KUReportKeys::reportTitle, QString());
    declareStoredKey(KUReportKeys::reportType, QString());
    declareStoredKey(KUReportKeys::reportAttachment, QString());
    declareStoredKey(KUReportKeys::reportDescription, QString());
    declareStoredKey(KUReportKeys::windowVisible, false);
    declareStoredKey(KUReportKeys::sendEnabled, true);
    declareStoredKey(KUReportKeys::openInMailEnabled, true);
    declareStoredKey(KUReportKeys::sendButtonTitle, QStringLiteral("Send"));
    declareStoredKey(KUReportKeys::progressVisible, false);
    declareStoredKey(KUReportKeys::progressAnimating, false);
    declareStoredKey(KUReportKeys::progressText, QString());
}

// The flag is cleared first, so a hide callback that still runs returns before it touches this
// object; a pending one is then cancelled on the clock that holds it.
KUBugReporter::~KUBugReporter()
{
    *mAlive = false;
    if (mOrderOutTicket)
        KPClock::cancel(mOrderOutClock, mOrderOutTicket);
}

// The accessors from here on keep no members of their own: they read and write the stored keys,
// the same values that the rest of the class sets directly.
QString KUBugReporter::reporterName() const
{
    return storedValue(KUReportKeys::reporterName).toString();
}
void KUBugReporter::setReporterName(const QString& name)
{
    setStoredValue(KUReportKeys::reporterName, name);
}
QString KUBugReporter::reporterEmailAddress() const
{
    return storedValue(KUReportKeys::reporterEmailAddress).toString();
}
void KUBugReporter::setReporterEmailAddress(const QString& address)
{
    setStoredValue(KUReportKeys::reporterEmailAddress, address);
}
QString KUBugReporter::reportTitle() const
{
    return storedValue(KUReportKeys::reportTitle).toString();
}
void KUBugReporter::setReportTitle(const QString& title)
{
    setStoredValue(KUReportKeys::reportTitle, title);
}
QString KUBugReporter::reportType() const
{
    return storedValue(KUReportKeys::reportType).toString();
}
QString KUBugReporter::reportAttachment() const
{
    return storedValue(KUReportKeys::reportAttachment).toString();
}
void KUBugReporter::setReportAttachment(const QString& path)
{
    setStoredValue(KUReportKeys::reportAttachment, path);
}
QString KUBugReporter::reportDescription() const
{
    return storedValue(KUReportKeys::reportDescription).toString();
}
void KUBugReporter::setReportDescription(const QString& description)
{
    setStoredValue(KUReportKeys::reportDescription, description);
}
KUBugReporter::State KUBugReporter::state() const
{
    // The state is stored as an int and cast back here, so writers must store int(State::...)
    // under this key.
    return State(storedValue(KUReportKeys::state).toInt());
}
bool KUBugReporter::windowVisible() const
{
    return storedValue(KUReportKeys::windowVisible).toBool();
}
bool KUBugReporter::sendEnabled() const
{
    return storedValue(KUReportKeys::sendEnabled).toBool();
}
bool KUBugReporter::openInMailEnabled() const
{
    return storedValue(KUReportKeys::openInMailEnabled).toBool();
}
QString KUBugReporter::sendButtonTitle() const
{
    return storedValue(KUReportKeys::sendButtonTitle).toString();
}
bool KUBugReporter::progressVisible() const
{
    return storedValue(KUReportKeys::progressVisible).toBool();
}
bool KUBugReporter::progressAnimating() const
{
    return storedValue(KUReportKeys::progressAnimating).toBool();
}
QString KUBugReporter::progressText() const
{
    return storedValue(KUReportKeys::progressText).toString();
}

// Only remembers the texts; the description on show changes at the next change of type.
void KUBugReporter::setDescriptionTemplates(const QString& bugReport, const QString& featureRequest)
{
    mDefaultBugReport = bugReport;
    mDefaultFeatureRequest = featureRequest;
}

// A change to one of the two known types replaces the description, including text the user has
// typed. Setting the same type again returns early and keeps it, and any other type leaves it
// alone.
void KUBugReporter::setReportType(const QString& type)
{
    if (type == reportType())
        return;
    setStoredValue(KUReportKeys::reportType, type);
    if (type == kBugReport)
        setReportDescription(mDefaultBugReport);
    else if (type == kFeatureRequest)
        setReportDescription(mDefaultFeatureRequest);
}

void KUBugReporter::showReportWindow()
{
    setReporterName(QString());
    setReportTitle(QString());
    setReportAttachment(QString());
    setReporterEmailAddress(QString());
    setStoredValue(KUReportKeys::sendEnabled, true);
    setStoredValue(KUReportKeys::openInMailEnabled, true);
    setStoredValue(KUReportKeys::progressVisible, false);
    // Cleared before the type is set, because setReportType() may fill in a template that a later
    // clearing would wipe out.
    setReportDescription(QString());
    setReportType(kBugReport);
    setStoredValue(KUReportKeys::state, int(State::Open));
    // Made visible last, so the window does not appear with the previous report's fields.
    setStoredValue(KUReportKeys::windowVisible, true);
}

// Builds the plain text for the mail from the fields as they are now; the attachment is not part
// of it.
QString KUBugReporter::bugReport() const
{
    return kRule + QStringLiteral("This Email was generated by the Xandorack Bug Reporter.\n") + kRule + QLatin1Char('\n') +
           kpFormat("Reporter:\t%@, %@\n\n", reporterName(), reporterEmailAddress()) +
           kpFormat("Type:\t\t%@\n\n", reportType()) + kpFormat("Title:\t\t%@\n\n", reportTitle()) +
           kpFormat("Version:\t\t%@\n\n", applicationVersion()) + kRule + kpFormat("Description:\n%@", reportDescription()) +
           kRule + QLatin1Char('\n');
}

KUReportForm KUBugReporter::reportForm() const
{
    KUReportForm form;
    form.append({QStringLiteral("NAME"), reporterName()});
    form.append({QStringLiteral("EMAIL"), reporterEmailAddress()});
    form.append({QStringLiteral("TITLE"), kpFormat("%@ %@", bugReporterApplicationName(), reportType())});
    form.append({QStringLiteral("TYPE"), reportType()});
    form.append({QStringLiteral("VERSION"), applicationVersion()});
    form.append({QStringLiteral("DESCRIPTION"), reportDescription()});
    // sendReport() has already expanded the path; doing it here too keeps the form right when it
    // is asked for on its own.
    const QString attachment = expandingTilde(reportAttachment());
    const QFileInfo file(attachment);
    // A path that is empty, missing or a folder is left out without an error, and the rest of the
    // report still goes. The file is given as a URL, unlike the text fields.
    if (!attachment.isEmpty() && file.exists() && !file.isDir())
        form.append({QStringLiteral("ATTACHMENT"), QUrl::fromLocalFile(file.absoluteFilePath())});
    return form;
}

void KUBugReporter::sendReport()
{
    // Both are checked, so a second call cannot start another request while one is under way.
    if (state() == State::Sending || isSending())
        return;
    setReportAttachment(expandingTilde(reportAttachment()));
    // Forgets the status of an earlier try. If loading finishes without a response, 0 falls
    // outside 200 to 299 and counts as a failure.
    mStatusCode = 0;
    // Must be set before sendHTTPData(): the check after that call takes Sending to mean that no
    // callback has ended the report yet, and so avoids failing it twice.
    setStoredValue(KUReportKeys::state, int(State::Sending));
    setStoredValue(KUReportKeys::sendEnabled, false);
    setStoredValue(KUReportKeys::openInMailEnabled, false);
    setStoredValue(KUReportKeys::progressVisible, true);
    setStoredValue(KUReportKeys::progressAnimating, true);
    setStoredValue(KUReportKeys::progressText, QStringLiteral("Sending data..."));
    sendHTTPData(reportForm(), bugReportEndpoint());
    // An endpoint that is no address posts nothing and calls nothing back.
    if (!isSending() && state() == State::Sending)
        fail(KPError(KPCocoaErrorDomain, 3,
                     {{KPLocalizedFailureReasonErrorKey, kpFormat("No report address: \"%@\"", bugReportEndpoint())}}));
}

void KUBugReporter::showReportInMail()
{
    // Only hides the window; the fields and the state stay as they are.
    setStoredValue(KUReportKeys::windowVisible, false);
    openMessageInMailClient(bugReport(), kpFormat("%@ %@", bugReporterApplicationName(), reportType()), supportEmailAddress());
}

QString KUBugReporter::attachmentFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString KUBugReporter::bugReportEndpoint()
{
    return bugReporterSetting(QStringLiteral("bugReportEndpoint"), KORVANE_BUG_REPORT_ENDPOINT);
}

QString KUBugReporter::supportEmailAddress()
{
    return bugReporterSetting(QStringLiteral("supportEmailAddress"), KORVANE_SUPPORT_EMAIL_ADDRESS);
}

void KUBugReporter::didReceiveResponse(int statusCode, const QString&)
{
    // Kept for didFinishLoading(), which judges the report by it. A further response replaces the
    // status and drops the data received so far.
    mStatusCode = statusCode;
    setReceivedData(QByteArray());
}

void KUBugReporter::didFinishLoading()
{
    // Only a success status means the report arrived.
    if (mStatusCode < 200 || mStatusCode >= 300) {
        // An answer such as 404 did arrive, but the report was not accepted, so it takes the same
        // way as a lost connection, with the status as the error code.
        fail(KPError(KPCocoaErrorDomain, mStatusCode,
                     {{KPLocalizedFailureReasonErrorKey, kpFormat("The report server answered %ld", long(mStatusCode))}}));
        return;
    }
    setReceivedData(QByteArray());
    setStoredValue(KUReportKeys::state, int(State::Sent));
    setStoredValue(KUReportKeys::progressText, QStringLiteral("Report sent,\nThank you for your feedback!"));
    setStoredValue(KUReportKeys::progressAnimating, false);
    // Drops an earlier hide that is still pending, so that at most one is scheduled and the ticket
    // always belongs to it.
    if (mOrderOutTicket)
        KPClock::cancel(mOrderOutClock, mOrderOutTicket);
    // The clock is remembered because a ticket must be cancelled on the clock that gave it, and
    // current() may return another one later.
    mOrderOutClock = &KPClock::current();
    // The callback holds its own share of the flag, so it can still read it after this object is
    // gone.
    const std::shared_ptr<bool> alive = mAlive;
    // The delay leaves the thank-you text readable before the window goes.
    mOrderOutTicket = mOrderOutClock->schedule(1.75, false, [this, alive] {
        if (!*alive)
            return;
        // Zero means that no hide is pending, so neither the destructor nor a later success
        // cancels a ticket that has already run.
        mOrderOutTicket = 0;
        setStoredValue(KUReportKeys::windowVisible, false);
    });
}

void KUBugReporter::didFailWithError(const KPError& error)
{
    fail(error);
}

// The common end of every failed try: a missing address, a bad status or a connection error. The
// form fields are kept, so the user can send the same report again.
void KUBugReporter::fail(const KPError& error)
{
    // The exact cause goes only to the log; the window shows one general text for all failures.
    KU_LOG(0, "error", KUUtilitiesLogModule,
           kpFormat("Could not establish connection because of error %@", error.description()));
    setReceivedData(QByteArray());
    // Leaving Sending is what lets sendReport() pass its first check on the next try.
    setStoredValue(KUReportKeys::state, int(State::Failed));
    setStoredValue(KUReportKeys::progressText,
                   QStringLiteral("Sending failed, please check your\ninternet connection and try again!"));
    setStoredValue(KUReportKeys::sendButtonTitle, QStringLiteral("Try again"));
    // Undoes the locking done by sendReport(), so the user can try again or switch to mail.
    setStoredValue(KUReportKeys::sendEnabled, true);
    setStoredValue(KUReportKeys::openInMailEnabled, true);
    setStoredValue(KUReportKeys::progressAnimating, false);
}
