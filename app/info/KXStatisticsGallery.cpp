/*
 * Fills a small in-memory world for the gallery's statistics and summary pages. A shared library
 * builds two projects with their clips, files and volumes, and one selection controller over them.
 * A page function first points that selection at the folder it wants to show, then makes the
 * controller and passes it on with its view. The figures in the statistics panes do not come from
 * the library: kxGiveSampleStatistics gives the panes a source of fixed blocks. The summary pages
 * use the library's own clips, so their data has to agree with itself.
 */
#include "app/info/KXStatisticsGallery.h"

#include "app/browser/KXGalleryLibrary.h"
#include "app/browser/KXMainBrowserStatisticsViewController.h"
#include "app/info/KXBackupStatisticsViewController.h"
#include "app/info/KXGeneralStatisticsViewController.h"
#include "app/info/KXLabelStatisticsViewController.h"
#include "app/info/KXMainProjectOverviewController.h"
#include "app/info/KXProjectSettingsViewController.h"
#include "app/info/KXRatingStatisticsViewController.h"
#include "app/info/KXSummaryViewController.h"
#include "app/info/KXSummaryViewTab.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXProductionInfo.h"
#include "model/KXProjectInfo.h"
#include "model/KXTimecodeRange.h"
#include "model/KXUserInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "model/ui/XMImageFactory.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPGallery.h"
#include "shared/library/KXSelectionController.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

// Makes one row in the form of a statistics block. The share is a fraction of 1, so 0.78 stands
// for 78 percent; size and duration stay empty for rows that have none.
QVariantMap kxSampleRow(const QString& name, qint64 count, double share, const QString& size = {},
                        const QString& duration = {})
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("count"), count},
            {QStringLiteral("percentage"), share},
            {QStringLiteral("size"), size},
            {QStringLiteral("duration"), duration}};
}

// Picks the fixed rows for a key; an unknown key gives a block with an empty list. The figures
// agree across the blocks: 128 clips, 24 sidecars and 12 documents make the 164 files, and the
// label, rating and backup rows add up to 128 each. Keep these sums when changing a row.
QVariantMap kxSampleBlock(const QString& key)
{
    QVariantList rows;
    if (key == QStringLiteral("statistics"))
        rows = {kxSampleRow(QStringLiteral("All Files"), 164, 1.0, QStringLiteral("412.6 GB")),
                kxSampleRow(QStringLiteral("Clips"), 128, 0.78, QStringLiteral("398.2 GB"), QStringLiteral("2h 14m")),
                kxSampleRow(QStringLiteral("Sidecars"), 24, 0.15, QStringLiteral("14.1 GB")),
                kxSampleRow(QStringLiteral("Documents"), 12, 0.07, QStringLiteral("3.0 MB")),
                kxSampleRow(QStringLiteral("Flagged"), 9, 0.05, QStringLiteral("31.7 GB"), QStringLiteral("11m 40s"))};
    else if (key == QStringLiteral("labelStats"))
        rows = {kxSampleRow(QStringLiteral("0"), 80, 0.62), kxSampleRow(QStringLiteral("1"), 22, 0.17),
                kxSampleRow(QStringLiteral("2"), 9, 0.07), kxSampleRow(QStringLiteral("4"), 12, 0.09),
                kxSampleRow(QStringLiteral("7"), 5, 0.04)};
    else if (key == QStringLiteral("ratingStats"))
        rows = {kxSampleRow(QStringLiteral("0"), 20, 0.16), kxSampleRow(QStringLiteral("1"), 5, 0.04),
                kxSampleRow(QStringLiteral("2"), 18, 0.14), kxSampleRow(QStringLiteral("3"), 40, 0.31),
                kxSampleRow(QStringLiteral("4"), 31, 0.24), kxSampleRow(QStringLiteral("5"), 14, 0.11)};
    else if (key == QStringLiteral("backupStats"))
        rows = {kxSampleRow(QStringLiteral("0"), 0, 0.0), kxSampleRow(QStringLiteral("1"), 12, 0.09),
                kxSampleRow(QStringLiteral("2"), 70, 0.55), kxSampleRow(QStringLiteral("3+"), 46, 0.36)};
    return {{QStringLiteral("name"), key}, {QStringLiteral("stat"), rows}};
}

