#pragma once

#include "platform/media/KPMedia.h"
#include "platform/media/KPUserData.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

// The media and sample table of a track that KPMovie::addTrack creates. The sample table is
// written as given ('stsd', 'stts', 'stsc', 'stsz', 'stco' or 'co64'); with appendedData its
// chunk offsets count from the start of that data, which the next save appends in a new
// 'mdat', otherwise they are offsets into the file of the data reference.
struct KPNewTrackSamples
{
    struct TimeRun
    {
        quint32 count = 0;
        quint32 delta = 0;
    };
    struct ChunkRun
    {
        quint32 firstChunk = 1;
        quint32 samplesPerChunk = 0;
        quint32 descriptionIndex = 1;
    };
    // Each sample description from its size field on.
    QList<QByteArray> descriptions;
    quint32 constantSize = 0;
    quint32 sampleCount = 0;
    // One size per sample when constantSize is 0.
    QList<quint32> sizes;
    QList<TimeRun> timeRuns;
    QList<ChunkRun> chunkRuns;
    QList<qint64> chunkOffsets;
    QByteArray appendedData;
};

struct KPNewTrack
{
    QString mediaType;
    // 'tkhd' flags: 1 enabled, 2 in movie.
    quint32 flags = 3;
    // 16.16 fixed point.
    qint32 width = 0;
    qint32 height = 0;
    // 8.8 fixed point.
    qint16 volume = 0;
    qint32 mediaTimeScale = 0;
    qint64 mediaDuration = 0;
    quint16 language = 0;
    QByteArray handlerName;
    // The media information header atom, whole ('vmhd', 'smhd', 'gmhd').
    QByteArray mediaInformationHeader;
    // Flags 1 (a self reference) for data in the movie file.
    KPDataReference dataReference;
    KPNewTrackSamples samples;
    // In the movie time scale.
    QList<KPEdit> edits;
    KPUserData userData;
};

// The steps of KPMovie::updateMovieFile, for the crash tests: the hook runs after each one.
enum class KPMovieSaveStep {
    SizedLastAtom = 1,
    Appended,
    SyncedAppend,
    FlippedOldMovie,
    SyncedFlip,
};
// One hook for the process; an empty function removes it.
void kpSetMovieSaveStepHook(std::function<void(KPMovieSaveStep)> hook);
