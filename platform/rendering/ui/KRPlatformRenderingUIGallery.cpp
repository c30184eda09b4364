/*
 * Builds gallery pages that show a playback view in fixed states, using a generated test picture
 * in place of a movie file. Each page's callback calls one builder, which makes a view and, unless
 * the page is the empty one, gives it a one-frame timeline with export settings and a flip filter.
 * The timeline names its source by a path prefix, which a format registered once per process
 * claims and answers with a source that paints the bars in memory. Because the picture reaches the
 * view through the event loop, the builder pumps events until it is there, or a deadline passes,
 * before it returns.
 */
#include "platform/rendering/ui/KRPlatformRenderingUIGallery.h"

#include "platform/image/KPFilter.h"
#include "platform/image/KPFilterRegistry.h"
#include "platform/image/KPImage.h"
#include "platform/rendering/KRExportSettings.h"
#include "platform/rendering/KRFilterProviding.h"
#include "platform/rendering/KRFrameSource.h"
#include "platform/rendering/KRFrameSourceRegistry.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/rendering/ui/KRPlaybackView.h"
#include "platform/ui/KPGallery.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <array>

namespace {

// A marker rather than a file location: the bars format claims a playable whose path starts with
// it, and takes the frame size from the playable's fields, not from the text after the colon.
const QString kGalleryBarsPrefix = QStringLiteral("korvane-gallery-bars:");

// Colour bars at 75 % over a grey ramp along the bottom fifth, with a white square in the top
// left corner, so that flips and stretches show.
class KRGalleryBarsSource final : public KRFrameSource
{
public:
    explicit KRGalleryBarsSource(const QSizeF& size) : mSize(size) {}
    std::uint32_t frameCount() const override { return 1; }
    QSizeF pixelSize() const override { return mSize; }
    KRFrameRate frameRate() const override { return KRFrameRate(); }
    std::shared_ptr<KPImage> imageForFrameAtIndex(std::uint32_t, KPError*) override
    {
        static constexpr std::array<std::array<float, 3>, 8> kBars{{{0.75f, 0.75f, 0.75f},
                                                                    {0.75f, 0.75f, 0.0f},
                                                                    {0.0f, 0.75f, 0.75f},
                                                                    {0.0f, 0.75f, 0.0f},
                                                                    {0.75f, 0.0f, 0.75f},
                                                                    {0.75f, 0.0f, 0.0f},
                                                                    {0.0f, 0.0f, 0.75f},
                                                                    {0.0f, 0.0f, 0.0f}}};
        const int width = int(mSize.width()), height = int(mSize.height());
        // Four floats of 4 bytes make 16 bytes per pixel. Widening to qsizetype before the
        // multiplication keeps a large frame from overflowing int.
        QByteArray pixels(qsizetype(width) * height * 16, '\0');
        auto* p = reinterpret_cast<float*>(pixels.data());
        // At 1920 × 1080 the square is 135 pixels a side, each bar is 240 pixels wide and the ramp
        // starts at row 864.
        const int square = height / 8;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                float* q = p + (qsizetype(y) * width + x) * 4;
                if (x < square && y < square) {
                    q[0] = q[1] = q[2] = 1.0f;
                } else if (y >= height * 4 / 5) {
                    // Dividing by width - 1 lets the ramp reach exactly 1.0 in the last column
                    // (1919 / 1919).
                    q[0] = q[1] = q[2] = float(x) / float(width - 1);
                } else {
                    // Multiplying before dividing spreads the rounding over the bars: at width
                    // 1920, x = 239 gives bar 0, 240 gives bar 1 and 1919 gives bar 7, so the
                    // index stays inside the table.
                    const auto& bar = kBars[size_t(x * 8 / width)];
                    q[0] = bar[0];
                    q[1] = bar[1];
                    q[2] = bar[2];
                }
                q[3] = 1.0f;
            }
        }
        return KPImage::imageWithBitmap(pixels, width, height, qsizetype(width) * 16, KPPixelFormat::RGBAf);
    }

private:
    QSizeF mSize;
};

void galleryRegisterBars()
{
    // The initialiser of a local static runs once, even with concurrent callers, so repeated
    // timeline requests don't register the format again.
    static const bool registered = [] {
        KRFrameSourceRegistry::Format format;
        format.name = QStringLiteral("KorvaneGalleryBars");
        format.takesPlayable = [](const KRPlayable& playable) {
            return playable.movieFilePath.startsWith(kGalleryBarsPrefix);
        };
        format.open = [](const KRPlayable& playable, const std::shared_ptr<KRImportSettings>&, KPError*) {
            return std::unique_ptr<KRFrameSource>(new KRGalleryBarsSource(
                QSizeF(double(playable.pixelWidth.value_or(1920)), double(playable.pixelHeight.value_or(1080)))));
        };
        KRFrameSourceRegistry::shared().registerFormat(format);
        return true;
    }();
    Q_UNUSED(registered);
}

// The flip of the export settings' flip mode, as the player's filter chain ends.
class KRGalleryFlipProvider final : public KRFilterProviding
{
public:
    std::shared_ptr<KPFilter> filterForTimelineItem(const KRTimelineItem& item) override
    {
        const qint64 mode = item.exportSettings() ? item.exportSettings()->flipMode() : 0;
        // A null filter stands for "no flip", which also covers an item without export settings,
        // since those count as mode 0.
        if (mode == 0 || !item.playable())
            return nullptr;
        const QSizeF size = KRTimelineItem::pixelSizeOfPlayable(*item.playable());
        auto filter = KPFilterRegistry::shared().filterWithName(QStringLiteral("CIAffineTransform"));
        const bool horizontal = mode == 1 || mode == 3, vertical = mode == 2 || mode == 3;
        // Mirroring about the origin moves the picture to negative coordinates, so the width or
        // height is added back. At a width of 1920, x becomes 1920 - x: the left edge 0 lands on
        // 1920 and the right edge on 0.
        const KPAffineTransform flip{
            horizontal ? -1.0 : 1.0,       0.0, 0.0, vertical ? -1.0 : 1.0, horizontal ? size.width() : 0.0,
            vertical ? size.height() : 0.0};
        filter->setValueForKey(QVariant::fromValue(flip), QStringLiteral("inputTransform"));
        return filter;
    }
    QVariantMap filterParametersForTimelineItem(const KRTimelineItem&) override { return {}; }
};

