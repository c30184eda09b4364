#pragma once

#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

class KPColorSpace;

// The few colour spaces that rendering code asks for again and again, each made once on first
// request and kept for the life of the process. The two ICC spaces come from the resources
// "rec709.icc" and "ProPhoto.icc" of the utilities library, found beside the library itself; a
// missing or damaged file answers null and is logged as an error, and the next request tries
// again.
class KUColorSpaceController
{
public:
    static KUColorSpaceController& sharedController();

    // Device RGB (sRGB), Rec. 709, generic linear RGB (sRGB primaries, linear), linear ProPhoto
    // and generic RGB (sRGB primaries, gamma 1.8).
    std::shared_ptr<const KPColorSpace> deviceColorSpace();
    std::shared_ptr<const KPColorSpace> rec709ColorSpace();
    std::shared_ptr<const KPColorSpace> rgbLinearColorSpace();
    std::shared_ptr<const KPColorSpace> proPhotoLinearColorSpace();
    std::shared_ptr<const KPColorSpace> genericRGBColorSpace();

    static std::shared_ptr<const KPColorSpace> sharedDeviceColorSpace() { return sharedController().deviceColorSpace(); }
    static std::shared_ptr<const KPColorSpace> sharedRec709ColorSpace() { return sharedController().rec709ColorSpace(); }
    static std::shared_ptr<const KPColorSpace> sharedRGBLinearColorSpace() { return sharedController().rgbLinearColorSpace(); }
    static std::shared_ptr<const KPColorSpace> sharedProPhotoLinearColorSpace()
    {
        return sharedController().proPhotoLinearColorSpace();
    }
    static std::shared_ptr<const KPColorSpace> sharedGenericRGBColorSpace() { return sharedController().genericRGBColorSpace(); }

    // A controller that reads its profiles from another folder: for tests only (the shared
    // controller is the one every caller uses).
    static std::unique_ptr<KUColorSpaceController> controllerWithResourceFolder(const QString& folder);

    KUColorSpaceController(const KUColorSpaceController&) = delete;
    KUColorSpaceController& operator=(const KUColorSpaceController&) = delete;

private:
    explicit KUColorSpaceController(std::function<QString(const QString&)> resourcePath);
    std::shared_ptr<const KPColorSpace> profileSpace(std::shared_ptr<const KPColorSpace>& slot, const QString& file);

    std::function<QString(const QString&)> mResourcePath;
    std::mutex mMutex;
    std::shared_ptr<const KPColorSpace> mDevice, mRec709, mRGBLinear, mProPhoto, mGenericRGB;
    // The profiles whose absence has been logged since they were last found.
    QSet<QString> mReported;
};

// Four double-precision colour components; no range checks.
class KUColor
{
public:
    KUColor(double red, double green, double blue, double alpha) : mRed(red), mGreen(green), mBlue(blue), mAlpha(alpha) {}
    static KUColor colorWithRed(double red, double green, double blue, double alpha = 1.0)
    {
        return KUColor(red, green, blue, alpha);
    }
    double red() const { return mRed; }
    double green() const { return mGreen; }
    double blue() const { return mBlue; }
    double alpha() const { return mAlpha; }

private:
    double mRed, mGreen, mBlue, mAlpha;
};