// A project with a production, a logo and a bin of three clips (the second flagged) on two
// volumes, and another project of 20,001 versions in its bin; alive as long as the gallery.
struct KXStatisticsGalleryLibrary : KXGalleryLibrary
{
    KXStatisticsGalleryLibrary() : KXGalleryLibrary(QStringLiteral("gallery-statistics"))
    {
        // Without a context the library stays empty, and the page functions test for that before
        // they use the selection.
        if (!context)
            return;
        KDManagedObjectContext* c = context.get();
        project = XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("Feature"));
        const KXProductionInfoRef production = project->projectInfo()->productionInfo();
        production->setProduction(QStringLiteral("The Long Night"));
        production->setDirector(QStringLiteral("M. Halvorsen"));
        production->setCinematographer(QStringLiteral("J. Okafor"));
        production->setDataWrangler(QStringLiteral("K. Tanaka"));
        production->setLocation(QStringLiteral("Bergen"));
        // The logo as a registered image, which the logo lookup answers before any file.
        QImage logo(200, 120, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&logo);
        QLinearGradient gradient(0, 0, 200, 120);
        gradient.setColorAt(0, QColor(30, 60, 110));
        gradient.setColorAt(1, QColor(200, 90, 40));
        painter.fillRect(logo.rect(), gradient);
        painter.setPen(Qt::white);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 18, QFont::Bold));
        painter.drawText(logo.rect(), Qt::AlignCenter, QStringLiteral("THE LONG\nNIGHT"));
        // Painting has to be finished before the image is handed on.
        painter.end();
        XMImageFactory::registerImage(production->posterFilename(), logo);

        bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("Day 1"));
        // One label for each clip. The repeated "A001" makes the first two clips share a volume,
        // which gives three clips on two volumes.
        const char* volumes[] = {"A001", "A001", "B002"};
        for (int i = 0; i < 3; ++i) {
            auto clip =
                std::dynamic_pointer_cast<KXVideoClip>(c->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
            clip->setName(QStringLiteral("A001_C00%1").arg(i + 1));
            clip->setDuration(1500 + 250 * i);
            clip->setFps(25);
            clip->setCreationDate(QDateTime(QDate(2024, 5, 1 + i), QTime(9, 0), Qt::UTC));
            auto range = std::dynamic_pointer_cast<KXTimecodeRange>(
                c->insertNewObjectForEntityForName(QStringLiteral("TimecodeRange")));
            range->setStartFrame(90000 + 2000 * i);
            // The end frame is inclusive, hence 1499 for a duration of 1500. The second clip runs
            // from 92000 to 93749, which is its duration of 1750 frames, so range and duration
            // must be changed together.
            range->setEndFrameInclusive(90000 + 2000 * i + 1499 + 250 * i);
            range->setFps(25);
            clip->setTimecodeRange(range);
            auto info =
                std::dynamic_pointer_cast<KXUserInfo>(c->insertNewObjectForEntityForName(QStringLiteral("UserInfo")));
            // Flags only the second clip, as the summary page's description says.
            info->setFlag(i == 1);
            clip->setUserInfo(info);
            // Gives a clip two files of equal size on the same volume. The six files come to 15
            // GB: twice 2.4, 2.5 and 2.6.
            for (int copy = 0; copy < 2; ++copy) {
                auto file = std::dynamic_pointer_cast<KXVideoResource>(
                    c->insertNewObjectForEntityForName(QStringLiteral("VideoResource")));
                file->setFileSize(2'400'000'000LL + 100'000'000LL * i);
                file->setVolume(volume(QString::fromLatin1(volumes[i])));
                clip->addResourcesObject(file);
            }
            auto version = std::dynamic_pointer_cast<KXVideoVersion>(
                XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, bin->mediaBinInfo()));
            // Only the first version has in and out points: 250 to 999 inclusive is 750 frames, or
            // 30 seconds at 25 fps, half of its clip. The other two get -1 for both.
            version->setInPoint(i == 0 ? 250 : -1);
            version->setOutPointInclusive(i == 0 ? 999 : -1);
            versions.append(version);
        }
        // In a project of its own: a project's versions are those of all its folders.
        large = XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("Archive"));
        const KXFolderRef cards = XMManagedObjectContext::insertNewMediaBinWithParent(c, large, QStringLiteral("All Cards"));
        // One clip serves as the owner of the whole run of versions, as only their number matters
        // here.
        auto clip = std::dynamic_pointer_cast<KXVideoClip>(c->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        // The comparison with <= makes one version more than the maximum, which puts the project
        // just over the limit for statistics.
        for (qsizetype i = 0; i <= KXMainProjectOverviewController::kMaximumVersionsForStatistics; ++i)
            XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, cards->mediaBinInfo());
        selection = std::make_shared<KXSelectionController>(context);
        selection->initSingleton();
    }
    // Returns the volume with this label, making it on first use. Clips with the same label thus
    // share one object and count as one volume.
    KXVolumeRef volume(const QString& label)
    {
        for (const KXVolumeRef& known : volumeList)
            if (known->label() == label)
                return known;
        auto made = std::dynamic_pointer_cast<KXVolume>(context->insertNewObjectForEntityForName(QStringLiteral("Volume")));
        made->setLabel(label);
        volumeList.append(made);
        return made;
    }
    static KXStatisticsGalleryLibrary& shared()
    {
        // Built when a page first asks for it and then reused. Nothing deletes it, so it is not
        // torn down at exit, when objects it depends on may be gone.
        static auto* library = new KXStatisticsGalleryLibrary;
        return *library;
    }

    KXFolderRef project, bin, large;
    QList<KXVersionRef> versions;
    QList<KXVolumeRef> volumeList;
    std::shared_ptr<KXSelectionController> selection;
};

