/*
 * Supplies one gallery page that shows the preview panel without a real media file: the page
 * function paints a frame, fills a preview record and lets the panel code build the view.
 */
#include "app/shell/KXActionTargetQuickLookGallery.h"

#include "platform/ui/KPGallery.h"
#include "platform/ui/KPPreviewPanel.h"

#include <QPainter>

namespace {

// A drawn test frame: colour bars with the frame number, as a sequence's middle frame shows.
QImage kxSampleFrame(int frame)
{
    QImage image(320, 180, QImage::Format_RGB32);
    QPainter painter(&image);
    const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue};
    // 320 / 7 is 45 in whole numbers, and 7 times 45 = 315 would leave five columns unpainted; 46
    // covers 322, the excess being clipped. A new QImage holds undefined pixels, so bars and strip
    // must cover it together.
    const int width = image.width() / 7 + 1;
    for (int i = 0; i < 7; ++i)
        painter.fillRect(QRect(i * width, 0, width, 130), bars[i]);
    painter.fillRect(QRect(0, 130, image.width(), 50), QColor(30, 30, 30));
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 130, image.width(), 50), Qt::AlignCenter, QStringLiteral("Frame %1").arg(frame));
    return image;
}

QWidget* kxPreviewSequencePage()
{
    KPPreviewPanelItemPreview preview;
    preview.kind = KPPreviewPanelItemPreview::Kind::Image;
    preview.title = QStringLiteral("A001_0050.dpx");
    preview.image = kxSampleFrame(50);
    return kpNewPreviewPanelView(preview, QStringLiteral("1 of 2"));
}

} // namespace

void kxRegisterQuickLookGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("shell.preview.sequence"), QSize(360, 240),
                     QStringLiteral("the preview panel on frame 50 of a 101-frame sequence, the first of two items"),
                     kxPreviewSequencePage});
}
