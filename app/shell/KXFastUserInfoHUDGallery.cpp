/*
 * Builds gallery pages that show HUDs with sample data over a colour-bar frame. Registration only
 * stores the page builders; each makes a window and a page object that the window owns. The two
 * quick HUD pages share the process-wide HUD content, so kxQuickHUDPage puts the sample selection
 * and player in place, empties the content's cache, builds and shows the HUD, and then takes the
 * sample services out again. The not-gradeable page uses a content of its own.
 */
#include "app/shell/KXFastUserInfoHUDGallery.h"

#include "app/browser/KXGalleryLibrary.h"
#include "app/browser/KXMainActionServices.h"
#include "app/shell/KXFastUserInfoHUDWindowController.h"
#include "app/shell/KXFastUserInfoTimecodeContentController.h"
#include "app/shell/KXNotGradeableHUDContentController.h"
#include "app/shell/KXNotGradeableHUDWindowController.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXTimecodeRange.h"
#include "model/KXUserInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/rendering/ui/KRPlatformRenderingUIGallery.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/ui/KPGallery.h"
#include "shared/library/KXSelectionController.h"
#include "shared/shell/KXPlaybackView.h"
#include "shared/shell/testing/KXTestPlaybackController.h"

#include <QApplication>
#include <QLineEdit>

namespace {

// One clip rated 3, with the timecode range 01:00:00:00 to 01:00:09:24 at 25 fps, selected and
// current; from no camera, so that it cannot be graded.
struct KXHUDGalleryLibrary : KXGalleryLibrary
{
    KXHUDGalleryLibrary() : KXGalleryLibrary(QStringLiteral("gallery-quick-hud"))
    {
        // Without a context nothing is inserted and selection stays null.
        if (!context)
            return;
        KDManagedObjectContext* c = context.get();
        const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("Feature"));
        const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("Day 1"));
        auto clip = std::dynamic_pointer_cast<KXVideoClip>(c->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        clip->setName(QStringLiteral("A001C003"));
        auto info = std::dynamic_pointer_cast<KXUserInfo>(c->insertNewObjectForEntityForName(QStringLiteral("UserInfo")));
        info->setRating(3);
        clip->setUserInfo(info);
        auto range =
            std::dynamic_pointer_cast<KXTimecodeRange>(c->insertNewObjectForEntityForName(QStringLiteral("TimecodeRange")));
        // At 25 fps one hour is 3600 × 25 = 90000 frames. The end is 9 × 25 + 24 = 249 frames
        // further on and belongs to the range, which makes 250 frames or ten seconds.
        range->setStartFrame(90000);
        range->setEndFrameInclusive(90249);
        range->setFps(25.0);
        clip->setTimecodeRange(range);
        const KXVersionRef version = XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, bin->mediaBinInfo());
        c->save();
        selection = std::make_shared<KXSelectionController>(context);
        // Project and folder are chosen before the version, so until the last call there is no
        // current version, which this permits.
        selection->setAllowNoCurrentVersion(true);
        selection->setCurrentProject(project);
        selection->setCurrentFolder(bin);
        selection->setSelectedVersions(QList<KXVersionRef>{version});
        selection->setCurrentVersion(version);
    }
    std::shared_ptr<KXSelectionController> selection;
};

KXHUDGalleryLibrary& kxHUDGalleryLibrary()
{
    // Made when first needed and never freed, so pages built later work on the same clip and
    // selection.
    static auto* library = new KXHUDGalleryLibrary;
    return *library;
}

// A dark window holding a test player with a colour-bar frame at (0, 0, 800 × 450); the page's
// controllers live as long as it and go first, so that the shared content leaves the panel.
class KXQuickHUDGalleryPage final : public QObject
{
public:
    // As a child of the window, the page is deleted with it and needs no other owner.
    explicit KXQuickHUDGalleryPage(QWidget* window) : QObject(window)
    {
        player = std::make_unique<KXTestPlaybackController>(window);
        player->playbackView()->setGeometry(0, 0, 800, 450);
        player->playbackView()->setTimeline(krGalleryColourBarsTimeline());
        krGalleryWaitForPicture(*player->playbackView());
    }
    ~KXQuickHUDGalleryPage() override
    {
        // The quick HUD's destructor still removes its observer from the player, so it must run
        // while the player exists; the player is a member and goes after this body. The
        // not-gradeable window controller was given a plain pointer to its content and therefore
        // goes before it.
        hud.reset();
        notGradeable.reset();
        notGradeableContent.reset();
    }
    std::unique_ptr<KXTestPlaybackController> player;
    std::unique_ptr<KXFastUserInfoHUDWindowController> hud;
    std::unique_ptr<KXNotGradeableHUDContentController> notGradeableContent;
    std::unique_ptr<KXNotGradeableHUDWindowController> notGradeable;
};

QWidget* kxGalleryWindow()
{
    auto* window = new QWidget;
    window->resize(800, 450);
    window->setAutoFillBackground(true);
    window->setPalette(QPalette(QColor(0x30, 0x30, 0x30)));
    return window;
}

