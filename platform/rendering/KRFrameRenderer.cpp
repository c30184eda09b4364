/*
 * Turns one frame of a timeline item into an output picture. imageForItem() opens or reuses a
 * frame source, decodes the frame, runs it through the provider's filter and places it in the
 * output frame; renderItem() then renders that image into a float buffer. The two share
 * mOutputSize, which imageForItem() sets and renderItem() reads straight afterwards. The source
 * stays open between calls, so successive frames of one playable do not reopen it.
 */
#include "platform/rendering/KRFrameRenderer.h"

#include "platform/core/KPKeyValueCoding.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPImage.h"
#include "platform/image/KPImageContext.h"
#include "platform/rendering/KREnumOutputDrawingMode.h"
#include "platform/rendering/KRExportSettings.h"
#include "platform/rendering/KRFilterProviding.h"
#include "platform/rendering/KRFrameRate.h"
#include "platform/rendering/KRFrameSource.h"
#include "platform/rendering/KRFrameSourceRegistry.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRTimelineItem.h"

#include <algorithm>
#include <cmath>

// Constructor and destructor are defined here because the header only forward-declares
// KRFrameSource, and the unique_ptr needs the complete type to delete it.
KRFrameRenderer::KRFrameRenderer() = default;
KRFrameRenderer::~KRFrameRenderer() = default;

std::shared_ptr<KPImage> KRFrameRenderer::imageForItem(const KRTimelineItem& item, std::uint32_t frame,
                                                       KRFilterProviding* provider, KPError* error)
{
    const std::shared_ptr<KRPlayable> playable = item.playable();
    if (!playable) {
        kpSetError(error, krRenderingError(KRRenderingErrorNoDecoder, QStringLiteral("The timeline item has no playable")));
        return nullptr;
    }
    // Playables are compared by identity. Holding mPlayable keeps the old object alive, so a new
    // one cannot appear at the same address and be mistaken for it. A missing source also leads
    // here, so a failed opening is tried again on the next call.
    if (playable != mPlayable || !mSource) {
        // The count is saved before the source goes, otherwise framesDecoded() would drop back at
        // each change of playable.
        if (mSource)
            mDecodedByClosedSources += mSource->framesDecoded();
        mSource.reset();
        mPlayable = playable;
        mSource = KRFrameSourceRegistry::shared().frameSourceForPlayable(*playable, item.importSettings(), error);
        if (!mSource)
            return nullptr;
    }
    // Set on each call and before decoding, since the settings may have changed while the source
    // stayed open.
    if (const std::shared_ptr<KRExportSettings> output = item.exportSettings())
        mSource->setOutputMode(int(output->outputMode()));
    // This check must precede the clamp below: with a count of 0, the unsigned subtraction would
    // wrap to 4294967295. With 100 frames, a request for frame 250 gives frame 99.
    if (mSource->frameCount() == 0) {
        kpSetError(error, krRenderingError(KRRenderingErrorDecoding,
                                           QStringLiteral("%1 has no frame to render").arg(playable->name)));
        return nullptr;
    }
    std::shared_ptr<KPImage> image = mSource->imageForFrameAtIndex(std::min(frame, mSource->frameCount() - 1), error);
    if (!image)
        return nullptr;

    if (std::shared_ptr<KPFilter> filter = provider ? provider->filterForTimelineItem(item) : nullptr) {
        const QStringList keys = filter->inputKeys();
        const QVariantMap parameters = provider->filterParametersForTimelineItem(item);
        for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
            // Parameters the filter does not list among its inputs are skipped.
            if (keys.contains(it.key()))
                filter->setValueForKey(it.value(), it.key());
        }
        // The picture is set after the parameters, so a parameter of the same name cannot replace
        // the decoded frame.
        filter->setValueForKey(QVariant::fromValue(KPObjectRef(image)), kKRFilterInputKey_inputImage);
        image = kpObjectFromValue<KPImage>(filter->valueForKey(kKRFilterOutputKey_outputImage));
        if (!image) {
            kpSetError(error, krRenderingError(KRRenderingErrorDecoding,
                                               QStringLiteral("The filter of %1 gave no picture").arg(playable->name)));
            return nullptr;
        }
    }

    // Measured after the filter, so a filter that changes the picture's size is taken into
    // account.
    const KPRect extent = image->extent();
    mOutputSize = QSize(int(std::round(extent.width)), int(std::round(extent.height)));
    const std::shared_ptr<KRExportSettings> settings = item.exportSettings();
    // Without settings, or with an extent that cannot be scaled, the picture goes out unplaced.
    if (!settings || extent.isEmpty() || extent.isInfinite())
        return image;
    const double stretch = settings->anamorphicStretch() > 0.0 ? settings->anamorphicStretch() : 1.0;
    QSizeF output = settings->outputSize();
    // Written as a negated test so that a NaN side also falls back to the picture's display size.
    if (!(output.width() >= 1.0 && output.height() >= 1.0))
        output = QSizeF(extent.width * stretch, extent.height);
    const double width = std::round(output.width());
    const double height = std::round(output.height());
    // These factors fill the frame on both axes independently, which is the fitNoBars result.
    double sx = width / extent.width;
    double sy = height / extent.height;
    const auto mode = settings->drawingMode();
    if (!mode || mode->selectedElement() != KREnumOutputDrawingMode::fitNoBars()) {
        // The smaller ratio fits the whole picture. For 2000 by 1000 into 1920 by 1080 with a
        // stretch of 1, the ratios are 0.96 and 1.08; 0.96 gives 1920 by 960, and ty becomes 60
        // for equal bars above and below.
        const double scale = std::min(width / (extent.width * stretch), height / extent.height);
        sx = scale * stretch;
        sy = scale;
    }
    mOutputSize = QSize(int(width), int(height));
    // Half the leftover space centres the picture; subtracting the scaled origin cancels an extent
    // that does not start at 0.
    const double tx = (width - extent.width * sx) / 2.0 - extent.x * sx;
    const double ty = (height - extent.height * sy) / 2.0 - extent.y * sy;
    // A picture already of the output size is not resampled.
    if (sx == 1.0 && sy == 1.0 && tx == 0.0 && ty == 0.0)
        return image->imageByCroppingToRect({0, 0, width, height});
    return image->imageByApplyingTransform({sx, 0.0, 0.0, sy, tx, ty})->imageByCroppingToRect({0, 0, width, height});
}

