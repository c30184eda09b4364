/*
 * Installs the items named in a property list into the user's folders, after asking.
 * loadInstallationConfiguration() has to run first, since the checks, the alert texts and the
 * copying all read the dictionary it fills. runInstaller() then compares each item with the copies
 * found in its possible destinations, asks whether to update or install, and calls install(),
 * which replaces the items that are not up to date. The lower steps report failure by a bool, with
 * the reason in an error string or the log.
 */
#include "app/shell/KXAbstractInstaller.h"

#include "app/shell/KXAppLog.h"
#include "extensions/appkit/KUAlertInitializer.h"
#include "logging/KULogger.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPPropertyList.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPPresenter.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <mutex>

KP_REGISTER_CLASS(KXAbstractInstaller, KPObject);

namespace {

std::mutex gKXInstallDataMutex;
QString gKXInstallDataFolder; // guarded by gKXInstallDataMutex

// A leading "~" is the user's home folder.
QString kxExpandTilde(const QString& path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    // mid(1) keeps the slash, so "~/Media" becomes the home folder plus "/Media". A form such as
    // "~name/Media" is left as it is.
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

QString kxJoin(const QString& folder, const QString& relative)
{
    return QDir::cleanPath(folder + QLatin1Char('/') + relative);
}

bool kxExists(const QString& path)
{
    // A dangling link is something in the way as well.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A source path that climbs out of the configuration's folder or a destination folder is
// refused: the install data names items inside it.
bool kxIsContainedRelativePath(const QString& relative)
{
    if (relative.isEmpty() || QDir::isAbsolutePath(relative))
        return false;
    // Cleaning first lets the test see where the path ends up: "a/../b" becomes "b" and passes,
    // "a/../../b" becomes "../b" and is refused. A name such as "..b" passes, as only ".." itself
    // or a leading "../" climbs out.
    const QString clean = QDir::cleanPath(relative);
    return clean != QLatin1String("..") && !clean.startsWith(QLatin1String("../"));
}

// Stops at the first failure and leaves what was copied so far. Files and links must not exist at
// the target, because QFile neither copies nor links over an existing entry; existing folders are
// accepted.
bool kxCopyRecursively(const QString& source, const QString& target, QString* error)
{
    const QFileInfo info(source);
    // isDir() follows links, so the second test keeps a link to a folder a link instead of copying
    // the folder's contents.
    if (info.isDir() && !info.isSymLink()) {
        if (!QDir().mkpath(target)) {
            *error = kpFormat("could not create %@", target);
            return false;
        }
        // Hidden and system entries are asked for explicitly, since entryList() would otherwise
        // leave them out of the copy.
        const QStringList entries =
            QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& entry : entries)
            if (!kxCopyRecursively(kxJoin(source, entry), kxJoin(target, entry), error))
                return false;
        return true;
    }
    if (info.isSymLink()) {
        if (!QFile::link(info.symLinkTarget(), target)) {
            *error = kpFormat("could not link %@", target);
            return false;
        }
        return true;
    }
    QFile file(source);
    if (!file.copy(target)) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

KXAbstractInstaller::KXAbstractInstaller() = default;
KXAbstractInstaller::~KXAbstractInstaller() = default;

QString KXAbstractInstaller::installDataFolder()
{
    {
        std::lock_guard lock(gKXInstallDataMutex);
        if (!gKXInstallDataFolder.isEmpty())
            return gKXInstallDataFolder;
    }
    // The default is relative to the program: with the executable in /opt/x/bin, the path starts
    // at /opt/x/share.
    return QDir::cleanPath(KPBundle::executableFolder() + QStringLiteral("/../share/korvane/InstallData"));
}

void KXAbstractInstaller::setInstallDataFolder(const QString& folder)
{
    std::lock_guard lock(gKXInstallDataMutex);
    // An empty folder brings the default location back.
    gKXInstallDataFolder = folder;
}

// The configuration's name is used as a folder, which holds config.plist next to the items that it
// lists.
QString KXAbstractInstaller::installDataPath() const
{
    return kxJoin(installDataFolder(), installConfigurationFileName());
}

void KXAbstractInstaller::loadInstallationConfiguration()
{
    // Cleared first, so that a failed load leaves no items from an earlier one. Without items
    // isInstalled() and isUpToDate() are both true, and runInstaller() returns without asking.
    mInstallationConfiguration.clear();
    if (installConfigurationFileName().isEmpty())
        return;
    QFile file(kxJoin(installDataPath(), QStringLiteral("config.plist")));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QVariant configuration = kpPropertyListFromData(file.readAll());
    if (configuration.typeId() == QMetaType::QVariantMap)
        mInstallationConfiguration = configuration.toMap();
    else
        KU_LOG_ERROR(KXAppLogModule, kpFormat("install configuration %@ is not a dictionary", file.fileName()));
}

// For the name "Luts" the key is "skipLutsInstaller". Renaming the configuration therefore drops
// the user's earlier choice.
QString KXAbstractInstaller::dontShowAgainDefaultsKey() const
{
    return kpFormat("skip%@Installer", installConfigurationFileName());
}

QVariantList KXAbstractInstaller::items() const
{
    return mInstallationConfiguration.value(QStringLiteral("items")).toList();
}

// The same version for every path, so here an item is up to date as soon as a copy exists: 1
// against 1 compares as 0.
QVariant KXAbstractInstaller::versionOfItemAtPath(const QString&) const
{
    return 1;
}

// Negative when the available version is older, positive when it is newer: 2 against 1.5 gives 1.
// Text that is not a number converts to 0.
int KXAbstractInstaller::compareVersions(const QVariant& available, const QVariant& installed) const
{
    const double a = available.toDouble();
    const double b = installed.toDouble();
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool KXAbstractInstaller::isInstalled() const
{
    for (const QVariant& item : items())
        if (!isItemInstalled(item.toMap()))
            return false;
    return true;
}

bool KXAbstractInstaller::isUpToDate() const
{
    for (const QVariant& item : items())
        if (!isItemUpToDate(item.toMap()))
            return false;
    return true;
}

bool KXAbstractInstaller::isItemInstalled(const QVariantMap& item) const
{
    const QString source = item.value(QStringLiteral("sourcePath")).toString();
    if (!kxIsContainedRelativePath(source))
        return false;
    // One copy in one of the folders is enough. installItem() writes to "destinationPath" instead,
    // so that folder has to be in this list too, or the item still counts as missing after it was
    // installed.
    for (const QVariant& folder : item.value(QStringLiteral("possibleDestinationPaths")).toList())
        if (kxExists(kxJoin(kxExpandTilde(folder.toString()), source)))
            return true;
    return false;
}

bool KXAbstractInstaller::isItemUpToDate(const QVariantMap& item) const
{
    // Also turns away source paths that leave their folder, so the joins below work with contained
    // ones.
    if (!isItemInstalled(item))
        return false;
    const QString source = item.value(QStringLiteral("sourcePath")).toString();
    const QVariant available = versionOfItemAtPath(kxJoin(installDataPath(), source));
    // One copy that is recent enough settles it. With version 2 available and copies of versions 1
    // and 2, the first compares as 1 and the search goes on, the second as 0 and the item is up to
    // date.
    for (const QVariant& folder : item.value(QStringLiteral("possibleDestinationPaths")).toList()) {
        const QString installedPath = kxJoin(kxExpandTilde(folder.toString()), source);
        if (!kxExists(installedPath))
            continue;
        // An available version that cannot be read counts as equal to any installed one.
        if (!available.isValid())
            return true;
        const QVariant installed = versionOfItemAtPath(installedPath);
        // A copy whose version cannot be read is not up to date.
        if (installed.isValid() && compareVersions(available, installed) <= 0)
            return true;
    }
    return false;
}

// The first failure ends the run without finishedInstallation(), and items already copied stay. A
// new run skips those that are up to date by then.
bool KXAbstractInstaller::install()
{
    for (const QVariant& entry : items()) {
        const QVariantMap item = entry.toMap();
        if (!isItemUpToDate(item) && !installItem(item))
            return false;
    }
    finishedInstallation();
    return true;
}

bool KXAbstractInstaller::removeItemAtPath(const QString& path, QString* error)
{
    const QFileInfo info(path);
    // A link to a folder is removed as a link; removeRecursively() is kept for real folders, so
    // that the contents behind a link are not deleted.
    const bool removed = info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
    if (!removed)
        *error = kpFormat("could not remove %@", path);
    return removed;
}

bool KXAbstractInstaller::copyItemAtPath(const QString& source, const QString& target, QString* error)
{
    // Checked here so that a missing source is reported by its own path.
    if (!kxExists(source)) {
        *error = kpFormat("%@ does not exist", source);
        return false;
    }
    return kxCopyRecursively(source, target, error);
}

bool KXAbstractInstaller::installItem(const QVariantMap& item)
{
    const QString relative = item.value(QStringLiteral("sourcePath")).toString();
    // Tested before anything on disk is touched, since the same relative path later names the
    // target to be removed.
    if (!kxIsContainedRelativePath(relative)) {
        KU_LOG_ERROR(KXAppLogModule, kpFormat("install failed: source path %@ leaves its folder", relative));
        return false;
    }
    const QString source = kxJoin(installDataPath(), relative);
    // A missing entry gives an empty path, which neither exists nor can be created, so the item
    // fails below.
    const QString destination = kxExpandTilde(item.value(QStringLiteral("destinationPath")).toString());
    const QFileInfo destinationInfo(destination);
    if (!kxExists(destination)) {
        if (!QDir().mkpath(destination)) {
            const QString reason = QString::fromLocal8Bit(strerror(errno));
            KU_LOG_ERROR(KXAppLogModule,
                         kpFormat("install failed: failed creating directory at %@ with error: %@", destination, reason));
            return false;
        }
    } else if (!destinationInfo.isDir()) {
        // A file or a dangling link ends here. A link to a folder is accepted, because isDir()
        // follows it.
        KU_LOG_ERROR(KXAppLogModule, kpFormat("install failed: %@ exists but is not a directory", destination));
        return false;
    }
    const QString target = kxJoin(destination, relative);
    bool removedOld = true;
    QString error;
    // The old copy has to go first: files are not overwritten, and files that the new version no
    // longer has would remain in a folder.
    if (kxExists(target) && !removeItemAtPath(target, &error)) {
        KU_LOG_ERROR(
            KXAppLogModule,
            kpFormat("install failed: can't remove existing finstallation files at path %@, error: %@", target, error));
        removedOld = false;
    }
    // For "sets/a.dat" the folder "sets" must exist in the destination before the copy. A failure
    // here is not checked, as the copy then fails and reports it.
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (!copyItemAtPath(source, target, &error)) {
        KU_LOG_ERROR(KXAppLogModule,
                     kpFormat("install failed: failed copying %@ to %@ with error: %@", source, target, error));
        return false;
    }
    // The old copy stayed in place: the item counts as failed whatever the copy did.
    return removedOld;
}

void KXAbstractInstaller::runInstaller()
{
    if (isUpToDate())
        return;
    const auto text = [this](const char* key) {
        return mInstallationConfiguration.value(QString::fromLatin1(key)).toString();
    };
    KPPresenter& presenter = KPPresenter::shared();
    int answer = 0;
    // An update is offered on every run until it is done; only the question about a first
    // installation can be skipped through the user default.
    if (isInstalled()) {
        KPAlert alert;
        alert.style = KPAlertStyle::Informational;
        alert.messageText = text("updateTitle");
        alert.informativeText = text("updateMessage");
        alert.buttons = {text("updateConfirmButtonText"), text("updateCancelButtonText")};
        answer = presenter.runModalAlert(alert);
    } else {
        const QString key = dontShowAgainDefaultsKey();
        if (KPUserDefaults::standardUserDefaults().boolForKey(key))
            return;
        KUSuppressibleAlert alert =
            KUAlertInitializer::alertWithMessageText(text("installTitle"), text("installConfirmButtonText"),
                                                     text("installCancelButtonText"), QString(), key, text("installMessage"));
        alert.alert.style = KPAlertStyle::Informational;
        answer = presenter.runModalAlert(alert.alert);
    }
    // The confirm text is given first in the update alert's buttons, and the answer for the first
    // button is the only one that goes on.
    if (answer != KPAlertFirstButtonReturn)
        return;
    KPAlert result;
    result.buttons = {QStringLiteral("OK")};
    // The alert for a failure stays general; the path and the reason are in the log.
    if (install()) {
        result.style = KPAlertStyle::Informational;
        result.messageText = QStringLiteral("Installation succesful");
    } else {
        result.style = KPAlertStyle::Warning;
        result.messageText = QStringLiteral("Installation Failed");
        result.informativeText = QStringLiteral("The files could not be copied");
    }
    presenter.runModalAlert(result);
}
