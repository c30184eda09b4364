/*
 * Makes the three report kinds on first use and hands out references into that one list
 * afterwards. The named accessors pick their element by position, so an entry moved in the list
 * changes what they return. elements() puts the three after those of the base enumeration.
 */
#include "app/exchange/reports/KXReportExportViewExportType.h"

namespace {
const std::vector<KUEnumElementRef>& kxReportKinds()
{
    static const std::vector<KUEnumElementRef> elements = [] {
        std::vector<KUEnumElementRef> made;
        for (const auto& [identifier, name] : {std::pair{"reportExportSheet_exportType_shootingDay", "Shooting Day Report"},
                                               {"reportExportSheet_exportType_clips", "Clips Report"},
                                               {"reportExportSheet_exportType_volume", "Volume Report"}})
            made.push_back(KUEnumElement::sourceWithIdentifier(QString::fromLatin1(identifier), QString::fromLatin1(name), {}));
        return made;
    }();
    // The list is static, so the references that the accessors return into it stay valid between
    // calls.
    return elements;
}
} // namespace

std::vector<KUEnumElementRef> KXReportExportViewExportType::elements() const
{
    std::vector<KUEnumElementRef> all = KUEnum::elements();
    all.insert(all.end(), kxReportKinds().begin(), kxReportKinds().end());
    return all;
}

const KUEnumElementRef& KXReportExportViewExportType::shootingDay()
{
    return kxReportKinds()[0];
}

const KUEnumElementRef& KXReportExportViewExportType::clips()
{
    return kxReportKinds()[1];
}

const KUEnumElementRef& KXReportExportViewExportType::volume()
{
    return kxReportKinds()[2];
}
