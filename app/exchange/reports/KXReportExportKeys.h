#pragma once

#include <QString>

// The report export's user-defaults keys (the format's own key is in KXReportExportViewFormatTab.h).
inline const QString KXReportExportIgnoreResidualsKey = QStringLiteral("com.korvane.reportExport.ignoreResiduals");
inline const QString KXReportExportShowProductionInfoKey = QStringLiteral("com.korvane.reportExport.showProductionInfo");
inline const QString KXReportExportCSVExportPathKey = QStringLiteral("com.korvane.reportExport.CSVExportPath");
inline const QString KXReportExportCSVExportEscapedFieldsKey =
    QStringLiteral("com.korvane.reportExport.CSVExportEscapedFields");
