/*
 * Builds sample libraries and the gallery pages that show them: two of the grade bin browser and
 * one of the cue point list. Each page function makes its library and selection once, in function
 * statics, and creates new widgets on every call. The browser pages share the folder builder and
 * hand their controller to the page, while the cue point page borrows the shared controller and
 * gives it back when its table is destroyed.
 */
#include "app/browser/KXGradeBinsGallery.h"

#include "app/browser/KXGalleryLibrary.h"
#include "app/browser/KXGradeBinOutlineView.h"
#include "app/playback/KXGradeBinViewController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "platform/ui/KPGallery.h"
#include "app/playback/KXCuePointsController.h"
#include "model/KXCuePoint.h"
#include "model/KXGrade.h"
#include "model/KXGradeBinInfo.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"

#include <QTableView>
#include <QVBoxLayout>
#include "shared/library/KXSelectionController.h"

// Inserts a grade root under the project, with a General bin and four slots inside, and returns
// the slot folders in the order Slot1 to Slot4. Nothing is saved here; that is left to the caller.
QList<KXFolderRef> kxInsertSampleGradeFolders(KDManagedObjectContext* context, const KXFolderRef& project)
{
    const KXFolderRef grades = XMManagedObjectContext::insertNewGradeBinWithParent(context, project, QStringLiteral("Grades"));
    grades->setFolderType(KXFolderTypeGradeBinRoot);
    grades->setSortIndex(6000000);
    const KXFolderRef general =
        XMManagedObjectContext::insertNewGradeBinWithParent(context, grades, QStringLiteral("General"));
    general->setSortIndex(1);
    QList<KXFolderRef> slotFolders;
    // Slots are inserted from 4 down to 1, so their order rests on the sort index and not on
    // insertion: General has 1, Slot1 has 2 and Slot4 has 5. Prepending turns the returned list
    // back into ascending order.
    for (int slot = 4; slot >= 1; --slot) {
        const KXFolderRef folder =
            XMManagedObjectContext::insertNewGradeBinWithParent(context, grades, QStringLiteral("Slot%1").arg(slot));
        // The insert call is the one used for ordinary bins, so the type is changed afterwards to
        // make this a slot.
        folder->setFolderType(KXFolderTypeGradeSlot);
        folder->setSortIndex(slot + 1);
        slotFolders.prepend(folder);
    }
    return slotFolders;
}

