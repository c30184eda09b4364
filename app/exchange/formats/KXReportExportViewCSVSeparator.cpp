/*
 * Keeps the separator choices in one shared list, built on first use, and turns a chosen element
 * into the delimiter code that the CSV archiver takes. The accessors pick their element by
 * position in that list, and the delimiter choice compares against what they return, so the order
 * of the list decides what each element means.
 */
#include "app/exchange/formats/KXReportExportViewCSVSeparator.h"

#include "app/exchange/formats/KXGenericCSVArchiver.h"

namespace {
const std::vector<KUEnumElementRef>& kxSeparators()
{
    static const std::vector<KUEnumElementRef> elements = [] {
        std::vector<KUEnumElementRef> made;
        for (const auto& [identifier, name] :
             {std::pair{"reportExportSheet_csvSeparator_automic",
                        "Automatic (depending on your \"Region Format\" system setting, \nbest for Apple Numbers)"},
              {"reportExportSheet_csvSeparator_comma", "Comma separated (\" , \")"},
              {"reportExportSheet_csvSeparator_semiColon", "Semicolon separated (\" ; \")"}})
            made.push_back(KUEnumElement::sourceWithIdentifier(QString::fromLatin1(identifier), QString::fromLatin1(name), {}));
        return made;
    }();
    return elements;
}
} // namespace

std::vector<KUEnumElementRef> KXReportExportViewCSVSeparator::elements() const
{
    std::vector<KUEnumElementRef> all = KUEnum::elements();
    // Whatever the base class lists comes first, so a position here need not equal the position in
    // kxSeparators that the accessors use.
    all.insert(all.end(), kxSeparators().begin(), kxSeparators().end());
    return all;
}

const KUEnumElementRef& KXReportExportViewCSVSeparator::automatic()
{
    return kxSeparators()[0];
}

const KUEnumElementRef& KXReportExportViewCSVSeparator::comma()
{
    return kxSeparators()[1];
}

const KUEnumElementRef& KXReportExportViewCSVSeparator::semiColon()
{
    return kxSeparators()[2];
}

qint32 KXReportExportViewCSVSeparator::delimiterForCSVEnumSeparator(const KUEnumElementRef& element, const QLocale& locale)
{
    // Where 1.5 is written "1,5", a comma delimiter would clash with the decimal sign, so such a
    // locale gets the semicolon.
    if (element == automatic())
        return locale.decimalPoint() == QStringLiteral(",") ? KXGenericCSVArchiver::Semicolon : KXGenericCSVArchiver::Comma;
    if (element == comma())
        return KXGenericCSVArchiver::Comma;
    return KXGenericCSVArchiver::Semicolon;
}
