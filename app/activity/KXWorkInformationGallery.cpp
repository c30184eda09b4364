/*
 * Builds four sample pages of the job status area, each over a gallery library filled for it.
 * Three of them share kxWorkInformationAreaPage, which inserts the jobs, makes the area and runs
 * the event loop until the job view shows the expected kind of view; the fourth fills a bin and
 * shows the status bar. A holder parented to the page keeps the library, selection and controllers
 * alive as long as the page. The jobs model manager is shared state, so the area builder swaps its
 * own in and puts the former one back before it returns.
 */
#include "app/activity/KXWorkInformationGallery.h"

#include "app/activity/KXStatusBarViewController.h"
#include "app/activity/KXStatusJobDetailViewController.h"
#include "app/activity/KXStatusJobViewController.h"
#include "app/activity/KXWorkInformationViewController.h"
#include "app/browser/KXGalleryLibrary.h"
#include "datastore/KDManagedObjectContext.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "mediafiles/XBFile.h"
#include "model/KXActivityJob.h"
#include "model/KXFolder.h"
#include "model/KXResidual.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVideoClip.h"
#include "model/KXWorkState.h"
#include "platform/ui/KPGallery.h"
#include "shared/library/KXSelectionController.h"
#include "shared/shell/testing/KXTestMainBrowser.h"
#include "shared/shell/testing/KXTestPlaybackController.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QVBoxLayout>

