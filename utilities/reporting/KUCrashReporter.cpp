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
#include "utilities/reporting/KUSystemInfo.h"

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
#include <unistd.h>
#include <zip.h>

#ifndef KORVANE_CRASH_REPORT_ENDPOINT
#define KORVANE_CRASH_REPORT_ENDPOINT ""
#endif

KP_REGISTER_CLASS(KUCrashReporter, KUReporter);

namespace {

constexpr qint64 kEarliestReportAge = 1209600; // 14 days

template <typename Reader, typename Get> QStringList concatenated(const QList<std::shared_ptr<Reader>>& readers, Get get)
{
    QStringList out;
    for (const auto& reader : readers)
        out += get(*reader);
    return out;
}

QString applicationName()
{
    return KPBundle::mainBundle().name();
}

QByteArray readWhole(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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

} // namespace

KUCrashReporter::KUCrashReporter()
{
    loadCrashReportReaders();
    loadRunLogReaders();
}

QStringList KUCrashReporter::applicationNames() const
{
    return {applicationName()};
}

void KUCrashReporter::loadCrashReportReaders()
{
    const QDateTime earliest = QDateTime::currentDateTimeUtc().addSecs(-kEarliestReportAge);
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

QStringList KUCrashReporter::sentCrashReportFilePaths() const
{
    return concatenated(mCrashReportReaders,
                        [](const KULogReader& r) { return r.sentLogFilePaths().value_or(QStringList()); });
}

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

std::optional<QString> KUCrashReporter::crashReportString() const
{
    const QString text = runLogString();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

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

std::optional<QStringList> KUCrashReporter::preferencesPaths() const
{
    const QString path = KPUserDefaults::standardUserDefaults().filePath();
    if (QFileInfo::exists(path))
        return QStringList{path};
    return std::nullopt;
}

std::optional<QStringList> KUCrashReporter::systemProfilePaths() const
{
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
    if (QFileInfo::exists(target) && !QFile::remove(target))
        return std::nullopt;
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return std::nullopt;
    file.write(kpPropertyListData(profile, KPPropertyListFormat::XML));
    if (!file.commit())
        return std::nullopt;
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return QStringList{target};
}

std::optional<QUrl> KUCrashReporter::createZipFileWithName(const QString& name, const QStringList& paths)
{
    const QString target = KPFolders::temporaryDirectory() + QLatin1Char('/') + name + QStringLiteral(".zip");
    const QByteArray encoded = QFile::encodeName(target);
    if (QFileInfo::exists(target) && ::unlink(encoded.constData()) != 0)
        return std::nullopt;
    // Created 0600 before minizip opens it, so the archive is never readable by others.
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::nullopt;
    ::close(fd);
    zipFile zip = zipOpen64(encoded.constData(), APPEND_STATUS_CREATE);
    bool ok = zip != nullptr;
    for (const QString& path : paths) {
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
        info.tmz_date.tm_mon = uInt(modified.date().month() - 1);
        info.tmz_date.tm_mday = uInt(modified.date().day());
        info.tmz_date.tm_hour = uInt(modified.time().hour());
        info.tmz_date.tm_min = uInt(modified.time().minute());
        info.tmz_date.tm_sec = uInt(modified.time().second());
        const QByteArray entry = QFileInfo(path).fileName().toUtf8();
        ok = zipOpenNewFileInZip64(zip, entry.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION, 1) == ZIP_OK;
        while (ok && !file.atEnd()) {
            const QByteArray chunk = file.read(1 << 20);
            ok = zipWriteInFileInZip(zip, chunk.constData(), unsigned(chunk.size())) == ZIP_OK;
        }
        ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
    }
    if (zip)
        ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    if (!ok) {
        ::unlink(encoded.constData());
        return std::nullopt;
    }
    return QUrl::fromLocalFile(target);
}

void KUCrashReporter::logOldLogStatementsFromConsole() const
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    const double floor = now - 86400.0;
    const QVariant stored = defaults.objectForKey(QStringLiteral("lastLogReadingTime"));
    const double storedTime = stored.toString().toDouble();
    const double start = (!stored.isValid() || storedTime < floor) ? floor : storedTime;
    const QVariantMap meta{{QStringLiteral("class"), className()},
                           {QStringLiteral("function"), QStringLiteral("-[KUCrashReporter logOldLogStatementsFromConsole]")},
                           {QStringLiteral("pointer"), kpFormat("%p", static_cast<const void*>(this))}};
    for (const QByteArray& raw : KPSystemLogQuery::messagesWithFacility(KPBundle::mainBundle().bundleIdentifier(), start)) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(raw);
        if (decoder.hasError() || text.contains(QLatin1String("Unable to simultaneously satisfy constraints:")))
            continue;
        KULogger::logMessage(kpFormat("OldLog: %@", text), 0, QStringLiteral("error"), QStringLiteral("KorvaneUtilities"),
                             meta);
    }
    defaults.setString(kpFormat("%.0f", now), QStringLiteral("lastLogReadingTime"));
}

void KUCrashReporter::saveDefaults() const
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    defaults.setObject(mReporterName.isEmpty() ? QVariant() : QVariant(mReporterName), QStringLiteral("crashReporterName"));
    defaults.setObject(mReporterEmailAddress.isEmpty() ? QVariant() : QVariant(mReporterEmailAddress),
                       QStringLiteral("crashReporterEmail"));
}

KUReportForm KUCrashReporter::buildForm(const QString& description)
{
    saveDefaults();
    logOldLogStatementsFromConsole();
    KUReportForm form;
    const auto text = [](const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); };
    const auto zip = [](const QString& name, const QStringList& paths) {
        if (paths.isEmpty())
            return QVariant();
        const auto url = createZipFileWithName(name, paths);
        return url ? QVariant(*url) : QVariant();
    };
    kuSetIfPresent(form, "NAME", mReporterName.isEmpty() ? QVariant() : QVariant(mReporterName));
    kuSetIfPresent(form, "EMAIL", mReporterEmailAddress.isEmpty() ? QVariant() : QVariant(mReporterEmailAddress));
    kuSetIfPresent(form, "CRASH_REPORT", text(crashReportString()));
    kuSetIfPresent(form, "USER_IDENTIFIER", KLUsageLogger::userIdentifier());
    const KPBundle& bundle = KPBundle::mainBundle();
    kuSetIfPresent(form, "APPLICATION_NAME", bundle.name().isEmpty() ? QVariant() : QVariant(bundle.name()));
    kuSetIfPresent(form, "APPLICATION_VERSION", bundle.version().isEmpty() ? QVariant() : QVariant(bundle.version()));
    kuSetIfPresent(form, "SYSTEM_VERSION", text(systemVersion()));
    kuSetIfPresent(form, "DESCRIPTION", description.isNull() ? QString(QLatin1String("")) : description);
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
    kuSetIfPresent(form, "SYSTEM_PROFILE_ATTACHMENT", zip("SystemProfile", systemProfilePaths().value_or(QStringList())));
    kuSetIfPresent(form, "PREFERENCES_ATTACHMENT", zip("Preferences", preferencesPaths().value_or(QStringList())));
    for (const KUReportField& extra : messageData())
        kuSetIfPresent(form, extra.name, extra.value);
    return form;
}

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

QString KUCrashReporter::crashReportEndpoint()
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    defaults.registerDefaults({{QStringLiteral("crashReportEndpoint"), QStringLiteral(KORVANE_CRASH_REPORT_ENDPOINT)}});
    return defaults.stringForKey(QStringLiteral("crashReportEndpoint"));
}
