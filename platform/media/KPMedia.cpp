/*
 * Finds and reads the samples of one track from the atoms of a movie's header. The sample atoms
 * are parsed together into a table of runs, which the index and time lookups search by bisection;
 * a time is first turned into an index, and the index into a file position, size and decode time.
 * That result is then handed to readSampleData, which checks where the data lives before reading.
 * The parsed table is shared state under the media's lock, while descriptions, references and
 * edits are read without it.
 */
#include "platform/media/KPMedia.h"

#include "platform/media/KPMediaTypes.h"
#include "platform/media/KPTime.h"
#include "platform/media/internal/KPMediaPrivate.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace {

// A sample read from a file larger than this is taken for damage, not for a real sample.
constexpr qint64 kpMediaLargestSample = qint64(1) << 30;

KPError kpMediaDamage(const KPMedia::Impl& d, const QString& reason)
{
    return kpMovieError(KPMovieErrorDamaged, d.source ? d.source->path : QString(), reason);
}

// Reads 'stco' (32-bit) and 'co64' (64-bit) alike, since they differ just in entry width. The
// count comes from the file, so it is checked against the atom before memory is reserved for it.
bool kpReadChunkOffsets(const QByteArray& moov, const KPAtomBox& box, bool wide, QList<qint64>& out)
{
    KPByteReader reader(moov, box);
    reader.skip(4);
    const quint32 count = reader.u32();
    if (!reader.canHold(count, wide ? 8 : 4))
        return false;
    out.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        const quint64 offset = wide ? reader.u64() : reader.u32();
        // A larger value would turn negative in the cast to qint64.
        if (offset > quint64(std::numeric_limits<qint64>::max()))
            return false;
        out.append(qint64(offset));
    }
    return reader.ok();
}

// Gives 0 without an 'stsd' and -1 when it is cut short. With either, loadSampleTable refuses any
// chunk run, because description indexes start at 1.
qint64 kpStsdEntryCount(const QByteArray& moov, const KPAtomBox& box)
{
    if (!box.type)
        return 0;
    KPByteReader reader(moov, box);
    reader.skip(4);
    const quint32 count = reader.u32();
    return reader.ok() ? qint64(count) : -1;
}

} // namespace

// A negative fd marks a source that reads from memory and has nothing to close.
KPMovieSource::~KPMovieSource()
{
    if (fd >= 0)
        ::close(fd);
}

// Returns exactly size bytes or an error, never a shorter array. It serves either the open file
// or, when fd is negative, the bytes held in memory.
std::optional<QByteArray> KPMovieSource::readAt(qint64 offset, qint64 size, KPError* error) const
{
    // Comparing size with what is left avoids offset + size, which could overflow. In a file of
    // 100 bytes, offset 90 with size 20 fails because 20 > 10. The offset test must come first so
    // that the subtraction can't go below zero.
    if (offset < 0 || size < 0 || offset > fileSize || size > fileSize - offset) {
        kpSetError(error, kpMovieError(KPMovieErrorDamaged, path, QStringLiteral("data lies beyond the end of the file")));
        return std::nullopt;
    }
    if (fd < 0) {
        // The memory may hold less than fileSize claims, and mid() would silently return a shorter
        // array.
        if (size > memory.size() - offset) {
            kpSetError(error, kpMovieError(KPMovieErrorDamaged, path, QStringLiteral("data lies beyond the end of the file")));
            return std::nullopt;
        }
        return memory.mid(offset, size);
    }
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 done = 0;
    // pread may deliver fewer bytes than asked, so the loop goes on from done. It leaves the
    // descriptor's file position alone, so reads at different offsets don't disturb each other. A
    // signal before any data repeats the call; a return of 0 means the file has become shorter
    // than fileSize and counts as damage, not as a read error.
    while (done < size) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            kpSetError(error, kpMovieError(n == 0 ? KPMovieErrorDamaged : KPMovieErrorRead, path,
                                           n == 0 ? QStringLiteral("the file ended early")
                                                  : QString::fromLocal8Bit(strerror(errno))));
            return std::nullopt;
        }
        done += n;
    }
    return bytes;
}

