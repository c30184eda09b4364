/*
 * Builds sample pages for the activity detail, the information outline and the bound text fields,
 * and registers them with the gallery. The three detail pages insert jobs and tasks into one
 * shared sample library, put the object to show into an array controller of their own and let the
 * real detail controller follow its selection. The other two fill a plain item model or a
 * dictionary instead. Each builder returns a dark page widget, and holder objects parented to that
 * page keep the controllers and models alive, because the views get them as raw pointers.
 */
#include "app/activity/KXActivityDetailGallery.h"

#include "app/activity/KXActivityGeneralInfoViewController.h"
#include "app/activity/KXActivityInfoSeparatorView.h"
#include "app/activity/KXAutoResizingView.h"
#include "app/activity/KXInfoPanelTextField.h"
#include "app/activity/KXInfoPanelTextFieldCell.h"
#include "app/browser/KXGalleryLibrary.h"
#include "app/info/KXInfoPanelOutlineView.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXOffloadJob.h"
#include "model/KXRestoreTask.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "model/KXWorkState.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPFonts.h"
#include "platform/ui/KPGallery.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The sample jobs, on a volume mounted in the library's temporary folder.
struct KXActivityDetailGalleryLibrary : KXGalleryLibrary
{
    // If the base library has no context, nothing is set up and volume stays null, which is why
    // the detail page builders test context before they insert anything.
    KXActivityDetailGalleryLibrary() : KXGalleryLibrary(QStringLiteral("gallery-activity-detail"))
    {
        if (!context)
            return;
        mount = folder + QStringLiteral("/Volumes/Shuttle A");
        // Only these folders are made on the volume here. The offload page's first destination is
        // the first of them, while its second, Day 03 Backup, is never created and so is missing
        // on disk.
        QDir().mkpath(mount + QStringLiteral("/Day 03/A012"));
        QDir().mkpath(mount + QStringLiteral("/Restore"));
        volume = insert<KXVolume>(QStringLiteral("Volume"));
        volume->setMountPath(mount);
        volume->setLabel(QStringLiteral("Shuttle A"));
        volume->setIsOffline(false);
    }
    // The cast gives null when the entity's class isn't a T. The callers use the result unchecked,
    // so the entity name and the type have to match.
    template <typename T> std::shared_ptr<T> insert(const QString& entity)
    {
        return std::dynamic_pointer_cast<T>(context->insertNewObjectForEntityForName(entity));
    }
    // Describes a place on the sample volume by its path relative to the mount; no file or folder
    // is created for it.
    KXDestinationPathRef destination(const QString& relativePath)
    {
        auto path = insert<KXDestinationPath>(QStringLiteral("DestinationPath"));
        path->setVolumeInfo(volume);
        path->setRelativePath(relativePath);
        return path;
    }
    KXVideoResourceRef movie(const QString& relativePath, const QDateTime& created)
    {
        auto clip = insert<KXVideoClip>(QStringLiteral("VideoClip"));
        // The digit comes from the length of the path: a restore path such as Restore/Attempt
        // 1/A012C003_261216_R2EC.mov has 42 characters, 42 % 7 is 0, and the clip is called
        // A012C000. Paths of equal length get the same name.
        clip->setName(QStringLiteral("A012C00%1").arg(relativePath.size() % 7));
        auto resource = insert<KXVideoResource>(QStringLiteral("VideoResource"));
        resource->setOwner(clip);
        resource->setResourceType(1);
        resource->setVolume(volume);
        resource->setRelativePath(relativePath);
        resource->setFileCreationDate(created);
        return resource;
    }
    // Inserts a job and one task that belongs to it, both with the same name, state, start and
    // progress. The caller picks the pair's concrete kinds through the two entity names and casts
    // the results to them for the properties only those kinds have.
    std::pair<KXActivityJobRef, KXActivityTaskRef> job(const QString& jobEntity, const QString& taskEntity,
                                                       const QString& name, const KXWorkStateRef& state, double progress)
    {
        // A fixed time in UTC, so the stored start doesn't depend on when or where the gallery
        // runs.
        const QDateTime start(QDate(2026, 12, 16), QTime(14, 10), Qt::UTC);
        auto job = insert<KXActivityJob>(jobEntity);
        job->setName(name);
        job->setStateIdentifier(state->identifier());
        job->setStartDate(start);
        job->setProgress(progress);
        auto task = insert<KXActivityTask>(taskEntity);
        task->setName(name);
        task->setStateIdentifier(state->identifier());
        task->setStartDate(start);
        task->setProgress(progress);
        task->setJob(job);
        return {job, task};
    }

