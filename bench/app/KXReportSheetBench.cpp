// Opening the report export sheet in a project with 500 volumes against opening it with one
// volume plus a volume table that fills 500 rows by itself: the sheet's volume pane reads the
// project's volumes once, with no fetch from the store per volume.
#include "bench/KorvaneBenchGoal.h"

#include "app/browser/KXMainActionServices.h"
#include "app/browser/KXVolumesController.h"
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "app/exchange/KXReportExportViewFormatTab.h"
#include "app/exchange/reports/KXClipTableColumns.h"
#include "app/exchange/reports/KXReportExportPanes.h"
#include "app/exchange/reports/KXReportExportSheetController.h"
#include "app/exchange/reports/KXReportExportViewExportType.h"
#include "model/KXFolder.h"
#include "model/KXVolume.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"

#include <QApplication>
#include <QListWidget>
#include <QTemporaryDir>
#include <cstdio>

namespace {
// The goal's text in main spells out 500 volumes and 500 rows, so a change here has to be made
// there too.
constexpr int kxSheetBenchVolumes = 500;
} // namespace

// Three timings make up the result: the sheet with the one-volume project selected, a plain list
// filled with as many rows as the large project has volumes, and the sheet with the large project
// selected. The first two added together are the allowance for the third.
int main(int argc, char** argv)
{
    QTemporaryDir home;
    // Set before the application object exists, so that whatever resolves its XDG folders from the
    // environment gets the temporary home instead of the user's own.
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(variable, (home.path() + QLatin1Char('/') + QString::fromLatin1(variable)).toUtf8());
    // The QApplication constructor reads this variable, so it has to be set first; a platform
    // chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    KPPresenter::install(std::make_unique<KPScriptedPresenter>());
    KXClipTableColumns::setColumnsProvider([] {
        return QList<KXClipTableColumn>{{QStringLiteral("owner.name"), QStringLiteral("Name"), false, QString()}};
    });

    KXVolumesTestLibrary lib;
    QList<KXVolumeRef> many;
    // Labels run from SHUTTLE 000 to SHUTTLE 499, and the last argument is true for every third
    // volume (0, 3, ... 498), 167 of the 500.
    for (int i = 0; i < kxSheetBenchVolumes; ++i)
        many.append(lib.insertVolume(QStringLiteral("SHUTTLE %1").arg(i, 3, 10, QLatin1Char('0')),
                                     home.filePath(QStringLiteral("v%1").arg(i)), i % 3 == 0));
    const KXVolumeRef single = lib.insertVolume(QStringLiteral("SINGLE"), home.filePath(QStringLiteral("single")));
    const KXFolderRef small = lib.insertProject(QStringLiteral("Short"), {single});
    const KXFolderRef large = lib.insertProject(QStringLiteral("Feature"), many);
    const KXFolderRef smallVolumes = KXVolumesTestLibrary::childOfType(small, KXFolderTypeVolumes);
    const KXFolderRef largeVolumes = KXVolumesTestLibrary::childOfType(large, KXFolderTypeVolumes);
    auto volumes = std::make_shared<KXVolumesController>(lib.library.context, lib.selection);
    volumes->initSingleton();
    const KXMainActionServices::Overrides previous =
        KXMainActionServices::setOverrides({lib.selection, nullptr, volumes.get(), {}});
    // The volume report on the PDF tab, so that the volume pane is the one shown.
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // Both defaults are written before the first sheet is constructed, so that every timed opening
    // starts from the same tab and export type.
    defaults.setString(QStringLiteral("format_pdf"), KXReportExportViewFormatTabDefaultsKey);
    defaults.setString(QStringLiteral("reportExportSheet_exportType_volume"), KXReportExportViewExportTypeDefaultsKey);

    bool holds = true;
    qsizetype rows = 0;
    // The sheet is local, so each call pays for construction, showing, one pass over the pending
    // events and destruction; nothing is carried over in the sheet itself.
    const auto openSheet = [&] {
        KXReportExportSheetController sheet;
        sheet.window()->show();
        application.processEvents();
        rows += sheet.volumeDetailViewController()->volumesTableView()->count();
    };
    // Selected outside the timed work; the project itself stands in when it has no volumes folder.
    lib.select(smallVolumes ? smallVolumes : small);
    const double one = korvaneBenchFastest(5, openSheet);
    // The table alone: 500 checkable rows from labels already in memory, shown once.
    QStringList labels;
    for (const KXVolumeRef& volume : many)
        labels.append(volume->label());
    // Each item adds itself to the list given as its parent, which owns and deletes it.
    const double table = korvaneBenchFastest(5, [&] {
        QListWidget list;
        for (const QString& label : labels)
            new QListWidgetItem(label, &list);
        list.show();
        application.processEvents();
        rows += list.count();
    });
    // The same openSheet now meets the large project, as only the selection has changed.
    lib.select(largeVolumes ? largeVolumes : large);
    const double full = korvaneBenchFastest(5, openSheet);
    std::printf("one volume %.2f ms, table of %d rows %.2f ms, %d volumes %.2f ms\n", one * 1e3, kxSheetBenchVolumes,
                table * 1e3, kxSheetBenchVolumes, full * 1e3);
    // With 4 ms for one volume and 6 ms for the table, the full sheet may take up to 15 ms.
    holds = korvaneBenchGoal("report sheet opened with 500 volumes against one volume plus a 500-row table",
                             full / (one + table), "<=", 1.5, "x") &&
            holds;
    std::printf("(%lld rows shown)\n", static_cast<long long>(rows));
    // The overrides hold a bare pointer to the volumes controller, so the previous ones go back
    // before it is destroyed at the end of main.
    KXMainActionServices::setOverrides(previous);
    KXClipTableColumns::setColumnsProvider(nullptr);
    KPPresenter::install(nullptr);
    return holds ? 0 : 1;
}
