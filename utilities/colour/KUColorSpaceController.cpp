/*
 * Hands out a fixed set of colour spaces, each made on first request and then shared from its
 * member. Three are built from numbers; the two profile spaces go through profileSpace, which asks
 * mResourcePath for the file. That function is what differs between the shared controller, which
 * searches the library's resource folders, and one made for a single folder. One mutex guards the
 * cached spaces and the record of logged failures, so requests may come from several threads.
 */
#include "utilities/colour/KUColorSpaceController.h"

#include "logging/KULogger.h"
#include "platform/core/KPBundle.h"
#include "platform/image/KPColorSpace.h"
#include "utilities/colour/KULibraryPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The x and y of red, green and blue, in that order.
const double kColorSpaceSRGBPrimaries[6] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
const double kColorSpaceD65[2] = {0.3127, 0.3290};

const QString kColorSpaceModule = QStringLiteral("KorvaneUtilities");

// The folders that may hold the library's profiles, in search order: those of
// $KORVANE_RESOURCE_PATH, then the resource folder beside this library (found from the library's
// own path, wherever the running program lies: bin/, libexec/korvane/ or a test folder), then
// the bundle's folders beside the program.
QStringList colorSpaceResourceFolders()
{
    QStringList candidates;
    // An unset variable reads as an empty string and adds no folder.
    for (const QString& folder : qEnvironmentVariable("KORVANE_RESOURCE_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        candidates.append(QDir(folder).absoluteFilePath(kColorSpaceModule));
    // The function is not called; its address only shows which loaded library to look for.
    const QString libraries = kuLibraryFolderContaining(reinterpret_cast<const void*>(&KUColorSpaceController::sharedController));
    if (!libraries.isEmpty()) {
        const QDir folder(libraries);
        candidates.append(folder.absoluteFilePath(QStringLiteral(KORVANE_UTILITIES_RESOURCES_FROM_LIBRARY)));
        candidates.append(folder.absoluteFilePath(QStringLiteral("../share/korvane/") + kColorSpaceModule));
    }
    if (const KPBundle* bundle = KPBundle::bundleNamed(kColorSpaceModule))
        candidates.append(bundle->resourceFolders());
    QStringList folders;
    for (const QString& candidate : std::as_const(candidates)) {
        // canonicalFilePath is empty for a path that does not exist and resolves links and "..",
        // so a folder reached in two ways is searched once, at its earliest place.
        const QString canonical = QFileInfo(candidate).canonicalFilePath();
        if (!canonical.isEmpty() && QFileInfo(canonical).isDir() && !folders.contains(canonical))
            folders.append(canonical);
    }
    return folders;
}

QString colorSpaceLibraryResource(const QString& file)
{
    // The folders are gathered anew on each call, so one that appears later can be found by the
    // next request. The first folder holding the file wins.
    for (const QString& folder : colorSpaceResourceFolders()) {
        const QString path = QDir(folder).filePath(file);
        if (QFile::exists(path))
            return path;
    }
    return {};
}

} // namespace

KUColorSpaceController::KUColorSpaceController(std::function<QString(const QString&)> resourcePath)
    : mResourcePath(std::move(resourcePath))
{
}

KUColorSpaceController& KUColorSpaceController::sharedController()
{
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static KUColorSpaceController* controller = new KUColorSpaceController(colorSpaceLibraryResource);
    return *controller;
}

std::unique_ptr<KUColorSpaceController> KUColorSpaceController::controllerWithResourceFolder(const QString& folder)
{
    // The constructor is private, which rules out std::make_unique. The folder is captured by copy
    // because the lambda outlives this call.
    return std::unique_ptr<KUColorSpaceController>(new KUColorSpaceController([folder](const QString& file) {
        const QString path = QDir(folder).filePath(file);
        return QFile::exists(path) ? path : QString();
    }));
}

std::shared_ptr<const KPColorSpace> KUColorSpaceController::deviceColorSpace()
{
    std::lock_guard lock(mMutex);
    if (!mDevice)
        mDevice = KPColorSpace::sRGB();
    return mDevice;
}

std::shared_ptr<const KPColorSpace> KUColorSpaceController::rgbLinearColorSpace()
{
    std::lock_guard lock(mMutex);
    if (!mRGBLinear)
        mRGBLinear = KPColorSpace::parametric(QStringLiteral("Generic RGB Linear"), kColorSpaceSRGBPrimaries, kColorSpaceD65, 1.0);
    return mRGBLinear;
}

std::shared_ptr<const KPColorSpace> KUColorSpaceController::genericRGBColorSpace()
{
    std::lock_guard lock(mMutex);
    if (!mGenericRGB)
        mGenericRGB = KPColorSpace::parametric(QStringLiteral("Generic RGB"), kColorSpaceSRGBPrimaries, kColorSpaceD65, 1.8);
    return mGenericRGB;
}

std::shared_ptr<const KPColorSpace> KUColorSpaceController::rec709ColorSpace()
{
    // Only a reference to the member is passed; it is read under the lock that profileSpace takes.
    return profileSpace(mRec709, QStringLiteral("rec709.icc"));
}

std::shared_ptr<const KPColorSpace> KUColorSpaceController::proPhotoLinearColorSpace()
{
    return profileSpace(mProPhoto, QStringLiteral("ProPhoto.icc"));
}

std::shared_ptr<const KPColorSpace> KUColorSpaceController::profileSpace(std::shared_ptr<const KPColorSpace>& slot,
                                                                         const QString& file)
{
    std::lock_guard lock(mMutex);
    if (slot)
        return slot;
    // Called with the mutex held, and std::mutex is not recursive, so the function must not ask
    // this controller for a space.
    const QString path = mResourcePath(file);
    QString failure;
    if (path.isEmpty()) {
        failure = QStringLiteral("The colour profile \"%1\" is missing from the resources of the utilities library.").arg(file);
    } else {
        QFile profile(path);
        if (!profile.open(QIODevice::ReadOnly))
            failure = QStringLiteral("The colour profile %1 cannot be read: %2").arg(path, profile.errorString());
        else if (!(slot = KPColorSpace::withICCData(profile.readAll())))
            failure = QStringLiteral("The colour profile %1 is no RGB ICC profile.").arg(path);
    }
    // Rendering code asks again and again: one line per profile until it is found.
    if (!slot && !mReported.contains(file)) {
        // A second failure finds the name here and stays silent; the file is still tried again,
        // since slot remained null.
        mReported.insert(file);
        KU_LOG_ERROR(kColorSpaceModule, failure);
    } else if (slot) {
        mReported.remove(file);
    }
    return slot;
}
