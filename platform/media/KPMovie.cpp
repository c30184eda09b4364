/*
 * Opens a file as a movie, either by walking its atoms or by building a one-track movie around the
 * sound data of an audio file. movieWithFile opens and checks the file, offers its first bytes to
 * the audio formats and falls back to the atom walk. That walk loads the movie atom into the
 * shared source, and readMovieAtom then parses header, user data, metadata and tracks from this
 * one buffer. The track readers keep sample tables as positions in the buffer, so media objects
 * hold on to the source. Parse errors travel through KPMovieParse, whose failure value callers
 * simply return.
 */
#include "platform/media/KPMovie.h"

#include "platform/media/KPAudioFile.h"
#include "platform/media/KPMediaTypes.h"
#include "platform/media/KPTrack.h"
#include "platform/media/internal/KPMediaPrivate.h"

#include <QFile>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A 'moov' larger than this is taken for damage (real ones of long movies are a few MB).
constexpr qint64 kpMovieLargestMovieAtom = qint64(1) << 30;

// Asked only about the first atom of a file, to tell a movie from foreign data. Atoms of unknown
// type further on are skipped by their size.
bool kpMovieIsTopLevelType(quint32 type)
{
    static const quint32 types[] = {kpFourCC("ftyp"), kpFourCC("moov"), kpFourCC("mdat"), kpFourCC("free"),
                                    kpFourCC("skip"), kpFourCC("wide"), kpFourCC("pnot"), kpFourCC("uuid"),
                                    kpFourCC("pdin"), kpFourCC("moof"), kpFourCC("styp"), kpFourCC("sidx"),
                                    kpFourCC("meta")};
    for (quint32 t : types)
        if (t == type)
            return true;
    return false;
}

// The context passed through the readers below. It holds references to the path and the buffer, so
// it must not outlive the source they belong to.
struct KPMovieParse
{
    const QString& path;
    const QByteArray& moov;
    KPError* error;

    // Sets the error and returns false, so that a reader can report and fail in one return
    // statement.
    bool damaged(const QString& reason) const
    {
        kpSetError(error, kpMovieError(KPMovieErrorDamaged, path, reason));
        return false;
    }
    bool children(const KPAtomBox& parent, QList<KPAtomBox>& out, const char* name) const
    {
        if (kpAtomChildren(moov, parent, out))
            return true;
        return damaged(QStringLiteral("an atom inside '%1' has an impossible size").arg(QLatin1String(name)));
    }
};

bool kpMovieReadUserData(const KPMovieParse& p, const KPAtomBox& udta, KPUserData* out, QList<KPAtomBox>* metas)
{
    QList<KPAtomBox> items;
    if (!p.children(udta, items, "udta"))
        return false;
    QList<KPUserDataItem> list;
    for (const KPAtomBox& item : items) {
        // A box begins behind its atom header, so the item gets the contents alone. A 'meta' atom
        // is kept here as a raw item and also handed to the caller for parsing.
        list.append(KPUserDataItem{item.type, p.moov.mid(item.begin, item.size())});
        if (metas && item.type == kpFourCC("meta"))
            metas->append(item);
    }
    *out = KPUserData(std::move(list));
    return true;
}

bool kpMovieReadTrackHeader(const KPMovieParse& p, const KPAtomBox& tkhd, KPTrackHeader* header)
{
    KPByteReader reader(p.moov, tkhd);
    const quint32 versionFlags = reader.u32();
    // Version 1 stores the creation time, modification time and duration in 64 bits instead of 32.
    // The two times are passed over, hence 16 or 8 bytes.
    const bool wide = (versionFlags >> 24) == 1;
    header->flags = versionFlags & 0xFFFFFF;
    reader.skip(wide ? 16 : 8);
    header->trackID = reader.s32();
    reader.skip(4);
    const quint64 duration = wide ? reader.u64() : reader.u32();
    // Passes over 52 bytes: reserved space, layer, alternate group, volume, more reserved space
    // and the 36-byte matrix. Width and height follow as 16.16 fixed-point numbers, which
    // naturalSize later divides by 65536.
    reader.skip(8 + 2 + 2 + 2 + 2 + 36);
    header->width = reader.s32();
    header->height = reader.s32();
    if (!reader.ok())
        return p.damaged(QStringLiteral("a track header is cut short"));
    // An all-ones duration means "unknown".
    header->duration = duration > quint64(std::numeric_limits<qint64>::max() / 4) ? 0 : qint64(duration);
    // The caller tests this flag to read only the first header of a track.
    header->hasHeader = true;
    return true;
}