    QString mount;
    KXVolumeRef volume;
};

// Created on the first call and never deleted, so the objects the pages show stay valid until the
// process ends. The detail pages share it, and each build of one adds further objects.
KXActivityDetailGalleryLibrary& kxDetailGalleryLibrary()
{
    static auto* library = new KXActivityDetailGalleryLibrary;
    return *library;
}

// Keeps what a page shows alive as long as the page.
class KXActivityDetailGalleryHolder : public QObject
{
public:
    // As a child of the page, the holder is deleted with it and then drops its share of the
    // object. A shared_ptr to void still runs the right destructor, so one class serves
    // controllers, models and delegates.
    KXActivityDetailGalleryHolder(QObject* page, std::shared_ptr<void> object) : QObject(page), mObject(std::move(object)) {}

private:
    std::shared_ptr<void> mObject;
};

QWidget* kxDarkPage(QWidget* content)
{
    auto* page = new QWidget;
    // A child widget doesn't paint its palette's window colour by itself; this makes the dark
    // background show when the page sits inside another widget.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(52, 54, 58));
    palette.setColor(QPalette::WindowText, QColor(230, 230, 230));
    page->setPalette(palette);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the page the parent of the content, so deleting the page deletes it too.
    layout->addWidget(content);
    return page;
}

// The detail over a list of its own, showing the object.
QWidget* kxDetailPage(const KPObjectRef& object)
{
    auto items = std::make_shared<KPArrayController>();
    auto detail = std::make_shared<KXActivityGeneralInfoViewController>();
    // Has to come before view(): loading the view makes the controller choose the list it
    // observes, and without one it would take the shared work selection.
    detail->setWorkItemsArrayController(items.get());
    QWidget* page = kxDarkPage(detail->view());
    items->setContent({kpObjectValue(object)});
    // The detail is already observing the list, so selecting the only row is what hands it the
    // object.
    items->setSelectionIndexes({0});
    // Qt deletes children in the order they were added, so the detail, which observes the list by
    // a plain pointer, lets go of it before the list's holder does.
    new KXActivityDetailGalleryHolder(page, detail);
    new KXActivityDetailGalleryHolder(page, items);
    return page;
}

QWidget* kxActivityDetailOffloadJob()
{
    KXActivityDetailGalleryLibrary& library = kxDetailGalleryLibrary();
    if (!library.context)
        return nullptr;
    const auto [job, task] = library.job(QStringLiteral("OffloadJob"), QStringLiteral("CopyTask"),
                                         QStringLiteral("Offload A012"), KXWorkState::startedWorkState(), 0.42);
    // Source and destinations belong to the offload kind; the cast succeeds because the job was
    // inserted as an OffloadJob.
    const auto offload = std::dynamic_pointer_cast<KXOffloadJob>(job);
    offload->setSourcePath(library.destination(QStringLiteral("Card/A012")));
    offload->setDestinationPaths(
        {library.destination(QStringLiteral("Day 03/A012")), library.destination(QStringLiteral("Day 03 Backup/A012"))});
    return kxDetailPage(job);
}

QWidget* kxActivityDetailCopyTaskLongPaths()
{
    KXActivityDetailGalleryLibrary& library = kxDetailGalleryLibrary();
    if (!library.context)
        return nullptr;
    const auto [job, task] =
        library.job(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"), QStringLiteral("A012C003_261216_R2EC.mov"),
                    KXWorkState::finishedSuccessfullyWorkState(), 1);
    // This page shows the task and not its job, so the paths go on the copy task. The second is
    // the longest, with several nested folders, and needs the most lines.
    const auto copy = std::dynamic_pointer_cast<KXCopyTask>(task);
    copy->setResolvedDestinationPaths(
        {library.destination(QStringLiteral("Day 03/A012/A012C003_261216_R2EC.mov")),
         library.destination(QStringLiteral("Project Nightfall Backups/Second Unit/Day 03/Camera A/A012R2EC/"
                                            "A012C003_261216_R2EC.mov")),
         library.destination(QStringLiteral("LTO Staging/Project Nightfall/Day 03/A012/A012C003_261216_R2EC.mov"))});
    return kxDetailPage(task);
}