// The quick HUD over the page's player with the type's content, shown at once (no fade), over
// the sample selection.
KXQuickHUDGalleryPage* kxQuickHUDPage(QWidget* window, qint64 type)
{
    auto* page = new KXQuickHUDGalleryPage(window);
    // Has to be in place before a content is made: the cue point content, for example, looks up
    // the selection controller when its view loads. The returned value is kept to restore the
    // earlier services at the end.
    const KXMainActionServices::Overrides previous =
        KXMainActionServices::setOverrides({kxHUDGalleryLibrary().selection, nullptr, nullptr, {}});
    // The provider holds a copy of the plain player pointer, so it must be cleared before the page
    // can go; this function does that before it returns.
    KXXandorackActionTarget::setPlayerProvider([player = page->player.get()] { return player; });
    KXFastUserInfoHUDContentController& content = KXFastUserInfoHUDContentController::sharedController();
    // Contents made for another page's sample data are made again.
    content.showFormatSpecificViewWithFastUserInfoHUDType(KXFastUserInfoHUDTypeNone);
    // The call above has detached the old view while its content was still current. It has also
    // reset the type, so that asking for the same type again is not taken as already shown.
    // Dropping the current content and then the map releases the HUD's hold on the old contents.
    content.setCurrentFastUserInfoSpecificContentController(nullptr);
    content.setLoadedFastUserInfoSpecificContentViewControllers({});
    page->hud = std::make_unique<KXFastUserInfoHUDWindowController>();
    // Comes before the content is chosen, so that the content is sized against this page's panel.
    page->hud->initWithParentView(page->player->playbackView(), &content, nullptr, page->player.get());
    content.showFormatSpecificViewWithFastUserInfoHUDType(type);
    page->hud->orderFrontPlaybackViewHUD();
    page->hud->playbackViewHUD()->stopFade();
    page->hud->playbackViewHUD()->setAlphaValue(1.0);
    QApplication::processEvents();
    if (type == KXFastUserInfoHUDTypeTimecode)
        if (auto* timecode = dynamic_cast<KXFastUserInfoTimecodeContentController*>(
                content.currentFastUserInfoSpecificContentController().get())) {
            // 01:00:20:00 lies after the clip's last frame.
            const char* typed[] = {"01", "00", "20", "00"};
            QLineEdit* fields[] = {timecode->hoursTextField(), timecode->minutesTextField(), timecode->secondsTextField(),
                                   timecode->framesTextField()};
            // At 25 fps the typed time is frame 90000 + 20 × 25 = 90500, past the last frame
            // 90249.
            for (int i = 0; i < 4; ++i)
                fields[i]->setText(QString::fromLatin1(typed[i]));
            // Called once by hand, after all four fields are set, so that the handler sees the
            // complete timecode and not a half-filled one.
            timecode->controlTextDidChange(fields[3]);
        }
    // The HUD stays up on the page, but later lookups no longer reach this page's player or the
    // sample selection.
    KXXandorackActionTarget::setPlayerProvider(nullptr);
    KXMainActionServices::setOverrides(previous);
    return page;
}

QWidget* kxNotGradeablePage()
{
    QWidget* window = kxGalleryWindow();
    auto* page = new KXQuickHUDGalleryPage(window);
    auto* rack = new QWidget(window);
    // The rack is smaller than the window and offset in it, so the HUD is placed against the rack
    // and not the player's picture.
    rack->setGeometry(40, 30, 720, 390);
    rack->setAutoFillBackground(true);
    rack->setPalette(QPalette(QColor(0x3a, 0x3a, 0x3a)));
    page->notGradeableContent = std::make_unique<KXNotGradeableHUDContentController>();
    page->notGradeable = std::make_unique<KXNotGradeableHUDWindowController>();
    page->notGradeable->initWithParentView(rack, page->notGradeableContent.get(), nullptr, page->player.get());
    // The sample selection is in place just while the titles are updated.
    const KXMainActionServices::Overrides previous =
        KXMainActionServices::setOverrides({kxHUDGalleryLibrary().selection, nullptr, nullptr, {}});
    page->notGradeableContent->updateTitles();
    KXMainActionServices::setOverrides(previous);
    KXHUDWindow* panel = page->notGradeable->playbackViewHUD();
    // The panel is rehosted before it is moved, because move takes coordinates in the current
    // parent. The relative origin is then worked out from the place the panel has reached, so it
    // has to be stored last.
    page->notGradeable->rehostPanel();
    panel->move(page->notGradeable->newHUDWindowOrigin().toPoint());
    page->notGradeable->setOriginOfHUDRelative(page->notGradeable->relativeOriginOfHUDFromAbsoluteOrigin());
    // Fading is turned off before the panel is ordered front, so it does not fade in.
    panel->setFadePanel(false);
    panel->orderFront();
    return window;
}

} // namespace

void kxRegisterFastUserInfoHUDGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("shell.hud.rating"), QSize(800, 450),
                     QStringLiteral("The quick rating HUD over a colour-bar frame, the clip rated 3"), [] {
                         // The window is returned, not the page object; the page lives on as the
                         // window's child.
                         QWidget* window = kxGalleryWindow();
                         kxQuickHUDPage(window, KXFastUserInfoHUDTypeRating);
                         return window;
                     }});
    gallery.addPage({QStringLiteral("shell.hud.timecode.refused"), QSize(800, 450),
                     QStringLiteral("The jump-to-timecode HUD with 01:00:20:00 typed, after the clip's end: red fields"), [] {
                         QWidget* window = kxGalleryWindow();
                         kxQuickHUDPage(window, KXFastUserInfoHUDTypeTimecode);
                         return window;
                     }});
    gallery.addPage({QStringLiteral("shell.hud.notGradeable"), QSize(800, 450),
                     QStringLiteral("The not-gradeable HUD centred over the grading rack, for a clip of no camera"),
                     kxNotGradeablePage});
}
