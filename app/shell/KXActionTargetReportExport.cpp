/*
 * Opens the report export sheet for six commands that share one path. The constructor pairs each
 * selector with a format, or with none, and binds them to reportAsFormat(), which creates the
 * sheet by class name, presets the format and begins it. Two observations of the selection
 * controller drive checkValidity(). Each open sheet is held in mSheets until its end callback
 * removes it.
 */
#include "app/shell/KXActionTargetReportExport.h"

#include "app/browser/KXMainActionServices.h"
#include "app/exchange/KXReportExportViewFormatTab.h"
#include "app/shell/KXAppLog.h"
#include "logging/KULogger.h"
#include "model/KXFolder.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"

#include <QWidget>

KP_REGISTER_CLASS(KXActionTargetReportExport, KXXandorackActionTarget);

namespace {
const QString kxReportSheetClass = QStringLiteral("KXReportExportSheetController");
}

KXActionTargetReportExport::KXActionTargetReportExport()
{
    const std::pair<const char*, const KUEnumElementRef*> commands[] = {
        {"exportReports:", nullptr},
        {"reportAsCSV:", &KXReportExportViewFormatTab::csv()},
        {"reportAsXML:", &KXReportExportViewFormatTab::xml()},
        {"reportAsHTML:", &KXReportExportViewFormatTab::html()},
        {"reportAsPDF:", &KXReportExportViewFormatTab::pdf()},
        {"reportAsPrint:", &KXReportExportViewFormatTab::print()},
    };
    QStringList selectors;
    for (const auto& [name, format] : commands) {
        const QString action = QString::fromLatin1(name);
        selectors.append(action);
        // Resolved here, once: the handler captures the element itself and not a pointer from the
        // table, which ends with the constructor. A null element means no preset.
        const KUEnumElementRef element = format ? *format : nullptr;
        setActionHandler(action, [this, element](QObject*) { reportAsFormat(element); });
    }
    setSelectors(selectors);
    const auto selection = KXMainActionServices::selectionController();
    const auto changed = [this](const QString&, KPObject*, const KPKeyValueChange&) { checkValidity(); };
    // The initial option runs the callback at once, so validity is worked out during construction
    // and not just at the next change.
    mFolderObservation =
        kpObserve(selection.get(), KXSelectionControllerCurrentFolder, KPKeyValueObservingOptionInitial, changed);
    mVersionsObservation =
        kpObserve(selection.get(), KXSelectionControllerVersions, KPKeyValueObservingOptionInitial, changed);
}

KXActionTargetReportExport::~KXActionTargetReportExport()
{
    mFolderObservation.reset();
    mVersionsObservation.reset();
}

void KXActionTargetReportExport::checkValidity()
{
    const auto selection = KXMainActionServices::selectionController();
    const KXFolderRef folder = selection->currentFolder();
    const qint64 type = folder ? folder->folderType().value_or(0) : 0;
    const qsizetype listed = selection->versions().value_or(QList<KXVersionRef>()).size();
    // One listed version is enough in any folder. With none listed, only the two volumes types
    // still allow a report.
    setValid(listed > 0 || type == KXFolderTypeVolumesRoot || type == KXFolderTypeVolumes);
}

void KXActionTargetReportExport::reportAsFormat(const KUEnumElementRef& format)
{
    const std::optional<std::shared_ptr<KPObject>> made = createObjectOfClass(kxReportSheetClass);
    // The result may be empty or hold a null object; both end the command without a log entry
    // here.
    if (!made || !*made)
        return;
    auto* sheet = dynamic_cast<KXReportExportSheet*>(made->get());
    QWidget* window = sheet ? sheet->window() : nullptr;
    if (!window) {
        KU_LOG_FUNCTION(0, "error", KXAppLogModule, kpFormat(QStringLiteral("%@ has no sheet"), kxReportSheetClass));
        return;
    }
    // The enumeration keeps its choice in the defaults, so the next exportReports: opens on it.
    if (format)
        sheet->formatTab().setSelectedElement(format);
    const std::shared_ptr<KPObject> kept = *made;
    mSheets.append(kept);
    // The callback's own copy keeps the sheet alive while it runs; with the list as sole owner,
    // removeOne() would destroy the sheet in the middle of its end.
    KPPresenter::shared().beginSheet(window, mainWindow(), [this, kept, window](int) {
        window->hide();
        mSheets.removeOne(kept);
    });
}
