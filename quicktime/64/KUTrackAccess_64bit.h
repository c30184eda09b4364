#pragma once

#include <QList>
#include <memory>

class KPMovie;
class KPTrack;

// QTMovie(KUTrackAccess_64bit)
namespace KUTrackAccess_64bit {
QList<std::shared_ptr<KPTrack>> videoTracks(const std::shared_ptr<KPMovie>& movie);
QList<std::shared_ptr<KPTrack>> timecodeTracks(const std::shared_ptr<KPMovie>& movie);
// None when the index is not below the number of video tracks.
std::shared_ptr<KPTrack> QTVideoTrackAtIndex(const std::shared_ptr<KPMovie>& movie, quint64 index);
std::shared_ptr<KPTrack> firstQTVideoTrack(const std::shared_ptr<KPMovie>& movie);
} // namespace KUTrackAccess_64bit
