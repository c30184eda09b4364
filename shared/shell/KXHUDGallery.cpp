/*
 * Registers sample pages that show the heads-up panels over a test player, each in a fixed state.
 * A page's factory makes a dark window, attaches a KXHUDGalleryPage that owns the player, the
 * panel contents and their controllers, then adds a panel, positions it and shows it. The page
 * object is a child of the window, so deleting the window releases the whole set. The plain card
 * page needs no player and puts its widget straight into the window.
 */
#include "shared/shell/KXHUDGallery.h"

#include "platform/rendering/ui/KRPlatformRenderingUIGallery.h"
#include "platform/ui/KPFonts.h"
#include "platform/ui/KPGallery.h"
#include "shared/shell/KXPlaybackDragNDrop.h"
#include "shared/shell/KXPlaybackHUDs.h"
#include "shared/shell/KXPlaybackView.h"
#include "shared/shell/testing/KXTestPlaybackController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <vector>

namespace {

// Keeps a page's player and controllers alive as long as its window.
class KXHUDGalleryPage final : public QObject
{
public:
    // The player view is placed at the window's top-left corner in the given size, which may be
    // smaller than the window. With bars set, the timeline is assigned before
    // krGalleryWaitForPicture() is called on the view.
    explicit KXHUDGalleryPage(QWidget* window, const QSize& playerSize, bool bars) : QObject(window)
    {
        player = std::make_unique<KXTestPlaybackController>(window);
        player->playbackView()->setGeometry(QRect(QPoint(0, 0), playerSize));
        if (bars) {
            player->playbackView()->setTimeline(krGalleryColourBarsTimeline());
            krGalleryWaitForPicture(*player->playbackView());
        }
    }
    // The controllers were given plain pointers to their contents and to the player, so they go
    // first, then the contents; the player follows when the members are destroyed.
    ~KXHUDGalleryPage() override
    {
        huds.clear();
        contents.clear();
    }
    // Makes a controller of the requested type, links it to the player's view and takes ownership
    // of both it and its content. The returned reference stays valid when more panels are added,
    // since the vectors hold pointers and the controllers themselves don't move. It ends with the
    // page.
    template <typename Controller> Controller& add(std::unique_ptr<KPViewController> content)
    {
        auto controller = std::make_unique<Controller>();
        controller->initWithParentView(player->playbackView(), content.get(), nullptr, player.get());
        Controller& added = *controller;
        contents.push_back(std::move(content));
        huds.push_back(std::move(controller));
        return added;
    }
    // Declared first so that it is destroyed last, after the controllers that point to it.
    std::unique_ptr<KXTestPlaybackController> player;
    std::vector<std::unique_ptr<KPViewController>> contents;
    std::vector<std::unique_ptr<KXHUDWindowController>> huds;
};

QLabel* kxGalleryLabel(const QString& text, const char* font, qreal size)
{
    auto* label = new QLabel(text);
    // If the font isn't found, the label keeps its default font and the size is not applied.
    if (const auto f = KPFonts::fontNamed(QString::fromLatin1(font), size))
        label->setFont(*f);
    label->setStyleSheet(QStringLiteral("color: #e6e6e6; background: transparent;"));
    label->setAlignment(Qt::AlignCenter);
    // The label has no parent yet; the layout in kxGalleryCard() gives it one.
    return label;
}

// A card of a size holding labels side by side.
std::unique_ptr<KPViewController> kxGalleryCard(const QSize& size, const QList<QLabel*>& labels)
{
    auto controller = std::make_unique<KXMainAbstractViewController>();
    auto* card = new KXHUDWindowContentView;
    card->resize(size);
    auto* layout = new QHBoxLayout(card);
    // The margins are taken from the fixed card size: a 400 × 60 card leaves 372 × 52 for its
    // labels, a 170 × 40 card 142 × 32.
    layout->setContentsMargins(14, 4, 14, 4);
    for (QLabel* label : labels)
        layout->addWidget(label);
    controller->setView(card);
    return controller;
}

// Shows a panel at once, as it stands at the end of its fade.
void kxGalleryShow(KXHUDWindowController& hud)
{
    // Derives the relative origin from the panel's current absolute one, so setInitialPosition()
    // has to come first, as it does in the pages that use this helper.
    hud.setOriginOfHUDRelative(hud.relativeOriginOfHUDFromAbsoluteOrigin());
    // Fading is turned off before the panel is ordered to the front, so that it doesn't start out
    // half transparent.
    hud.playbackViewHUD()->setFadePanel(false);
    hud.playbackViewHUD()->orderFront();
}

QWidget* kxGalleryWindow(const QSize& size)
{
    auto* window = new QWidget;
    window->resize(size);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    window->setPalette(palette);
    // Makes Qt fill the widget with the palette's Window colour even when it is placed inside
    // another widget.
    window->setAutoFillBackground(true);
    return window;
}

} // namespace

