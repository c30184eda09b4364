/*
 * Collects crash reports, run logs, settings and a system profile into a form, posts it to the
 * crash-report endpoint and keeps the report window's state in stored values. sendReport starts a
 * worker thread that runs buildForm, then hands the form back to the main thread, where the base
 * class sends it. The reply comes back through didReceiveResponse and then didFinishLoading or
 * didFailWithError, which end in succeed or fail. Success marks the logs as sent and drops the
 * crash readers, while failure keeps them for another try. The alive flag and the join in the
 * destructor let the object go away during this.
 */
#include "utilities/reporting/KUCrashReporter.h"

#include "logging/KLUsageLogger.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPPropertyList.h"
#include "platform/core/KPSystemLogQuery.h"
#include "platform/core/KPUserDefaults.h"
#include "logging/KULogger.h"
#include "platform/core/KPClock.h"
#include "platform/core/KPMainThread.h"
#include "utilities/KUUtilitiesErrors.h"
#include "utilities/reporting/KUReportKeys.h"
#include "utilities/reporting/KUSystemInfo.h"
#include "utilities/text/KUStringFileSize.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <QStringDecoder>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

#ifndef KORVANE_CRASH_REPORT_ENDPOINT
// Used only when the build does not define the macro itself. crashReportEndpoint registers the
// value as a default setting.
#define KORVANE_CRASH_REPORT_ENDPOINT ""
#endif

KP_REGISTER_CLASS(KUCrashReporter, KUReporter);

namespace {

// In seconds, because both reader loaders negate it and pass it to addSecs: 14 × 86400 = 1209600.
constexpr qint64 kEarliestReportAge = 1209600; // 14 days

// Joins the lists in reader order and keeps duplicates. The getters below take the base class
// KULogReader, so one template serves both the crash readers and the run log readers.
template <typename Reader, typename Get> QStringList concatenated(const QList<std::shared_ptr<Reader>>& readers, Get get)
{
    QStringList out;
    for (const auto& reader : readers)
        out += get(*reader);
    return out;
}

// The same name fills the window texts and selects the logs that the readers look for.
QString applicationName()
{
    return KPBundle::mainBundle().name();
}

// A file that cannot be opened gives an empty array, so a system without one of the profile's
// source files still gets a profile, with that entry empty. Files under /proc report a size of
// zero, which is why the content is read to its end and no size is asked for.
QByteArray readWhole(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The list is wrapped in a map so that it sits in the property list under its own key. The sizes
// are cast to qlonglong to give the variant a plain 64-bit integer type.
QVariantMap mountsProfile()
{
    QVariantList volumes;
    for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
        volumes.append(QVariantMap{{"mountPoint", storage.rootPath()},
                                   {"device", QString::fromUtf8(storage.device())},
                                   {"fileSystem", QString::fromUtf8(storage.fileSystemType())},
                                   {"bytesTotal", qlonglong(storage.bytesTotal())},
                                   {"bytesAvailable", qlonglong(storage.bytesAvailable())}});
    }
    return QVariantMap{{"volumes", volumes}};
}

QString kuLoginFullName()
{
    // The first field of the password entry's comment, else the login name.
    std::vector<char> buffer(16384);
    // getpwuid_r fills this entry with pointers into buffer, so both have to live until the
    // strings are copied into a QString.
    passwd entry{};
    passwd* found = nullptr;
    // A user without a password entry makes getpwuid_r return 0 and leave found null, so the
    // return code alone is not enough. The USER variable is the last resort.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return qEnvironmentVariable("USER");
    const QString comment = QString::fromLocal8Bit(found->pw_gecos ? found->pw_gecos : "");
    // The comment field is a comma-separated list: "Full Name,Room 4" gives "Full Name", while
    // ",Room 4" gives an empty first field and so the login name.
    const QString name = comment.section(QLatin1Char(','), 0, 0).trimmed();
    return name.isEmpty() ? QString::fromLocal8Bit(found->pw_name) : name;
}

} // namespace