// Makes a statistics page for the large project or the small one. The result is null when the
// library has no context.
QWidget* kxStatisticsTabPage(bool large)
{
    KXStatisticsGalleryLibrary& library = KXStatisticsGalleryLibrary::shared();
    if (!library.context)
        return nullptr;
    // The selection is shared by the pages, so the folder is set anew here, before the controller
    // that reads it is made.
    library.selection->setCurrentFolder(large ? library.large : library.project);
    auto statistics = std::make_shared<KXMainBrowserStatisticsViewController>(library.selection);
    kxGiveSampleStatistics(*statistics);
    return kxGalleryControllerPage(statistics, statistics->view());
}

// Makes a summary page over the bin's three versions. clipTab chooses the tab to show, and limited
// is the value of the limit while the summary is built.
QWidget* kxSummaryPage(bool clipTab, bool limited)
{
    KXStatisticsGalleryLibrary& library = KXStatisticsGalleryLibrary::shared();
    if (!library.context)
        return nullptr;
    library.selection->setCurrentFolder(library.bin);
    library.selection->setSelectedVersions(library.versions);
    // The first version is the one with in and out points, so the limit has something to act on.
    library.selection->setCurrentVersion(library.versions.first());
    // The page's limit as the registered default, put back at once: the page writes no defaults.
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    defaults.registerDefaults({{KXSummaryViewLimitDefaultsKey, limited}});
    auto summary = std::make_shared<KXSummaryViewController>(library.selection);
    // The summary and its view are both made between the two registrations, so this call must stay
    // above the one that puts the default back.
    QWidget* view = summary->view();
    defaults.registerDefaults({{KXSummaryViewLimitDefaultsKey, false}});
    // Selected only after the view exists; otherwise the summary keeps the tab it starts with.
    if (clipTab)
        summary->tab().setSelectedElement(KXSummaryViewTab::clipTab());
    return kxGalleryControllerPage(summary, view);
}

} // namespace

// Gives the four panes a source that ignores the folder, so the figures are the same whichever
// folder is current. The sources are set before the overview is updated, so that the update can
// already draw on them.
void kxGiveSampleStatistics(KXMainBrowserStatisticsViewController& statistics)
{
    for (KXStatisticsViewController* pane : QList<KXStatisticsViewController*>{
             statistics.generalStatisticsViewController(), statistics.labelStatisticsViewController(),
             statistics.ratingStatisticsViewController(), statistics.backupStatisticsViewController()})
        pane->setStatisticsSource([](const KXFolderRef&, const QString& key) { return kxSampleBlock(key); });
    // Outside a centre browser the overview is woken here, so that it knows its panes.
    KXMainProjectOverviewController* overview = statistics.projectOverviewController();
    // An overview that already has its panes is not woken a second time.
    if (overview->statisticsControllers().isEmpty())
        overview->awakeFromNib(nullptr, nullptr);
    overview->updateView();
}

// Registers the four pages with their names, sizes and descriptions. A page is passed as a
// closure, so the library and the controllers are made when a closure runs and not during
// registration.
void kxRegisterStatisticsGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("statistics.project"), QSize(900, 660),
                     QStringLiteral("a project: its settings with the logo above the four panes' sample figures"),
                     [] { return kxStatisticsTabPage(false); }});
    // Goes over the maximum number of versions on purpose, to show the overview without its
    // figures.
    gallery.addPage({QStringLiteral("statistics.largeFolder"), QSize(900, 640),
                     QStringLiteral("a project of 20,001 versions: the settings only, no figures"),
                     [] { return kxStatisticsTabPage(true); }});
    gallery.addPage({QStringLiteral("summary.dw.multiple"), QSize(260, KXSummaryViewController::kHeight),
                     QStringLiteral("data summary of three clips on two volumes, one flagged"),
                     [] { return kxSummaryPage(false, false); }});
    // Differs from the page above in both arguments: it selects the clip tab and builds the
    // summary with the limit on.
    gallery.addPage({QStringLiteral("summary.dit.limited"), QSize(260, KXSummaryViewController::kHeight),
                     QStringLiteral("clip summary with the limit to in and out points on"),
                     [] { return kxSummaryPage(true, true); }});
}