bool kpMovieReadEdits(const KPMovieParse& p, const KPAtomBox& edts, QList<KPEdit>* edits)
{
    QList<KPAtomBox> children;
    if (!p.children(edts, children, "edts"))
        return false;
    const KPAtomBox elst = kpFirstAtom(children, kpFourCC("elst"));
    // An edit atom without a list is valid and leaves the track without edits.
    if (!elst.type)
        return true;
    KPByteReader reader(p.moov, elst);
    const bool wide = (reader.u32() >> 24) == 1;
    const quint32 count = reader.u32();
    // An entry is 4 + 4 + 4 = 12 bytes, or 8 + 8 + 4 = 20 in version 1. The count is checked
    // against the atom before the loop relies on it.
    if (!reader.canHold(count, wide ? 20 : 12))
        return p.damaged(QStringLiteral("the edit count exceeds the edit list"));
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 4;
    for (quint32 i = 0; i < count; ++i) {
        KPEdit edit;
        const quint64 segment = wide ? reader.u64() : reader.u32();
        edit.mediaTime = wide ? reader.s64() : reader.s32();
        edit.rate = reader.s32();
        // A media time of -1 marks an empty edit, a gap that shows no media, so it is the one
        // negative value let through. The upper limit is a quarter of the 64-bit range, which
        // leaves room for adding such times.
        if (segment > quint64(limit) || edit.mediaTime > limit || edit.mediaTime < -1)
            return p.damaged(QStringLiteral("an edit has an impossible time"));
        edit.segmentDuration = qint64(segment);
        edits->append(edit);
    }
    return true;
}

bool kpMovieReadReferences(const KPMovieParse& p, const KPAtomBox& tref, QMap<quint32, QList<qint32>>* references)
{
    QList<KPAtomBox> children;
    if (!p.children(tref, children, "tref"))
        return false;
    for (const KPAtomBox& child : children) {
        KPByteReader reader(p.moov, child);
        // The subscript creates the list when the type is new, so an empty reference atom still
        // leaves its type in the map. Two atoms of the same type add to one list.
        QList<qint32>& ids = (*references)[child.type];
        // Bytes left over after the last whole ID are ignored: 10 bytes give two IDs.
        while (reader.remaining() >= 4)
            ids.append(reader.s32());
    }
    return true;
}

// Only the media header is required. A missing handler, 'minf' or sample table atom leaves the
// matching fields at their defaults and still counts as success, while an atom that is present but
// cut short fails the media.
bool kpMovieReadMedia(const KPMovieParse& p, const KPAtomBox& mdia, KPMedia::Impl* media)
{
    QList<KPAtomBox> children;
    if (!p.children(mdia, children, "mdia"))
        return false;
    const KPAtomBox mdhd = kpFirstAtom(children, kpFourCC("mdhd"));
    if (!mdhd.type)
        return p.damaged(QStringLiteral("a media has no header"));
    KPByteReader reader(p.moov, mdhd);
    const bool wide = (reader.u32() >> 24) == 1;
    reader.skip(wide ? 16 : 8);
    media->timeScale = reader.s32();
    const quint64 duration = wide ? reader.u64() : reader.u32();
    media->language = reader.u16();
    if (!reader.ok())
        return p.damaged(QStringLiteral("a media header is cut short"));
    // As in the track header, a duration beyond the limit, including the all-ones value for
    // unknown, becomes 0.
    media->duration = duration > quint64(std::numeric_limits<qint64>::max() / 4) ? 0 : qint64(duration);
    const KPAtomBox hdlr = kpFirstAtom(children, kpFourCC("hdlr"));
    if (hdlr.type) {
        KPByteReader handler(p.moov, hdlr);
        handler.skip(8);
        const quint32 subtype = handler.u32();
        if (!handler.ok())
            return p.damaged(QStringLiteral("a media handler is cut short"));
        media->mediaType = kpFourCCString(subtype);
    }
    const KPAtomBox minf = kpFirstAtom(children, kpFourCC("minf"));
    if (!minf.type)
        return true;
    QList<KPAtomBox> info;
    if (!p.children(minf, info, "minf"))
        return false;
    const KPAtomBox dinf = kpFirstAtom(info, kpFourCC("dinf"));
    if (dinf.type) {
        QList<KPAtomBox> dataInfo;
        if (!p.children(dinf, dataInfo, "dinf"))
            return false;
        // Only the position of the data references is noted here, and the same goes for the sample
        // tables below. The positions count from the start of the source's movie buffer and mean
        // nothing with any other buffer.
        media->dref = kpFirstAtom(dataInfo, kpFourCC("dref"));
    }
    const KPAtomBox stbl = kpFirstAtom(info, kpFourCC("stbl"));
    if (stbl.type) {
        QList<KPAtomBox> tables;
        if (!p.children(stbl, tables, "stbl"))
            return false;
        media->stsd = kpFirstAtom(tables, kpFourCC("stsd"));
        media->stts = kpFirstAtom(tables, kpFourCC("stts"));
        media->stsc = kpFirstAtom(tables, kpFourCC("stsc"));
        media->stsz = kpFirstAtom(tables, kpFourCC("stsz"));
        media->stco = kpFirstAtom(tables, kpFourCC("stco"));
        media->co64 = kpFirstAtom(tables, kpFourCC("co64"));
    }
    return true;
}

