#pragma once

#include "platform/media/KPAtom.h"
#include "platform/core/KPError.h"
#include "platform/media/KPMedia.h"

#include <QString>
#include <memory>
#include <mutex>
#include <optional>

// An open movie file: the descriptor, its size and the bytes of its first 'moov' atom.
struct KPMovieSource
{
    QString path;
    int fd = -1;
    qint64 fileSize = 0;
    QByteArray moov;
    // Without a descriptor (fd -1) the data lies here: the samples of a track added in memory,
    // which the next save appends to the file.
    QByteArray memory;

    ~KPMovieSource();
    // Reads exactly size bytes at offset; KPMovieErrorDamaged beyond the end of the file,
    // KPMovieErrorRead when the system fails.
    std::optional<QByteArray> readAt(qint64 offset, qint64 size, KPError* error) const;
};

struct KPSampleTable
{
    struct ChunkRun
    {
        quint32 firstChunk = 0;
        quint32 samplesPerChunk = 0;
        quint32 descriptionIndex = 0;
        qint64 firstSample = 0;
    };
    struct TimeRun
    {
        qint64 firstSample = 0;
        qint64 firstTime = 0;
        quint32 count = 0;
        quint32 delta = 0;
    };
    qint64 sampleCount = 0;
    quint32 constantSize = 0;
    QList<quint32> sizes;
    QList<qint64> chunkOffsets;
    QList<ChunkRun> chunkRuns;
    QList<TimeRun> timeRuns;
    qint64 totalDuration = 0;
};

struct KPMedia::Impl
{
    std::shared_ptr<const KPMovieSource> source;
    QString mediaType;
    qint32 timeScale = 0;
    qint64 duration = 0;
    quint16 language = 0;
    QList<KPEdit> edits;
    qint32 movieTimeScale = 0;
    // Atoms inside the source's 'moov' bytes; type 0 when absent.
    KPAtomBox stsd, stts, stsc, stsz, stco, co64, dref;
    // Given up front by the audio-file readers, whose media have no atoms.
    std::optional<QList<QByteArray>> presetDescriptions;
    std::optional<QList<KPDataReference>> presetReferences;

    mutable std::mutex lock;
    mutable std::optional<KPSampleTable> table;
};

class KPTrack;
// The track of a 'trak' atom whose payload lies in the source's moov bytes; none with an error
// (KPMovieErrorDamaged) when it is damaged.
std::shared_ptr<KPTrack> kpMovieTrackFromAtom(const std::shared_ptr<const KPMovieSource>& source, const KPAtomBox& trak,
                                              qint32 movieTimeScale, KPError* error);