namespace {

// What a status page holds for as long as it lives: its library and the controllers over it.
class KXWorkInformationGalleryHolder : public QObject
{
public:
    explicit KXWorkInformationGalleryHolder(QObject* page) : QObject(page) {}
    // The controllers go before the selection they work on, and the explicit resets put all three
    // ahead of the library.
    ~KXWorkInformationGalleryHolder() override
    {
        area.reset();
        bar.reset();
        selection.reset();
    }
    // Declared first and therefore destroyed last, since members go in reverse order of
    // declaration.
    std::unique_ptr<KXGalleryLibrary> library;
    std::shared_ptr<KXSelectionController> selection;
    // The area gets the addresses of the browser and the player, so both stand before it here and
    // outlive it.
    KXTestMainBrowser browser;
    KXTestPlaybackController player;
    std::unique_ptr<KXWorkInformationViewController> area;
    std::unique_ptr<KXStatusBarViewController> bar;
};

struct KXWorkInformationGalleryJob
{
    // Serves as the job's name and as its uid, so samples of one page need different names: the
    // area matches its items to jobs by uid.
    const char* name;
    KXWorkStateRef state;
    // Not used for a scheduled sample, which gets no dates.
    int startedSecondsAgo;
    // A fraction: 0.4 stands for 40 %.
    double progress;
};

// A page on the window's grey with a new library holding a project "Feature"; null project when
// the library cannot be opened.
KXFolderRef kxWorkInformationGalleryPage(KXWorkInformationGalleryHolder*& holder, QWidget*& page)
{
    // Both out parameters are set before the library is tried, so a caller that gets a null
    // project can still return the plain grey page.
    page = new QWidget;
    // A child widget paints its palette's window colour only with this set.
    page->setAutoFillBackground(true);
    page->setPalette(QPalette(QColor(175, 175, 175)));
    holder = new KXWorkInformationGalleryHolder(page);
    holder->library = std::make_unique<KXGalleryLibrary>(QStringLiteral("gallery-status"));
    KDManagedObjectContext* context = holder->library->context.get();
    return context ? XMManagedObjectContext::insertNewProjectWithName(context, QStringLiteral("Feature")) : nullptr;
}

// The area over a library of the jobs, in a project "Feature", once the job view shows what the
// jobs make it list.
QWidget* kxWorkInformationAreaPage(const QList<KXWorkInformationGalleryJob>& jobs)
{
    KXWorkInformationGalleryHolder* holder = nullptr;
    QWidget* page = nullptr;
    const KXFolderRef project = kxWorkInformationGalleryPage(holder, page);
    if (!project)
        return page;
    KDManagedObjectContext* context = holder->library->context.get();
    // One instant for the whole list, so the samples' dates keep their exact distances.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const KXWorkInformationGalleryJob& sample : jobs) {
        auto job =
            std::dynamic_pointer_cast<KXActivityJob>(context->insertNewObjectForEntityForName(QStringLiteral("CopyJob")));
        job->setName(QString::fromUtf8(sample.name));
        job->setUid(QString::fromUtf8(sample.name));
        job->setStateIdentifier(sample.state->identifier());
        job->setProgress(sample.progress);
        // Finished jobs reach the area's counts and list only while they are unread.
        job->setReadFlag(false);
        if (sample.state != KXWorkState::scheduledWorkState())
            job->setStartDate(now.addSecs(-sample.startedSecondsAgo));
        // A finished sample ends 300 s after its start: 3600 gives a start one hour ago and a
        // finish 3300 s, or 55 minutes, ago. A value below 300 would put the finish in the future.
        if (sample.state != KXWorkState::scheduledWorkState() && sample.state != KXWorkState::startedWorkState())
            job->setFinishDate(now.addSecs(-sample.startedSecondsAgo + 300));
    }
    context->save();
    // The shared work-state controller reads this library while the area is made.
    KDModelManager* previous = KXJobsModelAccess::modelManager();
    KXJobsModelAccess::setModelManager(holder->library->manager.get());
    holder->selection = std::make_shared<KXSelectionController>(holder->library->context);
    holder->selection->initSingleton();
    holder->selection->setCurrentProject(project);
    holder->selection->setCurrentFolder(project);
    // The null work state makes the area fall back to the shared controller, which is why the
    // model manager had to be swapped first.
    holder->area = std::make_unique<KXWorkInformationViewController>(
        KXWorkInformationViewController::Services{holder->selection, &holder->browser, &holder->player, nullptr});
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(holder->area->view());
    // The job view applies its changes through its background queue, the item refresh follows
    // the update after 0.1 s.
    KXStatusJobViewController* jobView = holder->area->jobViewController();
    const bool listsJobs = !jobs.isEmpty();
    // Bounds the wait: after five seconds the page is returned as it is, so a job view that never
    // gets there cannot hang the gallery.
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        // With jobs the wait goes on until something other than the placeholder is shown, without
        // jobs until the placeholder itself is. The view must also sit in the job view's
        // container, as being current does not yet mean being placed.
        KXStatusJobDetailViewController* shown = jobView->currentViewController();
        const bool placeholder = shown == jobView->jobPlaceholderViewController();
        if (shown && placeholder != listsJobs && shown->view()->parentWidget() == jobView->containerView())
            break;
        // This function blocks the main loop, so timers and queued calls run only through here;
        // the call returns early when nothing is pending.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Put back after the wait, so that events handled in the loop still find this library's
    // manager.
    KXJobsModelAccess::setModelManager(previous);
    return page;
}

QWidget* kxStatusAreaPlaceholder()
{
    return kxWorkInformationAreaPage({});
}

QWidget* kxStatusAreaRunning()
{
    // The two running samples add up to a progress of 0.7 in the strip.
    return kxWorkInformationAreaPage({{"Copy A012 to RAID", KXWorkState::startedWorkState(), 240, 0.4},
                                      {"Copy A013 to RAID", KXWorkState::startedWorkState(), 60, 0.3},
                                      {"Copy A011 to Shuttle B", KXWorkState::scheduledWorkState(), 0, 0}});
}

QWidget* kxStatusAreaFailed()
{
    QList<KXWorkInformationGalleryJob> jobs{
        {"Copy A008 to Shuttle B", KXWorkState::finishedUnsuccessfullyWorkState(), 3600, 0.3}};
    // The four successful jobs are counted in the strip but not listed, because one unread failed
    // job takes the list for its kind.
    for (const char* name : {"Copy A009 to RAID", "Copy A010 to RAID", "Offload A011", "Offload A012"})
        jobs.append({name, KXWorkState::finishedSuccessfullyWorkState(), 7200, 1.0});
    return kxWorkInformationAreaPage(jobs);
}

