#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <optional>

class KPMovie;
class KPTimeCodeMediaHandler;
class KPTrack;

// Free functions over a movie's timecode tracks (its tracks of media type "tmcd", in the
// movie's order). They change the movie in memory; saving is the caller's updateMovieFile.
// Every function accepts a null movie. Main thread.
namespace KXTimecodeTrackFunctions {
std::shared_ptr<KPTrack> firstTimecodeTrack(const std::shared_ptr<KPMovie>& movie);
bool movieHasTimecodeTrack(const std::shared_ptr<KPMovie>& movie);
// The handler of the first timecode track's media; none without such a track or media.
std::shared_ptr<KPTimeCodeMediaHandler> timecodeMediaHandler(const std::shared_ptr<KPMovie>& movie);
// The timecode at the movie's current time; none on any error.
std::optional<QString> timecodeStringOfMovie(const std::shared_ptr<KPMovie>& movie);
// The 'name' text of the current timecode's source reference (Mac Roman), "No Source Name"
// when it has none; none when the timecode can't be read.
std::optional<QString> reelNameOfMovie(const std::shared_ptr<KPMovie>& movie);
// Flips the show-timecode display flag of the first timecode track and enables the track
// exactly when the flag is set. The flag lives in memory per track, starting from the track's
// enabled bit; the sample description is never touched.
void toggleTimecodeDisplay(const std::shared_ptr<KPMovie>& movie);
// Whether the first timecode track shows its timecode (false without one).
bool isTimecodeDisplayShown(const std::shared_ptr<KPMovie>& movie);
// Removes every timecode track and every reference to one.
void removeTimecodeTracks(const std::shared_ptr<KPMovie>& movie);
// Removes from each listed track (but the timecode track itself) every reference of any type
// to the timecode track. -50 when the list is missing or the track is null; otherwise the code
// of the last deletion (-50 when the movie refused it), 0 when nothing was deleted.
qint32 deleteTrackReferencesTo(const std::optional<QList<std::shared_ptr<KPTrack>>>& tracks,
                               const std::shared_ptr<KPTrack>& timecodeTrack);
} // namespace KXTimecodeTrackFunctions
