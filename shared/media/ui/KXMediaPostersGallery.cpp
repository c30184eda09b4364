#include "shared/media/ui/KXMediaPostersGallery.h"

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "inputdevice/devices/KIDBlackmagicInputDevice.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXResidual.h"
#include "model/KXTarnwickGrade.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPFolders.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/ui/KPGallery.h"
#include "shared/media/KXCreateResidualThumbnailsOperation.h"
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
    KXPosterTile(const KXPoster& poster, const QString& title) : mPoster(poster), mTitle(title) { setFixedSize(200, 140); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(40, 42, 46));
        const QRectF box(8, 8, width() - 16, height() - 36);
        const QSizeF size = mPoster.size();
        if (size.width() > 0 && size.height() > 0) {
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
    QList<QPair<QString, KXPoster>> posters;

    KXGalleryPosters()
    {
        const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("gallery-posters"));
        const QDir dir(folder);
        const QStringList models = KPManagedObjectModel::installedModelFilePaths();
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
        clip->setAsa(800);
        clip->setWhitepointKelvin(6500);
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
        painter.drawEllipse(QRectF(-80, 190, 700, 220));
        painter.end();
        QDir().mkpath(KUPathUtility::thumbnailsFolder());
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
            QPdfWriter writer(pdf);
            writer.setResolution(72);
            QPainter page(&writer);
            page.setPen(QPen(Qt::black, 2));
            page.drawRect(QRect(40, 40, 500, 120));
            page.setFont(QFont(QStringLiteral("DejaVu Sans"), 24));
            page.drawText(QRect(40, 40, 500, 120), Qt::AlignCenter, QStringLiteral("Camera report"));
        }
        const QString movie = dir.filePath(QStringLiteral("proxy.mov"));
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (!ffmpeg.isEmpty()) {
            QProcess process;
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
        for (const QString& path : {jpeg, pdf, movie, text}) {
            auto owner =
                std::dynamic_pointer_cast<KXResidual>(c->insertNewObjectForEntityForName(QStringLiteral("Residual")));
            if (const KXVideoResourceRef resource = insertNewResourceWithPath(c, path, false))
                resource->setOwner(owner);
            residuals.append(insertNewVersionWithResourceOwner(c, owner, bin->mediaBinInfo()));
        }
        c->save();
        for (const KXVersionRef& version : residuals) {
            ids.append(version->objectID());
            written.append(KXVersionThumbnail::posterPath(*version));
        }
        KXJobsModelAccess::setModelManager(&manager);
        auto provider = std::make_shared<Provider>(ids);
        KXCreateResidualThumbnailsOperation(provider).main();
        KXJobsModelAccess::setModelManager(nullptr);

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
    const KXGalleryPosters made;
    auto* page = new QWidget;
    page->setStyleSheet(QStringLiteral("background: #1e1f22;"));
    auto* grid = new QGridLayout(page);
    grid->setSpacing(8);
    for (qsizetype i = 0; i < made.posters.size(); ++i)
        grid->addWidget(new KXPosterTile(made.posters[i].second, made.posters[i].first), int(i / 4), int(i % 4));
    return page;
}

} // namespace

void kxRegisterMediaPostersGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("media.posters"), QSize(848, 312),
                     QStringLiteral("two versions of one clip graded one stop apart, the placeholder of a clip without "
                                    "poster, the residual posters of a JPEG, a PDF and a movie, a text file's icon"),
                     kxPostersPage});
}
