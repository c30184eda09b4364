#pragma once

#include "model/KXModelForward.h"

#include <QImage>
#include <QSizeF>
#include <QString>

// The folder icons and the production logo through XMImageFactory.
namespace XMFolderImages {
// The folder's icon name with "_black" or "_white", then "_20px" for widths up to 26 points,
// else "_26px"; empty for a folder without icon.
QString folderImageName(const KXFolder& folder, const QSizeF& size, bool tintedBlack);
QImage folderImageWithSize(const KXFolder& folder, const QSizeF& size, bool tintedBlack);
// The white icon: 26 px for projects, jobs and the volumes root, 20 px for all others; a null
// image (and an error entry) when there is none.
QImage folderImage(const KXFolder& folder);
// The image registered under posterFilename, else the file at logoPath, registered then; null
// when no file can be loaded.
QImage logo(const KXProductionInfo& info);
} // namespace XMFolderImages
