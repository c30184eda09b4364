#pragma once

#include "platform/media/KPMetadata.h"
#include "platform/media/KPTime.h"
#include "platform/media/KPUserData.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <memory>

class KPError;
class KPTrack;
struct KPMovieSource;
struct KPNewTrack;

// A QuickTime or ISO movie file read at the atom level, or an audio file (WAV, BWF, AIFF, AIFC)
// presented as a movie of one sound track. Opening reads 'ftyp' and the first 'moov' only,
// wherever it sits, and seeks over 'mdat'; sample tables are read when first asked for.
class KPMovie : public std::enable_shared_from_this<KPMovie>
{
public:
    // Errors of KPMovieErrorDomain: 2 no such file, 3 not a movie, 4 damaged, 5 unsupported
    // layout (fragmented movies), 6 read error.
    static std::shared_ptr<KPMovie> movieWithFile(const QString& path, KPError* error);
    ~KPMovie();

    QString filePath() const;
    qint32 timeScale() const { return mTimeScale; }
    qint64 duration() const { return mDuration; }
    KPTime durationTime() const { return kpMakeTime(mDuration, mTimeScale); }
    // The largest 'tkhd' width and height among enabled video tracks.
    QSizeF naturalSize() const;
    // Starts from 'mvhd''s current-time field.
    KPTime currentTime() const { return mCurrentTime; }
    void setCurrentTime(const KPTime& time) { mCurrentTime = time; }

    const QList<std::shared_ptr<KPTrack>>& tracks() const { return mTracks; }
    QList<std::shared_ptr<KPTrack>> tracksOfMediaType(const QString& mediaType) const;
    std::shared_ptr<KPTrack> trackWithID(qint32 trackID) const;
    // 'moov/meta', then 'moov/udta/meta'; only keys of the 'mdta' namespace.
    const KPMetadataContainer& metadata() const { return mMetadata; }
    const KPUserData& userData() const { return mUserData; }
    QByteArray majorBrand() const { return mMajorBrand; }

    // Where the 'moov' atom that was read lies in the file (0 and 0 for audio files).
    qint64 movieAtomOffset() const { return mMoovOffset; }
    qint64 movieAtomSize() const { return mMoovSize; }

    // Editing in memory; updateMovieFile writes the result into the file.
    bool isEditable() const { return mEditable; }
    void setEditable(bool editable) { mEditable = editable; }
    bool isIdling() const { return mIdling; }
    void setIdling(bool idling) { mIdling = idling; }
    // Rescales the movie and track durations, the edits and the current time; media time
    // scales stay. False, changing nothing, when the scale is not positive or a rescaled value
    // does not fit its 32-bit field.
    bool setTimeScale(qint32 timeScale);
    // A new track with the next free track ID, after the existing ones; none with an error
    // (KPMovieErrorDomain 5) when the description is incoherent or the movie is an audio file.
    std::shared_ptr<KPTrack> addTrack(const KPNewTrack& description, KPError* error);
    // A track of another movie added to this one, its media shown from media time 0 for the
    // duration (in this movie's time scale) from insertTime on: its sample descriptions and
    // sample table as they are, its data reference an alias record of the other movie's file
    // when the data lies in that file, otherwise the reference as it is.
    std::shared_ptr<KPTrack> addTrackReferringTo(const std::shared_ptr<KPTrack>& source, qint64 insertTime,
                                                 qint64 duration, KPError* error);
    // Drops the track and every track reference naming it.
    bool removeTrack(const std::shared_ptr<KPTrack>& track);
    // Appends the target's ID to the source track's reference list of the type.
    bool addTrackReference(const std::shared_ptr<KPTrack>& track, quint32 type, const std::shared_ptr<KPTrack>& target);
    // Drops the index-th reference (from 1) of the type from the track's list, and the type with
    // its last reference. False, changing nothing, for a track of another movie or no such
    // reference.
    bool deleteTrackReference(const std::shared_ptr<KPTrack>& track, quint32 type, qsizetype index);
    // Sets bit 0 of the track's 'tkhd' flags.
    bool setTrackEnabled(const std::shared_ptr<KPTrack>& track, bool enabled);
    // Saves in place: never moves or rewrites 'mdat'. Appends a new 'mdat' with the new samples
    // and the new 'moov', syncs, turns the old 'moov' into 'free' with one 4-byte write and
    // syncs again; a failure truncates what was appended. Afterwards the movie is read anew
    // from the file. Errors of KPMovieErrorDomain: 4 the file changed, 5 a layout that can't
    // be saved in place, 7 a write error.
    bool updateMovieFile(KPError* error);

private:
    KPMovie() = default;
    static std::shared_ptr<KPMovie> openMovieFile(const std::shared_ptr<KPMovieSource>& source, KPError* error);
    static std::shared_ptr<KPMovie> openAudioFile(const std::shared_ptr<KPMovieSource>& source,
                                                  const QByteArray& head, bool* recognised, KPError* error);
    bool readMovieAtom(KPError* error);
    void adoptTracks();
    QByteArray buildMovieAtom(qint64 appendedDataOffset, QByteArray* appendedData, KPError* error) const;
    bool takeContentsOf(KPMovie& other);

    std::shared_ptr<KPMovieSource> mSource;
    qint32 mTimeScale = 0;
    qint64 mDuration = 0;
    KPTime mCurrentTime;
    QList<std::shared_ptr<KPTrack>> mTracks;
    KPMetadataContainer mMetadata;
    KPUserData mUserData;
    QByteArray mMajorBrand;
    qint64 mMoovOffset = 0;
    qint64 mMoovSize = 0;
    qint64 mMoovHeaderSize = 8;
    bool mEditable = false;
    bool mIdling = true;
    bool mTimeScaleChanged = false;
};
