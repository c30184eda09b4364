#pragma once

#include "model/KXModelForward.h"

#include <QByteArray>
#include <QString>
#include <optional>

// What the headless libraries leave to the interface, installed when this library is loaded
// (kxInstallPosterHooks again changes nothing): the copy jobs' poster hook and folder icon
// writer, the grade factory's thumbnail hook, and the grades' key "thumbnail" (the picture of
// KXGradeThumbnailImage, changing with "videoClip").
void kxInstallPosterHooks();

// The copy jobs' poster of a version: the JPEG (quality 0.8) of its posterWithoutCachingResult
// fitted into 512 pixels; none for a version without poster.
std::optional<QByteArray> kxFolderIconPosterOfVersion(const KXVersionRef& version);
// The copy jobs' folder icon writer: KUIconHelper's icon of the poster and caption as PNG,
// handed to KPWorkspace::setIconForFile for the folder.
void kxWriteFolderIcon(const QByteArray& poster, const QString& caption, const QString& folder);
