#pragma once

#include "app/exchange/reports/KXReportCSVExporters.h"
#include "model/KXModelForward.h"
#include "reports/generation/KXReportGenerator.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class KUEnum;
class KXReportsExporter;

// The report sheet's side of an export: the volume and the visible information it asks for,
// and the one completion of the export (with the outcome that ended it).
class KXReportsExporterDelegate
{
public:
    virtual ~KXReportsExporterDelegate() = default;
    virtual KXVolumeRef reportsExporterWantsVolumeToBeExported(KXReportsExporter& exporter)
    {
        (void)exporter;
        return nullptr;
    }
    virtual std::optional<QStringList> reportsExporterWantsVisibleInformation(KXReportsExporter& exporter)
    {
        (void)exporter;
        return std::nullopt;
    }
    virtual void reportsExporterDidFinishWithSucess(KXReportsExporter& exporter, bool success, const KXReportOutcome& outcome)
    {
        (void)exporter;
        (void)success;
        (void)outcome;
    }
};

// Turns one report kind and one format into one running export: a report generator for print,
// PDF, XML and HTML, the clip-list or volume CSV exporter for CSV. Keeps what it started until
// it finishes and tells its delegate once. Main thread; a completion that arrives on another
// thread is posted to the main thread before anything is touched.
class KXReportsExporter : public QObject,
                          public KXReportGeneratorDidFinishDelegate,
                          public KXVersionsCSVExporterDelegate,
                          public KXVolumeCSVExporterDelegate
{
public:
    KXReportsExporter();
    ~KXReportsExporter() override;

    // Registers "com.korvane.reportExport.ignoreResiduals" = NO.
    static void registerDefaults();

    // Not owned.
    void setDelegate(KXReportsExporterDelegate* delegate) { mDelegate = delegate; }
    KXReportsExporterDelegate* delegate() const { return mDelegate; }

    // Starts the export of the selected kind (KXReportExportViewExportType) in the selected
    // format (KXReportExportViewFormatTab); returns at once.
    void generateReportWithReportType(const KUEnum& reportType, const KUEnum& formatTab);
    // The export type of the format's selected element; XML for any other element.
    static KXReportExportType reportTypeForFormatTab(const KUEnum& formatTab);

    void generateShootingDayReportWithType(KXReportExportType type);
    void generateClipsReportWithType(KXReportExportType type);
    void generateVolumeReportWithType(KXReportExportType type);
    // The folder's versions (residuals when shown, originals when included), in the clip table's
    // order, to the clip-list CSV exporter.
    void generateVersionsCSVReportWithFolder(const KXFolderRef& folder, bool showResiduals, bool includeOriginalVersion);

    void reportGeneratorDidFinishWithSave(KXReportGenerator* generator, const KXReportOutcome& outcome) override;
    void versionsCSVExporterDidFinishWithSuccess(KXVersionsCSVExporter* exporter, bool success) override;
    void volumeCSVExporterDidFinishWithSuccess(KXVolumeCSVExporter* exporter, bool success) override;
    void didFinishExportingReport(const void* finished, const KXReportOutcome& outcome);

    // What was started and has not finished.
    qsizetype currentReportGeneratorCount() const { return mCurrent.size(); }

protected:
    // The report generator of a kind (tests record instead).
    virtual std::shared_ptr<KXReportGenerator> makeGenerator(KXReportKind kind, KXReportExportType type,
                                                             const KPManagedObjectID& objectID,
                                                             const KPManagedObjectID& folderID);
    // The clip report's generator with the clip table's columns and order (not yet started).
    virtual std::shared_ptr<KXReportGenerator> makeClipsReportGenerator(const KPManagedObjectID& folderID,
                                                                        KXReportExportType type);
    virtual std::shared_ptr<KXVersionsCSVExporter> makeVersionsCSVExporter();
    virtual std::shared_ptr<KXVolumeCSVExporter> makeVolumeCSVExporter();
    virtual void startGenerator(const std::shared_ptr<KXReportGenerator>& generator) { generator->generate(); }
    virtual KXFolderRef currentFolder() const;
    virtual QList<KPSortDescriptor> versionSortDescriptors() const;

private:
    struct Running
    {
        const void* key;
        std::shared_ptr<void> held;
        // Stops its completion from reaching this exporter once it is gone.
        std::function<void()> detach;
    };
    void finishOnMainThread(const void* finished, const KXReportOutcome& outcome);

    KXReportsExporterDelegate* mDelegate = nullptr;
    QList<Running> mCurrent;
};
