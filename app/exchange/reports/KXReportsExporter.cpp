/*
 * Starts a report or CSV export for the current folder or the delegate's volume and follows it to
 * its end. A run reads the stored switches, makes a generator or CSV exporter, makes itself its
 * delegate, lists it in mCurrent and then starts it. Completions come back through
 * finishOnMainThread() to didFinishExportingReport(), which finds the entry by the object's
 * address and tells the delegate. An export that cannot start goes straight to that last step with
 * a failed outcome, so the delegate hears of it in the same way.
 */
#include "app/exchange/reports/KXReportsExporter.h"

#include "app/exchange/reports/KXReportExportKeys.h"
#include "app/exchange/KXReportExportViewFormatTab.h"
#include "app/exchange/reports/KXClipsReportExporter.h"
#include "app/exchange/reports/KXReportExportViewExportType.h"
#include "datastore/KDManagedObjectContext.h"
#include "logging/KLUsageLogger.h"
#include "model/KXFolder.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVolume.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPUserDefaults.h"
#include "reports/session/KXReportSession.h"
#include "app/browser/KXMainActionServices.h"
#include "shared/library/KXSelectionController.h"

#include <QPointer>
#include <QSet>
#include <algorithm>

namespace {

bool kxShowResiduals()
{
    // The stored switch says "ignore", so it is inverted here: with nothing stored, the registered
    // false makes residuals show.
    return !KPUserDefaults::standardUserDefaults().boolForKey(KXReportExportIgnoreResidualsKey);
}

bool kxShowProductionInfo()
{
    return KPUserDefaults::standardUserDefaults().boolForKey(KXReportExportShowProductionInfoKey);
}

bool kxIncludesOriginalVersions(const KXFolderRef& folder)
{
    // A missing folder counts as an ordinary one and leaves original versions out.
    return folder && (folder->isCameraRollFolder() || folder->isCameraRollRootFolder());
}
} // namespace

KXReportsExporter::KXReportsExporter()
{
    registerDefaults();
}

KXReportsExporter::~KXReportsExporter()
{
    // What was started may be held elsewhere and live on. It knows this exporter by a plain
    // pointer, so that pointer is cleared before the exporter goes.
    for (const Running& running : mCurrent)
        if (running.detach)
            running.detach();
}

void KXReportsExporter::registerDefaults()
{
    // The static local runs the registration once per process, however many exporters are made.
    static const bool registered = [] {
        KPUserDefaults::standardUserDefaults().registerDefaults({{KXReportExportIgnoreResidualsKey, false}});
        return true;
    }();
    (void)registered;
}

KXReportExportType KXReportsExporter::reportTypeForFormatTab(const KUEnum& formatTab)
{
    const KUEnumElementRef selected = formatTab.selectedElement();
    if (selected == KXReportExportViewFormatTab::csv())
        return KXReportExportTypeCSV;
    if (selected == KXReportExportViewFormatTab::html())
        return KXReportExportTypeHTML;
    if (selected == KXReportExportViewFormatTab::pdf())
        return KXReportExportTypePDF;
    if (selected == KXReportExportViewFormatTab::print())
        return KXReportExportTypePrint;
    return KXReportExportTypeXML;
}

