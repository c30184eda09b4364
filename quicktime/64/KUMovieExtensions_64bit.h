#pragma once

#include <QSizeF>
#include <memory>

class KPMovie;

// QTMovie(KUExtensions_64bit); QTMedia(KUExtensions_64bit) declares no operations.
namespace KUExtensions_64bit {
// The movie's natural size: the largest width and height among its enabled video tracks.
QSizeF size(const std::shared_ptr<KPMovie>& movie);
} // namespace KUExtensions_64bit