QWidget* kxActivityDetailRestoreTaskSeveral()
{
    KXActivityDetailGalleryLibrary& library = kxDetailGalleryLibrary();
    if (!library.context)
        return nullptr;
    const auto [job, task] =
        library.job(QStringLiteral("RestoreJob"), QStringLiteral("RestoreTask"), QStringLiteral("A012C003_261216_R2EC.mov"),
                    KXWorkState::finishedSuccessfullyWorkState(), 1);
    const QDateTime day(QDate(2026, 12, 16), QTime(16, 0), Qt::UTC);
    QList<KXVideoResourceRef> files;
    // Three attempts at the same file name, each in a folder of its own so the paths differ. Their
    // creation times are 0, 600 and 1200 seconds after 16:00, that is 16:00, 16:10 and 16:20, so
    // the list is already in order of age.
    for (int i = 0; i < 3; ++i) {
        const QString folder = QStringLiteral("Restore/Attempt %1").arg(i + 1);
        QDir().mkpath(library.mount + QLatin1Char('/') + folder);
        files.append(library.movie(folder + QStringLiteral("/A012C003_261216_R2EC.mov"), day.addSecs(600 * i)));
    }
    // Opening for writing creates an empty file, for the first attempt only; the other two exist
    // as records without a file. The loop has to make the folder beforehand, since QFile doesn't
    // create missing folders.
    QFile touched(files[0]->absoluteFilePath());
    if (touched.open(QIODevice::WriteOnly))
        touched.close();
    std::dynamic_pointer_cast<KXRestoreTask>(task)->setDestinationVideoResources(files);
    return kxDetailPage(task);
}

class KXGalleryOutlineDelegate : public KXInfoPanelOutlineViewDelegate
{
public:
    QColor outlineViewBackgroundColor(KXInfoPanelOutlineView*) override { return QColor(58, 60, 64); }
    // The colour for an invalid index, which stands for no item, equals the outline's background.
    // Real rows alternate: row 0 gets the lighter grey, row 1 the darker.
    QColor outlineViewColorOfRowByItem(KXInfoPanelOutlineView*, const QModelIndex& item, int row) override
    {
        if (!item.isValid())
            return QColor(58, 60, 64);
        return row % 2 ? QColor(52, 54, 58) : QColor(64, 66, 70);
    }
    QString outlineViewTitleForSeparator(KXInfoPanelOutlineView*, const QVariant& separator) override
    {
        // The separators given to the outline are the section titles themselves, so the value is
        // its own title.
        return separator.toString();
    }
};

QWidget* kxInfoOutlineStickySeparator()
{
    auto model = std::make_shared<QStandardItemModel>();
    auto delegate = std::make_shared<KXGalleryOutlineDelegate>();
    QVariantList separators;
    const QList<QPair<QString, QStringList>> sections = {
        {QStringLiteral("Clip"),
         {QStringLiteral("Name: A012C003"), QStringLiteral("Scene: 14"), QStringLiteral("Shot: 3"), QStringLiteral("Take: 2"),
          QStringLiteral("Camera: A"), QStringLiteral("Lens: 32 mm"), QStringLiteral("Look: Day Ext")}},
        {QStringLiteral("Timecode"),
         {QStringLiteral("Start TC: 14:10:22:05"), QStringLiteral("End TC: 14:12:01:17"), QStringLiteral("Reel: A012")}},
        {QStringLiteral("Format"),
         {QStringLiteral("Codec: ProRes 4444"), QStringLiteral("Size: 3840 x 2160"), QStringLiteral("Rate: 23.98")}},
    };
    // Headers and rows all go in at the top level, not as parent and children, so the model has 3
    // + 13 = 16 rows in one run: row 0 is the Clip header and row 3 is "Shot: 3".
    for (const auto& [title, rows] : sections) {
        auto* header = new QStandardItem(title);
        // The same title goes into the item's role and into the separator list; the two have to
        // stay equal for a header row to correspond to its separator.
        header->setData(title, KXInfoPanelOutlineView::KXInfoPanelItemRole);
        header->setSizeHint(QSize(100, 24));
        model->appendRow(header);
        separators.append(title);
        for (const QString& row : rows) {
            auto* item = new QStandardItem(row);
            item->setForeground(QColor(225, 225, 225));
            model->appendRow(item);
        }
    }
    auto* outline = new KXInfoPanelOutlineView;
    // Neither the model nor the delegate is owned by the outline, hence the two holders below.
    outline->setModel(model.get());
    outline->setHeaderHidden(true);
    outline->setRootIsDecorated(false);
    outline->setInfoDelegate(delegate.get());
    outline->setSeparators(separators);
    QWidget* page = kxDarkPage(outline);
    new KXActivityDetailGalleryHolder(page, model);
    new KXActivityDetailGalleryHolder(page, delegate);
    // The page needs its real size and has to be shown once, so that the rows are laid out and the
    // scroll bar has a range; before that the scroll value would be clamped. The row's y is read
    // while the bar still stands at 0, so it is the distance to scroll.
    page->resize(320, 150);
    page->show();
    // Three rows of the first section scrolled under the top: its bar stays pinned there.
    outline->verticalScrollBar()->setValue(outline->visualRect(model->index(3, 0)).y());
    page->hide();
    return page;
}

