/*
 * Holds what was read of one track and derives from its edits and header where its content starts
 * and how long it lasts.
 */
#include "platform/media/KPTrack.h"

#include "platform/media/KPMedia.h"

KPTrack::KPTrack(const KPTrackHeader& header, QList<KPEdit> edits, QMap<quint32, QList<qint32>> references,
                 KPUserData userData, std::shared_ptr<KPMedia> media, qint32 movieTimeScale)
    : mHeader(header), mEdits(std::move(edits)), mReferences(std::move(references)), mUserData(std::move(userData)),
      mMedia(std::move(media)), mMovieTimeScale(movieTimeScale)
{
}

KPTrack::~KPTrack() = default;

QString KPTrack::mediaType() const
{
    return mMedia ? mMedia->mediaType() : QString();
}

const QList<KPEdit>& KPTrack::edits() const
{
    return mEdits;
}

KPTimeRange KPTrack::range() const
{
    if (!mHeader.hasHeader)
        return {};
    qint64 start = 0;
    qint64 editTotal = 0;
    bool leading = true;
    for (const KPEdit& edit : mEdits) {
        // Empty edits have a negative media time, and only those before the first other edit move
        // the start: 100 empty, 400 media and 50 empty give start 100 and total 550.
        if (leading && edit.mediaTime < 0)
            start += edit.segmentDuration;
        else
            leading = false;
        editTotal += edit.segmentDuration;
    }
    const qint64 total = mHeader.duration > 0 ? mHeader.duration : editTotal;
    // The clamp covers a header duration shorter than the leading empty edits.
    return KPTimeRange{kpMakeTime(start, mMovieTimeScale), kpMakeTime(qMax<qint64>(0, total - start), mMovieTimeScale)};
}