// Gives each observable property its starting value before the readers are made, so the getters
// have something to convert from the start.
KUCrashReporter::KUCrashReporter()
{
    declareStoredKey(KUReportKeys::state, int(State::Created));
    declareStoredKey(KUReportKeys::reporterName, QString());
    declareStoredKey(KUReportKeys::reporterEmailAddress, QString());
    declareStoredKey(KUReportKeys::reportDescription, QString());
    declareStoredKey(KUReportKeys::showStartupNotice, false);
    declareStoredKey(KUReportKeys::showDetails, false);
    declareStoredKey(KUReportKeys::didLoad, false);
    declareStoredKey(KUReportKeys::windowTitle, QString());
    declareStoredKey(KUReportKeys::startupNoteText, QString());
    declareStoredKey(KUReportKeys::windowVisible, false);
    declareStoredKey(KUReportKeys::sendEnabled, true);
    declareStoredKey(KUReportKeys::sendButtonTitle, QStringLiteral("Send"));
    declareStoredKey(KUReportKeys::progressVisible, false);
    declareStoredKey(KUReportKeys::progressIndeterminate, true);
    declareStoredKey(KUReportKeys::progressAnimating, false);
    declareStoredKey(KUReportKeys::progressValue, 0.0);
    declareStoredKey(KUReportKeys::progressText, QString());
    // The readers take their age limit from this moment, not from the time of sending. A reporter
    // that lives for days still covers logs from 14 days before it was constructed.
    loadCrashReportReaders();
    loadRunLogReaders();
}

// The flag is cleared first, so a form that the worker has already queued for the main thread is
// dropped when its turn comes. The join follows because buildForm uses this object on the worker,
// and because destroying a std::thread that is still joinable ends the program.
KUCrashReporter::~KUCrashReporter()
{
    *mAlive = false;
    if (mWorker.joinable())
        mWorker.join();
    // A ticket of zero means that no delayed hiding of the window is pending.
    if (mOrderOutTicket)
        KPClock::cancel(mOrderOutClock, mOrderOutTicket);
}

// The accessors from here on hold no state of their own. They convert the value stored under a
// KUReportKeys key, and the setters write it through setStoredValue.
QString KUCrashReporter::reporterName() const
{
    return storedValue(KUReportKeys::reporterName).toString();
}
void KUCrashReporter::setReporterName(const QString& name)
{
    setStoredValue(KUReportKeys::reporterName, name);
}
QString KUCrashReporter::reporterEmailAddress() const
{
    return storedValue(KUReportKeys::reporterEmailAddress).toString();
}
void KUCrashReporter::setReporterEmailAddress(const QString& address)
{
    setStoredValue(KUReportKeys::reporterEmailAddress, address);
}
QString KUCrashReporter::reportDescription() const
{
    return storedValue(KUReportKeys::reportDescription).toString();
}
void KUCrashReporter::setReportDescription(const QString& description)
{
    setStoredValue(KUReportKeys::reportDescription, description);
}
bool KUCrashReporter::showStartupNotice() const
{
    return storedValue(KUReportKeys::showStartupNotice).toBool();
}
void KUCrashReporter::setShowStartupNotice(bool show)
{
    setStoredValue(KUReportKeys::showStartupNotice, show);
}
bool KUCrashReporter::showDetails() const
{
    return storedValue(KUReportKeys::showDetails).toBool();
}
void KUCrashReporter::setShowDetails(bool show)
{
    setStoredValue(KUReportKeys::showDetails, show);
}
bool KUCrashReporter::didLoad() const
{
    return storedValue(KUReportKeys::didLoad).toBool();
}
void KUCrashReporter::setDidLoad(bool loaded)
{
    setStoredValue(KUReportKeys::didLoad, loaded);
}
// The state is stored as an int, so this cast has to mirror the one in setState.
KUCrashReporter::State KUCrashReporter::state() const
{
    return State(storedValue(KUReportKeys::state).toInt());
}
QString KUCrashReporter::windowTitle() const
{
    return storedValue(KUReportKeys::windowTitle).toString();
}
QString KUCrashReporter::startupNoteText() const
{
    return storedValue(KUReportKeys::startupNoteText).toString();
}
bool KUCrashReporter::windowVisible() const
{
    return storedValue(KUReportKeys::windowVisible).toBool();
}
bool KUCrashReporter::sendEnabled() const
{
    return storedValue(KUReportKeys::sendEnabled).toBool();
}
QString KUCrashReporter::sendButtonTitle() const
{
    return storedValue(KUReportKeys::sendButtonTitle).toString();
}
bool KUCrashReporter::progressVisible() const
{
    return storedValue(KUReportKeys::progressVisible).toBool();
}
bool KUCrashReporter::progressIndeterminate() const
{
    return storedValue(KUReportKeys::progressIndeterminate).toBool();
}
bool KUCrashReporter::progressAnimating() const
{
    return storedValue(KUReportKeys::progressAnimating).toBool();
}
double KUCrashReporter::progressValue() const
{
    return storedValue(KUReportKeys::progressValue).toDouble();
}
QString KUCrashReporter::progressText() const
{
    return storedValue(KUReportKeys::progressText).toString();
}

