/*
 * Builds gallery pages that show sample rows of the activity outline. A page's closure goes
 * through kxActivityRowsPage, which stops the clock and turns the task state checks off, lets a
 * builder insert jobs and tasks into one shared temporary library, and puts both back. The builder
 * reads its objects into plain row values, which KXActivityRowsView later paints without asking
 * the objects again. So a builder must finish setting up its objects before it calls kxJobRow or
 * kxTaskRow, and anything that depends on the time must be read there, not while painting.
 */
#include "shared/library/ui/KXActivityGallery.h"

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXClock.h"
#include "model/KXCopyJob.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderJob.h"
#include "model/KXRenderPreset.h"
#include "model/KXRenderTask.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "model/KXWorkState.h"
#include "platform/core/KPFolders.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/ui/KPGallery.h"
#include "shared/library/KXActivityDisplay.h"
#include "shared/library/ui/KXActivityDisplayUI.h"
#include "ui/kit/KIContentCells.h"

#include <QDir>
#include <QPainter>
#include <QWidget>

namespace {

// Fixed and in UTC, so that the rows do not change with the day or the machine's time zone. The
// finish dates and the page clock are this plus a number of seconds.
const QDateTime kKXGalleryStart = QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);

// One row of the activity outline as its cells show it, read once when the page is built.
struct KXActivityGalleryRow
{
    // Decides only the indent of the source column; the other columns are drawn alike for jobs and
    // tasks.
    bool isJob = true;
    // Sets the row's height in the view, so it has to cover the tallest cell, such as one line per
    // destination.
    qint64 lines = 1;
    KIImageAndTextCellContent source;
    // Always set for a job, whose work type is a plain value; a task may have none, and its cell
    // then gets an invalid value.
    std::optional<KIImageAndTextCellContent> workType;
    std::optional<KIMultipleAttributedStringCellContent> destinations;
    std::optional<KIImageAndTextCellContent> state;
    QString transfer;
    QString processed;
};

// The list fills the fields by position, so a field added or moved in KXActivityGalleryRow needs
// the same change here and in kxTaskRow. Neighbouring fields of the same type, such as the two
// strings, would swap without a compile error.
KXActivityGalleryRow kxJobRow(const KXActivityJob& job)
{
    return {true,
            KXJobDisplay::numberOfLines(job),
            KXActivityDisplayUI::beautifiedSource(job),
            KXActivityDisplayUI::workType(job),
            KXActivityDisplayUI::beautifiedDestinations(job),
            KXActivityDisplayUI::beautifiedState(job),
            KXJobDisplay::transferInformationString(job),
            KXJobDisplay::processed(job)};
}

// The KXActivityTask parameter picks the task overloads of KXActivityDisplayUI; the order of the
// list is that of kxJobRow.
KXActivityGalleryRow kxTaskRow(const KXActivityTask& task)
{
    return {false,
            KXTaskDisplay::numberOfLines(task),
            KXActivityDisplayUI::beautifiedSource(task),
            KXActivityDisplayUI::workType(task),
            KXActivityDisplayUI::beautifiedDestinations(task),
            KXActivityDisplayUI::beautifiedState(task),
            KXTaskDisplay::transferInformationString(task),
            KXTaskDisplay::processed(task)};
}

