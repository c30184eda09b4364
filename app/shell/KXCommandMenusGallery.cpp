/*
 * Builds a gallery page that shows the Clip menu as it looks for a sample selection. The page
 * function creates a small library, points the process-wide action services and targets at it,
 * lets the menu update its titles and validate once, and then takes those settings away again. The
 * menu on the page is therefore a snapshot taken during that short span.
 */
#include "app/shell/KXCommandMenusGallery.h"

#include "app/browser/KXGalleryLibrary.h"
#include "app/browser/KXMainActionServices.h"
#include "app/shell/KXMainMenu.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "platform/ui/KPAction.h"
#include "platform/ui/KPApplication.h"
#include "platform/ui/KPGallery.h"
#include "shared/library/KXSelectionController.h"
#include "shared/shell/KXMainBrowserViewProtocol.h"
#include "shared/shell/testing/KXTestPlaybackController.h"
#include "utilities/operations/ui/KUActionDispatch.h"

#include <QMenu>
#include <QVBoxLayout>

namespace {

// The centre browser on its table pane.
class KXMenusGalleryBrowser : public KPObject, public KXMainBrowserViewProtocol
{
public:
    int tabViewIndex() const override { return 1; }
    // Ignored, so a command cannot move the browser off the pane answered above.
    void setTabViewIndex(int) override {}
};

// Two flagged clips selected in a bin of project "Feature".
struct KXMenusGalleryLibrary : KXGalleryLibrary
{
    KXMenusGalleryLibrary() : KXGalleryLibrary(QStringLiteral("gallery-command-menus"))
    {
        // Without a context the selection stays null, which kxClipMenuPage() checks before it
        // validates the menu.
        if (!context)
            return;
        KDManagedObjectContext* c = context.get();
        const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("Feature"));
        const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("Day 1"));
        for (const char* name : {"A001_C001", "A001_C002"}) {
            auto clip =
                std::dynamic_pointer_cast<KXVideoClip>(c->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
            clip->setName(QString::fromLatin1(name));
            auto info =
                std::dynamic_pointer_cast<KXUserInfo>(c->insertNewObjectForEntityForName(QStringLiteral("UserInfo")));
            // Both clips carry the flag, which gives the menu its "Unflag" title.
            info->setFlag(true);
            clip->setUserInfo(info);
            versions.append(XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, bin->mediaBinInfo()));
        }
        c->save();
        selection = std::make_shared<KXSelectionController>(context);
        selection->setAllowNoCurrentVersion(true);
        selection->setCurrentProject(project);
        selection->setCurrentFolder(bin);
        selection->setSelectedVersions(versions);
    }

    // Kept beside the selection so that the page can select the same versions again after emptying
    // it.
    QList<KXVersionRef> versions;
    std::shared_ptr<KXSelectionController> selection;
};

QWidget* kxClipMenuPage()
{
    // Created at the first call, shared by later ones and never deleted, so the sample objects
    // outlive each page.
    static auto* library = new KXMenusGalleryLibrary;
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    QMenu* clip = kxCreateClipMenu(page);
    // A QMenu is a popup window by default; the plain widget flag lets it sit in the page's layout
    // as an ordinary child.
    clip->setWindowFlags(Qt::Widget);
    layout->addWidget(clip);
    if (!library->selection)
        return page;
    // The targets answer over the sample selection, with the player hidden and the library
    // window taken as key, while the menu validates once.
    KXMenusGalleryBrowser browser;
    KXTestPlaybackController player;
    player.setIsShown(false);
    // The overrides in force until now are kept and put back at the end.
    const auto previous = KXMainActionServices::setOverrides({library->selection, nullptr, nullptr, {}});
    KXXandorackActionTarget::setCentreBrowserProvider([&browser] { return &browser; });
    KXXandorackActionTarget::setPlayerProvider([&player] { return &player; });
    KXXandorackActionTarget::setKeyWindowKindOverride(KXKeyWindowKind::MainWindow);
    {
        // The inner block ends the dispatcher's life while the overrides and providers it may ask
        // are still set.
        KUActionDispatch dispatch;
        dispatch.applicationDidFinishLaunching(KPNotification{KPApplicationDidFinishLaunchingNotification});
        // The user-info commands wait for a selection made after launch.
        library->selection->setSelectedVersions(QList<KXVersionRef>());
        // The library's constructor had already selected these versions; emptying the list first
        // makes this a real change of selection.
        library->selection->setSelectedVersions(library->versions);
        kxUpdateClipMenuTitles(clip);
        KPAction::validateMenu(clip);
    }
    // The two providers hold references to locals of this function, so they must be cleared before
    // it returns, or a later menu validation would reach destroyed objects.
    KXXandorackActionTarget::setKeyWindowKindOverride(std::nullopt);
    KXXandorackActionTarget::setPlayerProvider(nullptr);
    KXXandorackActionTarget::setCentreBrowserProvider(nullptr);
    KXMainActionServices::setOverrides(previous);
    return page;
}

} // namespace

void kxRegisterCommandMenusGalleryPages(KPGallery& gallery)
{
    // The page builder is handed over as a function and not called here, so registering creates no
    // library.
    gallery.addPage({QStringLiteral("shell.menus.clip"), QSize(360, 270),
                     QStringLiteral("the Clip menu for two selected flagged clips: \"Unflag\", the player hidden so "
                                    "the current frame cannot become the thumbnail"),
                     kxClipMenuPage});
}
