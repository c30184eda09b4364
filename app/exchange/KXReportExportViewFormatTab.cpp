/*
 * Supplies the report formats as one list, built at first use and shared by all instances. The
 * named accessors pick from that list by position, so its order and their indexes must change
 * together.
 */
#include "app/exchange/KXReportExportViewFormatTab.h"

namespace {
const std::vector<KUEnumElementRef>& kxReportFormats()
{
    static const std::vector<KUEnumElementRef> elements = [] {
        std::vector<KUEnumElementRef> made;
        for (const auto& [identifier, name] : {std::pair{"format_csv", "CSV"},
                                               {"format_xml", "XML"},
                                               {"format_html", "HTML"},
                                               {"format_pdf", "PDF"},
                                               {"format_print", "Print"}})
            made.push_back(KUEnumElement::sourceWithIdentifier(QString::fromLatin1(identifier), QString::fromLatin1(name), {}));
        return made;
    }();
    return elements;
}
} // namespace

std::vector<KUEnumElementRef> KXReportExportViewFormatTab::elements() const
{
    // The base class's elements come first. If it had two, CSV would stand at index 2 here but
    // still at 0 in kxReportFormats(), which is why the accessors index that list and not this
    // one.
    std::vector<KUEnumElementRef> all = KUEnum::elements();
    all.insert(all.end(), kxReportFormats().begin(), kxReportFormats().end());
    return all;
}

const KUEnumElementRef& KXReportExportViewFormatTab::csv()
{
    return kxReportFormats()[0];
}

const KUEnumElementRef& KXReportExportViewFormatTab::xml()
{
    return kxReportFormats()[1];
}

const KUEnumElementRef& KXReportExportViewFormatTab::html()
{
    return kxReportFormats()[2];
}

const KUEnumElementRef& KXReportExportViewFormatTab::pdf()
{
    return kxReportFormats()[3];
}

// Also the default element, so an index out of step with the table would change the default format
// too.
const KUEnumElementRef& KXReportExportViewFormatTab::print()
{
    return kxReportFormats()[4];
}
