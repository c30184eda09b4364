#pragma once

#include "app/exchange/reports/KXClipTableColumns.h"
#include "reports/generation/KXReportGenerator.h"

#include <QHash>
#include <memory>

// A clip report (print, PDF, XML or HTML) whose columns are the clip table's visible columns in
// its order and with its titles, the icon, count and raw-value columns replaced by the report's
// text and image keys, and whose clips follow the table's sort order.
class KXClipsReportExporter
{
public:
    // The exporter with its generator made and started.
    static std::unique_ptr<KXClipsReportExporter>
    clipsReportForFolderID(const KPManagedObjectID& folderID, KXReportExportType reportFormat,
                           KXReportGeneratorDidFinishDelegate* didFinishDelegate);
    // Makes the generator without starting it.
    KXClipsReportExporter(const KPManagedObjectID& folderID, KXReportExportType reportFormat,
                          KXReportGeneratorDidFinishDelegate* didFinishDelegate);

    std::shared_ptr<KXClipReportGenerator> reportGenerator() const { return mReportGenerator; }

    QList<KXReportHeader> clipReportHeadersFromClipOutlineView() const;
    // Hidden columns and "binTypeImage" left out, the rest mapped.
    static QList<KXReportHeader> headersForColumns(const QList<KXClipTableColumn>& columns);
    static void mapHeaders(QList<KXReportHeader>& headers);
    static const QHash<QString, QString>& mappingKeyPathsDictionary();
    static const QHash<QString, QString>& mappingTitlesDictionary();

private:
    std::shared_ptr<KXClipReportGenerator> mReportGenerator;
};