// A 'trak' atom of the buffer as a track; none with the error set when it is damaged.
std::shared_ptr<KPTrack> kpMovieReadTrack(const KPMovieParse& p, const KPAtomBox& trak,
                                          const std::shared_ptr<const KPMovieSource>& source, qint32 movieTimeScale)
{
    // The children may come in any order. The first track header counts, an edit atom is read as
    // long as no edits were found, and reference atoms add up.
    QList<KPAtomBox> parts;
    if (!p.children(trak, parts, "trak"))
        return nullptr;
    KPTrackHeader trackHeader;
    QList<KPEdit> edits;
    QMap<quint32, QList<qint32>> references;
    KPUserData userData;
    std::shared_ptr<KPMedia> media;
    for (const KPAtomBox& part : parts) {
        bool ok = true;
        if (part.type == kpFourCC("tkhd") && !trackHeader.hasHeader)
            ok = kpMovieReadTrackHeader(p, part, &trackHeader);
        else if (part.type == kpFourCC("edts") && edits.isEmpty())
            ok = kpMovieReadEdits(p, part, &edits);
        else if (part.type == kpFourCC("tref"))
            ok = kpMovieReadReferences(p, part, &references);
        else if (part.type == kpFourCC("udta") && userData.isEmpty())
            ok = kpMovieReadUserData(p, part, &userData, nullptr);
        if (!ok)
            return nullptr;
    }
    // The media is read after the loop because it gets the track's edits, which may stand behind
    // it in the file.
    const KPAtomBox mdia = kpFirstAtom(parts, kpFourCC("mdia"));
    if (mdia.type) {
        auto impl = std::make_unique<KPMedia::Impl>();
        impl->source = source;
        // This has to be a copy, since the track takes over the list itself by move further down.
        impl->edits = edits;
        impl->movieTimeScale = movieTimeScale;
        if (!kpMovieReadMedia(p, mdia, impl.get()))
            return nullptr;
        media = std::make_shared<KPMedia>(std::move(impl));
    }
    return std::make_shared<KPTrack>(trackHeader, std::move(edits), std::move(references), std::move(userData),
                                     std::move(media), movieTimeScale);
}

} // namespace

// Reads a single track out of a source's movie buffer. The atom's position must refer to that
// buffer. The source index and the link to a movie are not set here; readMovieAtom and adoptTracks
// do that for the tracks of an opened file.
std::shared_ptr<KPTrack> kpMovieTrackFromAtom(const std::shared_ptr<const KPMovieSource>& source,
                                              const KPAtomBox& trak, qint32 movieTimeScale, KPError* error)
{
    const KPMovieParse p{source->path, source->moov, error};
    return kpMovieReadTrack(p, trak, source, movieTimeScale);
}

KPMovie::~KPMovie() = default;

QString KPMovie::filePath() const
{
    return mSource ? mSource->path : QString();
}