// A bin of 100 clip versions and 20 residual files with residuals hidden, three versions
// selected.
QWidget* kxStatusBarHidden()
{
    KXWorkInformationGalleryHolder* holder = nullptr;
    QWidget* page = nullptr;
    const KXFolderRef project = kxWorkInformationGalleryPage(holder, page);
    if (!project)
        return page;
    KDManagedObjectContext* context = holder->library->context.get();
    const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(context, project, QStringLiteral("Day 1"));
    for (int i = 0; i < 100; ++i) {
        auto clip =
            std::dynamic_pointer_cast<KXVideoClip>(context->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        // Padded to three digits: A001C001 up to A001C100.
        clip->setName(QStringLiteral("A001C%1").arg(i + 1, 3, 10, QLatin1Char('0')));
        XMManagedObjectContext::insertNewVersionWithResourceOwner(context, clip, bin->mediaBinInfo());
    }
    const QString media = holder->library->folder + QStringLiteral("/residuals");
    QDir().mkpath(media);
    for (int i = 0; i < 20; ++i) {
        const QString path = QStringLiteral("%1/A001_%2.XML").arg(media).arg(i + 1);
        QFile file(path);
        // A file that cannot be written is left out, and the page then hides fewer than 20
        // residuals.
        if (!file.open(QIODevice::WriteOnly) || file.write("<clip/>") < 0)
            continue;
        // Closing flushes the buffered text to disk before the path is turned into an XBFile.
        file.close();
        if (const auto residualFile = XBFile::fileWithPath<XBResidualFileSingle>(path))
            if (const KXResidualRef residual = XMManagedObjectContext::insertNewResidualWithFile(context, *residualFile))
                XMManagedObjectContext::insertNewVersionWithResourceOwner(context, residual, bin->mediaBinInfo());
    }
    context->save();
    holder->selection = std::make_shared<KXSelectionController>(holder->library->context);
    holder->selection->initSingleton();
    // Set before the versions are read below, so the three selected ones come from the list
    // without residuals.
    holder->selection->setIsHidingResiduals(true);
    holder->selection->setCurrentProject(project);
    holder->selection->setCurrentFolder(bin);
    // No list counts as an empty one, and mid() returns what there is when fewer than three
    // versions are listed.
    const QList<KXVersionRef> listed = holder->selection->versions().value_or(QList<KXVersionRef>{});
    holder->selection->setSelectedVersions(listed.mid(0, 3));
    holder->bar = std::make_unique<KXStatusBarViewController>(holder->selection);
    QApplication::processEvents();
    // Any queued events have run by now; the direct call then makes sure the returned page carries
    // the current status.
    holder->bar->updateStatus();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(holder->bar->view());
    return page;
}

} // namespace

// Hands over the builders as functions, so registering makes no library or widget yet.
void kxRegisterWorkInformationGalleryPages(KPGallery& gallery)
{
    // Of the 86 pixels of height the page's margins take 6 above and 6 below, which leaves 74 for
    // the box, over its minimum of 70.
    gallery.addPage({QStringLiteral("status.area.placeholder"), QSize(360, 86),
                     QStringLiteral("no jobs: light grey, the application's name, the project \"Feature\" and \"No unread "
                                    "or running jobs\""),
                     kxStatusAreaPlaceholder});
    gallery.addPage({QStringLiteral("status.area.running"), QSize(360, 86),
                     QStringLiteral("two running copies (40 % and 30 %) and one scheduled copy: the running colour"),
                     kxStatusAreaRunning});
    gallery.addPage({QStringLiteral("status.area.failed"), QSize(360, 86),
                     QStringLiteral("one unread failed copy and four unread successful jobs: the failed colour, the "
                                    "failed job listed"),
                     kxStatusAreaFailed});
    gallery.addPage({QStringLiteral("status.bar.hidden"), QSize(420, 30),
                     QStringLiteral("100 clip versions listed, 20 residual files hidden, 3 selected"), kxStatusBarHidden});
}
