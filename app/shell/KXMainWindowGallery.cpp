/*
 * Registers gallery pages that show the library window, its title band and the player, each
 * rendered to a still picture. All pages but the title band drive one shared window: it is loaded
 * once, kept off the screen, put into the state a page needs and then grabbed into a label.
 * Because the window and the player are singletons, state carries over from page to page, so each
 * page sets the view, size and sidebars again and the two player pages are registered last.
 */
#include "app/shell/KXMainWindowGallery.h"

#include "app/browser/KXMainBrowserViewController.h"
#include "app/playback/KXPlaybackViewController.h"
#include "app/playback/KXVideoVersionArrayController.h"
#include "app/shell/KXAppDelegate.h"
#include "app/shell/KXLibraryWindowController.h"
#include "app/shell/KXMainMenu.h"
#include "app/shell/KXMainTabController.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/rendering/KRTimelineItem.h"
#include "platform/rendering/ui/KRPlatformRenderingUIGallery.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPApplication.h"
#include "platform/ui/KPGallery.h"
#include "shared/shell/KXHUDWindow.h"
#include "shared/shell/KXHUDWindowController.h"
#include "shared/shell/KXPlaybackView.h"

#include <QApplication>
#include <QLabel>

namespace {
// Browse, Narrow, Empty and Bin all use the Browse main view; they differ in clips, side tab, left
// sidebar and whether the player's pane is asked for.
enum class KXMainWindowPage { Browse, Color, Narrow, Empty, Bin };

// The player's timeline: three colour-bar clips, or none.
void kxGalleryPlayerTimeline(bool clips)
{
    QList<KRTimelineItemRef> items;
    if (clips) {
        const std::shared_ptr<KRTimeline> bars = krGalleryColourBarsTimeline();
        // The three items share the playable of the colour-bar timeline's first item, so each clip
        // shows the same picture.
        for (int clip = 0; clip < 3; ++clip)
            items.append(KRTimelineItem::initWithPlayable(bars->items().first()->playable()));
    }
    // Without clips the player still gets a timeline, one with no items, which also clears what an
    // earlier page left there.
    KXPlaybackViewController::sharedController().setTimeline(KRTimeline::timelineWithTimelineItems(items));
}

// The one library window, loaded once.
QWidget* kxGalleryLibraryWindow()
{
    // Kept after the first call, so the setup below runs once however many pages ask for the
    // window.
    static QWidget* window = nullptr;
    if (window)
        return window;
    KXAppDelegate& delegate = KXAppDelegate::sharedController();
    delegate.setVideoVersionsArrayController(std::make_shared<KXVideoVersionArrayController>());
    // Puts the delegate behind the application in the responder chain, so an action the
    // application does not handle can go on to it.
    KPApplication::shared().setNextResponder(&delegate);
    KXXandorackMainWindow* main = KXLibraryWindowController::sharedController().mainWindow();
    // The delegate has its version array and zoom menu before awakeFromNib() runs, so both are in
    // place for whatever that call sets up.
    delegate.setZoomLevelMenu(kxInstallMainMenu(main));
    delegate.awakeFromNib();
    // Must precede show(): the window then counts as visible and is laid out, so it can be
    // grabbed, but nothing appears on the screen.
    main->setAttribute(Qt::WA_DontShowOnScreen);
    main->resize(1280, 800);
    main->show();
    KXMainTabController::sharedController().awakeFromNib();
    window = main;
    return window;
}

// Brings the shared window into the state for one page and returns a picture of it. The label has
// no parent, so the caller owns it.
QWidget* kxMainWindowPage(KXMainWindowPage kind, QSize size)
{
    QWidget* window = kxGalleryLibraryWindow();
    KXMainTabController& tabs = KXMainTabController::sharedController();
    const bool clips = kind != KXMainWindowPage::Empty;
    kxGalleryPlayerTimeline(clips);
    // These are kxColor and kxBrowse from the tab controller's actions, written as plain numbers;
    // keep them in step.
    tabs.setMainTabViewIndex(kind == KXMainWindowPage::Color ? 2 : 0);
    window->resize(size);
    // Lets the new main view and size take effect before the sidebars are opened in it.
    QApplication::processEvents();
    tabs.showLeftSidebar();
    tabs.showRightSidebar();
    if (kind == KXMainWindowPage::Color || kind == KXMainWindowPage::Bin)
        tabs.selectSideTabWithIdentifier(QStringLiteral("com.korvane.tab.bin"));
    else
        tabs.selectSideTabWithIdentifier(QStringLiteral("com.korvane.tab.information"));
    // Both sidebars are opened first for each page, so the one closed here is back when the next
    // page is made.
    if (kind == KXMainWindowPage::Bin)
        tabs.hideLeftSidebar();
    // The library's project opens on its overview; this page shows the player's pane.
    if (kind == KXMainWindowPage::Browse)
        KXMainBrowserViewController::sharedController().showPlayer();
    // Shown, the player plays the gallery library's listing: the clips go in afterwards.
    kxGalleryPlayerTimeline(clips);
    KXPlaybackViewController::sharedController().requestZoomLevel(-1);
    QApplication::processEvents();
    // The picture arrives after the timeline is set, so a grab made at once could catch an empty
    // player. Empty has no picture to wait for, and Color does not wait for one.
    if (KXPlaybackView* view = KXPlaybackViewController::sharedController().playbackView();
        view && clips && kind != KXMainWindowPage::Color)
        krGalleryWaitForPicture(*view);
    // The page is a copy of the pixels, not the window itself, because later pages change that
    // same window.
    auto* picture = new QLabel;
    picture->setPixmap(window->grab());
    return picture;
}
// The player in full screen over colour bars: the timeline strip along the bottom and the timecode.
QWidget* kxFullscreenHUDsPage(QSize size)
{
    KXPlaybackViewController& player = KXPlaybackViewController::sharedController();
    kxGalleryLibraryWindow();
    player.setUpInterface(true);
    // Called for its effects: the Browse view, the size, the player's pane and the three clips.
    // The picture it returns is not needed and is deleted.
    delete kxMainWindowPage(KXMainWindowPage::Browse, size);
    // A saved preference could hide the timecode, which this page has to show.
    KPUserDefaults::standardUserDefaults().setBool(false, QStringLiteral("hideTimecodeHUDInFullscreen"));
    player.enterFullscreenMode();
    QApplication::processEvents();
    KXPlaybackView* view = player.playbackView();
    view->setAttribute(Qt::WA_DontShowOnScreen);
    krGalleryWaitForPicture(*view);
    // The strip is brought forward explicitly so that the grab does not depend on pointer movement
    // or timing to make it appear.
    if (KXHUDWindowController* strip = player.timelineHUD(); strip && strip->playbackViewHUD())
        strip->playbackViewHUD()->orderFront();
    QApplication::processEvents();
    auto* picture = new QLabel;
    // Grabs the player's view rather than the library window, since the full-screen player is the
    // subject.
    picture->setPixmap(view->grab());
    // Leaves full screen only after the grab, so that the next page finds the player back in the
    // library window.
    player.exitFullscreenMode();
    QApplication::processEvents();
    return picture;
}

// The three drop targets over the player while a grade is dragged over it.
QWidget* kxDropTargetsPage(QSize size)
{
    // No drag takes place: the panel with the targets is shown directly over the player.
    QWidget* window = kxGalleryLibraryWindow();
    KXPlaybackViewController& player = KXPlaybackViewController::sharedController();
    player.setUpInterface(true);
    delete kxMainWindowPage(KXMainWindowPage::Browse, size);
    if (KXHUDWindowController* targets = player.dropHUD()) {
        targets->orderFrontPlaybackViewHUD();
        if (KXHUDWindow* panel = targets->playbackViewHUD()) {
            // With fading off and alpha at 1, the grab cannot catch the panel half transparent.
            panel->setFadePanel(false);
            panel->setAlphaValue(1.0);
            panel->orderFront();
        }
    }
    QApplication::processEvents();
    auto* picture = new QLabel;
    picture->setPixmap(window->grab());
    // The panel would otherwise remain over the shared player and show up in pictures made later.
    if (KXHUDWindowController* targets = player.dropHUD())
        if (KXHUDWindow* panel = targets->playbackViewHUD())
            panel->hide();
    return picture;
}

// The band is painted straight into an image, so this page does not load or disturb the shared
// library window.
QWidget* kxTitleBandPage(QSize size)
{
    auto* picture = new QLabel;
    picture->setPixmap(QPixmap::fromImage(KXLibraryWindowController::paintedTitleBand(size, true)));
    return picture;
}
} // namespace

