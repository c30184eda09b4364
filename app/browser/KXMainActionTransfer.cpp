/*
 * Builds the five rows of the list anew on each call, pairing a title and an icon with the name of
 * the export action; no export is run from here.
 */
#include "app/browser/KXMainActionTransfer.h"

#include "app/browser/KXMainActionIcons.h"
#include "app/browser/KXMainActionServices.h"

KP_REGISTER_CLASS(KXMainActionTransfer, KXMainAction);

QVariantList KXMainActionTransfer::tableViewItems()
{
    using KXMainActionServices::commandRow;
    // Looked up once because both Final Cut rows show it; the Avid row finds its icon by name, the
    // Lua and IRCP rows by file type.
    const QImage editor = KXMainActionIcons::imageNamed(QStringLiteral("fcp-icon-small"));
    return {commandRow(QStringLiteral("to Final Cut Pro 7 (XML)…"), editor, QStringLiteral("exportFCP7XML:")),
            commandRow(QStringLiteral("to Final Cut Pro X (XML)…"), editor, QStringLiteral("exportFCPXXML:")),
            commandRow(QStringLiteral("to Avid Media Composer (ALE)…"),
                       KXMainActionIcons::imageNamed(QStringLiteral("amc-icon-small")), QStringLiteral("exportALE:")),
            commandRow(QStringLiteral("to Redcine-X (Lua)…"), KXMainActionIcons::iconForFileType(QStringLiteral("lua")),
                       QStringLiteral("exportREDCineXLuaScript:")),
            commandRow(QStringLiteral("to Speedgrade/FrameCycler (IRCP)…"),
                       KXMainActionIcons::iconForFileType(QStringLiteral("ircp")), QStringLiteral("exportIRCP:"))};
}
