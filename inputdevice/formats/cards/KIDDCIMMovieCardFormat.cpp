/*
 * Finds the movies of a DSLR card for any maker whose folder and file names are given as patterns.
 * A folder directly under "DCIM" that fits the first pattern is passed to the shared companion
 * helper, which gets the file test and the maker of ".THM" sidecars.
 */
#include "inputdevice/KIDSidecarFiles.h"
#include "inputdevice/formats/cards/KIDCardFormats.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDDCIMMovieImportFileScannerItem, KIDImportFileScannerItem);

// Only the file name pattern ignores case; the folder pattern must match exactly.
KIDDCIMMovieImportFileScannerItem::KIDDCIMMovieImportFileScannerItem(const QString& identifier, const QString& folderPattern,
                                                                     const QString& namePattern)
    : KIDImportFileScannerItem(identifier), mFolderPattern(folderPattern),
      mNamePattern(namePattern, QRegularExpression::CaseInsensitiveOption)
{
}

void KIDDCIMMovieImportFileScannerItem::scanFolder(KIDFolderScan& folder) const
{
    if (mFolderPattern.pattern().isEmpty() || folder.parentFolderName() != QLatin1String("DCIM") ||
        !mFolderPattern.match(folder.folderName()).hasMatch())
        return;
    KIDCardLayout::addMoviesWithCompanions(
        folder,
        [](const KIDFolderScan&, const KIDScanEntry& file, const void* context) {
            // The lambda captures nothing: the pattern arrives through the context pointer, so the
            // cast must match the type of mNamePattern passed below.
            return static_cast<const QRegularExpression*>(context)->match(file.name).hasMatch();
        },
        &mNamePattern, {{QStringLiteral("thm"), [](const QString& path) -> std::shared_ptr<XBSidecarFile> {
                             return KIDSidecars::make<KIDThumbnailSidecarFile>(path, {}, true);
                         }}});
}
