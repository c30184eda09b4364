/*
 * Builds sample pages for the gallery: the activity centre, the history with its menu and with
 * filters, the status bars and the timecode display. The pages with jobs or clips share one
 * library, created on first use, which also installs the shared work selection controller; it
 * therefore has to exist before a list controller is made. Filters outlive a page, so the history
 * pages reset them before building. A page that shows a controller's view also holds that
 * controller, and the registration at the end hands the builders to the gallery as functions.
 */
#include "app/activity/KXActivityCentreGallery.h"

#include "app/activity/KXMasterActivityViewController.h"
#include "app/activity/KXStatusProgressView.h"
#include "app/activity/KXStatusTimecodeViewController.h"
#include "app/activity/KXWorkHistoryViewController.h"
#include "app/activity/KXWorkOutlineModel.h"
#include "app/activity/KXWorkQueueViewController.h"
#include "app/activity/KXWorkSelectionController.h"
#include "app/browser/KXGalleryLibrary.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/engine/KXVideoVersionFlattenedPlayable.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "model/KXWorkState.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/ui/KPGallery.h"
#include "platform/ui/KPSplitView.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/rendering/KRTimelineItem.h"
#include "platform/ui/KPTreeController.h"
#include "shared/library/KXSelectionController.h"
#include "shared/shell/testing/KXTestPlaybackController.h"
#include "ui/kit/KIColorizer.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

