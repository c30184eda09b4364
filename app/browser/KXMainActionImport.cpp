/*
 * Supplies the rows for bringing in metadata and edit lists. Each call makes new row objects, so
 * callers cannot rely on getting the same row twice; a row's selector decides which import is
 * asked for.
 */
#include "app/browser/KXMainActionImport.h"

#include "app/browser/KXMainActionIcons.h"
#include "app/browser/KXMainActionServices.h"

KP_REGISTER_CLASS(KXMainActionImport, KXMainAction);

QVariantList KXMainActionImport::tableViewItems()
{
    using KXMainActionServices::commandRow;
    return {commandRow(QStringLiteral("MovieSlate XML"), KXMainActionIcons::imageNamed(QStringLiteral("tb_movieSlate")),
                       QStringLiteral("importMovieSlateXML:")),
            commandRow(QStringLiteral("QTake XML"), KXMainActionIcons::imageNamed(QStringLiteral("id_qtake")),
                       QStringLiteral("importQTakeXML:")),
            commandRow(QStringLiteral("Edit Decision List (CMX 3600 EDL)"),
                       KXMainActionIcons::imageNamed(QStringLiteral("tb_edl")), QStringLiteral("importEDL:"))};
}
