/*
 * Gives a file or folder its own picture by storing the PNG in the cache and pointing the target's
 * GIO metadata at it. The picture is written first, so the attribute does not name a file that
 * failed to be stored. A replacement function, if set, takes over the whole job; one mutex guards
 * it.
 */
#include "platform/desktop/KPWorkspaceIcons.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <mutex>

// GLib's headers name a structure member "signals", which Qt's keyword macro would replace.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {

std::mutex& kpIconFunctionMutex()
{
    static std::mutex mutex;
    return mutex;
}

KPWorkspace::SetIconForFileFunction& kpIconFunction()
{
    static KPWorkspace::SetIconForFileFunction function;
    return function;
}

bool kpSetIconThroughGio(const QByteArray& png, const QString& path)
{
    const QFileInfo info(path);
    if (png.isEmpty() || !info.exists())
        return false;
    // Made absolute first, so that a relative path and its absolute form share one cache file and
    // a new icon replaces the old one.
    const QString iconPath = KPWorkspace::customIconPathForFile(info.absoluteFilePath());
    if (!QDir().mkpath(QFileInfo(iconPath).absolutePath()))
        return false;
    QSaveFile file(iconPath);
    // Without commit() the data is discarded: a failed or short write leaves an earlier picture as
    // it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
        return false;
    const QByteArray native = QFile::encodeName(info.absoluteFilePath());
    const QByteArray uri = QUrl::fromLocalFile(iconPath).toEncoded();
    GFile* target = g_file_new_for_path(native.constData());
    GError* error = nullptr;
    const gboolean set = g_file_set_attribute_string(target, "metadata::custom-icon", uri.constData(),
                                                     G_FILE_QUERY_INFO_NONE, nullptr, &error);
    if (error)
        g_error_free(error);
    g_object_unref(target);
    return set;
}

} // namespace

QString KPWorkspace::customIconPathForFile(const QString& path)
{
    // The hash turns a path of any length, slashes included, into 40 hex digits that serve as a
    // flat file name.
    const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(path), QCryptographicHash::Sha1).toHex();
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(QStringLiteral("Korvane/FolderIcons/") + QString::fromLatin1(hash) + QStringLiteral(".png"));
}

bool KPWorkspace::setIconForFile(const QByteArray& png, const QString& path)
{
    SetIconForFileFunction function;
    {
        // Only the copy is made under the lock; the function runs after it, so it may block or
        // even set another replacement.
        std::lock_guard lock(kpIconFunctionMutex());
        function = kpIconFunction();
    }
    return function ? function(png, path) : kpSetIconThroughGio(png, path);
}

void KPWorkspace::setSetIconForFileFunction(SetIconForFileFunction function)
{
    std::lock_guard lock(kpIconFunctionMutex());
    kpIconFunction() = std::move(function);
}