KPMedia::KPMedia(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
KPMedia::~KPMedia() = default;

QString KPMedia::mediaType() const { return d->mediaType; }
qint32 KPMedia::timeScale() const { return d->timeScale; }
qint64 KPMedia::duration() const { return d->duration; }
qint64 KPMedia::displayDuration() const { return d->duration; }
quint16 KPMedia::language() const { return d->language; }
const QList<KPEdit>& KPMedia::edits() const { return d->edits; }
qint32 KPMedia::movieTimeScale() const { return d->movieTimeScale; }

// Uses the parsed table if there is one, otherwise just the header of 'stsz', so asking for the
// count never builds the whole table. No 'stsz' gives 0 without an error.
qint64 KPMedia::sampleCount(KPError* error) const
{
    {
        std::lock_guard guard(d->lock);
        if (d->table)
            return d->table->sampleCount;
    }
    if (!d->stsz.type)
        return 0;
    KPByteReader reader(d->source->moov, d->stsz);
    // Skips version and flags and the constant sample size; the count follows.
    reader.skip(8);
    const quint32 count = reader.u32();
    if (!reader.ok()) {
        kpSetError(error, kpMediaDamage(*d, QStringLiteral("the sample-size table is cut short")));
        return 0;
    }
    return count;
}

// Preset descriptions take the place of the atom and are returned unchecked against it. A media
// without 'stsd' gives an empty list, which is not an error.
std::optional<QList<QByteArray>> KPMedia::sampleDescriptions(KPError* error) const
{
    if (d->presetDescriptions)
        return d->presetDescriptions;
    QList<QByteArray> result;
    if (!d->stsd.type)
        return result;
    const QByteArray& moov = d->source->moov;
    KPByteReader reader(moov, d->stsd);
    reader.skip(4);
    const quint32 count = reader.u32();
    // 16 bytes is the smallest entry: size, format, six reserved bytes and the data-reference
    // index.
    if (!reader.canHold(count, 16)) {
        kpSetError(error, kpMediaDamage(*d, QStringLiteral("the sample-description count exceeds its atom")));
        return std::nullopt;
    }
    for (quint32 i = 0; i < count; ++i) {
        const qint64 start = reader.position();
        const quint32 size = reader.u32();
        // The size counts its own four bytes, which are already read, so the rest must fit what
        // remains: an entry of 86 needs 82 more. The lower bound ensures that the index
        // readSampleData takes from byte 14 is there.
        if (!reader.ok() || size < 16 || qint64(size) - 4 > reader.remaining()) {
            kpSetError(error, kpMediaDamage(*d, QStringLiteral("a sample description overruns its atom")));
            return std::nullopt;
        }
        reader.skip(qint64(size) - 4);
        // Copies from start, not from the current position, so the size field stays part of the
        // description.
        result.append(moov.mid(start, size));
    }
    return result;
}

// Works like sampleDescriptions: presets first, an empty list without the atom. An entry has 12
// bytes of size, type, version and flags, then its own data.
std::optional<QList<KPDataReference>> KPMedia::dataReferences(KPError* error) const
{
    if (d->presetReferences)
        return d->presetReferences;
    QList<KPDataReference> result;
    if (!d->dref.type)
        return result;
    KPByteReader reader(d->source->moov, d->dref);
    reader.skip(4);
    const quint32 count = reader.u32();
    if (!reader.canHold(count, 12)) {
        kpSetError(error, kpMediaDamage(*d, QStringLiteral("the data-reference count exceeds its atom")));
        return std::nullopt;
    }
    for (quint32 i = 0; i < count; ++i) {
        const quint32 size = reader.u32();
        KPDataReference reference;
        reference.type = reader.u32();
        // The top byte is the version; the mask leaves the 24 flag bits that isSelfReference looks
        // at.
        reference.flags = reader.u32() & 0xFFFFFF;
        // Has to come before size - 12, which is unsigned: a size of 8 would wrap to 4294967292.
        if (size < 12 || !reader.ok()) {
            kpSetError(error, kpMediaDamage(*d, QStringLiteral("a data reference overruns its atom")));
            return std::nullopt;
        }
        reference.data = reader.bytes(size - 12);
        if (!reader.ok()) {
            kpSetError(error, kpMediaDamage(*d, QStringLiteral("a data reference overruns its atom")));
            return std::nullopt;
        }
        result.append(reference);
    }
    return result;
}

// Builds the table in a local and stores it only after all checks pass, so the lookups never see a
// partly filled one. After a failure nothing is kept, and the next call parses again and reports
// the damage again. The order matters: chunk runs are checked against the chunk offsets, and both
// coverage checks need the sample count.
bool KPMedia::loadSampleTable(KPError* error) const
{
    // Called with the lock held.
    if (d->table)
        return true;
    KPSampleTable table;
    const QByteArray& moov = d->source ? d->source->moov : QByteArray();
    auto damaged = [&](const char* reason) {
        kpSetError(error, kpMediaDamage(*d, QString::fromLatin1(reason)));
        return false;
    };
    if (d->stsz.type) {
        KPByteReader reader(moov, d->stsz);
        reader.skip(4);
        table.constantSize = reader.u32();
        const quint32 count = reader.u32();
        if (!reader.ok())
            return damaged("the sample-size table is cut short");
        table.sampleCount = count;
        // A constant size other than zero applies to all samples, so there is no list of sizes to
        // read and sizes stays empty.
        if (table.constantSize == 0) {
            if (!reader.canHold(count, 4))
                return damaged("the sample count exceeds the sample-size table");
            table.sizes.reserve(count);
            for (quint32 i = 0; i < count; ++i)
                table.sizes.append(reader.u32());
        }
    }
    // The 64-bit table wins when both are present.
    if (d->co64.type) {
        if (!kpReadChunkOffsets(moov, d->co64, true, table.chunkOffsets))
            return damaged("the chunk count exceeds the chunk-offset table");
    } else if (d->stco.type) {
        if (!kpReadChunkOffsets(moov, d->stco, false, table.chunkOffsets))
            return damaged("the chunk count exceeds the chunk-offset table");
    }
    const qint64 descriptionCount = kpStsdEntryCount(moov, d->stsd);
    if (d->stsc.type) {
        KPByteReader reader(moov, d->stsc);
        reader.skip(4);
        const quint32 count = reader.u32();
        if (!reader.canHold(count, 12))
            return damaged("the chunk-run count exceeds the sample-to-chunk table");
        table.chunkRuns.reserve(count);
        for (quint32 i = 0; i < count; ++i) {
            KPSampleTable::ChunkRun run;
            run.firstChunk = reader.u32();
            run.samplesPerChunk = reader.u32();
            run.descriptionIndex = reader.u32();
            // Chunks are numbered from 1. This bound lets sampleAtIndex use chunk - 1 as an index
            // into chunkOffsets.
            if (run.firstChunk == 0 || run.firstChunk > quint64(table.chunkOffsets.size()))
                return damaged("a chunk number lies beyond the chunk-offset table");
            // Strictly rising starts keep nextChunk - run.firstChunk positive below, and so keep
            // firstSample in order for the search.
            if (!table.chunkRuns.isEmpty() && run.firstChunk <= table.chunkRuns.last().firstChunk)
                return damaged("the chunk runs are out of order");
            // sampleAtIndex divides by this number.
            if (run.samplesPerChunk == 0)
                return damaged("a chunk run holds no samples");
            if (run.descriptionIndex == 0 || qint64(run.descriptionIndex) > descriptionCount)
                return damaged("a chunk run names a missing sample description");
            table.chunkRuns.append(run);
        }
    }
    // Where each run's samples begin, and whether the chunks hold every sample.
    qint64 covered = 0;
    // A run lasts until the next one starts, the final run through the last chunk. With 4 chunks,
    // a run from chunk 1 with 3 samples each and one from chunk 3 with 2 each start at samples 0
    // and 6, and covered ends at 10. The product is taken in 128 bits and capped, so huge counts
    // can't wrap to a small total.
    for (qsizetype i = 0; i < table.chunkRuns.size(); ++i) {
        KPSampleTable::ChunkRun& run = table.chunkRuns[i];
        run.firstSample = covered;
        const quint64 nextChunk = i + 1 < table.chunkRuns.size() ? table.chunkRuns[i + 1].firstChunk
                                                                 : quint64(table.chunkOffsets.size()) + 1;
        const __int128 samples = __int128(nextChunk - run.firstChunk) * run.samplesPerChunk;
        covered = qint64(std::min<__int128>(covered + samples, std::numeric_limits<qint64>::max()));
    }
    // Room for more samples than 'stsz' counts is accepted; too little is damage. Passing this
    // means that each valid index falls into some chunk run.
    if (covered < table.sampleCount)
        return damaged("the chunks hold fewer samples than the sample-size table");
    if (d->stts.type) {
        KPByteReader reader(moov, d->stts);
        reader.skip(4);
        const quint32 count = reader.u32();
        if (!reader.canHold(count, 8))
            return damaged("the time-to-sample count exceeds its atom");
        table.timeRuns.reserve(count);
        qint64 sample = 0;
        __int128 time = 0;
        // Stops once all samples have a time, so surplus entries are ignored. Runs of 2 samples at
        // 100 and 3 at 200 get the first times 0 and 200 and a total of 800.
        for (quint32 i = 0; i < count && sample < table.sampleCount; ++i) {
            KPSampleTable::TimeRun run;
            run.count = reader.u32();
            run.delta = reader.u32();
            run.firstSample = sample;
            run.firstTime = qint64(time);
            // Dropping empty runs keeps firstSample strictly rising, so one sample never matches
            // two runs.
            if (run.count == 0)
                continue;
            sample += run.count;
            time += __int128(run.count) * run.delta;
            if (time > std::numeric_limits<qint64>::max())
                return damaged("the sample durations overflow");
            table.timeRuns.append(run);
        }
        if (!reader.ok())
            return damaged("the time-to-sample table is cut short");
        table.totalDuration = qint64(time);
    }
    // Counted outside the block above so that a media with samples but no 'stts' at all is refused
    // as well.
    qint64 timed = 0;
    for (const KPSampleTable::TimeRun& run : table.timeRuns)
        timed += run.count;
    if (timed < table.sampleCount)
        return damaged("the time-to-sample table covers fewer samples than the media holds");
    d->table = std::move(table);
    return true;
}

// Finds the chunk run for the position and the time run for the duration, both by bisection. An
// index out of range returns false and leaves error alone, which tells it apart from a damaged
// table. sample may be null to ask just whether the sample exists.
bool KPMedia::sampleAtIndex(qint64 index, KPMediaSample* sample, KPError* error) const
{
    std::lock_guard guard(d->lock);
    if (!loadSampleTable(error))
        return false;
    const KPSampleTable& table = *d->table;
    if (index < 0 || index >= table.sampleCount)
        return false;
    auto run = std::upper_bound(table.chunkRuns.cbegin(), table.chunkRuns.cend(), index,
                                [](qint64 i, const KPSampleTable::ChunkRun& r) { return i < r.firstSample; });
    // upper_bound gives the first run that starts after index, so the one before it holds the
    // sample. Stepping back is valid because the loaded table covers index and its first run
    // starts at sample 0.
    --run;
    const qint64 within = index - run->firstSample;
    // With runs starting at samples 0 (chunk 1, 3 per chunk) and 6 (chunk 3, 2 per chunk), index 7
    // has within 1, which gives chunk 3 and inChunk 1. Its offset is that of chunk 3 plus the size
    // of sample 6.
    const qint64 chunk = qint64(run->firstChunk) + within / run->samplesPerChunk;
    const qint64 inChunk = within % run->samplesPerChunk;
    qint64 offset = table.chunkOffsets[qsizetype(chunk - 1)];
    if (table.constantSize) {
        offset += inChunk * qint64(table.constantSize);
    } else {
        // Offsets past any file are caught when the sample is read; this only keeps the sum finite.
        for (qint64 i = index - inChunk; i < index && offset < (qint64(1) << 62); ++i)
            offset += table.sizes[qsizetype(i)];
    }
    auto timeRun = std::upper_bound(table.timeRuns.cbegin(), table.timeRuns.cend(), index,
                                    [](qint64 i, const KPSampleTable::TimeRun& r) { return i < r.firstSample; });
    --timeRun;
    KPMediaSample result;
    result.index = index;
    result.fileOffset = offset;
    result.size = table.constantSize ? table.constantSize : table.sizes[qsizetype(index)];
    result.duration = timeRun->delta;
    // With runs of 2 samples at 100 and 3 at 200, index 3 decodes at 200 + (3 - 2) * 200 = 400.
    result.decodeTime = timeRun->firstTime + (index - timeRun->firstSample) * qint64(timeRun->delta);
    result.descriptionIndex = qint32(run->descriptionIndex);
    if (sample)
        *sample = result;
    return true;
}

// Turns the time into an index under the lock, then leaves the rest to sampleAtIndex. The inner
// block releases the lock first because sampleAtIndex takes it itself; the table can't change in
// between, as loadSampleTable keeps one that exists.
bool KPMedia::sampleAtTime(qint64 mediaTime, KPMediaSample* sample, KPError* error) const
{
    qint64 index = -1;
    {
        std::lock_guard guard(d->lock);
        if (!loadSampleTable(error))
            return false;
        const KPSampleTable& table = *d->table;
        if (mediaTime < 0 || mediaTime >= table.totalDuration || table.timeRuns.isEmpty())
            return false;
        // Zero-length runs share firstTime with the run after them, and stepping back from
        // upper_bound lands on the last of these.
        auto run = std::upper_bound(table.timeRuns.cbegin(), table.timeRuns.cend(), mediaTime,
                                    [](qint64 t, const KPSampleTable::TimeRun& r) { return t < r.firstTime; });
        --run;
        // A run of zero-length samples shows nothing; the time belongs to the next run.
        if (run->delta == 0)
            return false;
        // The division rounds down to the sample being shown: with runs of 2 at 100 and 3 at 200,
        // time 450 gives 2 + (450 - 200) / 200 = 3.
        index = run->firstSample + (mediaTime - run->firstTime) / run->delta;
        // The last time run may count more samples than the media has, so a time below
        // totalDuration can still lie past the last sample.
        if (index >= table.sampleCount)
            return false;
    }
    return sampleAtIndex(index, sample, error);
}

// Goes from the sample's description to its data reference and reads only when that leads to the
// movie file itself. Data in another file is reported as unsupported, not as damage.
std::optional<QByteArray> KPMedia::readSampleData(const KPMediaSample& sample, KPError* error) const
{
    if (!d->source) {
        kpSetError(error, kpMovieError(KPMovieErrorRead, QString(), QStringLiteral("the media has no file")));
        return std::nullopt;
    }
    if (sample.size > kpMediaLargestSample) {
        kpSetError(error, kpMediaDamage(*d, QStringLiteral("a sample is larger than any real sample")));
        return std::nullopt;
    }
    const std::optional<QList<QByteArray>> descriptions = sampleDescriptions(error);
    const std::optional<QList<KPDataReference>> references = dataReferences(error);
    if (!descriptions || !references)
        return std::nullopt;
    if (sample.descriptionIndex >= 1 && sample.descriptionIndex <= descriptions->size()) {
        KPByteReader reader(descriptions->at(sample.descriptionIndex - 1));
        // Passes over the size, the format and six reserved bytes to reach the 16-bit
        // data-reference index, counted from 1.
        reader.skip(14);
        const quint16 referenceIndex = reader.u16();
        // Index 0 is what some writers leave before the sample is added; it means this file.
        if (referenceIndex > references->size()) {
            kpSetError(error, kpMediaDamage(*d, QStringLiteral("a sample description names a missing data reference")));
            return std::nullopt;
        }
        if (referenceIndex >= 1 && !references->at(referenceIndex - 1).isSelfReference()) {
            kpSetError(error, kpMovieError(KPMovieErrorUnsupported, d->source->path,
                                           QStringLiteral("the sample lies in another file")));
            return std::nullopt;
        }
    }
    return d->source->readAt(sample.fileOffset, sample.size, error);
}

// Walks the edits in order, with start as the movie time at which the current one begins. Segments
// are half-open: a time equal to an edit's end belongs to the next edit. Without an edit list the
// media plays from its start, so just the time scale is converted.
std::optional<qint64> KPMedia::mediaTimeForMovieTime(qint64 movieTime) const
{
    if (movieTime < 0)
        return std::nullopt;
    if (d->edits.isEmpty())
        return kpRescaleTimeValue(movieTime, d->movieTimeScale, d->timeScale);
    qint64 start = 0;
    for (const KPEdit& edit : d->edits) {
        if (edit.segmentDuration > 0 && movieTime - start < edit.segmentDuration) {
            if (edit.mediaTime < 0)
                return std::nullopt;
            // At rate 0 the edit holds one media time for its whole length.
            if (edit.rate == 0)
                return edit.mediaTime;
            const qint64 offset = kpRescaleTimeValue(movieTime - start, d->movieTimeScale, d->timeScale);
            // Scales by the 16.16 rate, where 0x10000 is normal speed. With movie scale 600 and
            // media scale 24000, 300 units into an edit make an offset of 12000; at rate 0x8000
            // this becomes 6000, added to the edit's media time.
            return edit.mediaTime + kpRescaleTimeValue(offset, 0x10000, edit.rate);
        }
        if (edit.segmentDuration > 0)
            start += edit.segmentDuration;
    }
    return std::nullopt;
}