namespace {

// A sample library that lives as long as the gallery: two scheduled copies and a running
// offload, succeeded and failed copies (one unread), a finished transcode and an archive, the
// work selection controller made shared over it.
struct KXActivityGalleryLibrary : KXGalleryLibrary
{
    KXActivityGalleryLibrary() : KXGalleryLibrary(QStringLiteral("gallery-activity"))
    {
        if (!context)
            return;
        // A fixed moment, so the dates of the sample jobs do not depend on when the gallery runs.
        const QDateTime now = QDateTime(QDate(2026, 12, 16), QTime(15, 30), Qt::UTC);
        const QString scheduled = KXWorkState::scheduledWorkState()->identifier();
        const QString started = KXWorkState::startedWorkState()->identifier();
        const QString succeeded = KXWorkState::finishedSuccessfullyWorkState()->identifier();
        const QString failed = KXWorkState::finishedUnsuccessfullyWorkState()->identifier();
        job(QStringLiteral("CopyJob"), QStringLiteral("Copy B004 to Shuttle A"), scheduled, now, 0, 0);
        job(QStringLiteral("CopyJob"), QStringLiteral("Copy B005 to Shuttle A"), scheduled, now, 0, 0);
        // Offset 0 with the started state means a start 420 seconds before the fixed moment and no
        // finish date.
        job(QStringLiteral("OffloadJob"), QStringLiteral("Offload A012"), started, now, 0, 0.42);
        job(QStringLiteral("CopyJob"), QStringLiteral("Copy A009 to RAID"), succeeded, now, -3600, 1);
        job(QStringLiteral("CopyJob"), QStringLiteral("Copy A010 to RAID"), succeeded, now, -2400, 1);
        // The one job with the read flag off. It finished 1800 seconds before the fixed moment and
        // so started 2220 seconds before it. With the failed job below it makes the selection of
        // the history menu page.
        job(QStringLiteral("CopyJob"), QStringLiteral("Copy A011 to Shuttle B"), failed, now, -1800, 0.7, false);
        job(QStringLiteral("CopyJob"), QStringLiteral("Copy A008 to Shuttle B"), failed, now, -7200, 0.3);
        job(QStringLiteral("RenderJob"), QStringLiteral("Transcode dailies"), succeeded, now, -600, 1);
        job(QStringLiteral("ArchiveJob"), QStringLiteral("Archive Day 3"), succeeded, now, -300, 1);
        // The jobs are saved before the selection controller is created over the same context.
        context->save();
        KXJobsModelAccess::setModelManager(manager.get());
        selection = std::make_shared<KXWorkSelectionController>(context);
        selection->initSingleton();
        // Installed once initSingleton has run, so that code asking for the shared controller gets
        // an initialised one.
        KXWorkSelectionController::setSharedController(selection);
    }
    // Inserts one job with up to two tasks. finishOffset is in seconds relative to now and
    // negative for the past. The state decides which dates are set: none for scheduled, a start
    // for started, both for the two finished states.
    void job(const QString& entity, const QString& name, const QString& state, const QDateTime& now, int finishOffset,
             double progress, bool read = true)
    {
        // The entity has to name a kind of KXActivityJob, and the task entity below a kind of
        // KXActivityTask; the cast results are used directly.
        auto job = std::dynamic_pointer_cast<KXActivityJob>(context->insertNewObjectForEntityForName(entity));
        job->setName(name);
        const bool finished = state == KXWorkState::finishedSuccessfullyWorkState()->identifier() ||
                              state == KXWorkState::finishedUnsuccessfullyWorkState()->identifier();
        // The start lies 420 seconds before the finish: an offset of -3600 gives a finish one hour
        // ago and a start 67 minutes ago.
        if (finished || state == KXWorkState::startedWorkState()->identifier())
            job->setStartDate(now.addSecs(finishOffset - 420));
        if (finished)
            job->setFinishDate(now.addSecs(finishOffset));
        job->setStateIdentifier(state);
        job->setProgress(progress);
        job->setReadFlag(read);
        // Render jobs get render tasks, archive jobs get none, and the remaining kinds, offloads
        // included, get copy tasks.
        const QString taskEntity = entity == QLatin1String("RenderJob")    ? QStringLiteral("RenderTask")
                                   : entity == QLatin1String("ArchiveJob") ? QString()
                                                                           : QStringLiteral("CopyTask");
        if (taskEntity.isEmpty())
            return;
        for (int i = 1; i <= 2; ++i) {
            auto task = std::dynamic_pointer_cast<KXActivityTask>(context->insertNewObjectForEntityForName(taskEntity));
            // The chained arg calls fill the lowest marker first: i = 1 gives A011C001.mov and i =
            // 2 gives A012C002.mov.
            task->setName(QStringLiteral("A0%1C00%2.mov").arg(10 + i).arg(i));
            // Tasks mirror their job's dates, state and progress. A scheduled job has no valid
            // start date, so its tasks are left without one as well.
            if (job->startDate().isValid())
                task->setStartDate(job->startDate());
            if (finished)
                task->setFinishDate(job->finishDate());
            task->setStateIdentifier(state);
            task->setProgress(progress);
            task->setJob(job);
        }
    }
    std::shared_ptr<KXWorkSelectionController> selection;
};

KXActivityGalleryLibrary& kxActivityGalleryLibrary()
{
    // Created on the first call and not deleted, so pages can refer to its objects up to the end
    // of the process without regard to the order of static destruction.
    static auto* library = new KXActivityGalleryLibrary;
    return *library;
}

// Keeps the page's controller alive as long as the page.
class KXActivityGalleryHolder : public QObject
{
public:
    // As a child of the page the holder is deleted with it and then gives up its share of the
    // object.
    KXActivityGalleryHolder(QObject* page, std::shared_ptr<KPObject> object) : QObject(page), mObject(std::move(object)) {}

private:
    std::shared_ptr<KPObject> mObject;
};

// A page holding the controller's view, so that the page, not the controller, owns the view.
QWidget* kxActivityGalleryPage(QWidget* view, std::shared_ptr<KPObject> controller)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the view to the layout makes the page its parent.
    layout->addWidget(view);
    new KXActivityGalleryHolder(page, std::move(controller));
    return page;
}

// The history's filters as the first launch has them.
void kxResetActivityGalleryFilters()
{
    for (const QString& key : KXWorkHistoryViewController::scopeBarDefaultKeys())
        KPUserDefaults::standardUserDefaults().removeObjectForKey(key);
    kxActivityGalleryLibrary().selection->workHistoryArrayController().setFilterPredicate(nullptr);
}

QWidget* kxActivityCentreMixed()
{
    kxActivityGalleryLibrary();
    kxResetActivityGalleryFilters();
    // Drops divider positions stored by an earlier run, so that the sizes set below decide the
    // picture.
    KPUserDefaults::standardUserDefaults().removeObjectForKey(KXMasterActivityViewController::KXActivitySplitViewAutosaveKey);
    auto centre = std::make_shared<KXMasterActivityViewController>();
    QWidget* page = kxActivityGalleryPage(centre->view(), centre);
    // The page gets its real size before the panes are divided, so the division has the final
    // height to work with: 400 for the first pane, 190 for the second and nothing for the third.
    page->resize(1000, 620);
    centre->awakeFromNib();
    centre->splitView()->setSizes({400, 190, 0});
    return page;
}