std::shared_ptr<KPMovie> KPMovie::movieWithFile(const QString& path, KPError* error)
{
    auto source = std::make_shared<KPMovieSource>();
    source->path = path;
    const QByteArray native = QFile::encodeName(path);
    source->fd = path.isEmpty() ? -1 : ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (source->fd < 0) {
        // With an empty path open is never called and errno would hold a leftover value, so the
        // code is given here.
        const int code = path.isEmpty() ? ENOENT : errno;
        const bool missing = code == ENOENT || code == ENOTDIR;
        kpSetError(error, kpMovieError(missing ? KPMovieErrorNoSuchFile : KPMovieErrorRead, path,
                                       QString::fromLocal8Bit(strerror(code))));
        return nullptr;
    }
    struct stat info {};
    if (::fstat(source->fd, &info) != 0) {
        kpSetError(error, kpMovieError(KPMovieErrorRead, path, QString::fromLocal8Bit(strerror(errno))));
        return nullptr;
    }
    // A directory can be opened for reading, so it is turned down here and not by the open call.
    // Testing the descriptor examines the very file that was opened.
    if (!S_ISREG(info.st_mode)) {
        kpSetError(error, kpMovieError(KPMovieErrorNotAMovie, path, QStringLiteral("not a regular file")));
        return nullptr;
    }
    source->fileSize = info.st_size;
    // Eight bytes are the smallest atom header, a 32-bit size and a type.
    if (source->fileSize < 8) {
        kpSetError(error, kpMovieError(KPMovieErrorNotAMovie, path, QStringLiteral("the file is too short for a movie")));
        return nullptr;
    }
    const std::optional<QByteArray> head = source->readAt(0, qMin<qint64>(16, source->fileSize), error);
    if (!head)
        return nullptr;
    bool recognised = false;
    std::shared_ptr<KPMovie> audio = openAudioFile(source, *head, &recognised, error);
    // A recognised audio file ends the search even when reading it failed and the result is null.
    // Going on to the movie reader would replace its error with a misleading one.
    if (recognised)
        return audio;
    return openMovieFile(source, error);
}

// Walks the top-level atoms from start to end, reading just their headers and skipping the
// contents by size. The walk goes on behind the movie atom, so damage or a fragment anywhere at
// the top level makes the opening fail. Parsing starts after the whole walk has succeeded.
std::shared_ptr<KPMovie> KPMovie::openMovieFile(const std::shared_ptr<KPMovieSource>& source, KPError* error)
{
    const QString& path = source->path;
    auto fail = [&](qint64 code, const QString& reason) {
        kpSetError(error, kpMovieError(code, path, reason));
        return std::shared_ptr<KPMovie>();
    };
    // The constructor is private, which rules out make_shared. The shared pointer must own the
    // movie before adoptTracks asks for a weak pointer to it.
    std::shared_ptr<KPMovie> movie(new KPMovie);
    movie->mSource = source;
    qint64 pos = 0;
    bool first = true;
    bool haveMovie = false;
    while (pos < source->fileSize) {
        const qint64 left = source->fileSize - pos;
        if (left < 8) {
            if (first)
                return fail(KPMovieErrorNotAMovie, QStringLiteral("the file holds no atoms"));
            return fail(KPMovieErrorDamaged, QStringLiteral("the file ends inside an atom header"));
        }
        // Sixteen bytes cover both header forms. Close to the end of the file fewer are read, down
        // to the 8 of the short form.
        const std::optional<QByteArray> header = source->readAt(pos, qMin<qint64>(16, left), error);
        if (!header)
            return nullptr;
        KPByteReader reader(*header);
        quint64 size = reader.u32();
        const quint32 type = reader.u32();
        qint64 headerSize = 8;
        if (first && !kpMovieIsTopLevelType(type))
            return fail(KPMovieErrorNotAMovie, QStringLiteral("the file does not begin with a movie atom"));
        first = false;
        // A size of 1 says that the real size follows the type as a 64-bit number, which makes the
        // header 16 bytes long. This is how an 'mdat' beyond 4 GB is stored.
        if (size == 1) {
            size = reader.u64();
            headerSize = 16;
            if (!reader.ok())
                return fail(KPMovieErrorDamaged, QStringLiteral("the file ends inside an atom header"));
        } else if (size == 0) {
            // A size of 0 means that the atom runs to the end of the file, so the walk ends after
            // it.
            size = quint64(left);
        }
        // The size counts the header too. A value such as 4 would put the next read inside this
        // header, and the lower bound also makes each round advance. The upper bound keeps the
        // size within the file and so within a signed 64-bit number.
        if (size < quint64(headerSize) || size > quint64(left))
            return fail(KPMovieErrorDamaged, QStringLiteral("the atom '%1' has an impossible size").arg(kpFourCCString(type)));
        // This finds fragments at the top level; readMovieAtom also refuses a movie atom that
        // announces them with 'mvex'.
        if (type == kpFourCC("moof"))
            return fail(KPMovieErrorUnsupported, QStringLiteral("fragmented movies are not supported"));
        if (type == kpFourCC("ftyp") && movie->mMajorBrand.isEmpty() && size >= 12) {
            const std::optional<QByteArray> brand = source->readAt(pos + headerSize, 4, error);
            if (!brand)
                return nullptr;
            movie->mMajorBrand = *brand;
        }
        // A file with several 'moov' atoms is read from the first; saving in place appends one.
        if (type == kpFourCC("moov") && !haveMovie) {
            if (qint64(size) > kpMovieLargestMovieAtom)
                return fail(KPMovieErrorDamaged, QStringLiteral("the movie atom is larger than any real one"));
            // The atom is read with its header, so buffer positions are offsets from the atom's
            // start in the file. That is why the header size is kept: the contents begin behind
            // it.
            const std::optional<QByteArray> moov = source->readAt(pos, qint64(size), error);
            if (!moov)
                return nullptr;
            source->moov = *moov;
            movie->mMoovOffset = pos;
            movie->mMoovSize = qint64(size);
            movie->mMoovHeaderSize = headerSize;
            haveMovie = true;
        }
        pos += qint64(size);
    }
    if (!haveMovie)
        return fail(KPMovieErrorDamaged, QStringLiteral("the file holds no movie atom"));
    if (!movie->readMovieAtom(error))
        return nullptr;
    return movie;
}