// The functions capture their size by value, because they run after the local sizes here have
// gone. Pages are built only when the gallery calls them.
void kxRegisterMainWindowGalleryPages(KPGallery& gallery)
{
    const QSize wide(1280, 800);
    // Both sidebars of 330 and their dividers beside the centre's 600.
    const QSize narrow(600 + 2 * 330 + 2, 800);
    gallery.addPage({QStringLiteral("shell.mainWindow.browse"), wide,
                     QStringLiteral("Browse with the player over three clips, both sidebars shown"),
                     [wide] { return kxMainWindowPage(KXMainWindowPage::Browse, wide); }});
    gallery.addPage({QStringLiteral("shell.mainWindow.color"), wide,
                     QStringLiteral("Color with the grade-bin tab on the right"),
                     [wide] { return kxMainWindowPage(KXMainWindowPage::Color, wide); }});
    gallery.addPage({QStringLiteral("shell.mainWindow.empty"), wide,
                     QStringLiteral("no library: both side areas open, the information pane selected"),
                     [wide] { return kxMainWindowPage(KXMainWindowPage::Empty, wide); }});
    gallery.addPage({QStringLiteral("shell.mainWindow.bin"), wide,
                     QStringLiteral("the right pane \"Alexa Looks\" selected, the left sidebar closed"),
                     [wide] { return kxMainWindowPage(KXMainWindowPage::Bin, wide); }});
    // The height comes from the window controller's constant, so the page follows a change to the
    // band.
    const QSize band(1200, KXLibraryWindowController::kTitleBandHeight);
    gallery.addPage({QStringLiteral("shell.titleBand"), band, QStringLiteral("the library window's title band alone"),
                     [band] { return kxTitleBandPage(band); }});
    // The narrow width is 600 + 660 + 2 = 1262. By the same sum, the 1280 of the other pages
    // leaves the centre 618.
    gallery.addPage({QStringLiteral("shell.mainWindow.narrow"), narrow,
                     QStringLiteral("both sidebars beside the narrowest centre (600)"),
                     [narrow] { return kxMainWindowPage(KXMainWindowPage::Narrow, narrow); }});
    // Last: they set up the player's timeline and heads-up displays, which the pages above lack.
    gallery.addPage({QStringLiteral("player.fullscreen.huds"), wide,
                     QStringLiteral("the player in full screen over colour bars: timeline strip and timecode"),
                     [wide] { return kxFullscreenHUDsPage(wide); }});
    gallery.addPage({QStringLiteral("player.dropTargets"), wide,
                     QStringLiteral("the three grade drop targets over the player during a drag"),
                     [wide] { return kxDropTargetsPage(wide); }});
}