void KUCrashReporter::setState(State state)
{
    setStoredValue(KUReportKeys::state, int(state));
}

// Brings back the name and address that saveDefaults wrote during an earlier send. It overwrites
// the current fields, so text typed but not yet sent is lost.
void KUCrashReporter::restoreDefaults()
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    setReporterName(defaults.stringForKey(QStringLiteral("crashReporterName")));
    setReporterEmailAddress(defaults.stringForKey(QStringLiteral("crashReporterEmail")));
}

// Takes the name from the login account and clears the address, for which the account entry has no
// field.
void KUCrashReporter::autofillUserInfo()
{
    setReporterName(kuLoginFullName());
    setReporterEmailAddress(QString());
}

// Can be called repeatedly: it derives the texts and the Send button from the current state and
// leaves the name, address and description alone.
void KUCrashReporter::setupReportWindow()
{
    const QString name = applicationName();
    setStoredValue(KUReportKeys::windowTitle, kpFormat("%@ Bug Reporter", name));
    // replace edits a string in place, so it works on a copy. The template keeps its
    // <<ApplicationName>> marker for the next call.
    setStoredValue(KUReportKeys::startupNoteText,
                   QString(mStartupNoteTemplate).replace(QStringLiteral("<<ApplicationName>>"), name));
    setStoredValue(KUReportKeys::progressVisible, false);
    // A report on its way keeps Send disabled: the reporter holds one reply at a time.
    setStoredValue(KUReportKeys::sendEnabled, state() != State::Sending && !isSending());
}

// Opens the window on the detailed form with an empty description and the saved sender. The
// startup notice and the details are set as a pair, so only the details show.
void KUCrashReporter::showReportWindow()
{
    setShowStartupNotice(false);
    setShowDetails(true);
    restoreDefaults();
    setReportDescription(QString());
    setupReportWindow();
    // Sending must survive a reopened window. sendReport uses it to refuse a second start, and
    // sendMessageDataMainThread needs it to notice that no upload began.
    if (state() != State::Sending)
        setState(State::Shown);
    setStoredValue(KUReportKeys::windowVisible, true);
}

// Flips the flag first and then refreshes the window's texts and buttons.
void KUCrashReporter::toggleReportDetails()
{
    setShowDetails(!showDetails());
    setupReportWindow();
}

// Runs in two stages. The worker gathers logs and writes archives, which would block the window,
// and the upload itself starts on the main thread. The method returns at once, and the outcome
// shows up in the state and progress values.
void KUCrashReporter::sendReport()
{
    // The two tests cover different stages: the state is already Sending while the worker still
    // builds the form, and isSending tells whether the base class has a request under way.
    if (state() == State::Sending || isSending())
        return;
    // A worker from an earlier attempt has finished by now but is still joinable, and assigning a
    // new thread over a joinable one ends the program.
    if (mWorker.joinable())
        mWorker.join();
    // Copied here so that the worker gets the text as it was when Send was pressed, whatever is
    // typed afterwards.
    const QString description = reportDescription();
    // Forgets the code of the last attempt. A load that finishes without any response then counts
    // as a failure, since 0 is outside 200 to 299.
    mStatusCode = 0;
    setState(State::Sending);
    setStoredValue(KUReportKeys::sendEnabled, false);
    setStoredValue(KUReportKeys::progressVisible, true);
    setStoredValue(KUReportKeys::progressIndeterminate, true);
    setStoredValue(KUReportKeys::progressAnimating, true);
    setStoredValue(KUReportKeys::progressText, QStringLiteral("Sending report"));
    // The shared pointer keeps the flag itself alive after the reporter is gone, so the queued
    // closure can still read it.
    const std::shared_ptr<bool> alive = mAlive;
    // The worker may use this object freely because the destructor waits for it. The closure it
    // queues may run later than that, so it checks the flag before it touches the reporter.
    mWorker = std::thread([this, description, alive] {
        const KUReportForm form = buildForm(description);
        KPMainThread::perform([this, form, alive] {
            if (*alive)
                sendMessageDataMainThread(form);
        });
    });
}

