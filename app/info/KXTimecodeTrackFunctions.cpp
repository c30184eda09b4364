/*
 * Reads, shows, hides and removes the timecode tracks of a movie. The readers and the display
 * toggle work on the first track of the timecode media type, and reading goes through the media
 * handler of that track. The display state is kept in a map shared by the whole program, seeded
 * from the track's enabled state when first asked for. Removal clears the references other tracks
 * hold before it takes each timecode track out.
 */
#include "app/info/KXTimecodeTrackFunctions.h"

#include "platform/media/KPMovie.h"
#include "platform/media/KPTimeCode.h"
#include "platform/media/KPTrack.h"
#include "quicktime/32/KQTimecodeReading.h"

#include <map>

namespace {

constexpr qint32 kKXTimecodeParamErr = -50;
const QString kKXTimecodeMediaType = QStringLiteral("tmcd");

// The show-timecode flags of the tracks seen so far. A track is known by its address while it
// lives; an entry whose track has gone is dropped when found.
struct KXTimecodeDisplayFlag
{
    std::weak_ptr<KPTrack> track;
    bool shown = false;
};

// Nothing locks this map, so callers must stay on one thread.
std::map<const KPTrack*, KXTimecodeDisplayFlag>& kxTimecodeDisplayFlags()
{
    static std::map<const KPTrack*, KXTimecodeDisplayFlag> flags;
    return flags;
}

// Needs a non-null track. The returned reference stays valid while other entries come and go, as
// std::map does not move its elements.
bool& kxTimecodeDisplayFlag(const std::shared_ptr<KPTrack>& track)
{
    auto& flags = kxTimecodeDisplayFlags();
    // Dropping entries of dead tracks before the lookup keeps a new track at a reused address from
    // inheriting an old flag.
    for (auto it = flags.begin(); it != flags.end();)
        it = it->second.track.expired() ? flags.erase(it) : std::next(it);
    auto it = flags.find(track.get());
    // The enabled state is read only when the entry is made; later changes made elsewhere do not
    // reach the flag.
    if (it == flags.end() || it->second.track.lock() != track)
        it = flags.insert_or_assign(track.get(), KXTimecodeDisplayFlag{track, track->isEnabled()}).first;
    return it->second.shown;
}

} // namespace

namespace KXTimecodeTrackFunctions {

std::shared_ptr<KPTrack> firstTimecodeTrack(const std::shared_ptr<KPMovie>& movie)
{
    // A null movie gives a null track, so the functions built on this one need no check of their
    // own.
    if (!movie)
        return nullptr;
    const QList<std::shared_ptr<KPTrack>> tracks = movie->tracksOfMediaType(kKXTimecodeMediaType);
    return tracks.isEmpty() ? nullptr : tracks.first();
}

bool movieHasTimecodeTrack(const std::shared_ptr<KPMovie>& movie)
{
    return firstTimecodeTrack(movie) != nullptr;
}

std::shared_ptr<KPTimeCodeMediaHandler> timecodeMediaHandler(const std::shared_ptr<KPMovie>& movie)
{
    const std::shared_ptr<KPTrack> track = firstTimecodeTrack(movie);
    // A track without media counts as having no handler, which the callers report as no value.
    if (!track || !track->media())
        return nullptr;
    return KPTimeCodeMediaHandler::handlerForTrack(track);
}

std::optional<QString> timecodeStringOfMovie(const std::shared_ptr<KPMovie>& movie)
{
    const std::shared_ptr<KPTimeCodeMediaHandler> handler = timecodeMediaHandler(movie);
    if (!handler)
        return std::nullopt;
    KPTimeCodeDef definition;
    KPTimeCodeRecord record;
    // The frame and source reference are not needed here, so null is passed for them.
    if (handler->currentTimeCode(&definition, &record, nullptr, nullptr) != KPTimeCodeNoErr)
        return std::nullopt;
    QString text;
    if (KPTimeCodeMediaHandler::timeCodeToString(definition, record, &text) != KPTimeCodeNoErr)
        return std::nullopt;
    return text.left(255);
}

std::optional<QString> reelNameOfMovie(const std::shared_ptr<KPMovie>& movie)
{
    const std::shared_ptr<KPTimeCodeMediaHandler> handler = timecodeMediaHandler(movie);
    if (!handler)
        return std::nullopt;
    KPUserData sourceReference;
    if (handler->currentTimeCode(nullptr, nullptr, nullptr, &sourceReference) != KPTimeCodeNoErr)
        return std::nullopt;
    // Mac Roman has one byte a character: at most 255 bytes are 255 characters.
    const std::optional<QString> name = kqSourceName(sourceReference);
    // A readable record without a name gives this fixed text, whereas a missing handler or failed
    // read gives no value at all.
    if (!name || name->isEmpty())
        return QStringLiteral("No Source Name");
    return name->left(255);
}

void toggleTimecodeDisplay(const std::shared_ptr<KPMovie>& movie)
{
    const std::shared_ptr<KPTrack> track = firstTimecodeTrack(movie);
    if (!track || !timecodeMediaHandler(movie))
        return;
    // A reference into the map, so the flip below is remembered. For a track first seen enabled
    // the flag starts as true, and the first toggle disables it.
    bool& shown = kxTimecodeDisplayFlag(track);
    shown = !shown;
    movie->setTrackEnabled(track, shown);
}

bool isTimecodeDisplayShown(const std::shared_ptr<KPMovie>& movie)
{
    const std::shared_ptr<KPTrack> track = firstTimecodeTrack(movie);
    // Asking also creates the entry, which fixes the flag at the track's state at that moment.
    return track && kxTimecodeDisplayFlag(track);
}

void removeTimecodeTracks(const std::shared_ptr<KPMovie>& movie)
{
    if (!movie)
        return;
    // The first track is looked up afresh on each pass, since the previous one has just been
    // removed; the loop ends when none is left.
    while (const std::shared_ptr<KPTrack> track = firstTimecodeTrack(movie)) {
        deleteTrackReferencesTo(movie->tracks(), track);
        // removeTrack also drops any reference left; a refusal would loop for ever.
        if (!movie->removeTrack(track))
            return;
    }
}

qint32 deleteTrackReferencesTo(const std::optional<QList<std::shared_ptr<KPTrack>>>& tracks,
                               const std::shared_ptr<KPTrack>& timecodeTrack)
{
    if (!tracks || !timecodeTrack)
        return kKXTimecodeParamErr;
    // Stays 0 when no reference matches; otherwise it holds the outcome of the last matching
    // deletion.
    qint32 result = 0;
    for (const std::shared_ptr<KPTrack>& track : *tracks) {
        if (!track || track == timecodeTrack)
            continue;
        const std::shared_ptr<KPMovie> movie = track->movie();
        for (const quint32 type : track->referenceTypes()) {
            // Reference indexes start at 1, and going downwards keeps a deletion from shifting
            // entries still to be checked. With IDs 5, 7, 5 and timecode track 5, index 3 is
            // deleted first, 2 is skipped and 1 is still the other match.
            for (qsizetype index = track->referencedTrackIDs(type).size(); index >= 1; --index) {
                if (track->referencedTrackIDs(type).value(index - 1) != timecodeTrack->trackID())
                    continue;
                result = movie && movie->deleteTrackReference(track, type, index) ? 0 : kKXTimecodeParamErr;
            }
        }
    }
    return result;
}

} // namespace KXTimecodeTrackFunctions