// The defaults describe the plain fitted page: no stretch, no flip, no zoom. The offset is applied
// only when zoom is above 0.
struct KRGalleryPlayback
{
    double stretch = 1.0;
    qint64 flipMode = 0;
    double zoom = 0.0; // 0: fit
    QPointF offset;
};

// Returns a view without a parent, which the caller has to own; the caption of the empty page is
// the view's child and is deleted with it. The playback settings are in place before the timeline
// is handed over, so the first frame is already rendered with them.
QWidget* galleryPlaybackPage(const QSize& size, const std::optional<KRGalleryPlayback>& playback)
{
    auto* view = new KRPlaybackView;
    view->resize(size);
    if (!playback) {
        // The view alone is black all over: a caption says which state the page shows.
        auto* caption = new QLabel(QStringLiteral("No timeline"), view);
        caption->setStyleSheet(QStringLiteral("color: #808080; background: transparent;"));
        caption->adjustSize();
        caption->move(12, size.height() - caption->height() - 12);
        return view;
    }
    auto timeline = krGalleryColourBarsTimeline();
    auto settings = std::make_shared<KRExportSettings>();
    settings->setAnamorphicStretch(playback->stretch);
    settings->setFlipMode(playback->flipMode);
    // The timeline is created afresh for each page, so changing its item here can't affect another
    // page.
    timeline->items().first()->setExportSettings(settings);
    view->setFilterProvider(std::make_shared<KRGalleryFlipProvider>());
    if (playback->zoom > 0.0) {
        view->setZoomFactor(playback->zoom);
        view->setDrawingOffset(playback->offset);
    }
    view->setTimeline(timeline);
    krGalleryWaitForPicture(*view);
    // The offset set before the first frame was stored unclamped, because the picture size was
    // still unknown. Setting it again now applies the limits of the real picture.
    if (playback->zoom > 0.0)
        view->setDrawingOffset(playback->offset);
    return view;
}

} // namespace

std::shared_ptr<KRTimeline> krGalleryColourBarsTimeline()
{
    // The format has to be in the registry before a player tries to open the playable below.
    galleryRegisterBars();
    auto playable = std::make_shared<KRPlayable>();
    playable->name = QStringLiteral("Colour bars");
    playable->playingCateogory = 1;
    playable->movieFilePath = kGalleryBarsPrefix + QStringLiteral("1920x1080");
    playable->pixelWidth = 1920;
    playable->pixelHeight = 1080;
    // Matches the single frame that the bars source reports.
    playable->frameCount = 1;
    return KRTimeline::timelineWithTimelineItems({KRTimelineItem::initWithPlayable(playable)});
}

void krGalleryWaitForPicture(KRPlaybackView& view)
{
    // The frame arrives from the player's threads.
    QDeadlineTimer deadline(20000);
    // The view stores its frame in a call queued to its own thread, so this loop must run on that
    // thread and keep processing events; merely sleeping would never let the picture arrive. On
    // timeout it returns without a sign, and a caller that needs to know must check pictureRect()
    // itself.
    while (view.pictureRect().isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

void krRegisterPlatformRenderingUIGalleryPages(KPGallery& gallery)
{
    // The page callbacks capture the size by value, so they don't depend on this local after the
    // function returns.
    const QSize size(800, 450);
    gallery.addPage({QStringLiteral("rendering.playback.empty"), size, QStringLiteral("A playback view without a timeline"),
                     [size] { return galleryPlaybackPage(size, std::nullopt); }});
    gallery.addPage({QStringLiteral("rendering.playback.fit"), size,
                     QStringLiteral("A 1920 × 1080 colour-bar frame fitted into 800 × 450"),
                     [size] { return galleryPlaybackPage(size, KRGalleryPlayback{}); }});
    gallery.addPage({QStringLiteral("rendering.playback.zoom-200"), size,
                     QStringLiteral("The colour bars at zoom 2.0, moved by an offset of (1320, 755) to the top left corner"),
                     [size] {
                         // At zoom 2.0 the picture is 3840 × 2160, so its centred origin in the
                         // 800 × 450 view is (-1520, -855). The offset moves that to (-200, -100),
                         // which leaves part of the white corner square visible, enlarged to 270
                         // pixels a side.
                         return galleryPlaybackPage(size, KRGalleryPlayback{1.0, 0, 2.0, QPointF(1320, 755)});
                     }});
    gallery.addPage({QStringLiteral("rendering.playback.anamorphic"), size,
                     QStringLiteral("The colour bars with an anamorphic stretch of 2.0, fitted"), [size] {
                         return galleryPlaybackPage(size, KRGalleryPlayback{2.0, 0, 0.0, QPointF()});
                     }});
    gallery.addPage({QStringLiteral("rendering.playback.flip-both"), size,
                     QStringLiteral("The colour bars flipped both ways (flip mode 3), fitted"), [size] {
                         return galleryPlaybackPage(size, KRGalleryPlayback{1.0, 3, 0.0, QPointF()});
                     }});
}