// Starts the upload and then checks that one really began. If a callback had already ended the
// attempt, the state would be Sent or Failed, so the test for Sending keeps fail from running
// twice.
void KUCrashReporter::sendMessageDataMainThread(const KUReportForm& form)
{
    sendHTTPData(form, crashReportEndpoint());
    // An endpoint that is no address posts nothing and calls nothing back.
    if (!isSending() && state() == State::Sending)
        fail(KPError(KPCocoaErrorDomain, 3,
                     {{KPLocalizedFailureReasonErrorKey, kpFormat("No report address: \"%@\"", crashReportEndpoint())}}));
}

// Switches the bar from indeterminate to a measured value at the first call with a known total.
// Until then, or when the total is zero or negative, the bar keeps its indeterminate form and no
// division takes place.
void KUCrashReporter::uploadProgress(qint64 sent, qint64 total)
{
    if (total <= 0)
        return;
    setStoredValue(KUReportKeys::progressIndeterminate, false);
    // Both counts become doubles before the division, as integers would give 0 until the very end:
    // 512 of 2048 bytes gives 0.25. The clamp holds the value within the bar's range if more is
    // reported sent than the total.
    setStoredValue(KUReportKeys::progressValue, std::clamp(double(sent) / double(total), 0.0, 1.0));
    setStoredValue(KUReportKeys::progressText,
                   kpFormat("Sending report, %@ of %@ transmitted",
                            KUStringFileSize::humanReadableFileSizeStringFromByteCount(quint64(sent)),
                            KUStringFileSize::humanReadableFileSizeStringFromByteCount(quint64(total))));
}

// Only notes the status, since the verdict is left to didFinishLoading. Clearing the data makes
// the collected body belong to this response alone.
void KUCrashReporter::didReceiveResponse(int statusCode, const QString& statusText)
{
    KU_LOG(1, "info", KUUtilitiesLogModule,
           kpFormat("Received response while sending crash report - %ld : %@", long(statusCode), statusText));
    mStatusCode = statusCode;
    setReceivedData(QByteArray());
}

// A completed transfer may still carry a refusal, so 204 leads to succeed, while 302, 500 or a
// missing status (0) leads to fail.
void KUCrashReporter::didFinishLoading()
{
    // The server's answer decides: only a success status means the report arrived.
    if (mStatusCode >= 200 && mStatusCode < 300)
        succeed();
    else
        fail(KPError(KPCocoaErrorDomain, mStatusCode,
                     {{KPLocalizedFailureReasonErrorKey, kpFormat("The report server answered %ld", long(mStatusCode))}}));
}

// Transport errors end the attempt in the same way as a refusal by the server, so the window
// offers a retry in both cases.
void KUCrashReporter::didFailWithError(const KPError& error)
{
    fail(error);
}

void KUCrashReporter::succeed()
{
    KLUsageLogger::sharedUsageLogger().logUsageForKey(QStringLiteral("termination.crash.send.success"));
    setReceivedData(QByteArray());
    setState(State::Sent);
    setStoredValue(KUReportKeys::progressText, QStringLiteral("Report sent, Thank you for your feedback!"));
    setStoredValue(KUReportKeys::progressAnimating, false);
    // An earlier success may still have its hiding of the window pending. Without the cancel it
    // would close the window too soon for this one.
    if (mOrderOutTicket)
        KPClock::cancel(mOrderOutClock, mOrderOutTicket);
    // The clock is remembered with the ticket because cancel needs the clock that issued it, and
    // current() may answer differently by then.
    mOrderOutClock = &KPClock::current();
    const std::shared_ptr<bool> alive = mAlive;
    // The delay leaves the thank-you text on screen for a moment before the window goes.
    mOrderOutTicket = mOrderOutClock->schedule(1.75, false, [this, alive] {
        if (!*alive)
            return;
        // The ticket is used up, so neither the destructor nor the next success should try to
        // cancel it.
        mOrderOutTicket = 0;
        setStoredValue(KUReportKeys::windowVisible, false);
    });
    // Marking waits for the server's success status, so logs from a failed attempt are not marked
    // here. It also has to come before the crash readers are dropped, because it goes through
    // them.
    for (const auto& reader : mCrashReportReaders)
        reader->markUnsentLogsAsSent();
    for (const auto& reader : mRunLogReaders)
        reader->markUnsentLogsAsSent();
    dropCrashReportReaders();
}