// Needs the source's buffer and the header size to be in place. The time scale must be known
// before the tracks are read, because each track and its media receive it.
bool KPMovie::readMovieAtom(KPError* error)
{
    const QByteArray& moov = mSource->moov;
    const KPMovieParse p{mSource->path, moov, error};
    const KPAtomBox root{kpFourCC("moov"), mMoovHeaderSize, moov.size()};
    QList<KPAtomBox> children;
    if (!p.children(root, children, "moov"))
        return false;
    if (kpFirstAtom(children, kpFourCC("mvex")).type) {
        kpSetError(error, kpMovieError(KPMovieErrorUnsupported, mSource->path, QStringLiteral("fragmented movies are not supported")));
        return false;
    }
    const KPAtomBox mvhd = kpFirstAtom(children, kpFourCC("mvhd"));
    if (!mvhd.type)
        return p.damaged(QStringLiteral("the movie has no header"));
    KPByteReader header(moov, mvhd);
    const bool wide = (header.u32() >> 24) == 1;
    header.skip(wide ? 16 : 8);
    mTimeScale = header.s32();
    const quint64 duration = wide ? header.u64() : header.u32();
    // Skips 72 bytes: rate, volume, reserved space, matrix, then the preview, poster and selection
    // times. The current time comes next, always in 32 bits.
    header.skip(4 + 2 + 10 + 36 + 4 + 4 + 4 + 4 + 4);
    const qint64 currentTime = header.u32();
    if (!header.ok())
        return p.damaged(QStringLiteral("the movie header is cut short"));
    // Durations and the current time count in units of this scale, so zero or a negative value
    // would leave them without meaning.
    if (mTimeScale <= 0)
        return p.damaged(QStringLiteral("the movie has no time scale"));
    mDuration = duration > quint64(std::numeric_limits<qint64>::max() / 4) ? 0 : qint64(duration);
    mCurrentTime = kpMakeTime(currentTime, mTimeScale);

    QList<KPAtomBox> metas;
    for (const KPAtomBox& child : children)
        if (child.type == kpFourCC("meta"))
            metas.append(child);
    const KPAtomBox udta = kpFirstAtom(children, kpFourCC("udta"));
    if (udta.type && !kpMovieReadUserData(p, udta, &mUserData, &metas))
        return false;
    // All metadata atoms add to one list, which gives their items a single run of identifiers in
    // the container.
    QList<KPMetadataItem> items;
    for (const KPAtomBox& meta : metas)
        if (!kpReadMetaAtom(moov, meta, items))
            return p.damaged(QStringLiteral("the metadata atom is damaged"));
    mMetadata = KPMetadataContainer(std::move(items));

    qint32 ordinal = 0;
    for (const KPAtomBox& trak : children) {
        if (trak.type != kpFourCC("trak"))
            continue;
        // One damaged track fails the whole movie; it is not left out silently.
        std::shared_ptr<KPTrack> track = kpMovieReadTrack(p, trak, mSource, mTimeScale);
        if (!track)
            return false;
        // Counts the 'trak' atoms alone, from 0, whatever other atoms lie between them.
        track->mSourceIndex = ordinal++;
        mTracks.append(std::move(track));
    }
    adoptTracks();
    return true;
}

