/*
 * A null movie gives a default QSizeF, which is invalid, not zero.
 */
#include "quicktime/64/KUMovieExtensions_64bit.h"

#include "platform/media/KPMovie.h"

QSizeF KUExtensions_64bit::size(const std::shared_ptr<KPMovie>& movie)
{
    return movie ? movie->naturalSize() : QSizeF();
}