// Returns the page and, through the reference, the controller, so the caller can go on to drive
// it. The page's holder has its own share, so the controller survives when the caller's pointer
// goes out of scope.
QWidget* kxActivityHistoryPage(std::shared_ptr<KXWorkHistoryViewController>& history)
{
    kxActivityGalleryLibrary();
    kxResetActivityGalleryFilters();
    history = std::make_shared<KXWorkHistoryViewController>();
    return kxActivityGalleryPage(history->view(), history);
}

QWidget* kxActivityCentreHistoryMenu()
{
    std::shared_ptr<KXWorkHistoryViewController> history;
    QWidget* page = kxActivityHistoryPage(history);
    page->resize(1000, 420);
    // Shown and run through the event loop once so that the outline is laid out; the click
    // position further down is taken from the geometry of its rows.
    page->show();
    QApplication::processEvents();
    KXActivityOutlineView* outline = history->outlineView();
    KXWorkOutlineModel* model = history->outlineModel();
    // Two finished jobs, one of them unread: the read item offers "Mark as Read".
    QItemSelection selection;
    for (int row = 0; row < model->rowCount(); ++row) {
        const auto job = kpObjectFromValue<KXActivityJob>(outline->nodeForIndex(model->index(row, 0))->representedObject());
        // Failed jobs are exactly the two wanted in the sample library, so the test does not
        // depend on the sort order. One cell per job is enough here, because the Rows flag widens
        // the selection to the full row.
        if (job && job->isFailed())
            selection.select(model->index(row, 0), model->index(row, 0));
    }
    outline->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QModelIndexList selected = outline->selectionModel()->selectedRows();
    // The click falls in the middle of the first selected row's first cell; the fixed point is
    // used if nothing is selected.
    const QPoint click = selected.isEmpty() ? QPoint(100, 40) : outline->visualRect(selected.first()).center();
    if (QMenu* menu = outline->menuForEvent(click)) {
        menu->adjustSize();
        // The menu is not opened. Its picture goes into a label on the viewport at the click
        // position, so it becomes part of the page and appears when the page is drawn.
        auto* picture = new QLabel(outline->viewport());
        picture->setPixmap(menu->grab());
        picture->move(click);
        picture->adjustSize();
        picture->show();
    }
    // Hidden again, so the page is returned unshown like those of the other builders. The label
    // stays marked as shown and reappears with its parent.
    page->hide();
    return page;
}

QWidget* kxActivityHistoryFiltered()
{
    std::shared_ptr<KXWorkHistoryViewController> history;
    QWidget* page = kxActivityHistoryPage(history);
    // The last argument is the scope bar's group: 0 holds the read state, 1 the result.
    history->scopeBar()->setSelected(true, QStringLiteral("Unread"), 0);
    history->scopeBar()->setSelected(true, QStringLiteral("Failed"), 1);
    // Setting the text emits textChanged, the same signal as typing. In the sample library, "Copy
    // A011 to Shuttle B" is the one job that is unread, failed and has "copy" in its name.
    history->searchField()->setText(QStringLiteral("copy"));
    return page;
}

// The status strip in the theme's colours: one scheduled, two running at 45 %, four unread
// successful and two unread failed jobs.
QWidget* kxStatusBarsMixed()
{
    auto* page = new QWidget;
    // Without this a page embedded in another widget would not paint the palette's background
    // colour.
    page->setAutoFillBackground(true);
    page->setPalette(QPalette(QColor(40, 40, 40)));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* bars = new KXStatusProgressView;
    // A kind such as "running" gives two identifiers: "running.bar", looked up in the theme under
    // the same name, and "running.text", set to a fixed light grey.
    for (const char* kind : {"scheduled", "running", "successful", "failed"}) {
        const QString bar = QString::fromLatin1(kind) + QStringLiteral(".bar");
        bars->setColorForIdentifier(KIColorizer::colorForIdentifier(bar).value<QColor>(), bar);
        bars->setColorForIdentifier(QColor(230, 230, 230), QString::fromLatin1(kind) + QStringLiteral(".text"));
    }
    bars->setScheduledJobsCount(1);
    bars->setSuccessfulJobsCount(4);
    bars->setFailedJobsCount(2);
    bars->setRunningJobsCount(2);
    // Given for the running jobs together: 0.9 over two jobs is 0.45 each.
    bars->setRunningJobProgress(0.9f);
    layout->addWidget(bars);
    return page;
}