// The rows drawn with the kit's cells in the outline's columns: source, kind of work,
// destinations, state, transfer figures and progress; task rows indented under their job.
class KXActivityRowsView : public QWidget
{
public:
    explicit KXActivityRowsView(QList<KXActivityGalleryRow> rows) : mRows(std::move(rows)) {}

protected:
    // Lays the rows out from the top with a running y, and the cells of a row from the left with a
    // running x. Nothing scrolls or shrinks, so the page's size must hold all rows.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        static constexpr double kLine = 19;
        // The six columns add up to 1390; with the left margin of 4 they end at 1394, inside the
        // pages' width of 1400.
        static constexpr double widths[] = {190, 130, 190, 170, 520, 190};
        double y = 4;
        int index = 0;
        for (const KXActivityGalleryRow& row : mRows) {
            const double height = kLine * double(row.lines) + 6;
            // The count starts at 0 and runs over jobs and tasks alike, so the second, fourth and
            // further even rows are tinted.
            if (index++ % 2 == 1)
                painter.fillRect(QRectF(0, y, width(), height), QColor(0xed, 0xf3, 0xfe));
            double x = row.isJob ? 4 : 22;
            KIImageAndTextCell source;
            source.setObjectValue(QVariant::fromValue(row.source));
            // The indent is taken off the width: a task's source starts at 22 and is 172 wide, so
            // it ends at 194 just as a job's does.
            source.drawWithFrame(&painter, QRectF(x, y, widths[0] - (x - 4), height), this);
            // Starts again from the margin, not from the indented x, to keep the later columns of
            // jobs and tasks aligned.
            x = 4 + widths[0];
            KIImageAndTextCell work;
            // An absent optional becomes an invalid QVariant, the "nothing" of
            // KXActivityDisplayUI; dereferencing it without the test would be undefined.
            work.setObjectValue(row.workType ? QVariant::fromValue(*row.workType) : QVariant());
            work.drawWithFrame(&painter, QRectF(x, y, widths[1], height), this);
            x += widths[1];
            KIMultipleAttributedStringCell destinations;
            destinations.setObjectValue(row.destinations ? QVariant::fromValue(*row.destinations) : QVariant());
            destinations.drawWithFrame(&painter, QRectF(x, y, widths[2], height), this);
            x += widths[2];
            KIImageAndTextCell state;
            state.setObjectValue(row.state ? QVariant::fromValue(*row.state) : QVariant());
            state.drawWithFrame(&painter, QRectF(x, y, widths[3], height), this);
            x += widths[3];
            KIVerticalCenteredTextCell transfer;
            transfer.setStringValue(row.transfer);
            transfer.drawWithFrame(&painter, QRectF(x, y, widths[4], height), this);
            x += widths[4];
            KIVerticalCenteredTextCell processed;
            processed.setStringValue(row.processed);
            processed.setTextColor(QColor(0x55, 0x55, 0x55));
            processed.drawWithFrame(&painter, QRectF(x, y, widths[5], height), this);
            y += height;
        }
    }

private:
    QList<KXActivityGalleryRow> mRows;
};