bool KRFrameRenderer::renderItem(const KRTimelineItem& item, std::uint32_t frame, KRFilterProviding* provider,
                                 QByteArray& pixels, QSize& size, KPError* error)
{
    const std::shared_ptr<KPImage> image = imageForItem(item, frame, provider, error);
    if (!image)
        return false;
    // Relies on imageForItem() having just set mOutputSize for this image.
    const KPRect rect{0, 0, double(mOutputSize.width()), double(mOutputSize.height())};
    if (!KPImageContext::isRenderableRect(rect)) {
        kpSetError(error, krRenderingError(KRRenderingErrorDecoding, QStringLiteral("The output size cannot be rendered")));
        return false;
    }
    // The size and buffer are touched only once the rectangle is accepted. A pixel takes 16 bytes,
    // four floats, so 1920 by 1080 needs 33,177,600 bytes.
    size = QSize(int(rect.width), int(rect.height));
    // Every pixel is rendered, so a buffer of the right size is reused as it is.
    pixels.resize(qsizetype(size.width()) * size.height() * 16);
    return KPImageContext().render(*image, rect, pixels.data(), qsizetype(size.width()) * 16, KPPixelFormat::RGBAf, nullptr,
                                   error);
}

std::uint64_t KRFrameRenderer::framesDecoded() const
{
    // Adds the open source's running count to the total of those already closed.
    return mDecodedByClosedSources + (mSource ? mSource->framesDecoded() : 0);
}

bool KRFrameRenderer::sourcePixelsAreSceneLinear() const
{
    // False until a source has been opened.
    return mSource && mSource->pixelsAreSceneLinear();
}
