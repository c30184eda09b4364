/*
 * Edits a QuickTime movie in memory and saves it back into its own file. Tracks, references, flags
 * and the time scale change on the KPMovie and its KPTrack objects, and the file stays untouched
 * until updateMovieFile. That method has buildMovieAtom assemble a new 'moov' from the bytes read
 * at opening plus the present state of the tracks, appends it after any new sample data, and then
 * turns the old 'moov' into a 'free' atom. The order of writes and syncs matters: the old movie
 * atom must stay valid until the appended one has been synced. After a save the object takes over
 * the contents of the freshly reopened file, so offsets and track indexes match what is on disk.
 */
#include "platform/media/KPMovie.h"

#include "platform/media/KPMediaTypes.h"
#include "platform/media/KPMovieEditing.h"
#include "platform/media/KPTrack.h"
#include "platform/media/internal/KPMediaPrivate.h"

#include <QDateTime>
#include <QFile>
#include <QSysInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Seconds between the movie epoch (1904-01-01) and the Unix epoch.
constexpr qint64 kpMovieWriteEpochOffset = 2082844800;

// Guards the hook below. As a function-local static, the mutex is constructed on first use, so it
// does not depend on the initialization order of other globals.
std::mutex& kpMovieSaveHookLock()
{
    static std::mutex lock;
    return lock;
}

// Read or assign the returned reference only while holding kpMovieSaveHookLock.
std::function<void(KPMovieSaveStep)>& kpMovieSaveHook()
{
    static std::function<void(KPMovieSaveStep)> hook;
    return hook;
}

// The hook is copied under the lock and called after its release, so a hook may itself call
// kpSetMovieSaveStepHook without deadlocking on the non-recursive mutex.
void kpMovieSaveStepDone(KPMovieSaveStep step)
{
    std::function<void(KPMovieSaveStep)> hook;
    {
        std::lock_guard guard(kpMovieSaveHookLock());
        hook = kpMovieSaveHook();
    }
    if (hook)
        hook(step);
}

void kpw16(QByteArray& out, quint16 v)
{
    out.append(char(v >> 8)).append(char(v));
}

