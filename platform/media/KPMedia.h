#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class KPError;

// One entry of a media's data-reference list. A self reference means the data is in the movie
// file itself (or, for an audio file opened as a movie, in that file).
struct KPDataReference
{
    quint32 type = 0;
    quint32 flags = 0;
    QByteArray data;

    bool isSelfReference() const { return flags & 1; }
};

// One edit of a track: a segment of the movie time line (in the movie time scale) showing media
// from a media time (-1: an empty edit) at a rate in 16.16 fixed point.
struct KPEdit
{
    qint64 segmentDuration = 0;
    qint64 mediaTime = 0;
    qint32 rate = 0x10000;
};

// Where one sample lies: its index from 0, file position and size, decode time and duration in
// the media time scale, and its sample description counted from 1.
struct KPMediaSample
{
    qint64 index = 0;
    qint64 fileOffset = 0;
    qint64 size = 0;
    qint64 decodeTime = 0;
    qint64 duration = 0;
    qint32 descriptionIndex = 0;
};

// The media of a track: its time scale and duration from 'mdhd', its sample descriptions, data
// references and sample table. The sample table is read from the file when first asked for;
// every size and count in it is checked against its atom, damage gives KPMovieErrorDamaged.
class KPMedia
{
public:
    struct Impl;
    explicit KPMedia(std::unique_ptr<Impl> impl);
    ~KPMedia();
    KPMedia(const KPMedia&) = delete;
    KPMedia& operator=(const KPMedia&) = delete;

    // The handler's media type ("vide", "soun", "tmcd", …).
    QString mediaType() const;
    qint32 timeScale() const;
    qint64 duration() const;
    // The display duration: 'mdhd''s duration.
    qint64 displayDuration() const;
    quint16 language() const;
    // The number of samples from the sample-size table's header; 0 when it can't be read.
    qint64 sampleCount(KPError* error = nullptr) const;

    // Each sample description from its size field on.
    std::optional<QList<QByteArray>> sampleDescriptions(KPError* error = nullptr) const;
    std::optional<QList<KPDataReference>> dataReferences(KPError* error = nullptr) const;

    // False with a null error when there is no such sample, with an error for a damaged table.
    bool sampleAtIndex(qint64 index, KPMediaSample* sample, KPError* error = nullptr) const;
    bool sampleAtTime(qint64 mediaTime, KPMediaSample* sample, KPError* error = nullptr) const;
    // The sample's bytes, read from the file through its data reference.
    std::optional<QByteArray> readSampleData(const KPMediaSample& sample, KPError* error = nullptr) const;

    // The media time shown at a movie time (in the movie time scale) through the track's edit
    // list; none inside an empty edit or past the last edit.
    std::optional<qint64> mediaTimeForMovieTime(qint64 movieTime) const;
    const QList<KPEdit>& edits() const;
    qint32 movieTimeScale() const;

private:
    friend class KPMovie;
    bool loadSampleTable(KPError* error) const;
    std::unique_ptr<Impl> d;
};
