/*
 * Supplies the backup and relink rows, building them anew on each call; their pictures are found
 * by registered name, so a misspelt name gives a null image.
 */
#include "app/browser/KXMainActionFile.h"

#include "app/browser/KXMainActionIcons.h"
#include "app/browser/KXMainActionServices.h"

KP_REGISTER_CLASS(KXMainActionFile, KXMainAction);

QVariantList KXMainActionFile::tableViewItems()
{
    using KXMainActionServices::commandRow;
    return {commandRow(QStringLiteral("Backup"), KXMainActionIcons::imageNamed(QStringLiteral("tb_copy")),
                       QStringLiteral("backup:")),
            commandRow(QStringLiteral("Relink"), KXMainActionIcons::imageNamed(QStringLiteral("tb_relink")),
                       QStringLiteral("relink:"))};
}