void KXReportsExporter::generateReportWithReportType(const KUEnum& reportType, const KUEnum& formatTab)
{
    // Ending the outermost transaction writes the edits of the main context (the one the
    // current folder lives in), so that the report's own context reads them.
    const KXFolderRef folder = currentFolder();
    // With no folder, or with a context of another class, nothing is written and the export goes
    // on; the methods below deal with a missing folder themselves.
    if (auto* context = folder ? dynamic_cast<KDManagedObjectContext*>(folder->managedObjectContext()) : nullptr)
        context->endTransaction(context->beginTransactionWithName(QStringLiteral("prepareForReportGeneration")));
    const KXReportExportType code = reportTypeForFormatTab(formatTab);
    const QString format = formatTab.selectedIdentifier();
    KLUsageLogger& usage = KLUsageLogger::sharedUsageLogger();
    // Each request counts under the format alone and, below, under kind and format: a shooting day
    // as PDF adds one to "report.format_pdf" and one to "report.type_shootingDay.format_pdf". Both
    // are logged before the export starts, so requests that fail or are cancelled count too.
    usage.logUsageForKey(QStringLiteral("report.%1").arg(format));
    const KUEnumElementRef kind = reportType.selectedElement();
    if (kind == KXReportExportViewExportType::shootingDay()) {
        usage.logUsageForKey(QStringLiteral("report.type_shootingDay.%1").arg(format));
        generateShootingDayReportWithType(code);
    } else if (kind == KXReportExportViewExportType::clips()) {
        usage.logUsageForKey(QStringLiteral("report.type_clips.%1").arg(format));
        generateClipsReportWithType(code);
    } else if (kind == KXReportExportViewExportType::volume()) {
        usage.logUsageForKey(QStringLiteral("report.type_volume.%1").arg(format));
        generateVolumeReportWithType(code);
    } else {
        // The null key matches no entry in mCurrent, since entries are keyed by the address of a
        // live object.
        didFinishExportingReport(nullptr, KXReportOutcome::failedOutcome(QStringLiteral("No report kind is chosen.")));
    }
}

void KXReportsExporter::generateShootingDayReportWithType(KXReportExportType type)
{
    const KXFolderRef folder = currentFolder();
    // CSV ends here as well as a missing folder: this kind has no CSV exporter, and
    // makeGenerator() is not asked for one.
    if (!folder || type == KXReportExportTypeCSV) {
        didFinishExportingReport(nullptr,
                                 KXReportOutcome::failedOutcome(QStringLiteral("There is no folder to report on.")));
        return;
    }
    // No delegate and a delegate without an answer both give nullopt, which reaches the generator
    // as an empty list.
    const std::optional<QStringList> visible =
        mDelegate ? mDelegate->reportsExporterWantsVisibleInformation(*this) : std::nullopt;
    const auto generator = makeGenerator(KXReportTypeShootingDay, type, folder->objectID(), folder->objectID());
    generator->setDidFinishDelegate(this);
    generator->setVisibleInformation(visible.value_or(QStringList()));
    generator->setShowProductionInfo(kxShowProductionInfo());
    // Listed before the start, so that a completion from inside startGenerator() already finds its
    // entry. The detach function holds the generator too, so the pointer it clears is valid
    // whenever it runs.
    mCurrent.append({generator.get(), generator, [generator] { generator->setDidFinishDelegate(nullptr); }});
    // The session is shared by all exports, so its values are set anew before the generator
    // starts.
    KXReportSession& session = KXReportSession::sharedSession();
    session.setShowResiduals(kxShowResiduals());
    session.setIncludeOriginalVersion(kxIncludesOriginalVersions(folder));
    startGenerator(generator);
}

void KXReportsExporter::generateClipsReportWithType(KXReportExportType type)
{
    const KXFolderRef folder = currentFolder();
    if (!folder) {
        didFinishExportingReport(nullptr,
                                 KXReportOutcome::failedOutcome(QStringLiteral("There is no folder to report on.")));
        return;
    }
    // The CSV path leaves the shared session alone and passes both switches as arguments, because
    // the versions are filtered here and not by a generator.
    if (type == KXReportExportTypeCSV) {
        generateVersionsCSVReportWithFolder(folder, kxShowResiduals(), kxIncludesOriginalVersions(folder));
        return;
    }
    KXReportSession& session = KXReportSession::sharedSession();
    session.setShowResiduals(kxShowResiduals());
    session.setIncludeOriginalVersion(kxIncludesOriginalVersions(folder));
    const auto generator = makeClipsReportGenerator(folder->objectID(), type);
    generator->setDidFinishDelegate(this);
    mCurrent.append({generator.get(), generator, [generator] { generator->setDidFinishDelegate(nullptr); }});
    startGenerator(generator);
}