namespace {

// A project with its empty bins and slots: the browser lists them with the hint drawn below.
QWidget* kxGradeBinsHintPage()
{
    // Never deleted, so the library outlives the statics below and the pages built on it. If it
    // has no context, this and later calls return null.
    static auto* library = new KXGalleryLibrary(QStringLiteral("gallery-gradebins"));
    if (!library->context)
        return nullptr;
    // The initializer runs on the first call only; a second page shows the same project instead of
    // inserting another.
    static const KXFolderRef project = [] {
        const KXFolderRef folder =
            XMManagedObjectContext::insertNewProjectWithName(library->context.get(), QStringLiteral("Feature"));
        kxInsertSampleGradeFolders(library->context.get(), folder);
        return folder;
    }();
    static const auto selection = [] {
        auto made = std::make_shared<KXSelectionController>(library->context);
        made->setCurrentProject(project);
        return made;
    }();
    // The page holds the controller, so this local reference may end with the function.
    auto browser = std::make_shared<KXGradeBinViewController>(selection);
    QWidget* view = browser->view();
    return kxGalleryControllerPage(browser, view);
}

// A project whose General bin holds three grades (one modified), a slot holding a grade, and a
// current version graded beside another graded version of its clip; the grades without picture
// files show the placeholder poster.
QWidget* kxGradeBinsBrowserPage()
{
    static auto* library = new KXGalleryLibrary(QStringLiteral("gallery-gradebins-browser"));
    if (!library->context)
        return nullptr;
    static const auto selection = [] {
        KDManagedObjectContext* context = library->context.get();
        const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(context, QStringLiteral("Feature"));
        const QList<KXFolderRef> slotFolders = kxInsertSampleGradeFolders(context, project);
        // The root and the slots were given other folder types, which leaves General as the bin to
        // find. first() needs a non-empty list, so the sample folders must exist by now.
        const KXGradeBinInfoRef general = project->subFoldersOfFolderType(KXFolderTypeGradeBin).first()->gradeBinInfo();
        auto grade = [context](const char* name) {
            return XMManagedObjectContext::insertNewGradeWithName(context, QString::fromLatin1(name),
                                                                  QStringLiteral("AlexaLookGrade"));
        };
        for (const char* name : {"Night", "day exterior", "Warm"})
            general->addGradesObject(grade(name));
        // Relies on Night, added first, also being first in the list; the page's description names
        // it as the modified grade.
        general->grades().first()->setModified(true);
        // Index 1 is Slot2, as the list starts with Slot1.
        slotFolders[1]->gradeBinInfo()->addGradesObject(grade("Slot look"));
        const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(context, project, QStringLiteral("Day 1"));
        auto clip =
            std::dynamic_pointer_cast<KXVideoClip>(context->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        clip->setName(QStringLiteral("A001C003"));
        // Both versions are made for the same clip and bin, each with a grade of its own, so the
        // browser has another graded version to list beside the current one.
        QList<KXVideoVersionRef> versions;
        for (const char* name : {"Current", "Alternate"}) {
            versions.append(std::dynamic_pointer_cast<KXVideoVersion>(
                XMManagedObjectContext::insertNewVersionWithResourceOwner(context, clip, bin->mediaBinInfo())));
            versions.last()->setVersionGrade(grade(name));
        }
        context->save();
        auto made = std::make_shared<KXSelectionController>(library->context);
        // Set before the project and folder are chosen, while no version has been selected yet.
        made->setAllowNoCurrentVersion(true);
        made->setCurrentProject(project);
        made->setCurrentFolder(bin);
        made->setSelectedVersions(QList<KXVersionRef>{versions.first()});
        made->setCurrentVersion(versions.first());
        return made;
    }();
    auto browser = std::make_shared<KXGradeBinViewController>(selection);
    QWidget* view = browser->view();
    return kxGalleryControllerPage(browser, view);
}

// The user information pane's cue point list over a clip with the timecode range from
// 01:00:00:00 at 25 fps and two named cue points.
QWidget* kxCuePointsListPage()
{
    static auto* library = new KXGalleryLibrary(QStringLiteral("gallery-cuepoints"));
    if (!library->context)
        return nullptr;
    static const auto selection = [] {
        KDManagedObjectContext* context = library->context.get();
        const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(context, QStringLiteral("Feature"));
        const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(context, project, QStringLiteral("Day 1"));
        auto clip =
            std::dynamic_pointer_cast<KXVideoClip>(context->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        clip->setName(QStringLiteral("A001C003"));
        auto range = std::dynamic_pointer_cast<KXTimecodeRange>(
            context->insertNewObjectForEntityForName(QStringLiteral("TimecodeRange")));
        // One hour at 25 fps is 3600 * 25 = 90000 frames, hence 01:00:00:00. The end is inclusive,
        // so 90249 makes 250 frames, or ten seconds, the last at 01:00:09:24.
        range->setStartFrame(90000);
        range->setEndFrameInclusive(90249);
        range->setFps(25.0);
        clip->setTimecodeRange(range);
        const KXVersionRef version =
            XMManagedObjectContext::insertNewVersionWithResourceOwner(context, clip, bin->mediaBinInfo());
        // Positions count from the clip's start: 12 reads 01:00:00:12, and 140, five seconds and
        // 15 frames, reads 01:00:05:15. Both lie within the clip's 250 frames.
        const struct
        {
            quint64 frame;
            const char* name;
        } points[] = {{12, "Slate"}, {140, "Boom in frame"}};
        for (const auto& point : points)
            XMManagedObjectContext::insertNewCuePointWithPosition(context, point.frame, clip)
                ->setName(QString::fromLatin1(point.name));
        context->save();
        auto made = std::make_shared<KXSelectionController>(library->context);
        made->setAllowNoCurrentVersion(true);
        made->setCurrentFolder(bin);
        made->setSelectedVersions(QList<KXVersionRef>{version});
        made->setCurrentVersion(version);
        return made;
    }();
    // This controller is shared by the whole program, so the page changes its selection instead of
    // making a controller of its own.
    KXCuePointsController& cues = KXCuePointsController::sharedController();
    cues.setSelectionController(selection);
    auto* table = new QTableView;
    cues.installCuePointsTableView(table);
    // The controller goes back to the program's selection with the page.
    QObject::connect(table, &QObject::destroyed,
                     [] { KXCuePointsController::sharedController().setSelectionController(nullptr); });
    // The layout makes the table a child of the page, so deleting the page destroys the table and
    // triggers the reset above.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table);
    return page;
}

} // namespace

// Passes the page functions themselves, not finished widgets, so this function creates no sample
// library. Each description states what the picture should show and has to follow changes to the
// sample data above.
void kxRegisterGradeBinsGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("gradeBins.browser"), QSize(280, 640),
                     QStringLiteral("the grade bins of a project: General with three grades (Night modified) by name, the "
                                    "selected version's grade and the other version's, the slots with the second filled"),
                     kxGradeBinsBrowserPage});
    gallery.addPage({QStringLiteral("cuePoints.list"), QSize(320, 120),
                     QStringLiteral("the cue point list of a clip from 01:00:00:00 at 25 fps: Slate at 12 and Boom in frame "
                                    "at 140 with their timecodes and jump buttons"),
                     kxCuePointsListPage});
    gallery.addPage(
        {QStringLiteral("browser.gradeBins.hint"), QSize(260, 300),
         QStringLiteral(
             "the grade bins of a project: General and Slot1 to Slot4, no grade yet, the drag hint at the bottom left"),
         kxGradeBinsHintPage});
}
