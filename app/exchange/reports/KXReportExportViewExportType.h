#pragma once

#include "utilities/values/KUEnum.h"

inline const QString KXReportExportViewExportTypeDefaultsKey = QStringLiteral("com.korvane.reportExport.type");

// The report kinds of the report sheet: shooting day (the default), clips and volume, made once
// in that order; their names title the sheet's radio buttons. The sheet keeps its choice under
// "com.korvane.reportExport.type".
class KXReportExportViewExportType : public KUEnum
{
    KP_OBJECT(KXReportExportViewExportType)
public:
    std::vector<KUEnumElementRef> elements() const override;
    KUEnumElementRef defaultElement() const override { return shootingDay(); }
    static const KUEnumElementRef& shootingDay();
    static const KUEnumElementRef& clips();
    static const KUEnumElementRef& volume();
};