// The common end of every failed attempt. Leaving Sending lets the guard in sendReport pass again,
// and the progress row is not hidden, so the message stays readable beside the enabled button.
void KUCrashReporter::fail(const KPError& error)
{
    KU_LOG(0, "error", KUUtilitiesLogModule,
           kpFormat("Could not establish connection because of error %@", error.description()));
    KLUsageLogger::sharedUsageLogger().logUsageForKey(QStringLiteral("termination.crash.send.failed"));
    setReceivedData(QByteArray());
    // The readers stay: a second attempt carries the same crash reports.
    setState(State::Failed);
    setStoredValue(KUReportKeys::progressText,
                   QStringLiteral("Sending failed, please check your internet connection and try again!"));
    setStoredValue(KUReportKeys::sendButtonTitle, QStringLiteral("Try again"));
    setStoredValue(KUReportKeys::sendEnabled, true);
    setStoredValue(KUReportKeys::progressAnimating, false);
}

// The loaders create one reader of each kind for each name returned here.
QStringList KUCrashReporter::applicationNames() const
{
    return {applicationName()};
}

void KUCrashReporter::loadCrashReportReaders()
{
    // The limit is counted in UTC, so a change of local time cannot shift it: readers made on 15
    // March at 12:00 start from 1 March at 12:00.
    const QDateTime earliest = QDateTime::currentDateTimeUtc().addSecs(-kEarliestReportAge);
    // Emptied first, so that loading again replaces the readers and does not list the same logs
    // twice.
    mCrashReportReaders.clear();
    for (const QString& name : applicationNames())
        mCrashReportReaders.append(std::make_shared<KUCrashLogReader>(name, earliest, false));
}

void KUCrashReporter::loadRunLogReaders()
{
    const QDateTime earliest = QDateTime::currentDateTimeUtc().addSecs(-kEarliestReportAge);
    mRunLogReaders.clear();
    for (const QString& name : applicationNames())
        mRunLogReaders.append(std::make_shared<KURunLogReader>(name, earliest));
}

QStringList KUCrashReporter::allCrashReportFilePaths() const
{
    return concatenated(mCrashReportReaders, [](const KULogReader& r) { return r.allLogFilePaths(); });
}

// A reader may have no list of sent logs at all. That counts as an empty list, so the sent count
// in the form becomes 0.
QStringList KUCrashReporter::sentCrashReportFilePaths() const
{
    return concatenated(mCrashReportReaders,
                        [](const KULogReader& r) { return r.sentLogFilePaths().value_or(QStringList()); });
}

// These are the paths that buildForm packs into the crash archive.
QStringList KUCrashReporter::unsentCrashReportFilePaths() const
{
    return concatenated(mCrashReportReaders, [](const KULogReader& r) { return r.unsentLogFilePaths(); });
}

QStringList KUCrashReporter::allRunLogFilePaths() const
{
    return concatenated(mRunLogReaders, [](const KULogReader& r) { return r.allLogFilePaths(); });
}

QStringList KUCrashReporter::sentRunLogFilePaths() const
{
    return concatenated(mRunLogReaders,
                        [](const KULogReader& r) { return r.sentLogFilePaths().value_or(QStringList()); });
}

QStringList KUCrashReporter::unsentRunLogFilePaths() const
{
    return concatenated(mRunLogReaders, [](const KULogReader& r) { return r.unsentLogFilePaths(); });
}