// A library of sample jobs that lives as long as the gallery; states and dates are set as the
// pages need them, so that the store's state checks are off while they are made.
struct KXActivityGalleryLibrary
{
    // Opens a store in a temporary folder with the last installed model file, or with an empty
    // path when none is installed, as last() must not be called on an empty list. Without a
    // context the project stays null and kxActivityRowsPage builds no rows.
    KXActivityGalleryLibrary()
    {
        folder = KPFolders::makeTemporaryFolder(QStringLiteral("gallery-activity"));
        const QStringList models = KPManagedObjectModel::installedModelFilePaths();
        manager = std::make_unique<KDModelManager>(QDir(folder).filePath(QStringLiteral("Library.kxdb")),
                                                   models.isEmpty() ? QString() : models.last());
        context = manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
        if (context)
            project =
                XMManagedObjectContext::insertNewProjectWithName(context.get(), QStringLiteral("Feature"))->projectInfo();
    }
    // The cast gives null when the entity's class is not a T, and the helpers below use the result
    // at once, so the entity name and T must belong together. Needs a context.
    template <typename T> std::shared_ptr<T> insert(const QString& entity)
    {
        return std::dynamic_pointer_cast<T>(context->insertNewObjectForEntityForName(entity));
    }
    // A negative finishOffset leaves the finish date unset, as for a running job; otherwise it
    // counts seconds from the start, 0 included.
    template <typename T>
    std::shared_ptr<T> job(const QString& entity, const QString& name, const KXWorkStateRef& state, int finishOffset)
    {
        auto job = insert<T>(entity);
        job->setName(name);
        job->setProject(project);
        job->setStartDate(kKXGalleryStart);
        if (finishOffset >= 0)
            job->setFinishDate(kKXGalleryStart.addSecs(finishOffset));
        job->setStateIdentifier(state->identifier());
        return job;
    }
    // Takes finishOffset as job() does. The progress is a fraction, 0.5 for half done, and is
    // independent of the state, so the caller has to pass two that agree.
    template <typename T>
    std::shared_ptr<T> task(const QString& entity, const KXActivityJobRef& job, const QString& name,
                            const KXWorkStateRef& state, double progress, int finishOffset)
    {
        auto task = insert<T>(entity);
        task->setName(name);
        task->setStartDate(kKXGalleryStart);
        if (finishOffset >= 0)
            task->setFinishDate(kKXGalleryStart.addSecs(finishOffset));
        task->setStateIdentifier(state->identifier());
        task->setProgress(progress);
        task->setJob(job);
        return task;
    }
    KXVideoResourceRef resource(qint64 bytes)
    {
        auto resource = insert<KXVideoResource>(QStringLiteral("VideoResource"));
        resource->setFileSize(bytes);
        return resource;
    }
    // Makes a new volume at each call, even for a label used before. Destinations meant to share a
    // volume must be given the same object, as the copy page does with its shuttles.
    KXVolumeRef volume(const QString& label)
    {
        auto volume = insert<KXVolume>(QStringLiteral("Volume"));
        volume->setLabel(label);
        volume->setMountPath(QStringLiteral("/media/gallery/") + label);
        return volume;
    }
    // The relative path is a folder ending in "/" for a job's destination and a whole file path
    // for a task's resolved one.
    KXDestinationPathRef destination(const KXVolumeRef& volume, const QString& relativePath)
    {
        auto path = insert<KXDestinationPath>(QStringLiteral("DestinationPath"));
        path->setVolumeInfo(volume);
        path->setRelativePath(relativePath);
        return path;
    }
    // Gives a version whose clip has the frames both as duration and as timecode range: 1500
    // frames at 25 per second are one minute. Expects at least one frame, or the range would end
    // before it starts.
    KXVideoVersionRef clipVersion(qint64 frames)
    {
        auto clip = insert<KXVideoClip>(QStringLiteral("VideoClip"));
        clip->setDuration(frames);
        clip->setFps(25);
        auto range = insert<KXTimecodeRange>(QStringLiteral("TimecodeRange"));
        range->setStartFrame(0);
        // The end belongs to the range, so 1500 frames run from 0 to 1499.
        range->setEndFrameInclusive(frames - 1);
        clip->setTimecodeRange(range);
        auto version = insert<KXVideoVersion>(QStringLiteral("VideoVersion"));
        version->setVideoClip(clip);
        return version;
    }
    // Different offsets give the configurations of a job different creation dates, so that an
    // order by date is definite.
    KXRenderConfigurationRef configuration(const QString& presetName, int creationOffset)
    {
        auto preset = insert<KXRenderPreset>(QStringLiteral("RenderPreset"));
        preset->setName(presetName);
        auto configuration = insert<KXRenderConfiguration>(QStringLiteral("RenderConfiguration"));
        configuration->setCreationDate(kKXGalleryStart.addSecs(creationOffset));
        configuration->setRenderPreset(preset);
        return configuration;
    }

    QString folder;
    std::unique_ptr<KDModelManager> manager;
    KDManagedObjectContextRef context;
    KXProjectInfoRef project;
};

KXActivityGalleryLibrary& kxActivityGalleryLibrary()
{
    // Made when the first page is built, not at registration, and never deleted, so no store is
    // torn down among the other statics at exit. A library that got no context is kept too, and
    // later pages then stay blank as well.
    static KXActivityGalleryLibrary* library = new KXActivityGalleryLibrary;
    return *library;
}

