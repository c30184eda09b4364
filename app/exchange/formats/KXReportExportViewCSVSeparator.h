#pragma once

#include "utilities/values/KUEnum.h"

#include <QLocale>

inline const QString KXReportExportViewCSVSeparatorDefaultsKey = QStringLiteral("com.korvane.reportExport.CSVSeparator");

// The separator of clip-list CSV files: automatic (the default: ";" where the region writes
// decimal commas, else ","), comma or semicolon; made once in that order.
class KXReportExportViewCSVSeparator : public KUEnum
{
    KP_OBJECT(KXReportExportViewCSVSeparator)
public:
    std::vector<KUEnumElementRef> elements() const override;
    KUEnumElementRef defaultElement() const override { return automatic(); }
    static const KUEnumElementRef& automatic();
    static const KUEnumElementRef& comma();
    static const KUEnumElementRef& semiColon();
    // The archiver's delimiter code of an element (KXGenericCSVArchiver: 0 ";", 1 ","); any other
    // element gives 0.
    static qint32 delimiterForCSVEnumSeparator(const KUEnumElementRef& element, const QLocale& locale = QLocale::system());
};
