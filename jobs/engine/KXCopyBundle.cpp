/*
 * Handles the temporary folder that a copy is written into before its files appear under their
 * final names. The path is the sole state of an object: the disk is asked afresh on each call, so
 * several handles can stand for one folder. A copy first creates the folder, then fills it, and at
 * the end either detaches it, which moves the contents one level up, or deletes it. The static
 * functions derive folder names and find the bundle part of a longer path.
 */
#include "jobs/engine/KXCopyBundle.h"

#include "platform/core/KPFileNames.h"

#include "extensions/files/KUFileManagerBasics.h"
#include "extensions/files/KUFileManagerExtension.h"
#include "extensions/files/KUFileManagerVDF.h"
#include "extensions/files/KUFileOperations.h"
#include "extensions/foundation/KUErrorInitializers.h"
#include "extensions/strings/KUStringPathHelper.h"
#include "model/KXModelErrors.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPPathString.h"

#include <QFileInfo>

KP_REGISTER_ABSTRACT_CLASS(KXCopyBundle, KPObject);

namespace {
constexpr qsizetype kKXCopyBundleNameLength = 8;

void kxCopyBundleCheckPath(const QString& path)
{
    if (path.isNull())
        KPException::raise(KPInvalidArgumentException, QStringLiteral("path must not be nil"));
    // A null path was refused above, so this test also catches an empty path, which has no
    // extension.
    if (kpPathExtension(path) != KXCopyBundleExtension)
        KPException::raise(KPInvalidArgumentException, QStringLiteral("path extension must be kvncopy"));
}

// The path relative to the base when the path begins with it (a string prefix test); null
// outside it or for the base itself.
QString kxCopyBundleRelativePath(const QString& path, const QString& base)
{
    if (!path.startsWith(base))
        return QString();
    const QString relative = KUStringPathHelper::relativePathFromBaseDirPath(path, base);
    if (relative.isEmpty() || relative == QLatin1String("."))
        return QString();
    return relative;
}
} // namespace

KXCopyBundle::KXCopyBundle(const QString& bundlePath)
{
    setBundlePath(bundlePath);
}

void KXCopyBundle::setBundlePath(const QString& bundlePath)
{
    // The check raises before the assignment, so a refused path leaves the former one in place.
    kxCopyBundleCheckPath(bundlePath);
    mBundlePath = bundlePath;
}

KXCopyBundleRef KXCopyBundle::bundleWithPath(const QString& bundlePath)
{
    return std::make_shared<KXCopyBundle>(bundlePath);
}

QList<KXCopyBundleRef> KXCopyBundle::copyBundlesWithPaths(const QStringList& bundlePaths)
{
    QList<KXCopyBundleRef> bundles;
    bundles.reserve(bundlePaths.size());
    for (const QString& path : bundlePaths)
        bundles.append(bundleWithPath(path));
    return bundles;
}

QString KXCopyBundle::bundlePathForFilePath(const QString& path)
{
    QString accumulated;
    // Builds the path up component by component and stops at the first bundle:
    // "/V/a.kvncopy/b.kvncopy/c.mov" gives "/V/a.kvncopy", the outer one.
    for (const QString& component : kpPathComponents(path)) {
        accumulated = kpStringByAppendingPathComponent(accumulated, component);
        if (kpPathExtension(component) == KXCopyBundleExtension)
            break;
    }
    // The loop also ends when no component matched; the whole path is then accumulated and this
    // test turns it into null.
    return kpPathExtension(accumulated) == KXCopyBundleExtension ? accumulated : QString();
}

QString KXCopyBundle::bundleNameForIdentifier(const QString& identifier)
{
    // "abc" becomes "abcXXXXX.kvncopy" and "123456789" becomes "12345678.kvncopy". Identifiers
    // that share their first eight characters therefore share a folder name.
    QString name = identifier.left(kKXCopyBundleNameLength);
    while (name.size() < kKXCopyBundleNameLength)
        name.append(QLatin1Char('X'));
    return kpStringByAppendingPathExtension(name, KXCopyBundleExtension);
}

QString KXCopyBundle::destinationPath() const
{
    return kpStringByDeletingLastPathComponent(mBundlePath);
}

QStringList KXCopyBundle::contents() const
{
    return KUFileManagerVDF::directoryContentsAtPathVDF(mBundlePath);
}

QString KXCopyBundle::attachedRelativePathForFilePath(const QString& path) const
{
    return kxCopyBundleRelativePath(path, mBundlePath);
}

QString KXCopyBundle::detachedRelativePathForFilePath(const QString& path) const
{
    return kxCopyBundleRelativePath(path, destinationPath());
}

bool KXCopyBundle::bundleExists() const
{
    return KUFileManagerBasics::directoryExistsAtPath(mBundlePath);
}

bool KXCopyBundle::createBundle(KPError* error)
{
    if (bundleExists())
        return true;
    return KUFileOperations::createDirectory(mBundlePath, true, error);
}

bool KXCopyBundle::detachBundle(KPError* error, bool overwrite)
{
    if (!KUFileManagerExtension::moveContentsOfDirectoryAtPathOverwriting(mBundlePath, destinationPath(), overwrite,
                                                                          error))
        return false;
    QStringList remaining;
    int listError = 0;
    // Lists the folder again after the move, since a move that reports success may still have left
    // entries behind.
    if (!KUFileOperations::forEachEntry(mBundlePath, [&](const char* name, unsigned char) {
            remaining.append(KPFileNames::decode(name));
            return true;
        })) {
        // errno is saved before any other call can change it.
        listError = errno;
        kpSetError(error, KUFileOperations::posixError(listError, mBundlePath));
        return false;
    }
    // The folder goes only once the listing has shown it empty; leftovers are named in the error
    // below and stay on disk.
    if (remaining.isEmpty())
        return KUFileOperations::removeItem(mBundlePath, error);
    kpSetError(error, KUErrorInitializers::errorWithDomain(
                          KXErrorDomain, -1,
                          kpFormat(QStringLiteral("Could not detach copy bundle at path: %@, because of remaining "
                                                  "contents: %@"),
                                   mBundlePath, remaining)));
    return false;
}

bool KXCopyBundle::deleteBundle(KPError* error)
{
    // A missing folder already is the wanted result, so deleting twice is no error.
    if (!bundleExists())
        return true;
    return KUFileOperations::removeItem(mBundlePath, error);
}
