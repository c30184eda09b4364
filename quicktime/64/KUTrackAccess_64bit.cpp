/*
 * Picks a movie's tracks by media type and position. A null movie counts as one without tracks, so
 * the index lookups need no null check of their own.
 */
#include "quicktime/64/KUTrackAccess_64bit.h"

#include "platform/media/KPMediaTypes.h"
#include "platform/media/KPMovie.h"

QList<std::shared_ptr<KPTrack>> KUTrackAccess_64bit::videoTracks(const std::shared_ptr<KPMovie>& movie)
{
    return movie ? movie->tracksOfMediaType(KPMediaTypeVideo) : QList<std::shared_ptr<KPTrack>>{};
}

QList<std::shared_ptr<KPTrack>> KUTrackAccess_64bit::timecodeTracks(const std::shared_ptr<KPMovie>& movie)
{
    return movie ? movie->tracksOfMediaType(KPMediaTypeTimeCode) : QList<std::shared_ptr<KPTrack>>{};
}

std::shared_ptr<KPTrack> KUTrackAccess_64bit::QTVideoTrackAtIndex(const std::shared_ptr<KPMovie>& movie, quint64 index)
{
    const QList<std::shared_ptr<KPTrack>> tracks = videoTracks(movie);
    // Compared as unsigned before the cast, so a huge index can't turn negative and slip under the
    // size.
    return index < quint64(tracks.size()) ? tracks[qsizetype(index)] : nullptr;
}

std::shared_ptr<KPTrack> KUTrackAccess_64bit::firstQTVideoTrack(const std::shared_ptr<KPMovie>& movie)
{
    return QTVideoTrackAtIndex(movie, 0);
}