// The factories capture nothing and build a new window on each call, so pages share no widgets or
// players and can be made in any order.
void kxRegisterHUDGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("hud.card"), QSize(300, 120), QStringLiteral("The heads-up card at 300 × 120"), [] {
                         auto* window = kxGalleryWindow(QSize(300, 120));
                         // The window is the card's parent and so deletes it; no page object is
                         // needed.
                         auto* card = new KXHUDWindowContentView(window);
                         card->setGeometry(0, 0, 300, 120);
                         return window;
                     }});
    gallery.addPage({QStringLiteral("hud.dropTargets"), QSize(900, 500),
                     QStringLiteral("The grade drop targets over a 900 × 500 player, the middle one under a drag"), [] {
                         auto* window = kxGalleryWindow(QSize(900, 500));
                         auto* page = new KXHUDGalleryPage(window, QSize(900, 500), true);
                         auto content = std::make_unique<KXPlaybackDragNDropController>();
                         // Taken before the content is moved into the page, because the pointer is
                         // needed again below to reach the target view.
                         KXPlaybackDragNDropController* targets = content.get();
                         auto& hud = page->add<KXPlaybackDragNDropHUDWindowController>(std::move(content));
                         hud.setInitialPosition();
                         kxGalleryShow(hud);
                         // Set by hand to show the drag state, as no real drag takes place here.
                         targets->applyToSelectionTargetView()->setMouseInView(true);
                         return window;
                     }});
    gallery.addPage({QStringLiteral("hud.controls"), QSize(800, 460),
                     QStringLiteral("The playback controls panel (a stand-in card) over a fitted colour-bar frame"), [] {
                         auto* window = kxGalleryWindow(QSize(800, 460));
                         // The player is 10 pixels lower than the 460-pixel window, which leaves a
                         // strip of the window's dark background along the bottom edge.
                         auto* page = new KXHUDGalleryPage(window, QSize(800, 450), true);
                         auto& hud = page->add<KXPlaybackControlsHUDWindowController>(kxGalleryCard(
                             QSize(400, 60), {kxGalleryLabel(QStringLiteral("|◀   ◀   ▶   ▶|"), "Lucida Grande", 16),
                                              kxGalleryLabel(QStringLiteral("01:00:10:12"), "Miso", 22)}));
                         hud.setInitialPosition();
                         kxGalleryShow(hud);
                         return window;
                     }});
    gallery.addPage({QStringLiteral("hud.panHint"), QSize(800, 450),
                     QStringLiteral("The pan hint in the player's bottom-right corner while zooming"), [] {
                         auto* window = kxGalleryWindow(QSize(800, 450));
                         // No variable outlives the factory; the window passed here as parent
                         // keeps the page, and with it the panel, alive.
                         auto* page = new KXHUDGalleryPage(window, QSize(800, 450), true);
                         auto& hud = page->add<KXPressAltToPanHUDWindowController>(
                             std::make_unique<KXPressAltToPanHUDContentController>());
                         hud.setInitialPosition();
                         kxGalleryShow(hud);
                         return window;
                     }});
    gallery.addPage({QStringLiteral("hud.timecode.fullscreen"), QSize(800, 450),
                     QStringLiteral("The timecode panel where full screen places it, above the other panels"), [] {
                         auto* window = kxGalleryWindow(QSize(800, 450));
                         auto* page = new KXHUDGalleryPage(window, QSize(800, 450), true);
                         auto& hud = page->add<KXTimecodeHUDWindowController>(
                             kxGalleryCard(QSize(170, 40), {kxGalleryLabel(QStringLiteral("01:00:10:12"), "Miso", 18)}));
                         hud.setInitialPosition();
                         // This page goes through the controller's own call for showing the panel
                         // instead of kxGalleryShow(), so the relative origin and the fade setting
                         // are not touched here.
                         hud.orderFrontPlaybackViewHUD();
                         return window;
                     }});
    gallery.addPage({QStringLiteral("hud.cuePoint"), QSize(800, 450),
                     QStringLiteral("The cue-point label of an unnamed cue point (\"Marker\")"), [] {
                         auto* window = kxGalleryWindow(QSize(800, 450));
                         auto* page = new KXHUDGalleryPage(window, QSize(800, 450), true);
                         auto& hud = page->add<KXCuePointNameHUDWindowController>(
                             std::make_unique<KXCuePointNameHUDContentController>());
                         hud.setCuePointNameHUDWithName(QString(), QStringLiteral("Cue point"), true);
                         // The fade is stopped before the opacity is set, so that it can't change
                         // the value afterwards and the page looks the same whenever it is
                         // captured.
                         hud.playbackViewHUD()->stopFade(); // as at the end of the fade-in
                         hud.playbackViewHUD()->setAlphaValue(1.0);
                         return window;
                     }});
}
