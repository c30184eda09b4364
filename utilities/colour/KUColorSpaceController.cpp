#include "utilities/colour/KUColorSpaceController.h"

#include "platform/core/KPBundle.h"
#include "platform/image/KPColorSpace.h"

#include <QDir>
#include <QFile>

namespace {

const double kColorSpaceSRGBPrimaries[6] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
const double kColorSpaceD65[2] = {0.3127, 0.3290};

QString colorSpaceBundleResource(const QString& file)
{
    const KPBundle* bundle = KPBundle::bundleNamed(QStringLiteral("KorvaneUtilities"));
    if (!bundle)
        return {};
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return bundle->pathForResource(file.left(dot), file.mid(dot + 1));
}

} // namespace

KUColorSpaceController::KUColorSpaceController(std::function<QString(const QString&)> resourcePath)
    : mResourcePath(std::move(resourcePath))
{
}

KUColorSpaceController& KUColorSpaceController::sharedController()
{
    static KUColorSpaceController* controller = new KUColorSpaceController(colorSpaceBundleResource);
    return *controller;
}

std::unique_ptr<KUColorSpaceController> KUColorSpaceController::controllerWithResourceFolder(const QString& folder)
{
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
    const QString path = mResourcePath(file);
    if (path.isEmpty())
        return nullptr;
    QFile profile(path);
    if (!profile.open(QIODevice::ReadOnly))
        return nullptr;
    slot = KPColorSpace::withICCData(profile.readAll());
    return slot;
}
