/*
 * Builds three gallery pages that show posters and a still as the real operations and model code
 * produce them. The two builder structs do their work in the constructor: they make a library in a
 * temporary folder, create media, save, run the operations against that library, read the pictures
 * into memory and delete the files. The page functions then copy those pictures into widgets, so
 * nothing on a page depends on the library or its files. The current model manager is shared by
 * the whole process, so it is set just before the operations run and reset before the local
 * manager goes away.
 */
#include "shared/media/ui/KXMediaPostersGallery.h"

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "inputdevice/devices/KIDBlackmagicInputDevice.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "model/KXFolder.h"
#include "model/KXMetadata.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXResidual.h"
#include "model/KXTarnwickGrade.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ipc/KPTask.h"
#include "model/KXProcessingInfo.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/ui/KPGallery.h"
#include "shared/media/KXCreateResidualThumbnailsOperation.h"
#include "shared/media/KXCreateStillFrameOperation.h"
#include "shared/media/KXCreateThumbnailsOperation.h"
#include "shared/media/KXFilterFactory.h"
#include "shared/media/KXVersionThumbnail.h"
#include "shared/media/ui/KXVersionPoster.h"
#include "utilities/files/KUPathUtility.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>
#include <QVBoxLayout>

using namespace XMManagedObjectContext;

namespace {

// A poster fitted into the tile, as a browser cell draws it.
class KXPosterTile : public QWidget
{
public:
    // Four columns of 200 with three gaps of 8 take 824 of a page's 848 width, and two rows take
    // 288 of its 312 height. A change of this size means changing the registered page sizes as
    // well.
    KXPosterTile(const KXPoster& poster, const QString& title) : mPoster(poster), mTitle(title) { setFixedSize(200, 140); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(40, 42, 46));
        // In a 200 x 140 tile the picture gets 184 x 104 and ends at y 112; the caption starts at
        // 114, so they never overlap.
        const QRectF box(8, 8, width() - 16, height() - 36);
        const QSizeF size = mPoster.size();
        // An empty poster would divide by zero below. Its tile shows the caption alone.
        if (size.width() > 0 && size.height() > 0) {
            // The smaller ratio keeps the whole picture visible. For 512 x 288 the ratios are
            // 0.359 and 0.361, so it is drawn 184 wide and 103.5 high. Small posters are enlarged
            // in the same way.
            const double scale = std::min(box.width() / size.width(), box.height() / size.height());
            const QSizeF drawn = size * scale;
            mPoster.draw(&painter, QRectF(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn));
        }
        painter.setPen(QColor(220, 220, 220));
        painter.drawText(QRectF(4, height() - 26, width() - 8, 22), Qt::AlignCenter, mTitle);
    }

private:
    KXPoster mPoster;
    QString mTitle;
};

// A private library with one clip of a development camera in a camera roll and a bin (the two
// versions graded one stop apart), a clip without poster file and four residual files, their
// posters made by the residual operation; the poster files are removed once read.
struct KXGalleryPosters
{
    // Caption and picture in the order of the tiles. It stays empty when the constructor gives up
    // early, and the page then has no tiles.
    QList<QPair<QString, KXPoster>> posters;

