#include "KUMovieExtensions_64bit.h"

#include "KPMovie.h"

QSizeF KUExtensions_64bit::size(const std::shared_ptr<KPMovie>& movie)
{
    return movie ? movie->naturalSize() : QSizeF();
}