// Turns empty text into no value, which lets buildForm tell a missing report from a present one.
std::optional<QString> KUCrashReporter::crashReportString() const
{
    const QString text = runLogString();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Joins the recent text of the crash report readers without a separator. A reader that has none
// adds nothing.
QString KUCrashReporter::runLogString() const
{
    QString text;
    for (const auto& reader : mCrashReportReaders)
        text += reader->recentLogString().value_or(QString());
    return text;
}

std::optional<QString> KUCrashReporter::systemVersion() const
{
    return KUSystemInfo::productVersion();
}

// Gives no value when the settings file does not exist on disk, so buildForm makes no archive for
// it.
std::optional<QStringList> KUCrashReporter::preferencesPaths() const
{
    const QString path = KPUserDefaults::standardUserDefaults().filePath();
    if (QFileInfo::exists(path))
        return QStringList{path};
    return std::nullopt;
}

// Writes kernel, distribution, processor, memory and mount details as an XML property list in the
// temporary folder and returns its path as a list of one, the shape that createZipFileWithName
// takes. Any failure to write gives no value, and the report then goes out without a profile.
std::optional<QStringList> KUCrashReporter::systemProfilePaths() const
{
    // Zeroed first, so the strings are empty if uname fails.
    utsname un{};
    uname(&un);
    const QVariantMap profile{
        {"uname", QVariantMap{{"sysname", QString::fromUtf8(un.sysname)},
                              {"release", QString::fromUtf8(un.release)},
                              {"version", QString::fromUtf8(un.version)},
                              {"machine", QString::fromUtf8(un.machine)}}},
        {"osRelease", QString::fromUtf8(readWhole("/etc/os-release"))},
        {"cpuInfo", QString::fromUtf8(readWhole("/proc/cpuinfo"))},
        {"memInfo", QString::fromUtf8(readWhole("/proc/meminfo"))},
        {"mounts", mountsProfile()},
    };
    const QString target = KPFolders::temporaryDirectory() + QStringLiteral("/system_profile.spx");
    // A profile left from an earlier report has to go. If it cannot be removed, no profile is
    // returned, so that old data is not passed off as current.
    if (QFileInfo::exists(target) && !QFile::remove(target))
        return std::nullopt;
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves no
    // partial profile at the target. Write errors surface in commit, which is why the result of
    // write is not tested.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return std::nullopt;
    file.write(kpPropertyListData(profile, KPPropertyListFormat::XML));
    if (!file.commit())
        return std::nullopt;
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return QStringList{target};
}

// Packs the files into one archive in the temporary folder and replaces an earlier one of the same
// name. It is all or nothing: a single unreadable file or failed write removes the archive and
// gives no value.
std::optional<QUrl> KUCrashReporter::createZipFileWithName(const QString& name, const QStringList& paths)
{
    const QString target = KPFolders::temporaryDirectory() + QLatin1Char('/') + name + QStringLiteral(".zip");
    const QByteArray encoded = QFile::encodeName(target);
    // The old archive must be gone before the open below, since O_EXCL refuses a path that exists.
    if (QFileInfo::exists(target) && ::unlink(encoded.constData()) != 0)
        return std::nullopt;
    // Created 0600 before minizip opens it, so the archive is never readable by others.
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::nullopt;
    ::close(fd);
    // Reopens the file just created. Opening for writing truncates it but leaves its mode as it
    // was.
    zipFile zip = zipOpen64(encoded.constData(), APPEND_STATUS_CREATE);
    bool ok = zip != nullptr;
    for (const QString& path : paths) {
        // Also covers an archive that could not be opened, so a null handle is never written to.
        if (!ok)
            break;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            ok = false;
            break;
        }
        zip_fileinfo info{};
        const QDateTime modified = QFileInfo(path).lastModified();
        info.tmz_date.tm_year = uInt(modified.date().year());
        // minizip counts months from 0 and Qt from 1, so March goes from 3 to 2. The year is
        // passed in full, which minizip accepts.
        info.tmz_date.tm_mon = uInt(modified.date().month() - 1);
        info.tmz_date.tm_mday = uInt(modified.date().day());
        info.tmz_date.tm_hour = uInt(modified.time().hour());
        info.tmz_date.tm_min = uInt(modified.time().minute());
        info.tmz_date.tm_sec = uInt(modified.time().second());
        // Only the file name goes into the archive, so the folders on the user's disk are not
        // recorded.
        const QByteArray entry = QFileInfo(path).fileName().toUtf8();
        // The final 1 turns on the zip64 fields for the entry, which sizes beyond 4 GB need.
        ok = zipOpenNewFileInZip64(zip, entry.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION, 1) == ZIP_OK;
        while (ok && !file.atEnd()) {
            // Pieces of 1 MiB keep memory use flat for large logs: a file of 2.5 MiB takes three
            // writes.
            const QByteArray chunk = file.read(1 << 20);
            ok = zipWriteInFileInZip(zip, chunk.constData(), unsigned(chunk.size())) == ZIP_OK;
        }
        // The call stands before "&& ok" so that the entry is closed even after a failed write,
        // while the earlier failure is still kept.
        ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
    }
    // Closing writes the archive's central directory, without which it cannot be read, so a
    // failure here counts like any other. It also has to happen before the file is removed below.
    if (zip)
        ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    if (!ok) {
        ::unlink(encoded.constData());
        return std::nullopt;
    }
    return QUrl::fromLocalFile(target);
}

