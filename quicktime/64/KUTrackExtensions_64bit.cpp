/*
 * Answers questions about a track that may be null: null is no timecode track and has a default
 * range and an empty type.
 */
#include "quicktime/64/KUTrackExtensions_64bit.h"

#include "platform/media/KPMediaTypes.h"
#include "platform/media/KPTrack.h"

bool KUExtensions_64bit::isTimecodeTrack(const std::shared_ptr<KPTrack>& track)
{
    return track && track->mediaType() == KPMediaTypeTimeCode;
}

KPTimeRange KUExtensions_64bit::range(const std::shared_ptr<KPTrack>& track)
{
    return track ? track->range() : KPTimeRange{};
}

QString KUExtensions_64bit::type(const std::shared_ptr<KPTrack>& track)
{
    return track ? track->mediaType() : QString();
}