// Links each track back to the movie. The link is weak because the movie owns its tracks, and a
// strong one would form a cycle that is never freed. It covers the tracks present at the time of
// the call, so it must run after they are appended.
void KPMovie::adoptTracks()
{
    for (const std::shared_ptr<KPTrack>& track : mTracks)
        track->mMovie = weak_from_this();
}

namespace {

// The QuickTime sound description of an audio file's data, naming the file itself (data
// reference 1): version 0 for 8- and 16-bit integers ('raw ', 'sowt', 'twos'); 24- and 32-bit
// integers and floats are 'lpcm', which only version 2 describes (the rate as a 64-bit float,
// bits per channel, the format flags and bytes per frame).
QByteArray kpAudioFileSoundDescription(const KPAudioFileLayout& layout, double rate)
{
    const bool lpcm = layout.isFloat || layout.bitsPerSample > 16;
    QByteArray description(lpcm ? 72 : 36, '\0');
    // Both helpers store the most significant byte first, as the movie format requires on any
    // machine.
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            description[at + i] = char(v >> (24 - 8 * i));
    };
    auto put16 = [&](int at, quint16 v) {
        description[at] = char(v >> 8);
        description[at + 1] = char(v);
    };
    put32(0, quint32(description.size()));
    put16(14, 1);
    if (!lpcm) {
        put32(4, layout.format);
        put16(24, layout.channels);
        put16(26, layout.bitsPerSample);
        // The rate is 16.16 fixed point: 44100 is stored as 0xAC440000. From 65536 on it no longer
        // fits the upper half, and 0 is stored.
        put32(32, rate < 65536 ? quint32(rate) << 16 : 0);
        return description;
    }
    // kAudioFormatFlagIsFloat 1, IsBigEndian 2, IsSignedInteger 4, IsPacked 8.
    const quint32 flags = (layout.isFloat ? 1u : 4u) | (layout.littleEndian ? 0u : 2u) | 8u;
    quint64 rateBits = 0;
    static_assert(sizeof rateBits == sizeof rate);
    // Copies the bit pattern of the rate; a conversion would store its numeric value instead.
    memcpy(&rateBits, &rate, sizeof rate);
    put32(4, kpFourCC("lpcm"));
    put16(16, 2);
    // The fields from 24 to 35 hold fixed values that version 2 prescribes for the old places of
    // channels, sample size and rate. The real numbers follow from 40 on.
    put16(24, 3);
    put16(26, 16);
    put16(28, 0xFFFE);
    put32(32, 0x10000);
    put32(36, 72);
    put32(40, quint32(rateBits >> 32));
    put32(44, quint32(rateBits));
    put32(48, layout.channels);
    put32(52, 0x7F000000);
    put32(56, layout.bitsPerSample);
    put32(60, flags);
    put32(64, layout.bytesPerFrame);
    put32(68, 1);
    return description;
}

} // namespace