// Copies the application's recent messages from the system log into its own log, prefixed with
// "OldLog: ". The time of each run is stored, so the next one continues from there.
void KUCrashReporter::logOldLogStatementsFromConsole() const
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    const double floor = now - 86400.0;
    const QVariant stored = defaults.objectForKey(QStringLiteral("lastLogReadingTime"));
    const double storedTime = stored.toString().toDouble();
    // Never reaches back more than a day. With now at 1000000 the floor is 913600: a stored 950000
    // is used as it is, while 500000 or a missing value gives 913600. Text that is no number
    // converts to 0 and ends at the floor too.
    const double start = (!stored.isValid() || storedTime < floor) ? floor : storedTime;
    const QVariantMap meta{{QStringLiteral("class"), className()},
                           {QStringLiteral("function"), QStringLiteral("-[KUCrashReporter logOldLogStatementsFromConsole]")},
                           {QStringLiteral("pointer"), kpFormat("%p", static_cast<const void*>(this))}};
    for (const QByteArray& raw : KPSystemLogQuery::messagesWithFacility(KPBundle::mainBundle().bundleIdentifier(), start)) {
        // A new decoder for each message keeps the error state of one from rejecting the next.
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(raw);
        // Messages that are not valid UTF-8 are skipped, as are layout constraint warnings.
        if (decoder.hasError() || text.contains(QLatin1String("Unable to simultaneously satisfy constraints:")))
            continue;
        KULogger::logMessage(kpFormat("OldLog: %@", text), 0, QStringLiteral("error"), QStringLiteral("KorvaneUtilities"),
                             meta);
    }
    // Stores the time read at the top and not a fresh one, so the time spent in the loop does not
    // count as already read.
    defaults.setString(kpFormat("%.0f", now), QStringLiteral("lastLogReadingTime"));
}

// Called by buildForm, so the sender is remembered from the moment of an attempt, whether or not
// it succeeds. An empty field is passed on as an invalid variant, not as an empty string.
void KUCrashReporter::saveDefaults() const
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    defaults.setObject(reporterName().isEmpty() ? QVariant() : QVariant(reporterName()),
                       QStringLiteral("crashReporterName"));
    defaults.setObject(reporterEmailAddress().isEmpty() ? QVariant() : QVariant(reporterEmailAddress()),
                       QStringLiteral("crashReporterEmail"));
}