    KXGalleryPosters()
    {
        const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("gallery-posters"));
        const QDir dir(folder);
        const QStringList models = KPManagedObjectModel::installedModelFilePaths();
        // Declared before the context, so that it is destroyed after it.
        KDModelManager manager(dir.filePath(QStringLiteral("Library.kxdb")), models.isEmpty() ? QString() : models.last());
        const KDManagedObjectContextRef context =
            manager.registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
        if (!context)
            return;
        KDManagedObjectContext* c = context.get();
        const KXFolderRef project = insertNewProjectWithName(c, QStringLiteral("Feature"));
        const KXFolderRef roll = insertNewCameraRollWithParent(c, project->cameraRollFolder(), QStringLiteral("A001"));
        const KXFolderRef bin = insertNewMediaBinWithParent(c, project, QStringLiteral("Selects"));
        auto clip = std::dynamic_pointer_cast<KXVideoClip>(c->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        clip->setName(QStringLiteral("A001C003"));
        clip->setImportPluginIdentifier(KIDBlackmagicInputDevice::staticIdentifier());
        // The base for the exposures below: 1600 against 800 is a factor of two, which is one
        // stop.
        clip->setAsa(800);
        clip->setWhitepointKelvin(6500);
        // Makes another version of the same clip in the given folder, with a grade of its own, so
        // the two posters differ by grade and not by source. Inside the lambda, folder is the
        // parameter and hides the path of the temporary folder.
        auto graded = [&](const KXFolderRef& folder, double exposure) {
            auto version =
                std::dynamic_pointer_cast<KXVideoVersion>(insertNewVersionWithResourceOwner(c, clip, folder->mediaBinInfo()));
            auto grade = std::dynamic_pointer_cast<KXTarnwickGrade>(
                insertNewGradeWithName(c, QStringLiteral("Look"), QStringLiteral("TarnwickGrade")));
            grade->setExposure(exposure);
            version->setVersionGrade(grade);
            return version;
        };
        const KXVideoVersionRef rollVersion = graded(roll, 0);
        const KXVideoVersionRef brighter = graded(bin, 1600);
        // No poster file is ever written for this clip, which is what brings up the placeholder.
        auto missing =
            std::dynamic_pointer_cast<KXVideoClip>(c->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        missing->setName(QStringLiteral("A001C004"));
        const KXVersionRef placeholder = insertNewVersionWithResourceOwner(c, missing, roll->mediaBinInfo());

        // The clip's poster file: a frame as the clip thumbnail operation would have written it.
        QImage frame(512, 288, QImage::Format_RGB32);
        QPainter painter(&frame);
        QLinearGradient sky(0, 0, 0, 288);
        sky.setColorAt(0, QColor(70, 110, 160));
        sky.setColorAt(1, QColor(150, 130, 100));
        painter.fillRect(frame.rect(), sky);
        painter.setBrush(QColor(60, 80, 50));
        painter.setPen(Qt::NoPen);
        // The ellipse runs past the left, right and bottom edges, so only its top shows, as a hill
        // under the sky.
        painter.drawEllipse(QRectF(-80, 190, 700, 220));
        // Painting has to be finished before the frame is encoded further down.
        painter.end();
        // The thumbnails folder may not exist yet, and the poster is written straight into it.
        QDir().mkpath(KUPathUtility::thumbnailsFolder());
        // Collects the poster paths for the clean-up at the end. They lie in the thumbnails
        // folder, so removing the temporary folder does not take them along.
        QStringList written{KXVersionThumbnail::posterPath(*rollVersion)};
        kxWriteFileAtomically(written.first(), kxJpegData(frame, 0.8f));

        // Residual files of the card and their posters.
        QImage still(800, 600, QImage::Format_RGB32);
        still.fill(QColor(200, 170, 90));
        QPainter stillPainter(&still);
        stillPainter.fillRect(QRect(100, 100, 600, 400), QColor(90, 60, 40));
        stillPainter.end();
        const QString jpeg = dir.filePath(QStringLiteral("slate.jpg"));
        still.save(jpeg, "JPEG", 90);
        const QString pdf = dir.filePath(QStringLiteral("camera report.pdf"));
        {
            // The inner block matters: at its end the painter goes first and the writer after it,
            // which completes the PDF before anything reads it.
            QPdfWriter writer(pdf);
            // At 72 dots per inch one painter unit is one point, so the box is 500 x 120 points.
            writer.setResolution(72);
            QPainter page(&writer);
            page.setPen(QPen(Qt::black, 2));
            page.drawRect(QRect(40, 40, 500, 120));
            page.setFont(QFont(QStringLiteral("DejaVu Sans"), 24));
            page.drawText(QRect(40, 40, 500, 120), Qt::AlignCenter, QStringLiteral("Camera report"));
        }
        const QString movie = dir.filePath(QStringLiteral("proxy.mov"));
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        // Without ffmpeg no movie is made, but the entry for proxy.mov is still inserted below, so
        // the order of the residuals stays the same.
        if (!ffmpeg.isEmpty()) {
            QProcess process;
            // One second of test pattern: 24 frames at 24 per second. The arguments go over as a
            // list, so spaces in the path need no quoting.
            process.start(ffmpeg, {"-v", "error", "-f", "lavfi", "-i", "testsrc2=s=640x360:r=24", "-frames:v", "24", "-c:v",
                                   "prores_ks", "-profile:v", "0", movie});
            process.waitForFinished(60000);
        }
        const QString text = dir.filePath(QStringLiteral("notes.txt"));
        QFile notes(text);
        if (notes.open(QIODevice::WriteOnly))
            notes.write("Day 3, camera A\n");
        notes.close();
        QList<KXVersionRef> residuals;
        KXObjectIDList ids;
        // The order of this list fixes the indexes 0 to 3 by which the captions below pick their
        // residuals.
        for (const QString& path : {jpeg, pdf, movie, text}) {
            auto owner =
                std::dynamic_pointer_cast<KXResidual>(c->insertNewObjectForEntityForName(QStringLiteral("Residual")));
            // The version is appended even when no resource could be made, which keeps the list in
            // step with the captions.
            if (const KXVideoResourceRef resource = insertNewResourceWithPath(c, path, false))
                resource->setOwner(owner);
            residuals.append(insertNewVersionWithResourceOwner(c, owner, bin->mediaBinInfo()));
        }
        // The save comes before the IDs are collected, because the operation is given only IDs and
        // has to look the versions up for itself.
        c->save();
        for (const KXVersionRef& version : residuals) {
            ids.append(version->objectID());
            written.append(KXVersionThumbnail::posterPath(*version));
        }
        // The pointer leads to a local object, so it must be set back to null before the
        // constructor returns.
        KXJobsModelAccess::setModelManager(&manager);
        auto provider = std::make_shared<Provider>(ids);
        // Calling main() directly runs the work on this thread, so the posters are ready at the
        // next line without waiting.
        KXCreateResidualThumbnailsOperation(provider).main();
        KXJobsModelAccess::setModelManager(nullptr);

        // Read after the operation has written the residual posters and before the loop below
        // deletes the files.
        posters = {{QStringLiteral("A001C003 (camera roll)"), KXVersionPoster::poster(rollVersion)},
                   {QStringLiteral("A001C003 (one stop up)"), KXVersionPoster::poster(brighter)},
                   {QStringLiteral("A001C004 (no poster)"), KXVersionPoster::poster(placeholder)},
                   {QStringLiteral("slate.jpg"), KXVersionPoster::poster(residuals[0])},
                   {QStringLiteral("camera report.pdf"), KXVersionPoster::poster(residuals[1])},
                   {QStringLiteral("proxy.mov"), KXVersionPoster::poster(residuals[2])},
                   {QStringLiteral("notes.txt"), KXVersionPoster::poster(residuals[3])}};
        for (const QString& path : written)
            QFile::remove(path);
        QDir(folder).removeRecursively();
    }

private:
    // Gives the operation a list that is already known. Both questions get the same answer, since
    // the versions in it are residual ones throughout.
    class Provider : public KUOperation, public KXResidualVersionProvider
    {
    public:
        explicit Provider(KXObjectIDList ids) : mIDs(std::move(ids)) {}
        KXObjectIDList versionIDs() const override { return mIDs; }
        KXObjectIDList residualVersionIDs() const override { return mIDs; }

    private:
        KXObjectIDList mIDs;
    };
};

QWidget* kxPostersPage()
{
    // Lives only until the function returns. Each tile keeps its own copy of poster and caption.
    const KXGalleryPosters made;
    auto* page = new QWidget;
    page->setStyleSheet(QStringLiteral("background: #1e1f22;"));
    auto* grid = new QGridLayout(page);
    grid->setSpacing(8);
    for (qsizetype i = 0; i < made.posters.size(); ++i)
        grid->addWidget(new KXPosterTile(made.posters[i].second, made.posters[i].first), int(i / 4), int(i % 4));
    return page;
}

// Runs ffmpeg without a shell and waits for it; true when it made its file.
bool kxGalleryFfmpeg(const QStringList& arguments)
{
    // The arguments reach ffmpeg one by one, as given in the list.
    KPTask task(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")), arguments);
    if (!task.launch())
        return false;
    QByteArray line;
    KPTask::Stream stream;
    // The output is read and thrown away. Reading on until the stream ends keeps ffmpeg from
    // blocking on a full pipe; a line may take up to 60 seconds.
    while (task.readLine(&line, &stream, 60000)) {
    }
    // Only exit code 0 counts as success.
    return task.waitUntilExit() == 0;
}

// A private library whose clips are ffmpeg's test pattern (16:9, portrait, anamorphic 2.0, the
// four flips) and a clip whose file has gone, their posters made by the clip thumbnail operation
// and a still by the still operation; every file is removed once read.
struct KXGalleryClipPictures
{
    // Captions and pictures in the order of the clips. Like the still, they stay empty if the test
    // movies or the context cannot be made.
    QList<QPair<QString, KXPoster>> posters;
    QImage still;
    QString stillName;

    explicit KXGalleryClipPictures(bool withStill)
    {
        const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("gallery-thumbnails"));
        const QDir dir(folder);
        const QString wide = dir.filePath(QStringLiteral("wide.mov")), tall = dir.filePath(QStringLiteral("tall.mov")),
                      squeezed = dir.filePath(QStringLiteral("squeezed.mov")),
                      gone = dir.filePath(QStringLiteral("gone.mov"));
        // The file for the missing clip is made like the others, so that it exists while its
        // resource is inserted; it is deleted after the save.
        for (const auto& [path, size] : {std::pair{wide, "320x180"}, std::pair{tall, "180x320"},
                                         std::pair{squeezed, "160x180"}, std::pair{gone, "320x180"}})
            if (!kxGalleryFfmpeg({"-v", "error", "-f", "lavfi", "-i", QStringLiteral("testsrc2=s=%1:r=24").arg(size),
                                  "-frames:v", "24", "-c:v", "prores_ks", "-profile:v", "0", path})) {
                // One movie that cannot be made ends the whole set, and the movies made before it
                // go with the folder.
                QDir(folder).removeRecursively();
                return;
            }
        const QStringList models = KPManagedObjectModel::installedModelFilePaths();
        KDModelManager manager(dir.filePath(QStringLiteral("Library.kxdb")), models.isEmpty() ? QString() : models.last());
        const KDManagedObjectContextRef context =
            manager.registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
        if (!context)
            return;
        KDManagedObjectContext* c = context.get();
        const KXFolderRef project = insertNewProjectWithName(c, QStringLiteral("Feature"));
        const KXFolderRef bin = insertNewMediaBinWithParent(c, project, QStringLiteral("Dailies"));
        struct Clip
        {
            QString title;
            QString path;
            QSize size;
            qint64 flip;
            qint64 anamorphic;
        };
        // The squeezed movie is 160 x 180 and shows as 320 x 180 at factor 2. Flip is 1 for
        // horizontal, 2 for vertical and 3 for both, and those clips share wide.mov, so their
        // tiles differ by flip alone.
        const QList<Clip> clips = {
            {QStringLiteral("A001C001 (16:9)"), wide, {320, 180}, 0, 0},
            {QStringLiteral("A001C002 (portrait)"), tall, {180, 320}, 0, 0},
            {QStringLiteral("A001C003 (anamorphic 2.0)"), squeezed, {160, 180}, 0, 2},
            {QStringLiteral("A001C004 (missing file)"), gone, {320, 180}, 0, 0},
            {QStringLiteral("A001C005 (flip horizontal)"), wide, {320, 180}, 1, 0},
            {QStringLiteral("A001C006 (flip vertical)"), wide, {320, 180}, 2, 0},
            {QStringLiteral("A001C007 (flip both)"), wide, {320, 180}, 3, 0},
        };
        QList<KXVideoVersionRef> versions;
        for (const Clip& clip : clips) {
            auto owner =
                std::dynamic_pointer_cast<KXVideoClip>(c->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
            // Takes the part before the first space as the clip name: "A001C003 (anamorphic 2.0)"
            // becomes "A001C003".
            owner->setName(clip.title.section(QLatin1Char(' '), 0, 0));
            owner->setPixelWidth(clip.size.width());
            owner->setPixelHeight(clip.size.height());
            // Has to match the 24 frames ffmpeg was asked for.
            owner->setDuration(24);
            auto metadata =
                std::dynamic_pointer_cast<KXMetadata>(c->insertNewObjectForEntityForName(QStringLiteral("Metadata")));
            metadata->setHeaderType(4); // a movie
            owner->setMetadata(metadata);
            auto info = std::dynamic_pointer_cast<KXProcessingInfo>(
                c->insertNewObjectForEntityForName(QStringLiteral("ProcessingInfo")));
            info->setFlip(clip.flip);
            info->setAnamorphic(clip.anamorphic);
            owner->setProcessingInfo(info);
            if (const KXVideoResourceRef resource = insertNewResourceWithPath(c, clip.path, false))
                resource->setOwner(owner);
            // Appended in step with clips, as the captions are paired with the versions by index
            // later on.
            versions.append(
                std::dynamic_pointer_cast<KXVideoVersion>(insertNewVersionWithResourceOwner(c, owner, bin->mediaBinInfo())));
        }
        c->save();
        // Removed only after the save, so the library still knows the path while the operation
        // finds no file there.
        QFile::remove(gone);
        KXObjectIDList ids;
        for (const KXVideoVersionRef& version : versions)
            ids.append(version->objectID());
        // Stays set until the still operation is done too, since both run against this library.
        KXJobsModelAccess::setModelManager(&manager);
        QDir().mkpath(KUPathUtility::thumbnailsFolder());
        KXCreateThumbnailsOperation thumbnails(KXFilterFactory::sharedFactory(), ids);
        thumbnails.start();
        // The posters are read right after this, so the operation has to be finished first.
        thumbnails.waitUntilFinished();
        for (qsizetype i = 0; i < clips.size(); ++i)
            posters.append({clips[i].title, KXVersionPoster::poster(versions[i])});
        if (withStill) {
            // The anamorphic clip's frame 12, at its full processed size.
            KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
            // The still operation takes its target folder from the shared defaults. Pointing it to
            // the temporary folder makes the TIFF disappear with the rest; the key is removed once
            // the operation has finished.
            defaults.setObject(folder, KXStillFrameExportPathKey);
            // Index 2 is the anamorphic clip, so a change in the order of clips has to be followed
            // here. Frame 12 lies inside its 24 frames.
            KXCreateStillFrameOperation saving(KXFilterFactory::sharedFactory(), versions[2]->objectID(), 12);
            saving.start();
            saving.waitUntilFinished();
            defaults.removeObjectForKey(KXStillFrameExportPathKey);
            // The operation chooses the file name itself, so the folder is searched for it. No
            // other TIFF is put there.
            const QStringList stills = dir.entryList({QStringLiteral("*.tiff")}, QDir::Files);
            if (!stills.isEmpty()) {
                stillName = stills.first();
                // Loaded into memory now, because the folder is deleted before the constructor
                // ends.
                still = QImage(dir.filePath(stillName));
            }
        }
        KXJobsModelAccess::setModelManager(nullptr);
        for (const KXVideoVersionRef& version : versions)
            QFile::remove(KXVersionThumbnail::posterPath(*version));
        QDir(folder).removeRecursively();
    }
};

QWidget* kxContactSheetPage()
{
    // No still is needed here, so that operation is not run.
    const KXGalleryClipPictures made(false);
    auto* page = new QWidget;
    page->setStyleSheet(QStringLiteral("background: #1e1f22;"));
    auto* grid = new QGridLayout(page);
    grid->setSpacing(8);
    for (qsizetype i = 0; i < made.posters.size(); ++i)
        grid->addWidget(new KXPosterTile(made.posters[i].second, made.posters[i].first), int(i / 4), int(i % 4));
    return page;
}

// A saved still fitted into the page, its file name under it.
class KXStillView : public QWidget
{
public:
    // Both values are copied, since the struct they come from is gone when the page is first
    // painted.
    KXStillView(const QImage& still, const QString& name) : mStill(still), mName(name) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(30, 31, 34));
        const QRectF box(12, 12, width() - 24, height() - 48);
        if (!mStill.isNull()) {
            // On the 680 x 260 page the box is 656 x 212, so a 320 x 180 still is limited by its
            // height and drawn about 377 x 212.
            const QSizeF fitted = QSizeF(mStill.size()).scaled(box.size(), Qt::KeepAspectRatio);
            // The still is scaled to the box, here enlarged, and would look blocky without
            // smoothing.
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), mStill);
        }
        painter.setPen(QColor(220, 220, 220));
        // The size in the caption is that of the saved image, not of the scaled drawing. With no
        // image the view says so instead of staying blank.
        const QString caption = mStill.isNull()
                                    ? QStringLiteral("No still")
                                    : QStringLiteral("%1  (%2 × %3)").arg(mName).arg(mStill.width()).arg(mStill.height());
        painter.drawText(QRectF(8, height() - 32, width() - 16, 24), Qt::AlignCenter, caption);
    }

