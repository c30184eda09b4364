#pragma once

#include "platform/media/KPTime.h"

#include <memory>

class KPMovie;
class KPTrack;

// QTMovie(KUTrackAccess_32bit)
namespace KUTrackAccess_32bit {
// Frame index to a time in the scale of the movie's current time, through the video track's
// rate (sample count × media time scale ÷ display duration). A track without samples or
// duration gives time 0 with a logged error.
KPTime quickTimeTimeFromFrameIndex(quint32 frameIndex, const std::shared_ptr<KPTrack>& videoTrack);
// The inverse; index 0 with a logged error for a track without samples or duration.
quint32 frameIndexFromQTTime(const KPTime& time, const std::shared_ptr<KPTrack>& videoTrack);
std::shared_ptr<KPTrack> quickTimeVideoTrackAtIndex(const std::shared_ptr<KPMovie>& movie, quint32 index);
std::shared_ptr<KPTrack> firstVideoTrack(const std::shared_ptr<KPMovie>& movie);
std::shared_ptr<KPTrack> firstQuickTimeVideoTrack(const std::shared_ptr<KPMovie>& movie);
// The first timecode track labelled "sourceTC".
std::shared_ptr<KPTrack> sourceTimecodeTrack(const std::shared_ptr<KPMovie>& movie);
} // namespace KUTrackAccess_32bit
