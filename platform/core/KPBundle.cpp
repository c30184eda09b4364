/*
 * Keeps a process-wide table of bundles by identifier and finds their resource files on disk.
 * Bundles enter through registerBundle, either from a KPBundleRegistration or from mainBundle,
 * which registers a stand-by main bundle when there is none yet. The table's lookups take one
 * mutex that isn't recursive, so a method must not call another locking one while it holds it.
 * Resource lookups don't use the table: they build their folder list anew from the environment,
 * the executable's place and the bundle's name.
 */
#include "platform/core/KPBundle.h"

#include "platform/core/KPPropertyList.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace {
struct BundleTable
{
    // Guards both the map and main. main points to a bundle that the map owns, and entries are not
    // removed, so the pointer stays good.
    std::mutex mutex;
    std::map<QString, std::unique_ptr<KPBundle>> byIdentifier;
    KPBundle* main = nullptr;
};

BundleTable& table()
{
    // Made on first use, so registrations that run during static initialisation find it ready. It
    // is never deleted, so bundle pointers also outlive static destruction.
    static BundleTable* t = new BundleTable;
    return *t;
}

QString readExecutablePath()
{
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // readlink adds no terminating zero, so n gives the text's length; on failure n is negative
    // and the path is empty.
    return n > 0 ? QString::fromLocal8Bit(buffer, n) : QString();
}
} // namespace

KPBundleRegistration::KPBundleRegistration(const char* name, const char* identifier, const char* version,
                                           const char* infoXml, bool main)
{
    QVariantMap info;
    const QByteArray xml(infoXml);
    // Blank XML skips the parser and leaves only the keys that registerBundle adds.
    if (!xml.trimmed().isEmpty())
        info = kpPropertyListFromData(xml).toMap();
    KPBundle::registerBundle(QString::fromUtf8(name), QString::fromUtf8(identifier), QString::fromUtf8(version),
                             info, main);
}

void KPBundle::registerBundle(const QString& name, const QString& identifier, const QString& version,
                              const QVariantMap& info, bool main)
{
    auto bundle = std::make_unique<KPBundle>();
    bundle->mName = name;
    bundle->mIdentifier = identifier;
    bundle->mVersion = version;
    bundle->mInfo = info;
    // Entered after the copy, so the arguments win over the same keys in info.
    bundle->mInfo.insert(QStringLiteral("CFBundleName"), name);
    bundle->mInfo.insert(QStringLiteral("CFBundleIdentifier"), identifier);
    bundle->mInfo.insert(QStringLiteral("CFBundleShortVersionString"), version);
    bundle->mInfo.insert(QStringLiteral("CFBundleVersion"), version);
    bundle->mMain = main;
    BundleTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    // A second registration of an identifier updates the first in place: callers hold pointers.
    auto existing = t.byIdentifier.find(identifier);
    // Taken before the move below, which leaves bundle null.
    KPBundle* raw = bundle.get();
    if (existing != t.byIdentifier.end()) {
        *existing->second = *bundle;
        raw = existing->second.get();
    } else {
        t.byIdentifier[identifier] = std::move(bundle);
    }
    if (main)
        t.main = raw;
}

const KPBundle& KPBundle::mainBundle()
{
    BundleTable& t = table();
    {
        // The lock ends with this block because registerBundle takes the same mutex; holding it
        // longer would deadlock.
        std::lock_guard<std::mutex> lock(t.mutex);
        if (t.main)
            return *t.main;
    }
    const QString exe = executableName();
    // For an executable named tool, the identifier becomes com.korvane.tool, with version 0.
    registerBundle(exe, QStringLiteral("com.korvane.") + exe, QStringLiteral("0"), {}, true);
    std::lock_guard<std::mutex> lock(t.mutex);
    return *t.main;
}

QList<const KPBundle*> KPBundle::allBundles()
{
    // Called before locking, since mainBundle locks too, and it may add the main bundle to the
    // table. The main bundle comes first, the others in order of identifier.
    const KPBundle* main = &mainBundle();
    QList<const KPBundle*> out{main};
    BundleTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    for (const auto& entry : t.byIdentifier)
        if (entry.second.get() != main)
            out.append(entry.second.get());
    return out;
}

const KPBundle* KPBundle::bundleWithIdentifier(const QString& identifier)
{
    BundleTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.byIdentifier.find(identifier);
    return it == t.byIdentifier.end() ? nullptr : it->second.get();
}

const KPBundle* KPBundle::bundleNamed(const QString& name)
{
    BundleTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Names need not be unique; among equal ones the bundle with the lowest identifier is found.
    for (const auto& entry : t.byIdentifier)
        if (entry.second->mName == name)
            return entry.second.get();
    return nullptr;
}

QString KPBundle::executableFolder()
{
    return QFileInfo(readExecutablePath()).absolutePath();
}

QString KPBundle::executableName()
{
    return QFileInfo(readExecutablePath()).fileName();
}

QStringList KPBundle::resourceFolders() const
{
    QStringList candidates;
    // Folders from the environment come ahead of the installed one and so take precedence. For a
    // bundle named X, "/a:/b" gives /a/X, then /b/X, then ../share/korvane/X seen from the
    // executable's folder.
    for (const QString& folder : qEnvironmentVariable("KORVANE_RESOURCE_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        candidates.append(QDir(folder).absoluteFilePath(mName));
    candidates.append(QDir(executableFolder()).absoluteFilePath(QStringLiteral("../share/korvane/") + mName));
    QStringList out;
    for (const QString& candidate : candidates) {
        // The canonical path is empty for a folder that doesn't exist, and resolves links, so a
        // folder reached in two ways is listed once.
        const QString canonical = QFileInfo(candidate).canonicalFilePath();
        if (!canonical.isEmpty() && QFileInfo(canonical).isDir() && !out.contains(canonical))
            out.append(canonical);
    }
    return out;
}

QString KPBundle::resourcePath() const
{
    const QStringList folders = resourceFolders();
    return folders.isEmpty() ? QString() : folders.first();
}

// An empty result means either a refused name or a resource that wasn't found.
QString KPBundle::pathForResource(const QString& name, const QString& type) const
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".."))
        return QString();
    const QString file = type.isEmpty() ? name : name + QLatin1Char('.') + type;
    // The first folder that has the file wins and hides files of the same name in later ones.
    for (const QString& folder : resourceFolders()) {
        const QFileInfo info(QDir(folder).absoluteFilePath(file));
        if (info.exists())
            return info.absoluteFilePath();
    }
    return QString();
}

// Files of the same name in several folders are all listed, in folder order and by name within
// each. The type is compared with what follows the last dot, so "a.tar.gz" matches gz but not
// tar.gz.
QStringList KPBundle::pathsForResourcesOfType(const QString& type) const
{
    QStringList out;
    for (const QString& folder : resourceFolders()) {
        const QDir dir(folder);
        for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
            if (type.isEmpty() || info.suffix().compare(type, Qt::CaseInsensitive) == 0)
                out.append(info.absoluteFilePath());
    }
    return out;
}
