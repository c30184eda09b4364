#pragma once

#include "utilities/values/KUEnum.h"

class QWidget;

inline const QString KXReportExportViewFormatTabDefaultsKey = QStringLiteral("com.korvane.reportExpor.format");

// The report formats: CSV, XML, HTML, PDF and Print (the default), made once in that order. The
// report sheet keeps its choice under "com.korvane.reportExpor.format".
class KXReportExportViewFormatTab : public KUEnum
{
    KP_OBJECT(KXReportExportViewFormatTab)
public:
    std::vector<KUEnumElementRef> elements() const override;
    KUEnumElementRef defaultElement() const override { return print(); }
    static const KUEnumElementRef& csv();
    static const KUEnumElementRef& xml();
    static const KUEnumElementRef& html();
    static const KUEnumElementRef& pdf();
    static const KUEnumElementRef& print();
};

// What the report commands need of the report export sheet ("KXReportExportSheetController",
// made by class name): its format enumeration and the window shown as a sheet. The sheet runs the
// export and ends itself.
class KXReportExportSheet
{
public:
    virtual ~KXReportExportSheet() = default;
    virtual KXReportExportViewFormatTab& formatTab() = 0;
    virtual QWidget* window() = 0;
};
