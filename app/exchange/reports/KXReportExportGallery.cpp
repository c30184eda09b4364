#include "app/exchange/reports/KXReportExportGallery.h"

#include "app/browser/KXGalleryLibrary.h"
#include "app/browser/KXMainActionServices.h"
#include "app/exchange/reports/KXReportExportSheetController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXProjectInfo.h"
#include "model/KXVolume.h"
#include "platform/ui/KPGallery.h"
#include "shared/library/KXSelectionController.h"

#include <QVBoxLayout>
#include <QWidget>

namespace {
// The sheet over a gallery library: a project with the volumes, the folder current while the
// sheet is made, and the stored format and kind.
QWidget* kxSheetPage(const QString& format, const QString& kind, int volumeCount, bool volumesRoot)
{
    auto library = std::make_shared<KXGalleryLibrary>(QStringLiteral("gallery-report-sheet"));
    std::shared_ptr<KXSelectionController> selection;
    KDManagedObjectContext* context = library->context.get();
    if (context) {
        auto volumesRootFolder =
            std::dynamic_pointer_cast<KXFolder>(context->insertNewObjectForEntityForName(QStringLiteral("Folder")));
        volumesRootFolder->setName(QStringLiteral("Volumes"));
        volumesRootFolder->setFolderType(KXFolderTypeVolumesRoot);
        volumesRootFolder->setSortIndex(0);
        const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(context, QStringLiteral("Feature"));
        const KXFolderRef day = XMManagedObjectContext::insertNewMediaBinWithParent(context, project, QStringLiteral("Day 1"));
        for (int i = 0; i < volumeCount; ++i) {
            auto volume =
                std::dynamic_pointer_cast<KXVolume>(context->insertNewObjectForEntityForName(QStringLiteral("Volume")));
            volume->setLabel(QStringLiteral("SHUTTLE %1").arg(QChar(u'A' + i)));
            project->projectInfo()->addVolumesObject(volume);
        }
        context->save();
        selection = std::make_shared<KXSelectionController>(library->context);
        selection->initSingleton();
        selection->setCurrentFolder(volumesRoot ? volumesRootFolder : day);
    }
    const KXMainActionServices::Overrides previous = KXMainActionServices::setOverrides({selection, nullptr, nullptr, {}});
    auto sheet = std::make_shared<KXReportExportSheetController>();
    // Chosen as the commands and the user choose them.
    sheet->exportType().setSelectedIdentifier(kind);
    sheet->formatTab().setSelectedIdentifier(format);
    KXMainActionServices::setOverrides(previous);
    QWidget* window = sheet->window();
    window->adjustSize();
    struct Held
    {
        std::shared_ptr<KXGalleryLibrary> library;
        std::shared_ptr<KXSelectionController> selection;
        std::shared_ptr<KXReportExportSheetController> sheet;
    };
    return kxGalleryControllerPage(std::make_shared<Held>(Held{library, selection, sheet}), window);
}

QWidget* kxProgressPage()
{
    auto progress = std::make_shared<KXReportExportProgressController>();
    return kxGalleryControllerPage(progress, progress->window());
}
} // namespace

void kxRegisterReportExportGalleryPages(KPGallery& gallery)
{
    const QString day = QStringLiteral("reportExportSheet_exportType_shootingDay");
    gallery.addPage({QStringLiteral("reports.sheet.print"), QSize(460, 520),
                     QStringLiteral("no stored choice: the Print tab, Shooting Day Report with its six sections"),
                     [day] { return kxSheetPage(QStringLiteral("format_print"), day, 2, false); }});
    gallery.addPage({QStringLiteral("reports.sheet.csv"), QSize(460, 420),
                     QStringLiteral("the CSV tab with its options; Shooting Day Report disabled, Clips Report chosen"),
                     [day] { return kxSheetPage(QStringLiteral("format_csv"), day, 2, false); }});
    gallery.addPage(
        {QStringLiteral("reports.sheet.volume"), QSize(460, 640),
         QStringLiteral("the PDF tab, Volume Report in the volumes root: eight volumes and the four volume columns"), [] {
             return kxSheetPage(QStringLiteral("format_pdf"), QStringLiteral("reportExportSheet_exportType_volume"), 8, true);
         }});
    gallery.addPage({QStringLiteral("reports.sheet.volumesRoot"), QSize(460, 520),
                     QStringLiteral("the volumes root: only Volume Report enabled"),
                     [day] { return kxSheetPage(QStringLiteral("format_html"), day, 2, true); }});
    gallery.addPage({QStringLiteral("reports.progress"), QSize(300, 90),
                     QStringLiteral("an indeterminate bar and \"Creating report…\""), kxProgressPage});
}
