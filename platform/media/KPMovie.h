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

private:
    KPMovie() = default;
    static std::shared_ptr<KPMovie> openMovieFile(const std::shared_ptr<KPMovieSource>& source, KPError* error);
    static std::shared_ptr<KPMovie> openAudioFile(const std::shared_ptr<KPMovieSource>& source,
                                                  const QByteArray& head, bool* recognised, KPError* error);
    bool readMovieAtom(KPError* error);
    void adoptTracks();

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
};