// Atom fields are big-endian, so the high byte goes first on any host: 0x01020304 becomes the
// bytes 01 02 03 04.
void kpw32(QByteArray& out, quint32 v)
{
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

void kpw64(QByteArray& out, quint64 v)
{
    kpw32(out, quint32(v >> 32));
    kpw32(out, quint32(v));
}

// Overwrites four bytes in place, high byte first, for headers whose size must not change. The
// caller has to make sure that at + 4 lies within the array.
void kpwPut32(QByteArray& out, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = char(v >> (24 - 8 * i));
}

void kpwPut64(QByteArray& out, qsizetype at, quint64 v)
{
    kpwPut32(out, at, quint32(v >> 32));
    kpwPut32(out, at + 4, quint32(v));
}

// The size field counts its own eight header bytes: a 4-byte payload gives a size of 12. The field
// has 32 bits, so this form is for metadata atoms; updateMovieFile writes the 'mdat' header itself
// because sample data can be larger.
QByteArray kpwAtom(quint32 type, const QByteArray& payload)
{
    QByteArray out;
    out.reserve(payload.size() + 8);
    kpw32(out, quint32(payload.size() + 8));
    kpw32(out, type);
    return out.append(payload);
}

// The version sits in the top byte of versionFlags and the flags in the lower three, so 0x01000000
// means version 1 with no flags.
QByteArray kpwFullAtom(quint32 type, quint32 versionFlags, const QByteArray& payload)
{
    QByteArray body;
    kpw32(body, versionFlags);
    return kpwAtom(type, body.append(payload));
}

// Accepts 0 to 4294967295 inclusive. Negative values fail too, so callers that choose a field
// width by this test write them in the 64-bit form.
bool kpwFits32(qint64 value)
{
    return value >= 0 && value <= qint64(std::numeric_limits<quint32>::max());
}

// The identity matrix. The first two columns are 16.16 fixed point, where 1.0 is 0x10000, and the
// last is 2.30, where 1.0 is 0x40000000.
QByteArray kpwMatrix()
{
    QByteArray out;
    const quint32 matrix[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
    for (quint32 v : matrix)
        kpw32(out, v);
    return out;
}

QByteArray kpwEditAtom(const QList<KPEdit>& edits)
{
    // One version covers the whole list, so every edit is examined before the first is written.
    // The media time is signed, hence its lower limit: a media time of 3000000000 exceeds
    // 2147483647 and turns all entries from 12 bytes into 20.
    bool wide = false;
    for (const KPEdit& edit : edits)
        wide = wide || !kpwFits32(edit.segmentDuration) || edit.mediaTime > std::numeric_limits<qint32>::max();
    QByteArray list;
    kpw32(list, quint32(edits.size()));
    for (const KPEdit& edit : edits) {
        if (wide) {
            kpw64(list, quint64(edit.segmentDuration));
            kpw64(list, quint64(edit.mediaTime));
        } else {
            kpw32(list, quint32(edit.segmentDuration));
            // An empty edit has media time -1, which the cast through qint32 stores as 0xFFFFFFFF;
            // the wide form stores 64 one-bits.
            kpw32(list, quint32(qint32(edit.mediaTime)));
        }
        kpw32(list, quint32(edit.rate));
    }
    return kpwAtom(kpFourCC("edts"), kpwFullAtom(kpFourCC("elst"), wide ? 0x01000000 : 0, list));
}

// Each type becomes a child atom whose payload is the list of track IDs. Types without IDs are
// skipped, and if nothing remains the result is an empty array rather than an empty 'tref', so
// callers can append it without a test.
QByteArray kpwReferenceAtom(const QMap<quint32, QList<qint32>>& references)
{
    QByteArray body;
    for (auto it = references.cbegin(); it != references.cend(); ++it) {
        if (it.value().isEmpty())
            continue;
        QByteArray ids;
        for (qint32 id : it.value())
            kpw32(ids, quint32(id));
        body.append(kpwAtom(it.key(), ids));
    }
    return body.isEmpty() ? QByteArray() : kpwAtom(kpFourCC("tref"), body);
}

// The length is a single byte, so longer text is cut to 255 bytes.
QByteArray kpwPascal(const QByteArray& text)
{
    const QByteArray cut = text.left(255);
    return QByteArray(1, char(cut.size())) + cut;
}

// Serves both handlers of a track: 'mhlr' names the media type and 'dhlr' the kind of data
// reference. The 12 zero bytes stand for the manufacturer, flags and flags mask.
QByteArray kpwHandler(quint32 componentType, quint32 subtype, const QByteArray& name)
{
    QByteArray body;
    kpw32(body, componentType);
    kpw32(body, subtype);
    body.append(QByteArray(12, '\0'));
    return kpwFullAtom(kpFourCC("hdlr"), 0, body.append(kpwPascal(name)));
}

// The payload of a new track's 'trak'; chunk offsets of appended data count from chunkBase.
QByteArray kpwNewTrackPayload(const KPNewTrack& t, qint32 trackID, qint64 chunkBase)
{
    // The track lasts as long as its edits together, empty ones included: edits of 1200 and 3000
    // give 4200. Without edits it is 0.
    qint64 trackDuration = 0;
    for (const KPEdit& edit : t.edits)
        trackDuration += edit.segmentDuration;
    QByteArray tkhd;
    kpw32(tkhd, 0);
    kpw32(tkhd, 0);
    kpw32(tkhd, quint32(trackID));
    kpw32(tkhd, 0);
    kpw32(tkhd, quint32(trackDuration));
    tkhd.append(QByteArray(8, '\0'));
    kpw16(tkhd, 0);
    kpw16(tkhd, 0);
    kpw16(tkhd, quint16(t.volume));
    kpw16(tkhd, 0);
    tkhd.append(kpwMatrix());
    kpw32(tkhd, quint32(t.width));
    kpw32(tkhd, quint32(t.height));

    QByteArray mdhd;
    // Version 1 of 'mdhd' widens the two dates and the duration to 64 bits but leaves the time
    // scale at 32, so the version passed to kpwFullAtom below must agree with this choice.
    const bool wideMedia = !kpwFits32(t.mediaDuration);
    if (wideMedia) {
        kpw64(mdhd, 0);
        kpw64(mdhd, 0);
        kpw32(mdhd, quint32(t.mediaTimeScale));
        kpw64(mdhd, quint64(t.mediaDuration));
    } else {
        kpw32(mdhd, 0);
        kpw32(mdhd, 0);
        kpw32(mdhd, quint32(t.mediaTimeScale));
        kpw32(mdhd, quint32(t.mediaDuration));
    }
    kpw16(mdhd, t.language);
    kpw16(mdhd, 0);

    const KPNewTrackSamples& s = t.samples;
    QByteArray stsd;
    kpw32(stsd, quint32(s.descriptions.size()));
    for (const QByteArray& description : s.descriptions)
        stsd.append(description);
    QByteArray stts;
    kpw32(stts, quint32(s.timeRuns.size()));
    for (const KPNewTrackSamples::TimeRun& run : s.timeRuns) {
        kpw32(stts, run.count);
        kpw32(stts, run.delta);
    }
    QByteArray stsc;
    kpw32(stsc, quint32(s.chunkRuns.size()));
    for (const KPNewTrackSamples::ChunkRun& run : s.chunkRuns) {
        kpw32(stsc, run.firstChunk);
        kpw32(stsc, run.samplesPerChunk);
        kpw32(stsc, run.descriptionIndex);
    }
    QByteArray stsz;
    kpw32(stsz, s.constantSize);
    kpw32(stsz, s.sampleCount);
    // With a constant size the table ends after the sample count; a list of sizes is written just
    // for the value 0.
    if (s.constantSize == 0)
        for (quint32 size : s.sizes)
            kpw32(stsz, size);
    // Without appended data the offsets already point into the referenced file and must not be
    // shifted.
    const qint64 base = s.appendedData.isEmpty() ? 0 : chunkBase;
    // The width is decided on the final sums, since one large offset moves the whole table to
    // 'co64'. With a base of 4294967000, offsets 0 and 400 give 4294967400 for the second, so both
    // are written with 64 bits.
    bool wideOffsets = false;
    for (qint64 offset : s.chunkOffsets)
        wideOffsets = wideOffsets || !kpwFits32(base + offset);
    QByteArray offsets;
    kpw32(offsets, quint32(s.chunkOffsets.size()));
    for (qint64 offset : s.chunkOffsets) {
        if (wideOffsets)
            kpw64(offsets, quint64(base + offset));
        else
            kpw32(offsets, quint32(base + offset));
    }
    const QByteArray stbl = kpwFullAtom(kpFourCC("stsd"), 0, stsd) + kpwFullAtom(kpFourCC("stts"), 0, stts) +
                            kpwFullAtom(kpFourCC("stsc"), 0, stsc) + kpwFullAtom(kpFourCC("stsz"), 0, stsz) +
                            kpwFullAtom(kpFourCC(wideOffsets ? "co64" : "stco"), 0, offsets);

    QByteArray entry;
    kpw32(entry, t.dataReference.flags);
    QByteArray dref;
    // The table holds this one reference, so sample descriptions must name data reference index 1.
    kpw32(dref, 1);
    dref.append(kpwAtom(t.dataReference.type, entry + t.dataReference.data));
    const QByteArray minf = t.mediaInformationHeader +
                            kpwHandler(kpFourCC("dhlr"), t.dataReference.type, QByteArrayLiteral("DataHandler")) +
                            kpwAtom(kpFourCC("dinf"), kpwFullAtom(kpFourCC("dref"), 0, dref)) +
                            kpwAtom(kpFourCC("stbl"), stbl);
    const QByteArray mdia = kpwFullAtom(kpFourCC("mdhd"), wideMedia ? 0x01000000 : 0, mdhd) +
                            kpwHandler(kpFourCC("mhlr"), kpFourCCFromString(t.mediaType), t.handlerName) +
                            kpwAtom(kpFourCC("minf"), minf);

    // Flags take the lower 24 bits; the mask keeps larger values from changing the version byte,
    // which must stay 0 for the 32-bit layout built above.
    QByteArray payload = kpwFullAtom(kpFourCC("tkhd"), t.flags & 0xFFFFFF, tkhd);
    if (!t.edits.isEmpty())
        payload.append(kpwEditAtom(t.edits));
    payload.append(kpwAtom(kpFourCC("mdia"), mdia));
    if (!t.userData.isEmpty()) {
        QByteArray items;
        for (const KPUserDataItem& item : t.userData.items())
            items.append(kpwAtom(item.type, item.data));
        payload.append(kpwAtom(kpFourCC("udta"), items));
    }
    return payload;
}

// A track's 'trak' with the header duration, edits and references it has now.
std::optional<QByteArray> kpwTrackAtom(const QByteArray& payload, const KPTrack& track)
{
    // Works on the payload of a 'trak', whether read from the file or built by kpwNewTrackPayload.
    // Children without a case of their own are copied byte for byte, so atoms this code does not
    // know survive a save.
    QList<KPAtomBox> parts;
    if (!kpAtomChildren(payload, 0, payload.size(), parts))
        return std::nullopt;
    const QByteArray references = kpwReferenceAtom([&] {
        QMap<quint32, QList<qint32>> map;
        for (quint32 type : track.referenceTypes())
            map.insert(type, track.referencedTrackIDs(type));
        return map;
    }());
    // References go where the first 'tref' was, otherwise before 'mdia', otherwise at the end. The
    // flag makes sure they are written once, even if the source has several 'tref' atoms, and an
    // old 'tref' disappears when the track has no references left.
    bool referencesWritten = false;
    QByteArray out;
    for (const KPAtomBox& part : parts) {
        QByteArray body = payload.mid(part.begin, part.size());
        if (part.type == kpFourCC("tkhd")) {
            const bool wide = !body.isEmpty() && quint8(body[0]) == 1;
            // The duration follows the version and flags, two dates, the track ID and a reserved
            // field: 4 + 4 + 4 + 4 + 4 = 20 bytes, or 4 + 8 + 8 + 4 + 4 = 28 in version 1, whose
            // dates are 64 bits wide. The size check also covers the access to byte 3.
            const qsizetype at = wide ? 28 : 20;
            if (body.size() < at + (wide ? 8 : 4))
                return std::nullopt;
            // The enabled bit as the track has it now; the other flags as read.
            body[3] = char((quint8(body[3]) & 0xFE) | (track.isEnabled() ? 1 : 0));
            // The header keeps the version it was read with. A duration that a version 0 header
            // can't hold makes the whole track fail instead of being truncated.
            if (wide)
                kpwPut64(body, at, quint64(track.duration()));
            else if (kpwFits32(track.duration()))
                kpwPut32(body, at, quint32(track.duration()));
            else
                return std::nullopt;
            out.append(kpwAtom(part.type, body));
        } else if (part.type == kpFourCC("edts") && !track.edits().isEmpty()) {
            // A track without edits does not get here: its 'edts', if there is one, is copied
            // unchanged by the last branch.
            out.append(kpwEditAtom(track.edits()));
        } else if (part.type == kpFourCC("tref")) {
            if (!referencesWritten)
                out.append(references);
            referencesWritten = true;
        } else {
            if (part.type == kpFourCC("mdia") && !referencesWritten) {
                out.append(references);
                referencesWritten = true;
            }
            out.append(kpwAtom(part.type, body));
        }
    }
    if (!referencesWritten)
        out.append(references);
    return kpwAtom(kpFourCC("trak"), out);
}

// Writes at an absolute offset without moving the file position. pwrite may store fewer bytes than
// asked, so the loop continues after what was done and retries when a signal interrupts it.
bool kpwWriteAll(int fd, const char* data, qint64 size, qint64 offset)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes leaves errno unset, but callers build their message from errno,
            // so it gets a value here.
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

// fdatasync also flushes the file size when later reads depend on it, which is the case after an
// append. Returns false with errno set.
bool kpwSync(int fd)
{
    while (::fdatasync(fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// A QuickTime alias record (version 2) of a file: volume and file name, relative levels
// unknown (-1), and the POSIX absolute path as extra item 18.
QByteArray kpwAliasRecord(const QString& path)
{
    // The name and path are kept in the file system's own byte encoding, and lengths are cut in
    // bytes, since the record's name fields have fixed sizes.
    const QByteArray native = QFile::encodeName(path);
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArray fileName = native.mid(slash + 1).left(63);
    // Linux has no volume names; the machine's name stands for the root volume.
    QByteArray volume = QSysInfo::machineHostName().toUtf8().left(27);
    // A colon separates the parts of the HFS path built below, so a volume name containing one
    // would split in two.
    if (volume.isEmpty() || volume.contains(':'))
        volume = QByteArrayLiteral("Volume");
    QByteArray out;
    kpw32(out, 0);
    kpw16(out, 0);
    kpw16(out, 2);
    kpw16(out, 0);
    // A length byte plus 27 bytes of name and padding always fill 28 bytes; the file name below
    // fills 64 in the same way. The fields after them depend on these fixed widths, and the fixed
    // part comes to 150 bytes.
    out.append(char(volume.size())).append(volume).append(QByteArray(27 - volume.size(), '\0'));
    kpw32(out, 0);
    kpw16(out, 0);
    kpw16(out, 0);
    kpw32(out, 0);
    out.append(char(fileName.size())).append(fileName).append(QByteArray(63 - fileName.size(), '\0'));
    out.append(QByteArray(16, '\0'));
    kpw16(out, 0xFFFF);
    kpw16(out, 0xFFFF);
    out.append(QByteArray(16, '\0'));
    // Items start on even offsets. The length field holds the unpadded size, so 15 bytes of data
    // are stored with length 15 followed by one zero byte.
    auto item = [&](quint16 type, const QByteArray& data) {
        kpw16(out, type);
        kpw16(out, quint16(data.size()));
        out.append(data);
        if (data.size() % 2)
            out.append('\0');
    };
    // With volume "box" and path "/clips/a.mov" this yields "box:clips:a.mov"; the leading slash
    // of the path becomes the separator after the volume.
    QByteArray hfsPath = volume + native;
    hfsPath.replace('/', ':');
    item(2, hfsPath.left(0xFFFE));
    item(18, native.left(0xFFFE));
    // Type 0xFFFF with length 0 ends the item list.
    kpw16(out, 0xFFFF);
    kpw16(out, 0);
    kpwPut32(out, 0, 0);
    // The record's total size is known only now, so it is filled in afterwards at bytes 4 and 5,
    // high byte first. For the example path above it is 150 + 20 + 16 + 4 = 190.
    out[4] = char(out.size() >> 8);
    out[5] = char(out.size());
    return out;
}

// Owns the descriptor and closes it on every return path of updateMovieFile. It accepts the -1 of
// a failed open, which the caller tests for.
class KPMovieWriteFile
{
public:
    explicit KPMovieWriteFile(int fd) : mFd(fd) {}
    ~KPMovieWriteFile()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    int fd() const { return mFd; }

private:
    int mFd;
};

} // namespace

// A step that has already copied the previous hook still runs it, so that hook may be active for a
// moment after this returns.
void kpSetMovieSaveStepHook(std::function<void(KPMovieSaveStep)> hook)
{
    std::lock_guard guard(kpMovieSaveHookLock());
    kpMovieSaveHook() = std::move(hook);
}

// Changes the units of the movie's durations, not their real length: 6000 at scale 600 becomes
// 900000 at scale 90000. Media time scales and the media times of edits are left alone.
bool KPMovie::setTimeScale(qint32 timeScale)
{
    if (timeScale <= 0)
        return false;
    if (timeScale == mTimeScale)
        return true;
    auto rescale = [&](qint64 value) { return kpRescaleTimeValue(value, mTimeScale, timeScale); };
    // All values are tested before the first one changes, so a refusal leaves the movie as it was.
    // For example, 30000000 at scale 600 would become 4500000000 at scale 90000, beyond 32 bits,
    // and is refused.
    if (!kpwFits32(rescale(mDuration)))
        return false;
    for (const std::shared_ptr<KPTrack>& track : mTracks) {
        if (!kpwFits32(rescale(track->mHeader.duration)))
            return false;
        for (const KPEdit& edit : track->mEdits)
            if (!kpwFits32(rescale(edit.segmentDuration)))
                return false;
    }
    for (const std::shared_ptr<KPTrack>& track : mTracks) {
        track->mHeader.duration = rescale(track->mHeader.duration);
        for (KPEdit& edit : track->mEdits)
            edit.segmentDuration = rescale(edit.segmentDuration);
        track->mMovieTimeScale = timeScale;
        // The media holds its own copies of the edits and the movie time scale, which must follow
        // the track's or the two would disagree.
        if (track->mMedia) {
            track->mMedia->d->edits = track->mEdits;
            track->mMedia->d->movieTimeScale = timeScale;
        }
    }
    // The rescale lambda captures mTimeScale by reference, so the new scale may be stored only
    // after the last call to it.
    mDuration = rescale(mDuration);
    mCurrentTime = kpMakeTimeScaled(mCurrentTime, timeScale);
    mTimeScale = timeScale;
    mTimeScaleChanged = true;
    return true;
}

// Builds the track's atoms and reads them back through the same reader that opens files, so the
// new track behaves like one that was loaded. Nothing is written until updateMovieFile. On refusal
// the movie is unchanged and the result is null.
std::shared_ptr<KPTrack> KPMovie::addTrack(const KPNewTrack& description, KPError* error)
{
    auto refuse = [&](const QString& reason) {
        kpSetError(error, kpMovieError(KPMovieErrorUnsupported, filePath(), reason));
        return std::shared_ptr<KPTrack>();
    };
    if (!mSource || mMoovSize == 0)
        return refuse(QStringLiteral("tracks can only be added to movie files"));
    if (description.mediaType.size() != 4 || description.mediaTimeScale <= 0 ||
        description.samples.descriptions.isEmpty())
        return refuse(QStringLiteral("the new track has no media type, time scale or sample description"));
    // One more than the highest ID in use: tracks 1, 2 and 5 give 6. Gaps are not filled.
    qint32 trackID = 1;
    for (const std::shared_ptr<KPTrack>& track : mTracks)
        if (track->trackID() >= trackID)
            trackID = track->trackID() + 1;
    // The chunk base is 0 because, until the save, the appended data is read from the memory
    // source below, where it starts at offset 0.
    const QByteArray payload = kpwNewTrackPayload(description, trackID, 0);
    auto source = std::make_shared<KPMovieSource>();
    source->path = mSource->path;
    source->moov = payload;
    source->memory = description.samples.appendedData;
    source->fileSize = source->memory.size();
    KPError damage;
    std::shared_ptr<KPTrack> track = kpMovieTrackFromAtom(source, KPAtomBox{kpFourCC("trak"), 0, payload.size()},
                                                          mTimeScale, &damage);
    if (!track || !track->media())
        return refuse(QStringLiteral("the new track's atoms can't be read back"));
    // The sample table is checked now, as the reader checks it, rather than after the save.
    if (description.samples.sampleCount > 0 && !track->media()->sampleAtIndex(0, nullptr, &damage))
        return refuse(QStringLiteral("the new track's sample table is incoherent: %1").arg(damage.localizedFailureReason()));
    // The description is kept because the payload above is provisional: buildMovieAtom builds it
    // again once the position of the sample data in the file is known.
    track->mNewTrack = std::make_shared<const KPNewTrack>(description);
    track->mMovie = weak_from_this();
    mTracks.append(track);
    return track;
}

// Makes a track that plays another track's samples from where they are, copying its sample table
// but no sample data. insertTime and duration are in this movie's time scale.
std::shared_ptr<KPTrack> KPMovie::addTrackReferringTo(const std::shared_ptr<KPTrack>& source, qint64 insertTime,
                                                       qint64 duration, KPError* error)
{
    const std::shared_ptr<KPMedia> media = source ? source->media() : nullptr;
    if (!media || insertTime < 0 || duration <= 0) {
        kpSetError(error, kpMovieError(KPMovieErrorUnsupported, filePath(), QStringLiteral("the track has no media to refer to")));
        return nullptr;
    }
    const std::optional<QList<QByteArray>> descriptions = media->sampleDescriptions(error);
    const std::optional<QList<KPDataReference>> references = media->dataReferences(error);
    // The first sample must be readable before going on, as the copy further down dereferences the
    // media's sample table.
    if (!descriptions || !references || !media->sampleAtIndex(0, nullptr, error))
        return nullptr;
    if (references->isEmpty()) {
        kpSetError(error, kpMovieError(KPMovieErrorUnsupported, filePath(), QStringLiteral("the track has no data reference")));
        return nullptr;
    }
    KPNewTrack track;
    track.mediaType = media->mediaType();
    track.flags = 3;
    track.volume = track.mediaType == KPMediaTypeSound ? 0x100 : 0;
    track.width = source->width();
    track.height = source->height();
    track.mediaTimeScale = media->timeScale();
    track.mediaDuration = media->duration();
    track.language = media->language();
    track.handlerName = QByteArrayLiteral("SoundHandler");
    QByteArray header;
    kpw32(header, 0);
    track.mediaInformationHeader = kpwAtom(kpFourCC("smhd"), header);
    const KPDataReference& reference = references->first();
    const std::shared_ptr<KPMovie> sourceMovie = source->movie();
    // A self reference would mean this movie's file once it is written here, so it is replaced by
    // an alias to the source movie's file. A reference to another file keeps its meaning and is
    // copied as it is.
    if (reference.isSelfReference()) {
        if (!sourceMovie) {
            kpSetError(error, kpMovieError(KPMovieErrorUnsupported, filePath(), QStringLiteral("the track's movie is gone")));
            return nullptr;
        }
        track.dataReference = KPDataReference{kpFourCC("alis"), 0, kpwAliasRecord(sourceMovie->filePath())};
    } else {
        track.dataReference = reference;
    }
    // One data reference is written; every description names it.
    for (QByteArray description : *descriptions) {
        // The index is the big-endian 16-bit field after the size, the format and six reserved
        // bytes: 4 + 4 + 6 = 14, so bytes 0 and 1 there mean index 1.
        if (description.size() >= 16) {
            description[14] = 0;
            description[15] = 1;
        }
        track.samples.descriptions.append(description);
    }
    {
        // The table belongs to the source media and is read under its lock. appendedData stays
        // empty, so kpwNewTrackPayload leaves the copied chunk offsets as positions in the source
        // file.
        std::lock_guard guard(media->d->lock);
        const KPSampleTable& table = *media->d->table;
        track.samples.sampleCount = quint32(qMin<qint64>(table.sampleCount, std::numeric_limits<quint32>::max()));
        track.samples.constantSize = table.constantSize;
        track.samples.sizes = table.sizes;
        track.samples.chunkOffsets = table.chunkOffsets;
        for (const KPSampleTable::ChunkRun& run : table.chunkRuns)
            track.samples.chunkRuns.append({run.firstChunk, run.samplesPerChunk, run.descriptionIndex});
        for (const KPSampleTable::TimeRun& run : table.timeRuns)
            track.samples.timeRuns.append({run.count, run.delta});
    }
    // An empty edit (media time -1) delays the start. With insertTime 1200 and duration 3000 the
    // edits are {1200, -1} and {3000, 0}, and the track lasts 4200. Rate 0x10000 is 1.0 in 16.16
    // fixed point.
    if (insertTime > 0)
        track.edits.append(KPEdit{insertTime, -1, 0x10000});
    track.edits.append(KPEdit{duration, 0, 0x10000});
    return addTrack(track, error);
}

bool KPMovie::removeTrack(const std::shared_ptr<KPTrack>& track)
{
    if (!track || !mTracks.removeOne(track))
        return false;
    // No remaining track may refer to the removed ID. A reference type whose list becomes empty is
    // dropped with it, and erase returns the next valid iterator, which is why the loop header
    // doesn't advance.
    for (const std::shared_ptr<KPTrack>& other : mTracks) {
        for (auto it = other->mReferences.begin(); it != other->mReferences.end();) {
            it->removeAll(track->trackID());
            it = it->isEmpty() ? other->mReferences.erase(it) : std::next(it);
        }
    }
    track->mMovie.reset();
    return true;
}

bool KPMovie::addTrackReference(const std::shared_ptr<KPTrack>& track, quint32 type,
                                const std::shared_ptr<KPTrack>& target)
{
    // Both tracks must belong to this movie, because a reference is stored as a bare track ID that
    // means nothing elsewhere. Adding an existing reference again succeeds without a duplicate.
    if (!track || !target || !mTracks.contains(track) || !mTracks.contains(target) || track == target)
        return false;
    QList<qint32>& ids = track->mReferences[type];
    if (!ids.contains(target->trackID()))
        ids.append(target->trackID());
    return true;
}

bool KPMovie::deleteTrackReference(const std::shared_ptr<KPTrack>& track, quint32 type, qsizetype index)
{
    if (!track || !mTracks.contains(track))
        return false;
    const auto it = track->mReferences.find(type);
    // The index counts from 1, so valid values run from 1 to the size of the list. Removing the
    // last ID removes the type as well.
    if (it == track->mReferences.end() || index < 1 || index > it->size())
        return false;
    it->removeAt(index - 1);
    if (it->isEmpty())
        track->mReferences.erase(it);
    return true;
}

bool KPMovie::setTrackEnabled(const std::shared_ptr<KPTrack>& track, bool enabled)
{
    if (!track || !mTracks.contains(track))
        return false;
    // Changes bit 0 alone; kpwTrackAtom carries the enabled state into the 'tkhd' at the next
    // save.
    track->mHeader.flags = enabled ? (track->mHeader.flags | 1u) : (track->mHeader.flags & ~1u);
    return true;
}

// Returns the complete new 'moov', or an empty array with the error set. Sample data of new tracks
// is added to the end of appendedData, which must not be null when there are such tracks and must
// be empty at the start for their offsets to be right.
QByteArray KPMovie::buildMovieAtom(qint64 appendedDataOffset, QByteArray* appendedData, KPError* error) const
{
    const QByteArray& moov = mSource->moov;
    auto damaged = [&](const QString& reason) {
        kpSetError(error, kpMovieError(KPMovieErrorDamaged, mSource->path, reason));
        return QByteArray();
    };
    QList<KPAtomBox> children;
    if (!kpAtomChildren(moov, mMoovHeaderSize, moov.size(), children))
        return damaged(QStringLiteral("the movie atom is damaged"));
    QList<KPAtomBox> traks;
    for (const KPAtomBox& child : children)
        if (child.type == kpFourCC("trak"))
            traks.append(child);

    // Tracks are written in the order of mTracks. mSourceIndex counts the 'trak' atoms of the
    // source as read, so it still finds the right one after other tracks were removed.
    QByteArray tracks;
    qint32 nextTrackID = 1;
    qint64 duration = mDuration;
    for (const std::shared_ptr<KPTrack>& track : mTracks) {
        QByteArray payload;
        if (track->mNewTrack) {
            // Each new track's data starts where the previous one's ended. With appendedDataOffset
            // 1008 and 300 bytes from the first track, the second gets base 1308.
            const qint64 base = appendedDataOffset + appendedData->size();
            appendedData->append(track->mNewTrack->samples.appendedData);
            payload = kpwNewTrackPayload(*track->mNewTrack, track->trackID(), base);
        } else if (track->mSourceIndex >= 0 && track->mSourceIndex < traks.size()) {
            const KPAtomBox& box = traks[track->mSourceIndex];
            payload = moov.mid(box.begin, box.size());
        } else {
            return damaged(QStringLiteral("a track has no atoms"));
        }
        // New tracks pass through the same rewrite, so references or flags changed since addTrack
        // are included.
        const std::optional<QByteArray> atom = kpwTrackAtom(payload, *track);
        if (!atom)
            return damaged(QStringLiteral("a track atom is damaged"));
        tracks.append(*atom);
        nextTrackID = qMax(nextTrackID, track->trackID() + 1);
        duration = qMax(duration, track->duration());
    }
    if (!kpwFits32(duration))
        return damaged(QStringLiteral("the movie is too long for its header"));

    QByteArray body;
    // All tracks go where the first 'trak' stood and the old ones are skipped. If the source had
    // none they follow 'mvhd', or failing that come last.
    bool tracksWritten = false;
    for (const KPAtomBox& child : children) {
        if (child.type == kpFourCC("trak")) {
            if (!tracksWritten)
                body.append(tracks);
            tracksWritten = true;
            continue;
        }
        QByteArray payload = moov.mid(child.begin, child.size());
        if (child.type == kpFourCC("mvhd")) {
            const bool wide = !payload.isEmpty() && quint8(payload[0]) == 1;
            // Version 1 widens two dates and the duration by 4 bytes each, so the fields behind
            // them move by 12.
            const qsizetype extra = wide ? 12 : 0;
            if (payload.size() < 100 + extra)
                return damaged(QStringLiteral("the movie header is cut short"));
            const quint64 now = quint64(QDateTime::currentSecsSinceEpoch() + kpMovieWriteEpochOffset);
            if (wide) {
                kpwPut64(payload, 12, now);
                kpwPut32(payload, 20, quint32(mTimeScale));
                kpwPut64(payload, 24, quint64(duration));
            } else {
                kpwPut32(payload, 8, quint32(now));
                kpwPut32(payload, 12, quint32(mTimeScale));
                kpwPut32(payload, 16, quint32(duration));
            }
            // The stored current time is in units of the movie time scale, so it must be rewritten
            // when the scale changed. Otherwise the value read from the file stays.
            if (mTimeScaleChanged)
                kpwPut32(payload, 92 + extra, quint32(qBound<qint64>(0, mCurrentTime.timeValue, 0xFFFFFFFF)));
            // The next track ID never goes down: a header that says 7 keeps 7 even if the highest
            // track is now 2.
            const quint32 oldNext = KPByteReader(payload, 96 + extra, 100 + extra).u32();
            kpwPut32(payload, 96 + extra, qMax(oldNext, quint32(nextTrackID)));
        }
        body.append(kpwAtom(child.type, payload));
        if (child.type == kpFourCC("mvhd") && !tracksWritten && traks.isEmpty()) {
            body.append(tracks);
            tracksWritten = true;
        }
    }
    if (!tracksWritten)
        body.append(tracks);
    return kpwAtom(kpFourCC("moov"), body);
}

// The KPTrack objects are replaced by those of the other movie, so pointers to tracks obtained
// earlier no longer belong to this one. The other movie is left emptied by the moves.
bool KPMovie::takeContentsOf(KPMovie& other)
{
    mSource = std::move(other.mSource);
    mTimeScale = other.mTimeScale;
    mDuration = other.mDuration;
    mCurrentTime = other.mCurrentTime;
    mTracks = std::move(other.mTracks);
    mMetadata = std::move(other.mMetadata);
    mUserData = std::move(other.mUserData);
    mMajorBrand = other.mMajorBrand;
    mMoovOffset = other.mMoovOffset;
    mMoovSize = other.mMoovSize;
    mMoovHeaderSize = other.mMoovHeaderSize;
    mTimeScaleChanged = false;
    adoptTracks();
    return true;
}

// Existing bytes change in at most two places: the size of an open-ended last atom and the type of
// the old 'moov'. All checks and the building of the new atom come before the first write, so a
// failure up to there leaves the file as it was.
bool KPMovie::updateMovieFile(KPError* error)
{
    const QString path = filePath();
    auto fail = [&](qint64 code, const QString& reason) {
        kpSetError(error, kpMovieError(code, path, reason));
        return false;
    };
    if (!mSource || mMoovSize == 0)
        return fail(KPMovieErrorUnsupported, QStringLiteral("only movie files can be saved in place"));
    const QByteArray native = QFile::encodeName(path);
    KPMovieWriteFile file(::open(native.constData(), O_RDWR | O_CLOEXEC));
    const int fd = file.fd();
    if (fd < 0)
        return fail(KPMovieErrorWrite, QStringLiteral("the file can't be opened for writing: %1")
                                           .arg(QString::fromLocal8Bit(strerror(errno))));
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return fail(KPMovieErrorRead, QString::fromLocal8Bit(strerror(errno)));
    const qint64 fileSize = info.st_size;
    // A short read yields an empty array just like a failed one, so callers test the size or
    // compare the contents.
    auto readAt = [&](qint64 offset, qint64 size) -> QByteArray {
        QByteArray bytes(size, '\0');
        return ::pread(fd, bytes.data(), size_t(size), off_t(offset)) == ssize_t(size) ? bytes : QByteArray();
    };
    // The movie read must still be where it was, or the file changed since it was opened.
    if (fileSize < mMoovOffset + mMoovSize || readAt(mMoovOffset, 8) != mSource->moov.left(8))
        return fail(KPMovieErrorDamaged, QStringLiteral("the file changed since the movie was opened"));

    // The top level again: a last atom of size 0 gets its real size before anything is appended.
    qint64 pos = 0;
    // An atom of size 0 extends to the end of the file and would swallow whatever is appended
    // behind it.
    qint64 openEndedAtom = -1;
    while (pos < fileSize) {
        const QByteArray header = readAt(pos, qMin<qint64>(16, fileSize - pos));
        if (header.size() < 8)
            return fail(KPMovieErrorDamaged, QStringLiteral("the file ends inside an atom header"));
        KPByteReader reader(header);
        quint64 size = reader.u32();
        const quint32 type = reader.u32();
        if (type == kpFourCC("moof"))
            return fail(KPMovieErrorUnsupported, QStringLiteral("fragmented movies are not supported"));
        // Size 1 announces a 64-bit size after the type, making the header 16 bytes long, so a
        // smaller value can't be right. If fewer than 16 bytes were left to read, the reader
        // reports it through ok().
        if (size == 1) {
            size = reader.u64();
            if (!reader.ok() || size < 16)
                return fail(KPMovieErrorDamaged, QStringLiteral("an atom has an impossible size"));
        } else if (size == 0) {
            if (!kpwFits32(fileSize - pos))
                return fail(KPMovieErrorUnsupported,
                            QStringLiteral("the last atom runs to the end of the file and is too large to be given its size"));
            openEndedAtom = pos;
            size = quint64(fileSize - pos);
        } else if (size < 8) {
            return fail(KPMovieErrorDamaged, QStringLiteral("an atom has an impossible size"));
        }
        // Compared before pos moves, so the sum can't pass the end of the file. As each size is at
        // least 8 here, the loop also moves forward on every pass.
        if (size > quint64(fileSize - pos))
            return fail(KPMovieErrorDamaged, QStringLiteral("an atom reaches beyond the end of the file"));
        pos += qint64(size);
    }

    const qint64 appendAt = fileSize;
    QByteArray samples;
    // The sample data of new tracks follows an 8-byte 'mdat' header; a 16-byte one beyond 4 GiB.
    const QByteArray probe = buildMovieAtom(appendAt + 8, &samples, error);
    if (probe.isEmpty())
        return false;
    const bool wideData = !kpwFits32(qint64(samples.size()) + 8);
    QByteArray appended;
    // The probe assumed an 8-byte header and serves to learn the size of the data. The offsets
    // depend on the real header size, so the atom is built again, with samples cleared because
    // buildMovieAtom appends to it. The data precedes the 'moov', so the size of that atom has no
    // influence on the offsets.
    if (!samples.isEmpty()) {
        samples.clear();
        const qint64 headerSize = wideData ? 16 : 8;
        const QByteArray moov = buildMovieAtom(appendAt + headerSize, &samples, error);
        if (moov.isEmpty())
            return false;
        if (wideData) {
            kpw32(appended, 1);
            kpw32(appended, kpFourCC("mdat"));
            kpw64(appended, quint64(samples.size()) + 16);
        } else {
            kpw32(appended, quint32(samples.size() + 8));
            kpw32(appended, kpFourCC("mdat"));
        }
        appended.append(samples).append(moov);
    } else {
        appended = probe;
    }

    const QByteArray zeroSize(4, '\0');
    // Takes the steps back in reverse: the old type first, then the length, then the size of 0.
    // The size is reset only if the truncation worked, since an open-ended atom would otherwise
    // take in the leftover bytes. errno is passed in by value because the calls here may overwrite
    // it.
    auto undo = [&](int code, bool flipped) {
        const QString reason = QString::fromLocal8Bit(strerror(code));
        if (flipped)
            kpwWriteAll(fd, "moov", 4, mMoovOffset + 4);
        if (::ftruncate(fd, off_t(appendAt)) == 0 && openEndedAtom >= 0)
            kpwWriteAll(fd, zeroSize.constData(), 4, openEndedAtom);
        kpwSync(fd);
        return fail(KPMovieErrorWrite, QStringLiteral("the movie could not be saved: %1").arg(reason));
    };
    if (openEndedAtom >= 0) {
        QByteArray size;
        kpw32(size, quint32(fileSize - openEndedAtom));
        // Synced on its own so that the real size is on disk before any appended byte can be.
        if (!kpwWriteAll(fd, size.constData(), 4, openEndedAtom) || !kpwSync(fd))
            return undo(errno, false);
        kpMovieSaveStepDone(KPMovieSaveStep::SizedLastAtom);
    }
    if (!kpwWriteAll(fd, appended.constData(), appended.size(), appendAt))
        return undo(errno, false);
    kpMovieSaveStepDone(KPMovieSaveStep::Appended);
    // Without this sync the flip could reach the disk before the new 'moov', and a crash would
    // leave a file with no movie atom.
    if (!kpwSync(fd))
        return undo(errno, false);
    kpMovieSaveStepDone(KPMovieSaveStep::SyncedAppend);
    // Only the four type bytes change, so the old atom keeps its size and the atoms behind it stay
    // where they are. A failed write may have changed some of them, which is why undo is told to
    // restore the type.
    if (!kpwWriteAll(fd, "free", 4, mMoovOffset + 4))
        return undo(errno, true);
    kpMovieSaveStepDone(KPMovieSaveStep::FlippedOldMovie);
    if (!kpwSync(fd))
        return undo(errno, true);
    kpMovieSaveStepDone(KPMovieSaveStep::SyncedFlip);

    KPError reopenError;
    // Reading the file again gives the new tracks a source index and real offsets in place of
    // their in-memory source. If it fails, the saved file stays as written and this object keeps
    // its former contents.
    const std::shared_ptr<KPMovie> saved = movieWithFile(path, &reopenError);
    if (!saved) {
        kpSetError(error, reopenError);
        return false;
    }
    return takeContentsOf(*saved);
}