void KXReportsExporter::generateVolumeReportWithType(KXReportExportType type)
{
    // The volume comes from the delegate and not from the folder, so without a delegate this kind
    // ends as "No volume is chosen."
    const KXVolumeRef volume = mDelegate ? mDelegate->reportsExporterWantsVolumeToBeExported(*this) : nullptr;
    if (!volume) {
        didFinishExportingReport(nullptr, KXReportOutcome::failedOutcome(QStringLiteral("No volume is chosen.")));
        return;
    }
    const std::optional<QStringList> visible =
        mDelegate ? mDelegate->reportsExporterWantsVisibleInformation(*this) : std::nullopt;
    const KXFolderRef folder = currentFolder();
    if (type != KXReportExportTypeCSV) {
        const auto generator =
            makeGenerator(KXReportTypeVolume, type, volume->objectID(), folder ? folder->objectID() : KPManagedObjectID());
        generator->setDidFinishDelegate(this);
        generator->setVisibleInformation(visible.value_or(QStringList()));
        // In the volumes root the setter is not called and the generator keeps its own initial
        // value, whatever the stored switch says. With no folder at all the stored switch still
        // applies.
        if (!folder || !folder->isVolumesRootFolder())
            generator->setShowProductionInfo(kxShowProductionInfo());
        mCurrent.append({generator.get(), generator, [generator] { generator->setDidFinishDelegate(nullptr); }});
        KXReportSession::sharedSession().setShowResiduals(kxShowResiduals());
        startGenerator(generator);
        return;
    }
    const auto exporter = makeVolumeCSVExporter();
    exporter->setDelegate(this);
    exporter->setShowResiduals(kxShowResiduals());
    // Listed before it starts: its panel may answer at once.
    mCurrent.append({exporter.get(), exporter, [exporter] { exporter->setDelegate(nullptr); }});
    exporter->exportCSVWithVolume(volume);
}

void KXReportsExporter::generateVersionsCSVReportWithFolder(const KXFolderRef& folder, bool showResiduals,
                                                            bool includeOriginalVersion)
{
    QList<KXVersionRef> versions;
    QSet<const KXVersion*> seen;
    // Duplicates are recognised by address and the first one keeps its place. With both switches
    // off, a clip's original version is dropped, its other versions stay, and versions whose owner
    // is not a video clip are dropped.
    for (const KXVersionRef& version : folder->versions()) {
        if (!version || seen.contains(version.get()))
            continue;
        const bool clip = std::dynamic_pointer_cast<KXVideoClip>(version->owner()) != nullptr;
        if ((showResiduals || clip) && (includeOriginalVersion || !version->isOriginal())) {
            seen.insert(version.get());
            versions.append(version);
        }
    }
    const QList<KPSortDescriptor> descriptors = versionSortDescriptors();
    // The stable sort leaves versions that compare equal in the folder's order, so the rows do not
    // change places from one export to the next.
    std::stable_sort(versions.begin(), versions.end(), [&descriptors](const KXVersionRef& a, const KXVersionRef& b) {
        return KPSortDescriptor::compareObjects(QVariant::fromValue<KPObjectRef>(a), QVariant::fromValue<KPObjectRef>(b),
                                                descriptors) < 0;
    });
    const auto exporter = makeVersionsCSVExporter();
    exporter->setDelegate(this);
    mCurrent.append({exporter.get(), exporter, [exporter] { exporter->setDelegate(nullptr); }});
    exporter->exportCSVWithFolderName(folder->name(), versions);
}

void KXReportsExporter::reportGeneratorDidFinishWithSave(KXReportGenerator* generator, const KXReportOutcome& outcome)
{
    finishOnMainThread(generator, outcome);
}