private:
    QImage mStill;
    QString mName;
};

QWidget* kxStillPage()
{
    // The still is made from the anamorphic clip of the same set, so the posters are built here as
    // well and then dropped.
    const KXGalleryClipPictures made(true);
    return new KXStillView(made.still, made.stillName);
}

} // namespace

// Hands the gallery an identifier, a size, a description and a builder function for each page. The
// builders are passed as functions and not called here, so the movies and libraries are not made
// by this function itself.
void kxRegisterMediaPostersGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("media.posters"), QSize(848, 312),
                     QStringLiteral("two versions of one clip graded one stop apart, the placeholder of a clip without "
                                    "poster, the residual posters of a JPEG, a PDF and a movie, a text file's icon"),
                     kxPostersPage});
    gallery.addPage({QStringLiteral("media.thumbnails.contact-sheet"), QSize(848, 312),
                     QStringLiteral("posters written by the clip thumbnail operation from ffmpeg's test pattern: 16:9, "
                                    "portrait, anamorphic 2.0, the three flips, and the placeholder of a clip whose file "
                                    "is missing"),
                     kxContactSheetPage});
    gallery.addPage({QStringLiteral("media.still"), QSize(680, 260),
                     QStringLiteral("a still saved by the still operation (anamorphic 2.0 at its full processed size, a "
                                    "16-bit TIFF) fitted into the view, with its file name"),
                     kxStillPage});
}
