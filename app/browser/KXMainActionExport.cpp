/*
 * Supplies the rows for getting a report out, each pairing a label and picture with the selector
 * it sends.
 */
#include "app/browser/KXMainActionExport.h"

#include "app/browser/KXMainActionIcons.h"
#include "app/browser/KXMainActionServices.h"

KP_REGISTER_CLASS(KXMainActionExport, KXMainAction);

QVariantList KXMainActionExport::tableViewItems()
{
    using KXMainActionIcons::iconForFileType;
    using KXMainActionServices::commandRow;
    // The file type pictures depend on the desktop's icon theme and may fall back to a page marked
    // with the extension, so they can differ between systems.
    return {commandRow(QStringLiteral("as CSV…"), iconForFileType(QStringLiteral("csv")), QStringLiteral("reportAsCSV:")),
            commandRow(QStringLiteral("as XML…"), iconForFileType(QStringLiteral("xml")), QStringLiteral("reportAsXML:")),
            commandRow(QStringLiteral("as HTML…"), iconForFileType(QStringLiteral("html")), QStringLiteral("reportAsHTML:")),
            commandRow(QStringLiteral("as PDF…"), iconForFileType(QStringLiteral("pdf")), QStringLiteral("reportAsPDF:")),
            commandRow(QStringLiteral("Print…"), KXMainActionIcons::printerIcon(), QStringLiteral("reportAsPrint:"))};
}
