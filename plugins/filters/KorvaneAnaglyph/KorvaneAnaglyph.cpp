// Red from the left eye, green and blue from the right, over the right image's extent.

#include "platform/image/KPFilterRegistry.h"
#include "platform/image/KPImageContext.h"
#include "plugins/filters/common/KVFilterSupport.h"

namespace {

const QString kAnaglyphName = QStringLiteral("KorvaneAnaglyph");

// Renders both eyes to float pixels over one rectangle, so that they line up by image coordinates
// whatever the left image's own extent, then copies red across.
class KorvaneAnaglyph final : public KPFilter
{
public:
    KorvaneAnaglyph() : KPFilter(kAnaglyphName)
    {
        declareInput(QStringLiteral("inputImageL"), kvImageAttributes());
        declareInput(QStringLiteral("inputImageR"), kvImageAttributes());
    }

protected:
    std::shared_ptr<KPImage> makeOutputImage() const override
    {
        const auto left = kvImageFromValue(inputValue(QStringLiteral("inputImageL")));
        const auto right = kvImageFromValue(inputValue(QStringLiteral("inputImageR")));
        // Whole-number edges let the width and height be taken as ints. A missing right image
        // gives an empty rectangle, and the test below refuses either.
        const KPRect extent = right ? right->extent().integral() : KPRect{};
        if (!left || !right || extent.isEmpty() || !KPImageContext::isRenderableRect(extent)) {
            kvLog(QStringLiteral("ERROR: anaglyph needs inputImageL and inputImageR"));
            return nullptr;
        }
        const int width = int(extent.width), height = int(extent.height);
        // Both eyes rendered over the right extent at the first render that reads the result.
        auto provider = [left, right, extent, width, height]() -> QByteArray {
            // Four floats make 16 bytes per pixel, so a row of 1920 pixels takes 30720 bytes.
            const qsizetype rowBytes = qsizetype(width) * 16;
            QByteArray pixels(rowBytes * height, Qt::Uninitialized);
            QByteArray leftPixels(rowBytes * height, Qt::Uninitialized);
            KPImageContext context(1);
            // The right eye is rendered straight into the result, so green, blue and alpha need no
            // copying and the loop below replaces red alone. If either render fails, an empty
            // array is returned.
            if (!context.render(*right, extent, pixels.data(), rowBytes, KPPixelFormat::RGBAf) ||
                !context.render(*left, extent, leftPixels.data(), rowBytes, KPPixelFormat::RGBAf))
                return QByteArray();
            auto* out = reinterpret_cast<float*>(pixels.data());
            const auto* red = reinterpret_cast<const float*>(leftPixels.constData());
            for (qsizetype i = 0; i < qsizetype(width) * height; ++i)
                out[4 * i] = red[4 * i];
            return pixels;
        };
        // The provider holds both images by shared pointer, so they live at least as long as it
        // does.
        auto image = KPImage::imageWithBitmapProvider(provider, width, height, qsizetype(width) * 16, KPPixelFormat::RGBAf);
        if (!image)
            return nullptr;
        // The bitmap starts at the origin, so it is moved to where the right image lies: an extent
        // that begins at (100, 50) needs a translation by 100 and 50.
        if (extent.x == 0 && extent.y == 0)
            return image;
        return image->imageByApplyingTransform(KPAffineTransform::translation(extent.x, extent.y));
    }
};

} // namespace

KV_IMAGE_UNIT_EXPORT void korvaneRegisterImageUnit(KPFilterRegistry* registry)
{
    registry->registerFilter(kAnaglyphName, [] { return std::make_shared<KorvaneAnaglyph>(); },
                             {QStringLiteral("CICategoryStereo")});
}