// The rows made and read while the clock stands 90 seconds after the jobs' start.
QWidget* kxActivityRowsPage(const std::function<QList<KXActivityGalleryRow>(KXActivityGalleryLibrary&)>& make)
{
    KXActivityGalleryLibrary& library = kxActivityGalleryLibrary();
    // Leaves before the checks and the clock are touched, so there is nothing to put back.
    if (!library.context)
        return new QWidget;
    // The former setting is kept and restored below, not assumed to be on.
    const bool validating = KXActivityTask::stateValidationEnabled();
    // Must come before make, because the builders put tasks straight into finished and failed
    // states.
    KXActivityTask::setStateValidationEnabled(false);
    // A job without finish date, started at 10:00:00, is thus read at 10:01:30 whenever the page
    // is built.
    KXClock::setCurrentDateTimeFunction([] { return kKXGalleryStart.addSecs(90); });
    // The rows are complete when this returns, which is why the clock and the checks can be
    // restored before the first paint.
    QList<KXActivityGalleryRow> rows = make(library);
    KXClock::setCurrentDateTimeFunction({});
    KXActivityTask::setStateValidationEnabled(validating);
    return new KXActivityRowsView(std::move(rows));
}

QList<KXActivityGalleryRow> kxCopyJobRunningRows(KXActivityGalleryLibrary& l)
{
    const auto running = KXWorkState::startedWorkState();
    const auto job = l.job<KXCopyJob>(QStringLiteral("CopyJob"), QStringLiteral("Day 3 Card A"), running, -1);
    // The mean of the tasks' 1.0 and 0.5; as both files have the same size it is also the share of
    // the bytes, 6 of 8 billion.
    job->setProgress(0.75);
    const KXVolumeRef shuttleA = l.volume(QStringLiteral("Shuttle A"));
    const KXVolumeRef shuttleB = l.volume(QStringLiteral("Shuttle B"));
    job->addDestinationPathsObject(l.destination(shuttleA, QStringLiteral("Day 3/")));
    // A second folder on the first volume: three destinations, but two volumes.
    job->addDestinationPathsObject(l.destination(shuttleA, QStringLiteral("Backup/Day 3/")));
    job->addDestinationPathsObject(l.destination(shuttleB, QStringLiteral("Day 3/")));
    QList<KXActivityTaskRef> tasks;
    const auto first = l.task<KXCopyTask>(QStringLiteral("CopyTask"), job, QStringLiteral("A003C001.mov"),
                                          KXWorkState::finishedSuccessfullyWorkState(), 1.0, 40);
    const auto second = l.task<KXCopyTask>(QStringLiteral("CopyTask"), job, QStringLiteral("A003C002.mov"), running, 0.5, -1);
    second->setStatus(QStringLiteral("copy"));
    // Given to the running task alone; the finished one has no current speed to show.
    second->setCurrentSpeed(52400000);
    for (const auto& task : {first, second}) {
        task->setSourceResource(l.resource(4000000000));
        // The two paths added in this loop end in the same name, so the finished task has one
        // distinct file name for its two copies.
        task->addResolvedDestinationPathsObject(l.destination(shuttleA, QStringLiteral("Day 3/") + task->name()));
        task->addResolvedDestinationPathsObject(l.destination(shuttleB, QStringLiteral("Day 3/") + task->name()));
    }
    // A naming wildcard gave the second copy of the running task a name of its own.
    second->addResolvedDestinationPathsObject(l.destination(shuttleA, QStringLiteral("Backup/Day 3/D3_A003C002.mov")));
    // Read last, when the progress, sizes and destinations above are all in place.
    return {kxJobRow(*job), kxTaskRow(*first), kxTaskRow(*second)};
}