void KXReportsExporter::versionsCSVExporterDidFinishWithSuccess(KXVersionsCSVExporter* exporter, bool success)
{
    // The CSV exporter reports just a bool, so false becomes a cancel, which carries no reason to
    // show.
    finishOnMainThread(exporter, success ? KXReportOutcome::savedOutcome() : KXReportOutcome::cancelledOutcome());
}

void KXReportsExporter::volumeCSVExporterDidFinishWithSuccess(KXVolumeCSVExporter* exporter, bool success)
{
    finishOnMainThread(exporter, success ? KXReportOutcome::savedOutcome() : KXReportOutcome::cancelledOutcome());
}

// The address serves as a key and is not dereferenced, so it may be compared even when the object
// has gone by the time a queued call runs.
void KXReportsExporter::finishOnMainThread(const void* finished, const KXReportOutcome& outcome)
{
    if (KPMainThread::isMainThread()) {
        didFinishExportingReport(finished, outcome);
        return;
    }
    // Queued to this object: dropped when the exporter is gone by then.
    QMetaObject::invokeMethod(
        this, [this, finished, outcome] { didFinishExportingReport(finished, outcome); }, Qt::QueuedConnection);
}

// A saved outcome is passed on once nothing else is running; until then it just removes its own
// entry. An outcome that is not saved empties the whole list and is passed on at once with false.
void KXReportsExporter::didFinishExportingReport(const void* finished, const KXReportOutcome& outcome)
{
    // The finished object may be released here; it goes once this call has returned.
    QList<Running> released;
    // Walks from the end, since takeAt() shifts the entries behind the one it removes.
    for (qsizetype i = mCurrent.size() - 1; i >= 0; --i)
        if (mCurrent[i].key == finished)
            released.append(mCurrent.takeAt(i));
    if (outcome.saved()) {
        if (!mCurrent.isEmpty())
            return;
        if (mDelegate)
            mDelegate->reportsExporterDidFinishWithSucess(*this, true, outcome);
        return;
    }
    released.append(mCurrent);
    mCurrent.clear();
    if (mDelegate)
        mDelegate->reportsExporterDidFinishWithSucess(*this, false, outcome);
    // Held until the caller's frame is gone (a generator tells us from inside its own call).
    if (!released.isEmpty())
        QMetaObject::invokeMethod(
            this, [released] {}, Qt::QueuedConnection);
}

std::shared_ptr<KXReportGenerator> KXReportsExporter::makeGenerator(KXReportKind kind, KXReportExportType type,
                                                                    const KPManagedObjectID& objectID,
                                                                    const KPManagedObjectID& folderID)
{
    // Volume and clip have generators of their own; other kinds, the shooting day among them, get
    // the folder generator.
    if (kind == KXReportTypeVolume)
        return std::make_shared<KXVolumeReportGenerator>(type, objectID, folderID);
    if (kind == KXReportTypeClip)
        return std::make_shared<KXClipReportGenerator>(type, objectID, folderID);
    return std::make_shared<KXFolderReportGenerator>(type, objectID, folderID);
}

std::shared_ptr<KXReportGenerator> KXReportsExporter::makeClipsReportGenerator(const KPManagedObjectID& folderID,
                                                                               KXReportExportType type)
{
    // The clips exporter is a local that goes on return; the shared pointer keeps the generator
    // alive beyond it.
    KXClipsReportExporter clips(folderID, type, this);
    return clips.reportGenerator();
}

std::shared_ptr<KXVersionsCSVExporter> KXReportsExporter::makeVersionsCSVExporter()
{
    return std::make_shared<KXVersionsCSVExporter>();
}

std::shared_ptr<KXVolumeCSVExporter> KXReportsExporter::makeVolumeCSVExporter()
{
    return std::make_shared<KXVolumeCSVExporter>();
}

KXFolderRef KXReportsExporter::currentFolder() const
{
    return KXMainActionServices::selectionController()->currentFolder();
}

QList<KPSortDescriptor> KXReportsExporter::versionSortDescriptors() const
{
    return KXMainActionServices::selectionController()->versionSortDescriptors();
}
