/*
 * Builds the gallery pages for the playback strip, the ARRIRAW options panel and the navigator
 * card, filling them with fixed sample data. A page's function makes a dark window, places the
 * views in it and returns it with its objects tied to that window's lifetime. The strip pages
 * share one helper object, which feeds a test player first and then announces it as shown, because
 * the strip builds its panels only on that report.
 */
#include "shared/shell/KXPlaybackControlsGallery.h"

#include "platform/rendering/KRAlexaImportSettings.h"
#include "platform/rendering/KRArriRawImportSettings.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/rendering/KRTimelineItem.h"
#include "platform/ui/KPGallery.h"
#include "shared/shell/KXCurrentPlaybackResourceInfoViewController.h"
#include "shared/shell/KXFormatSpecificPlaybackOptions.h"
#include "shared/shell/KXPlaybackControls.h"
#include "shared/shell/KXPlaybackView.h"
#include "shared/shell/KXTimelineNavigatorHUD.h"
#include "shared/shell/testing/KXTestPlaybackController.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>

namespace {

// Returns a window without a parent, so the caller takes it over.
QWidget* kxControlsWindow(const QSize& size)
{
    auto* window = new QWidget;
    window->resize(size);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(0x26, 0x26, 0x26));
    window->setPalette(palette);
    // A child widget paints its palette's background only with this set, so the dark colour holds
    // even if the window is placed inside another widget.
    window->setAutoFillBackground(true);
    return window;
}

// The strip with its panels, the ALEXA options and the information line open over a sequence.
class KXControlsGalleryPage final : public QObject
{
public:
    // The window is the parent, so deleting it also deletes this object with the player and
    // controllers it holds.
    KXControlsGalleryPage(QWidget* window, double zoom) : QObject(window)
    {
        player = std::make_unique<KXTestPlaybackController>();
        player->playbackView()->setZoomFactor(zoom);
        auto sequence = std::make_shared<KRPlayable>();
        sequence->playingCateogory = 0;
        sequence->prefix = QStringLiteral("A001_");
        sequence->postfix = QStringLiteral(".dpx");
        sequence->startFrame = 86400;
        sequence->numberOfDigits = 7;
        sequence->frameCount = 100;
        auto item = std::make_shared<KRTimelineItem>(sequence);
        // The options panel is chosen by the class of the item's import settings, so these must be
        // on the item before it is set at the playhead.
        auto settings = std::make_shared<KRAlexaImportSettings>();
        settings->setColorSpace(1);
        item->setImportSettings(settings);
        timeline = KRTimeline::timelineWithTimelineItems({item});
        // Position 10 lies inside the 100 frames of the sequence.
        timeline->setPlayhead(10);
        player->setDetachedTimeline(timeline);
        format.initWithPlaybackController(player.get());
        // The strip keeps a plain pointer to the format container.
        controls.initWithPlaybackController(player.get(), &format);
        controls.view()->setParent(window);
        controls.view()->move(10, 10);
        player->setItemAtPlayhead(item);
        // This report makes the strip load its panels; before it the information controller is
        // still null.
        player->announceChange(QStringLiteral("isShown"));
        // The lookup answers with an empty volume for any path and is set before the click below
        // opens the information area.
        if (auto* info = controls.currentPlaybackResourceInfoViewController())
            info->setVolumeLookup([](const QString&) { return KXVolumeRef(); });
        controls.showAdditionalInfoButton->click();
        // Player reports reach the panels through a coalesced hand-off, so queued updates need
        // event passes to run before the page is returned.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Members are destroyed in reverse order: the strip goes before the format container it points
    // to, and both go before the player they observe.
    std::unique_ptr<KXTestPlaybackController> player;
    std::shared_ptr<KRTimeline> timeline;
    KXFormatSpecificPlaybackOptionsContainerViewController format;
    KXPlaybackControlsController controls;
};

QImage kxGalleryPoster()
{
    // A new QImage has undefined pixels; the gradient covers the whole 16:9 area, so none stay
    // unset.
    QImage image(320, 180, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 320, 180);
    gradient.setColorAt(0, QColor(0x2b, 0x5d, 0x8a));
    gradient.setColorAt(1, QColor(0xd9, 0x8c, 0x3f));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::white, 3));
    painter.drawEllipse(QPointF(160, 90), 50, 50);
    return image;
}

} // namespace

void kxRegisterPlaybackControlsGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("playback.controls"), QSize(620, 110),
                     QStringLiteral("The control strip: transport, zoom, switches, ALEXA options, information open"), [] {
                         auto* window = kxControlsWindow(QSize(620, 110));
                         new KXControlsGalleryPage(window, 1.0);
                         return window;
                     }});
    gallery.addPage({QStringLiteral("playback.controls.zoomCustom"), QSize(620, 110),
                     QStringLiteral("The control strip at a zoom without item: the custom item reads 37%"), [] {
                         auto* window = kxControlsWindow(QSize(620, 110));
                         // 0.37 is 37 %, which matches no fixed zoom entry, so the pop-up falls
                         // back to its custom one.
                         new KXControlsGalleryPage(window, 0.37);
                         return window;
                     }});
    gallery.addPage({QStringLiteral("playback.options.arriraw"), QSize(260, 320),
                     QStringLiteral("The ARRIRAW options with their menu open on decode mode 3"), [] {
                         auto* window = kxControlsWindow(QSize(260, 320));
                         auto* player = new KXTestPlaybackController;
                         auto* panel = new KXArriRawPlaybackOptionsViewController;
                         panel->initWithPlaybackController(player);
                         auto settings = std::make_shared<KRArriRawImportSettings>();
                         settings->setVideoDecodeMode(3);
                         panel->setImportSettings(settings);
                         panel->view()->setParent(window);
                         panel->view()->move(10, 10);
                         QMenu* menu = panel->menu();
                         // The menu is never popped up here, so it is updated and sized by hand
                         // before its picture is taken.
                         panel->updateMenu(menu);
                         menu->adjustSize();
                         auto* shown = new QLabel(window);
                         // The label holds a still image of the menu, placed directly below the
                         // panel.
                         shown->setPixmap(menu->grab());
                         shown->move(10, 10 + panel->view()->height());
                         // Neither object has a parent, so the window's end deletes them, the
                         // panel first because it was set up with the player.
                         QObject::connect(window, &QObject::destroyed, [player, panel] {
                             delete panel;
                             delete player;
                         });
                         return window;
                     }});
    gallery.addPage({QStringLiteral("player.navigatorHUD"), QSize(240, 175),
                     QStringLiteral("The navigator's card: 16:9 poster, rating 3, label colour, flagged"), [] {
                         auto* window = kxControlsWindow(QSize(240, 175));
                         auto* card = new KXTimelineNavigatorHUDContentView(window);
                         card->move(4, 5);
                         card->setImage(kxGalleryPoster());
                         card->setValues(QStringLiteral("A001C003_230512_R1AB"), 48, 24.0, QColor(0xe0, 0x40, 0x30), 3, true);
                         return window;
                     }});
}