QWidget* kxActivityWidgetsTextFieldLines()
{
    auto* pane = new KXAutoResizingView;
    pane->resize(260, 160);
    auto* separator = new KXActivityInfoSeparatorView;
    separator->setTitle(QStringLiteral("General"));
    separator->setGeometry(0, 0, 260, 24);
    pane->addSubview(separator);
    const QStringList texts = {QStringLiteral("Offload A012"),
                               QStringLiteral("/Volumes/Shuttle A/Day 03/A012/A012C003_261216_R2EC.mov"),
                               QStringLiteral("Read error at block 4711 of /Volumes/Card A012/CONTENTS/CLIPS001/"
                                              "A012C003_261216_R2EC.mov")};
    auto model = std::make_shared<KPMutableDictionary>();
    const double fieldWidth = 240;
    for (int i = 0; i < texts.size(); ++i) {
        // The order matters: the field gets its cell and its place in the pane before
        // awakeFromNib, and is bound only after that. All fields start at y 0 with a one-line
        // height of 17; their final stacking isn't set here.
        auto* field = new KXInfoPanelTextField;
        field->setCell(std::make_unique<KXInfoPanelTextFieldCell>());
        field->setGeometry(10, 0, int(fieldWidth), 17);
        pane->addSubview(field);
        field->awakeFromNib();
        const QString key = QStringLiteral("line%1").arg(i);
        // The key has no value yet when the field is bound. The text set next reaches the field as
        // a change through the binding, the way a live model would deliver it.
        field->bind(QStringLiteral("value"), model.get(), key);
        model->setObjectForKey(texts[i], key);
    }
    QWidget* page = kxDarkPage(pane);
    // The binding works on a plain pointer to the dictionary, which would otherwise be freed when
    // this function returns.
    new KXActivityDetailGalleryHolder(page, model);
    return page;
}

} // namespace

// Hands over the builders as functions together with a name, a size and a description. The sample
// library isn't touched here; the first detail builder to run creates it.
void kxRegisterActivityDetailGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("activity.detail.offloadJob"), QSize(420, 520),
                     QStringLiteral("a running offload at 42 % with two destinations, the second missing"),
                     kxActivityDetailOffloadJob});
    gallery.addPage({QStringLiteral("activity.detail.copyTaskLongPaths"), QSize(420, 520),
                     QStringLiteral("a finished copy task whose long destination paths wrap onto several row heights"),
                     kxActivityDetailCopyTaskLongPaths});
    gallery.addPage({QStringLiteral("activity.detail.restoreTaskSeveral"), QSize(420, 420),
                     QStringLiteral("a restore with three restored files in the pop-up, oldest first"),
                     kxActivityDetailRestoreTaskSeveral});
    // The size has to match the one the builder gives the page before scrolling, or the chosen
    // scroll position would belong to another layout.
    gallery.addPage({QStringLiteral("info.outline.stickySeparator"), QSize(320, 150),
                     QStringLiteral("three sections scrolled by three rows: the \"Clip\" bar pinned at the top"),
                     kxInfoOutlineStickySeparator});
    // The same size as the pane in the builder: fields of 240 starting at 10 leave a margin of 10
    // on either side.
    gallery.addPage({QStringLiteral("activity.widgets.textFieldLines"), QSize(260, 160),
                     QStringLiteral("bound fields of one, two and three lines stacked under a separator"),
                     kxActivityWidgetsTextFieldLines});
}
