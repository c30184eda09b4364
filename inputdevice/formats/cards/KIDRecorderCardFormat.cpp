/*
 * Adds the movies of a recorder drive whose names fit one pattern, given at construction. Folder
 * names play no part, and each match is a clip of a single file.
 */
#include "inputdevice/formats/cards/KIDCardFormats.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDRecorderImportFileScannerItem, KIDImportFileScannerItem);

// Case is ignored, so a pattern ending in ".mov" also takes ".MOV" files.
KIDRecorderImportFileScannerItem::KIDRecorderImportFileScannerItem(const QString& identifier, const QString& namePattern)
    : KIDImportFileScannerItem(identifier), mNamePattern(namePattern, QRegularExpression::CaseInsensitiveOption)
{
}

void KIDRecorderImportFileScannerItem::scanFolder(KIDFolderScan& folder) const
{
    // An empty pattern would match every movie.
    if (mNamePattern.pattern().isEmpty())
        return;
    // Recorders write movies: other files are not matched against the name pattern.
    for (const KIDScanEntry& entry : folder.files())
        if (KIDCardLayout::isMovieExtension(entry.extension) && mNamePattern.match(entry.name).hasMatch())
            if (auto clip = KIDCardLayout::movieClip(entry.path))
                folder.addClip(clip, entry.path, {entry.path});
}