QList<KXActivityGalleryRow> kxFailedTaskRows(KXActivityGalleryLibrary& l)
{
    const auto failed = KXWorkState::finishedUnsuccessfullyWorkState();
    // The finish date lies 64 seconds after the start and so before the page's clock, which stands
    // at 90.
    const auto job = l.job<KXCopyJob>(QStringLiteral("CopyJob"), QStringLiteral("Day 4 Card B"), failed, 64);
    job->addDestinationPathsObject(l.destination(l.volume(QStringLiteral("Shuttle A")), QStringLiteral("Day 4/")));
    // Stopped at 0.4, which is 1 of the 2.5 billion bytes set below.
    const auto task = l.task<KXCopyTask>(QStringLiteral("CopyTask"), job, QStringLiteral("B004C007.mov"), failed, 0.4, 64);
    task->setSourceResource(l.resource(2500000000));
    task->setShortError(QStringLiteral("Checksum mismatch"));
    task->setError(QStringLiteral("The copy of B004C007.mov differs from its source."));
    // The error dated the finish now: the page's own date again.
    task->setFinishDate(kKXGalleryStart.addSecs(64));
    // Set again after the error texts, so that the row shows the failed state whatever those
    // setters did to it.
    task->setStateIdentifier(failed->identifier());
    return {kxJobRow(*job), kxTaskRow(*task)};
}

QList<KXActivityGalleryRow> kxRenderJobRows(KXActivityGalleryLibrary& l)
{
    const auto running = KXWorkState::startedWorkState();
    const auto job = l.job<KXRenderJob>(QStringLiteral("RenderJob"), QStringLiteral("Dailies Day 3"), running, -1);
    // Half of the work: one clip of 1500 frames done and one of the same length not begun.
    job->setProgress(0.5);
    const KXRenderConfigurationRef proxy = l.configuration(QStringLiteral("ProRes 422 Proxy"), 0);
    const KXRenderConfigurationRef h264 = l.configuration(QStringLiteral("H.264 Review 1080p"), 1);
    // The job and both tasks share these two configuration objects, so their rows name the same
    // presets.
    job->addRenderConfigurationsObject(proxy);
    job->addRenderConfigurationsObject(h264);
    QList<KXActivityGalleryRow> rows;
    QList<KXRenderTaskRef> tasks;
    const std::pair<const char*, double> clips[] = {{"A003C001.mov", 1.0}, {"A003C002.mov", 0.0}};
    for (const auto& [name, progress] : clips) {
        // An exact comparison is right here, as the value is the literal 1.0 from the table and
        // not a computed one.
        const bool done = progress == 1.0;
        const auto task =
            l.task<KXRenderTask>(QStringLiteral("RenderTask"), job, QLatin1String(name),
                                 done ? KXWorkState::finishedSuccessfullyWorkState() : running, progress, done ? 60 : -1);
        task->addSourceVersionsObject(l.clipVersion(1500));
        task->addRenderConfigurationsObject(proxy);
        task->addRenderConfigurationsObject(h264);
        if (!done)
            task->setCurrentSpeed(48.2);
        tasks.append(task);
    }
    // The job's row is read only after the loop has made both tasks, and goes first because the
    // view draws the rows in list order.
    rows.append(kxJobRow(*job));
    for (const KXRenderTaskRef& task : tasks)
        rows.append(kxTaskRow(*task));
    return rows;
}

} // namespace

// Registers closures, and the samples are made when one of them runs. A page's height must hold
// the top margin of 4 and its rows: two rows of one line need 4 + 2 * 25 = 54, within the 70 of
// the failed task's page.
void kxRegisterActivityGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("activity.rows.copyJobRunning"), QSize(1400, 150),
                     QStringLiteral("a running copy job with three destinations on two volumes, one copied and one "
                                    "copying task below it"),
                     [] { return kxActivityRowsPage(kxCopyJobRunningRows); }});
    gallery.addPage({QStringLiteral("activity.rows.failedTask"), QSize(1400, 70),
                     QStringLiteral("a failed copy job and its task that failed with a checksum mismatch"),
                     [] { return kxActivityRowsPage(kxFailedTaskRows); }});
    gallery.addPage({QStringLiteral("activity.rows.renderJob"), QSize(1400, 110),
                     QStringLiteral("a running render job with two presets, one task rendered and one rendering, "
                                    "with the frames processed"),
                     [] { return kxActivityRowsPage(kxRenderJobRows); }});
}