// A null result has two meanings. With the flag set, the file is audio but could not be read and
// the error says why; with the flag untouched, no format matched and the caller should try
// something else.
std::shared_ptr<KPMovie> KPMovie::openAudioFile(const std::shared_ptr<KPMovieSource>& source, const QByteArray& head,
                                                bool* recognised, KPError* error)
{
    for (const KPAudioFileFormat& format : kpAudioFileFormats()) {
        if (!format.matches(head))
            continue;
        *recognised = true;
        KPAudioFileLayout layout;
        if (!format.read(*source, &layout, error))
            return nullptr;
        // Rounding comes first so that the conversion to a whole time scale below loses nothing.
        // The range test is written as a negation so that a rate that is not a number fails it
        // too.
        const double rate = std::round(layout.sampleRate);
        if (!(rate >= 1 && rate <= 10'000'000) || layout.channels == 0 || layout.bytesPerFrame == 0 ||
            layout.bitsPerSample == 0) {
            kpSetError(error, kpMovieError(KPMovieErrorDamaged, source->path, QStringLiteral("the sound format is impossible")));
            return nullptr;
        }
        // An incomplete last frame is dropped: 10 bytes of 4-byte frames make 2 frames.
        const qint64 frames = layout.dataSize / layout.bytesPerFrame;
        // The run tables below store the frame count in 32 bits, so a longer sound can't be
        // described.
        if (frames > qint64(std::numeric_limits<quint32>::max())) {
            kpSetError(error, kpMovieError(KPMovieErrorUnsupported, source->path, QStringLiteral("the sound is too long")));
            return nullptr;
        }
        std::shared_ptr<KPMovie> movie(new KPMovie);
        movie->mSource = source;
        // Movie and media both use the sample rate as time scale. One time unit is one frame, and
        // the frame count serves as duration everywhere.
        movie->mTimeScale = qint32(rate);
        movie->mDuration = frames;
        movie->mCurrentTime = kpMakeTime(0, movie->mTimeScale);

        auto impl = std::make_unique<KPMedia::Impl>();
        impl->source = source;
        impl->mediaType = KPMediaTypeSound;
        impl->timeScale = qint32(rate);
        impl->duration = frames;
        impl->movieTimeScale = qint32(rate);
        // An audio file has no atoms to parse, so description, data reference and sample table are
        // supplied ready-made.
        impl->presetDescriptions = QList<QByteArray>{kpAudioFileSoundDescription(layout, rate)};
        impl->presetReferences = QList<KPDataReference>{KPDataReference{kpFourCC("alis"), 1, {}}};
        KPSampleTable table;
        table.sampleCount = frames;
        table.constantSize = layout.bytesPerFrame;
        // All frames form one chunk at the data's offset, each lasting one unit. A sound without
        // frames gets no chunk and no runs, and still opens as a track of duration 0.
        if (frames > 0) {
            table.chunkOffsets = {layout.dataOffset};
            table.chunkRuns = {KPSampleTable::ChunkRun{1, quint32(frames), 1, 0}};
            table.timeRuns = {KPSampleTable::TimeRun{0, 0, quint32(frames), 1}};
        }
        table.totalDuration = frames;
        impl->table = std::move(table);

        KPTrackHeader header;
        header.hasHeader = true;
        header.trackID = 1;
        // Bit 0 enables the track and bit 1 makes it part of the movie.
        header.flags = 3;
        header.duration = frames;
        movie->mTracks.append(std::make_shared<KPTrack>(header, QList<KPEdit>{}, QMap<quint32, QList<qint32>>{},
                                                        KPUserData{}, std::make_shared<KPMedia>(std::move(impl)),
                                                        movie->mTimeScale));
        movie->adoptTracks();
        return movie;
    }
    // The flag isn't cleared here, so the caller has to set it to false beforehand.
    return nullptr;
}

QSizeF KPMovie::naturalSize() const
{
    qint32 width = 0;
    qint32 height = 0;
    for (const std::shared_ptr<KPTrack>& track : mTracks) {
        if (!track->isEnabled() || track->mediaType() != KPMediaTypeVideo)
            continue;
        // Width and height are compared separately and may come from different tracks: 640 by 480
        // and 320 by 600 give 640 by 600. Without an enabled video track the size is 0 by 0.
        width = qMax(width, track->width());
        height = qMax(height, track->height());
    }
    return QSizeF(width / 65536.0, height / 65536.0);
}

QList<std::shared_ptr<KPTrack>> KPMovie::tracksOfMediaType(const QString& mediaType) const
{
    QList<std::shared_ptr<KPTrack>> result;
    for (const std::shared_ptr<KPTrack>& track : mTracks)
        if (track->mediaType() == mediaType)
            result.append(track);
    return result;
}

std::shared_ptr<KPTrack> KPMovie::trackWithID(qint32 trackID) const
{
    // If several tracks carry the same ID, the first in movie order is returned.
    for (const std::shared_ptr<KPTrack>& track : mTracks)
        if (track->trackID() == trackID)
            return track;
    return nullptr;
}
