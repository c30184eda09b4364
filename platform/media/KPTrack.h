#pragma once

#include "platform/media/KPTime.h"
#include "platform/media/KPUserData.h"

#include <QList>
#include <QMap>
#include <QString>
#include <memory>

#include "platform/media/KPMedia.h"

class KPMovie;
struct KPNewTrack;

// What a track's atoms say: 'tkhd', 'edts', 'tref', 'udta'.
struct KPTrackHeader
{
    bool hasHeader = false;
    qint32 trackID = 0;
    quint32 flags = 0;
    qint64 duration = 0;
    qint32 width = 0;
    qint32 height = 0;
};

// One track of a movie, in the movie's time scale.
class KPTrack
{
public:
    KPTrack(const KPTrackHeader& header, QList<KPEdit> edits, QMap<quint32, QList<qint32>> references,
            KPUserData userData, std::shared_ptr<KPMedia> media, qint32 movieTimeScale);
    ~KPTrack();

    qint32 trackID() const { return mHeader.trackID; }
    bool hasHeader() const { return mHeader.hasHeader; }
    bool isEnabled() const { return mHeader.flags & 1; }
    // "vide", "soun", "tmcd", …; empty for a track without media.
    QString mediaType() const;
    // 'tkhd''s width and height in 16.16 fixed point.
    qint32 width() const { return mHeader.width; }
    qint32 height() const { return mHeader.height; }
    qint64 duration() const { return mHeader.duration; }
    // Start = the leading empty edits, duration = the rest of the track, in the movie time
    // scale; all zero for a track without header.
    KPTimeRange range() const;
    const QList<KPEdit>& edits() const;
    const KPUserData& userData() const { return mUserData; }
    // The track IDs a reference type ('tmcd', 'chap', …) points to, in file order.
    QList<qint32> referencedTrackIDs(quint32 type) const { return mReferences.value(type); }
    QList<quint32> referenceTypes() const { return mReferences.keys(); }
    std::shared_ptr<KPMedia> media() const { return mMedia; }
    std::shared_ptr<KPMovie> movie() const { return mMovie.lock(); }
    qint32 movieTimeScale() const { return mMovieTimeScale; }

private:
    friend class KPMovie;
    // The ordinal of the track's 'trak' among those of the 'moov' read; -1 for a new track.
    qint32 mSourceIndex = -1;
    std::shared_ptr<const KPNewTrack> mNewTrack;
    KPTrackHeader mHeader;
    QList<KPEdit> mEdits;
    QMap<quint32, QList<qint32>> mReferences;
    KPUserData mUserData;
    std::shared_ptr<KPMedia> mMedia;
    qint32 mMovieTimeScale = 0;
    std::weak_ptr<KPMovie> mMovie;
};