// The player paused at frame 48 of a 25 fps clip that starts at 01:00:00:00 and is the current
// version: the measured playing rate is 0.
QWidget* kxStatusTimecodePlaying()
{
    KXActivityGalleryLibrary& library = kxActivityGalleryLibrary();
    // The objects below go into the shared library's context and are not saved here; building the
    // page again would insert another set.
    KDManagedObjectContext* context = library.context.get();
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(context, QStringLiteral("Feature"));
    const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(context, project, QStringLiteral("Day 1"));
    auto clip =
        std::dynamic_pointer_cast<KXVideoClip>(context->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
    clip->setName(QStringLiteral("A001C003"));
    // 250 frames at 25 fps are 10 seconds.
    clip->setDuration(250);
    clip->setFps(25.0);
    auto range = std::dynamic_pointer_cast<KXTimecodeRange>(
        context->insertNewObjectForEntityForName(QStringLiteral("TimecodeRange")));
    // One hour at 25 fps is 3600 * 25 = 90000 frames. The end is inclusive, so 250 frames end at
    // 90000 + 250 - 1 = 90249. Start, end and duration have to be changed together.
    range->setStartFrame(90000);
    range->setEndFrameInclusive(90249);
    range->setFps(25.0);
    clip->setTimecodeRange(range);
    const auto version = std::dynamic_pointer_cast<KXVideoVersion>(
        XMManagedObjectContext::insertNewVersionWithResourceOwner(context, clip, bin->mediaBinInfo()));
    // This selection controller belongs to the page alone; unlike the library's work selection
    // controller, it is not installed as a shared one here.
    auto selection = std::make_shared<KXSelectionController>(library.context);
    selection->initSingleton();
    selection->setCurrentVideoVersion(version, false);
    auto player = std::make_shared<KXTestPlaybackController>();
    auto playable = std::make_shared<KXVideoVersionFlattenedPlayable>(version);
    // Set by hand to the clip's duration, so the timeline is long enough for the playhead position
    // below.
    playable->frameCount = 250;
    const auto timeline = KRTimeline::timelineWithTimelineItems({std::make_shared<KRTimelineItem>(playable)});
    // 48 frames are 1 second and 23 frames, so counted from the clip's start the position is
    // 01:00:01:23.
    timeline->setPlayhead(48);
    player->setDetachedTimeline(timeline);
    auto timecode = std::make_shared<KXStatusTimecodeViewController>(player.get(), selection);
    timecode->updateView();
    QWidget* page = kxActivityGalleryPage(timecode->view(), timecode);
    // The timecode controller gets the player as a plain pointer, so the page has to keep the
    // player alive beside the controller.
    new KXActivityGalleryHolder(page, player);
    new KXActivityGalleryHolder(page, selection);
    page->setAutoFillBackground(true);
    page->setPalette(QPalette(QColor(40, 40, 40)));
    return page;
}

} // namespace

// Nothing is built here; the builders are passed on as functions. The sizes of the first two pages
// are repeated in their builders, which need the geometry early, so change both places together.
void kxRegisterActivityCentreGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("activity.centre.mixed"), QSize(1000, 620),
                     QStringLiteral("history over queue with finished, failed, running and waiting jobs, one unread marker"),
                     kxActivityCentreMixed});
    gallery.addPage({QStringLiteral("activity.centre.historyMenu"), QSize(1000, 420),
                     QStringLiteral("the job menu on two finished jobs, one unread: \"Mark as Read\""),
                     kxActivityCentreHistoryMenu});
    gallery.addPage({QStringLiteral("activity.history.filtered"), QSize(1000, 300),
                     QStringLiteral("\"Unread\" and \"Failed\" chosen, search text \"copy\""), kxActivityHistoryFiltered});
    gallery.addPage({QStringLiteral("status.bars.mixed"), QSize(420, 38),
                     QStringLiteral("one scheduled, two running at 45 %, four successful and two failed jobs"),
                     kxStatusBarsMixed});
    gallery.addPage(
        {QStringLiteral("status.timecode.playing"), QSize(220, 70),
         QStringLiteral("the playhead at frame 48 of a 25 fps clip starting at 01:00:00:00, the player paused (0 fps)"),
         kxStatusTimecodePlaying});
}