// Runs on the worker thread and does the slow work of reading logs and writing archives. Text goes
// in as strings, and attachments go in as file URLs to archives in the temporary folder. The
// description is a parameter because sendReport took it on the main thread.
KUReportForm KUCrashReporter::buildForm(const QString& description)
{
    saveDefaults();
    logOldLogStatementsFromConsole();
    KUReportForm form;
    const auto text = [](const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); };
    // An empty list makes no archive, and a failed one gives an invalid variant, so trouble with
    // one attachment does not stop the rest of the report.
    const auto zip = [](const QString& name, const QStringList& paths) {
        if (paths.isEmpty())
            return QVariant();
        const auto url = createZipFileWithName(name, paths);
        return url ? QVariant(*url) : QVariant();
    };
    kuSetIfPresent(form, "NAME", reporterName().isEmpty() ? QVariant() : QVariant(reporterName()));
    kuSetIfPresent(form, "EMAIL", reporterEmailAddress().isEmpty() ? QVariant() : QVariant(reporterEmailAddress()));
    kuSetIfPresent(form, "CRASH_REPORT", text(crashReportString()));
    kuSetIfPresent(form, "USER_IDENTIFIER", KLUsageLogger::userIdentifier());
    const KPBundle& bundle = KPBundle::mainBundle();
    kuSetIfPresent(form, "APPLICATION_NAME", bundle.name().isEmpty() ? QVariant() : QVariant(bundle.name()));
    kuSetIfPresent(form, "APPLICATION_VERSION", bundle.version().isEmpty() ? QVariant() : QVariant(bundle.version()));
    kuSetIfPresent(form, "SYSTEM_VERSION", text(systemVersion()));
    // A null description is replaced by an empty string that is not null, so a report sent without
    // any text still passes a real string here.
    kuSetIfPresent(form, "DESCRIPTION", description.isNull() ? QString(QLatin1String("")) : description);
    // Read once and used for both the archive and the attached count, so the two speak of the same
    // set of logs.
    const QStringList unsentCrashes = unsentCrashReportFilePaths();
    kuSetIfPresent(form, "CRASH_REPORTS_ATTACHMENT", zip("CrashReports", unsentCrashes));
    kuSetIfPresent(form, "CRASH_REPORTS_COUNT_ALL", kpFormat("%lu", allCrashReportFilePaths().size()));
    kuSetIfPresent(form, "CRASH_REPORTS_COUNT_SENT", kpFormat("%lu", sentCrashReportFilePaths().size()));
    kuSetIfPresent(form, "CRASH_REPORTS_COUNT_ATTACHED", kpFormat("%lu", unsentCrashes.size()));
    const QStringList unsentRuns = unsentRunLogFilePaths();
    kuSetIfPresent(form, "RUN_LOGS_ATTACHMENT", zip("RunLogs", unsentRuns));
    kuSetIfPresent(form, "RUN_LOGS_COUNT_ALL", kpFormat("%lu", allRunLogFilePaths().size()));
    kuSetIfPresent(form, "RUN_LOGS_COUNT_SENT", kpFormat("%lu", sentRunLogFilePaths().size()));
    kuSetIfPresent(form, "RUN_LOGS_COUNT_ATTACHED", kpFormat("%lu", unsentRuns.size()));
    // No profile becomes an empty list, which the zip helper turns into an absent value. The
    // preferences below work the same way.
    kuSetIfPresent(form, "SYSTEM_PROFILE_ATTACHMENT", zip("SystemProfile", systemProfilePaths().value_or(QStringList())));
    kuSetIfPresent(form, "PREFERENCES_ATTACHMENT", zip("Preferences", preferencesPaths().value_or(QStringList())));
    // Fields added through messageData are handled last, after the built-in ones.
    for (const KUReportField& extra : messageData())
        kuSetIfPresent(form, extra.name, extra.value);
    return form;
}

// Lists the form as name and text pairs in field order. An attachment appears as the local path of
// its archive, for example /tmp/RunLogs.zip, and other values as their string form.
QList<QPair<QString, QString>> KUCrashReporter::reportContents(const KUReportForm& form)
{
    QList<QPair<QString, QString>> out;
    for (const KUReportField& field : form) {
        if (field.value.typeId() == QMetaType::QUrl)
            out.append({field.name, field.value.toUrl().toLocalFile()});
        else
            out.append({field.name, field.value.toString()});
    }
    return out;
}

// Registers the build's address before reading, so a fallback is in place whenever the setting is
// asked for. Doing this on each call means that no set-up step has to run first.
QString KUCrashReporter::crashReportEndpoint()
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    defaults.registerDefaults({{QStringLiteral("crashReportEndpoint"), QStringLiteral(KORVANE_CRASH_REPORT_ENDPOINT)}});
    return defaults.stringForKey(QStringLiteral("crashReportEndpoint"));
}
