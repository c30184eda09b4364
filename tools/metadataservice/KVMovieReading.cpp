/*
 * Turns a movie into the maps of values that the metadata service replies with. Technical values
 * come from the movie layer's tracks, from the source timecode track and from a separate walk
 * through the movie atom, read from the same open file. Auxiliary values are the container's own
 * metadata items, and for RED proxies the data references are searched for the media file behind
 * the movie. Files the movie layer does not support are described by a media probe under the same
 * keys. A value that cannot be read leaves its key out instead of failing the call, and nothing is
 * kept between calls.
 */
#include "tools/metadataservice/KVMovieReading.h"

#include "platform/core/KPPathString.h"
#include "platform/media/KPMedia.h"
#include "platform/media/KPCodecRegistry.h"
#include "platform/media/KPMediaProbe.h"
#include "platform/media/KPMediaTypes.h"
#include "platform/media/KPMovie.h"
#include "platform/media/KPTrack.h"
#include "quicktime/32/KQMetadata.h"
#include "quicktime/32/KUTrackAccess_32bit.h"
#include "quicktime/32/KUTrackExtensions_32bit.h"
#include "quicktime/32/KXExtensions_Private.h"
#include "quicktime/64/KUTrackAccess_64bit.h"

#include <QDateTime>
#include <QDir>
#include <QTimeZone>
#include <QUrl>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace {

// Seconds from 1904-01-01 (QuickTime's epoch) to 1970-01-01.
constexpr qint64 kvQuickTimeEpochOffset = 2082844800;
// Atom lists longer than this are not walked (a damaged file could claim millions).
constexpr int kvMaximumAtomChildren = 4096;
// Movie atoms up to this size are read in one go.
constexpr qint64 kvMaximumMovieAtomInMemory = 16 * 1024 * 1024;

// Offsets count from the start of the file, and end is exclusive. An atom of 100 bytes at offset
// 1000 with an 8-byte header has begin 1008 and end 1100, where its next sibling starts.
struct KVAtomHeader
{
    quint32 type = 0;
    qint64 begin = 0; // payload
    qint64 end = 0;
};

// The casts come before the shifts: a first byte of 0x80 or more would otherwise be shifted into
// the sign bit of an int.
quint32 kvBigEndian32(const unsigned char* p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}

quint64 kvBigEndian64(const unsigned char* p)
{
    return (quint64(kvBigEndian32(p)) << 32) | kvBigEndian32(p + 4);
}

// The file, with the movie atom's bytes read once: the atom walks below read from memory.
struct KVAtomSource
{
    int fd = -1;
    // File offset of the first byte in bytes. While bytes is empty, reads go to the descriptor.
    qint64 base = 0;
    QByteArray bytes;
};

// Fills the whole of out or returns false, in which case out may be partly written. With base 1000
// and 500 bytes in memory, 8 bytes at 1492 are copied, while 8 bytes at 1493 reach past 1500 and
// are read from the file.
bool kvReadAt(const KVAtomSource& source, qint64 offset, unsigned char* out, size_t size)
{
    if (offset >= source.base && offset + qint64(size) <= source.base + source.bytes.size()) {
        memcpy(out, source.bytes.constData() + (offset - source.base), size);
        return true;
    }
    const int fd = source.fd;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out + done, size - done, off_t(offset + qint64(done)));
        // 0 is the end of the file and a negative value an error; a short read goes round again
        // for the rest.
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// The children of [begin, end) by their headers, read with pread; stops at the first damage.
QList<KVAtomHeader> kvAtomChildren(const KVAtomSource& fd, qint64 begin, qint64 end)
{
    QList<KVAtomHeader> out;
    qint64 at = begin;
    // A header needs 8 bytes, so a shorter remainder at the end of the container is ignored.
    while (at + 8 <= end && out.size() < kvMaximumAtomChildren) {
        unsigned char header[16];
        if (!kvReadAt(fd, at, header, 8))
            break;
        quint64 size = kvBigEndian32(header);
        qint64 headerSize = 8;
        // A size of 1 means that the real size follows the type as a 64-bit number, which makes
        // the header 16 bytes long.
        if (size == 1) {
            if (at + 16 > end || !kvReadAt(fd, at + 8, header + 8, 8))
                break;
            size = kvBigEndian64(header + 8);
            headerSize = 16;
        } else if (size == 0) {
            size = quint64(end - at);
        }
        // A size smaller than the header would keep the walk from moving on properly. The upper
        // bound is compared with the space left, because adding a huge 64-bit size to the offset
        // could overflow. Atoms found before the damage are still returned.
        if (size < quint64(headerSize) || size > quint64(end - at))
            break;
        out.append({kvBigEndian32(header + 4), at + headerSize, at + qint64(size)});
        at += qint64(size);
    }
    return out;
}

// The pointer refers into the list, so the list must outlive it and stay unchanged. Of several
// atoms with the same type the first wins.
const KVAtomHeader* kvFirstChild(const QList<KVAtomHeader>& atoms, quint32 type)
{
    for (const KVAtomHeader& atom : atoms)
        if (atom.type == type)
            return &atom;
    return nullptr;
}

struct KVMovieAtoms
{
    std::optional<qint64> creationTime; // seconds since 1970
    // Per track ID: the aperture dimensions of 'tapt' (clef, prof, enof) in 16.16.
    struct Aperture
    {
        bool present = false;
        // Each is empty when its own atom is missing, too short or unreadable, independently of
        // the other two.
        std::optional<QPair<double, double>> clean, production, encoded;
    };
    QMap<qint32, Aperture> apertures;
};

// The payload is 4 bytes of version and flags, then width and height. A stored width of 94224384
// divided by 65536 gives 1437.75. A null atom is accepted, so the result of kvFirstChild can be
// passed straight in.
std::optional<QPair<double, double>> kvApertureDimensions(const KVAtomSource& fd, const KVAtomHeader* atom)
{
    unsigned char payload[12];
    if (!atom || atom->end - atom->begin < 12 || !kvReadAt(fd, atom->begin, payload, 12))
        return std::nullopt;
    return QPair<double, double>(double(kvBigEndian32(payload + 4)) / 65536.0,
                                 double(kvBigEndian32(payload + 8)) / 65536.0);
}

// 'mvhd''s creation time and each track's 'tapt', which the movie layer does not keep.
KVMovieAtoms kvReadMovieAtoms(const std::shared_ptr<KPMovie>& movie, int file)
{
    KVMovieAtoms out;
    const qint64 offset = movie->movieAtomOffset();
    const qint64 size = movie->movieAtomSize();
    // Without room for an atom header there is nothing to walk, and the result stays empty.
    if (size < 8)
        return out;
    KVAtomSource fd{file, offset, QByteArray()};
    if (size <= kvMaximumMovieAtomInMemory) {
        QByteArray bytes(qsizetype(size), Qt::Uninitialized);
        // fd.bytes is still empty here, so this read goes to the file. It is filled only after a
        // complete read; if the read fails or the atom is too large, each header below is read
        // from the file one by one.
        if (kvReadAt(fd, offset, reinterpret_cast<unsigned char*>(bytes.data()), size_t(size)))
            fd.bytes = bytes;
    }
    unsigned char header[16];
    if (!kvReadAt(fd, offset, header, 8))
        return out;
    // The movie atom's own header is skipped by the same rule as in kvAtomChildren: 16 bytes with
    // a 64-bit size, else 8.
    const qint64 headerSize = kvBigEndian32(header) == 1 ? 16 : 8;
    const QList<KVAtomHeader> children = kvAtomChildren(fd, offset + headerSize, offset + size);
    if (const KVAtomHeader* mvhd = kvFirstChild(children, kpFourCC("mvhd"))) {
        unsigned char payload[12];
        if (mvhd->end - mvhd->begin >= 12 && kvReadAt(fd, mvhd->begin, payload, 12)) {
            // Version 1 stores the time in 64 bits, version 0 in 32; the 12 bytes read cover both.
            const quint64 created = payload[0] == 1 ? kvBigEndian64(payload + 4) : kvBigEndian32(payload + 4);
            // 0 means that no time was set. The limit of 2^40 seconds, about 34,800 years, drops
            // damaged values before they become a date. A stored 3782844800 becomes 1700000000.
            if (created != 0 && created < quint64(1) << 40)
                out.creationTime = qint64(created) - kvQuickTimeEpochOffset;
        }
    }
    for (const KVAtomHeader& trak : children) {
        if (trak.type != kpFourCC("trak"))
            continue;
        const QList<KVAtomHeader> parts = kvAtomChildren(fd, trak.begin, trak.end);
        const KVAtomHeader* tkhd = kvFirstChild(parts, kpFourCC("tkhd"));
        const KVAtomHeader* tapt = kvFirstChild(parts, kpFourCC("tapt"));
        // The aperture is filed under the track's ID, so it needs the track header as well; a
        // track without either atom gets no entry.
        if (!tkhd || !tapt)
            continue;
        unsigned char head[24];
        if (tkhd->end - tkhd->begin < 24 || !kvReadAt(fd, tkhd->begin, head, 24))
            continue;
        // The ID follows 4 bytes of version and flags and two times: at 4 + 4 + 4 = 12 with 32-bit
        // times, at 4 + 8 + 8 = 20 with 64-bit times. That is why 24 bytes are read.
        const qint32 trackID = qint32(head[0] == 1 ? kvBigEndian32(head + 20) : kvBigEndian32(head + 12));
        const QList<KVAtomHeader> dims = kvAtomChildren(fd, tapt->begin, tapt->end);
        KVMovieAtoms::Aperture aperture;
        aperture.present = true;
        aperture.clean = kvApertureDimensions(fd, kvFirstChild(dims, kpFourCC("clef")));
        aperture.production = kvApertureDimensions(fd, kvFirstChild(dims, kpFourCC("prof")));
        aperture.encoded = kvApertureDimensions(fd, kvFirstChild(dims, kpFourCC("enof")));
        out.apertures.insert(trackID, aperture);
    }
    return out;
}

// Rounds to whole pixels: 1437.75 by 1080 gives "1438 x 1080".
QString kvSizeText(double width, double height)
{
    return QStringLiteral("%1 x %2").arg(qint64(std::llround(width))).arg(qint64(std::llround(height)));
}

// The aperture in its own precision: "1437.75 x 1080" where the atom holds a fraction.
QString kvExactSizeText(double width, double height)
{
    return QStringLiteral("%1 x %2").arg(width, 0, 'g', 10).arg(height, 0, 'g', 10);
}

// The text of a user-data text item (16-bit length, 16-bit language, bytes), any language.
std::optional<QString> kvUserDataText(const KPUserData& userData, quint32 type)
{
    const std::optional<QByteArray> data = userData.itemData(type);
    if (!data || data->size() < 4)
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(data->constData());
    // The bytes 00 05 mean 5 bytes of text, starting after the language at offset 4. A length
    // beyond the data is refused, not cut short.
    const qsizetype length = (qsizetype(p[0]) << 8) | p[1];
    if (length == 0 || length > data->size() - 4)
        return std::nullopt;
    return QString::fromUtf8(data->constData() + 4, length);
}

// The timecode track that holds the source timecode: the one labelled "sourceTC", else the one
// the first video track refers to, else the first.
std::shared_ptr<KPTrack> kvSourceTimecodeTrack(const std::shared_ptr<KPMovie>& movie,
                                               const std::shared_ptr<KPTrack>& video)
{
    if (auto labelled = KUTrackAccess_32bit::sourceTimecodeTrack(movie))
        return labelled;
    if (video)
        for (qint32 id : video->referencedTrackIDs(kpFourCC("tmcd")))
            if (auto referenced = movie->trackWithID(id); referenced && referenced->mediaType() == KPMediaTypeTimeCode)
                return referenced;
    // value(0) gives a null pointer when the movie has no timecode track; the caller tests for it.
    return KUTrackAccess_64bit::timecodeTracks(movie).value(0);
}

} // namespace

// An unknown code gives an empty string, which callers take as a reason to leave the name out.
QString KVMovieReading::codecName(const QString& fourCharCode)
{
    return KPCodecRegistry::codecName(kpFourCCFromString(fourCharCode)).value_or(QString());
}

// fd must be open on the file the movie was read from, because the movie atom's offsets are
// applied to it. path serves only for the file name and display name, as the movie itself may have
// been opened under a descriptor path.
QVariantMap KVMovieReading::technicalMetadata(const std::shared_ptr<KPMovie>& movie, int fd, const QString& path)
{
    QVariantMap out;
    out.insert(QStringLiteral("QTFileName"), path);
    out.insert(QStringLiteral("QTDisplayName"), kpLastPathComponent(path));
    bool hasAudio = false;
    for (const auto& track : movie->tracks())
        hasAudio = hasAudio || track->mediaType() == KPMediaTypeSound;
    out.insert(QStringLiteral("QTHasAudio"), hasAudio);

    const KVMovieAtoms atoms = kvReadMovieAtoms(movie, fd);
    if (atoms.creationTime)
        out.insert(QStringLiteral("QTCreateDate"), QDateTime::fromSecsSinceEpoch(*atoms.creationTime, QTimeZone::utc()));
    std::optional<QString> copyright = kvUserDataText(movie->userData(), 0xA9637079); // '©cpy'
    // The user-data text wins; the metadata items are searched only when it is missing or
    // unreadable.
    if (!copyright) {
        const auto items = KQMetadataUtility::metadataFromMovieContainer(&movie->metadata(), nullptr);
        const QVariant value = items ? items->value(QStringLiteral("com.apple.quicktime.copyright")) : QVariant();
        // Other types are passed over, not converted to text.
        if (value.typeId() == QMetaType::QString)
            copyright = value.toString();
    }
    if (copyright && !copyright->isEmpty())
        out.insert(QStringLiteral("QTCopyright"), *copyright);

    const std::shared_ptr<KPTrack> video = KUTrackAccess_32bit::firstVideoTrack(movie);
    if (video && video->media()) {
        const std::shared_ptr<KPMedia> media = video->media();
        const auto descriptions = media->sampleDescriptions();
        qint32 width = 0;
        qint32 height = 0;
        QString code;
        // Only the first sample description is used. The code is at byte 4, the width at 32 and
        // the height at 34, hence at least 36 bytes. The width bytes 07 80 give 7 * 256 + 128 =
        // 1920.
        if (descriptions && !descriptions->isEmpty() && descriptions->first().size() >= 36) {
            const auto* p = reinterpret_cast<const unsigned char*>(descriptions->first().constData());
            code = kpFourCCString(kvBigEndian32(p + 4));
            width = (qint32(p[32]) << 8) | p[33];
            height = (qint32(p[34]) << 8) | p[35];
        }
        if (width > 0 && height > 0) {
            out.insert(QStringLiteral("QTWidth"), qint64(width));
            out.insert(QStringLiteral("QTHeight"), qint64(height));
        }
        const qint64 samples = media->sampleCount();
        if (samples > 0)
            out.insert(QStringLiteral("QTDurationFrames"), samples);
        // The average rate over the whole track: 240 samples at time scale 24000 and duration
        // 240240 give 240 * 24000 / 240240, about 23.976. The checks also keep the division from
        // meeting a zero duration.
        if (samples > 0 && media->timeScale() > 0 && media->displayDuration() > 0)
            out.insert(QStringLiteral("QTMediaFPS"),
                       double(samples) * double(media->timeScale()) / double(media->displayDuration()));
        QString name;
        // A code with a zero byte is not usable as text, so both the code and its name are left
        // out.
        if (!code.isEmpty() && !code.contains(QChar(0))) {
            out.insert(QStringLiteral("QTCodec4Char"), code);
            name = codecName(code);
            if (!name.isEmpty())
                out.insert(QStringLiteral("QTCodecName"), name);
        }
        // The summary needs the name and both dimensions; there is no partial form of it.
        if (!name.isEmpty() && width > 0 && height > 0)
            out.insert(QStringLiteral("QTFormatSummary"), QStringLiteral("%1, %2 x %3").arg(name).arg(width).arg(height));
        const auto aperture = atoms.apertures.constFind(video->trackID());
        if (aperture != atoms.apertures.constEnd()) {
            out.insert(QStringLiteral("QTHasAperture"), true);
            // The track's dimensions are 16.16 fixed point like those in the aperture atoms:
            // 125829120 / 65536 = 1920.
            const double classicWidth = double(video->width()) / 65536.0;
            const double classicHeight = double(video->height()) / 65536.0;
            out.insert(QStringLiteral("QTApertureClassic"), kvExactSizeText(classicWidth, classicHeight));
            out.insert(QStringLiteral("QTApertureClassicSize"), kvSizeText(classicWidth, classicHeight));
            // The pointers refer into atoms, which lives until the function returns.
            const std::pair<const char*, const std::optional<QPair<double, double>>*> kinds[] = {
                {"QTApertureClean", &aperture->clean},
                {"QTApertureProduction", &aperture->production},
                {"QTApertureEncodedPixels", &aperture->encoded}};
            for (const auto& [key, dims] : kinds) {
                // A missing kind leaves out both of its keys, the exact one and the rounded one.
                if (!*dims)
                    continue;
                const QString k = QString::fromLatin1(key);
                out.insert(k, kvExactSizeText((*dims)->first, (*dims)->second));
                out.insert(k + QStringLiteral("Size"), kvSizeText((*dims)->first, (*dims)->second));
            }
        }
    }

    if (const std::shared_ptr<KPTrack> timecode = kvSourceTimecodeTrack(movie, video)) {
        // The reel name does not depend on a readable start timecode, so it is added on its own.
        if (const auto reel = KXExtensions_Private::reelName(timecode); reel && !reel->isEmpty())
            out.insert(QStringLiteral("QTSourceReel"), *reel);
        if (const auto start = KXExtensions_Private::timecodeStartString(timecode)) {
            const double fps = KUExtensions_32bit::timecodeFps(timecode);
            out.insert(QStringLiteral("QTSourceTimecodeStart"), *start);
            out.insert(QStringLiteral("QTSourceTimecodeDropFlag"),
                       KUExtensions_32bit::timecodeDrop(timecode) ? QStringLiteral("drop") : QStringLiteral("nondrop"));
            // A rate that is zero, negative or not finite is left out, while the start and the
            // drop flag remain.
            if (fps > 0 && std::isfinite(fps))
                out.insert(QStringLiteral("QTSourceTimecodeFramerate"), fps);
        }
    }
    return out;
}

// A container without readable metadata gives an empty map, which the caller caches and sends like
// any other.
QVariantMap KVMovieReading::auxiliaryMetadata(const std::shared_ptr<KPMovie>& movie)
{
    const auto items = KQMetadataUtility::metadataFromMovieContainer(&movie->metadata(), nullptr);
    QVariantMap out;
    if (!items)
        return out;
    // Only the kinds a reply can carry.
    for (auto it = items->begin(); it != items->end(); ++it) {
        const int type = it.value().typeId();
        if (type == QMetaType::QString || type == QMetaType::QByteArray || type == QMetaType::Bool ||
            type == QMetaType::Double || type == QMetaType::Float || type == QMetaType::Int ||
            type == QMetaType::LongLong || type == QMetaType::UInt || type == QMetaType::ULongLong ||
            type == QMetaType::Short || type == QMetaType::UShort || type == QMetaType::QDateTime)
            out.insert(it.key(), it.value());
    }
    return out;
}

// Gives at most one value: the path from the first external data reference that yields a target.
// Without a video track or data references the map stays empty.
QVariantMap KVMovieReading::redInfo(const std::shared_ptr<KPMovie>& movie, const QString& path)
{
    QVariantMap out;
    const std::shared_ptr<KPTrack> video = KUTrackAccess_32bit::firstVideoTrack(movie);
    if (!video || !video->media())
        return out;
    const auto references = video->media()->dataReferences();
    if (!references)
        return out;
    const QString folder = kpStringByDeletingLastPathComponent(path);
    for (const KPDataReference& reference : *references) {
        // A self reference means that the media data lies in the movie file itself, so it names no
        // other file.
        if (reference.isSelfReference())
            continue;
        QString target;
        if (reference.type == kpFourCC("url ")) {
            // The text may end with a zero byte: it is cut at the first one, or taken whole when
            // there is none.
            const QByteArray text = reference.data.left(reference.data.indexOf('\0') < 0 ? reference.data.size()
                                                                                     : reference.data.indexOf('\0'));
            const QUrl url(QString::fromUtf8(text));
            target = url.isLocalFile() ? url.toLocalFile() : QString::fromUtf8(text);
        } else if (reference.type == kpFourCC("alis")) {
            // An alias record: the POSIX path (tag 18) below the volume's mount point (tag 19);
            // else the file name beside the movie.
            const QByteArray& d = reference.data;
            const auto* p = reinterpret_cast<const unsigned char*>(d.constData());
            QString posixPath;
            QString mountPoint;
            QString fileName;
            // The fixed part of the record takes 150 bytes. The file name lies inside it, its
            // length at byte 50 and its text from 51, and the cap of 63 keeps a damaged length
            // within that part.
            if (d.size() >= 150) {
                const int nameLength = qMin<int>(p[50], 63);
                fileName = QString::fromUtf8(d.constData() + 51, nameLength);
                qsizetype at = 150;
                while (at + 4 <= d.size()) {
                    // Read as a signed number, so that the bytes FF FF give -1, the end marker
                    // tested below.
                    const int tag = qint16((p[at] << 8) | p[at + 1]);
                    int length = (p[at + 2] << 8) | p[at + 3];
                    at += 4;
                    // An item that claims more bytes than are left ends the walk; the paths found
                    // before it are still used.
                    if (tag == -1 || at + length > d.size())
                        break;
                    if (tag == 18)
                        posixPath = QString::fromUtf8(d.constData() + at, length);
                    else if (tag == 19)
                        mountPoint = QString::fromUtf8(d.constData() + at, length);
                    // Items are padded to an even length: 5 bytes of data take up 6, while 6 take
                    // up 6.
                    at += length + (length & 1);
                }
            }
            if (!posixPath.isEmpty())
                target = mountPoint.isEmpty() || mountPoint == QLatin1String("/")
                             ? posixPath
                             : mountPoint + (posixPath.startsWith(QLatin1Char('/')) ? posixPath : QLatin1Char('/') + posixPath);
            else if (!fileName.isEmpty())
                target = fileName;
        }
        if (target.isEmpty())
            continue;
        // A relative target counts from the movie's folder. For a movie in /clips/proxy,
        // "../raw/a.mov" becomes /clips/raw/a.mov once cleanPath has resolved the "..".
        if (!kpIsAbsolutePath(target))
            target = kpStringByAppendingPathComponent(folder, target);
        out.insert(QStringLiteral("QTReferencedMovieFilePath"), QDir::cleanPath(target));
        break;
    }
    return out;
}

// openPath is what gets probed, path is what the reply names. No value means that the probe
// failed, which the caller logs, whereas an empty map is a valid result for a file without
// matching tags.
std::optional<QVariantMap> KVMovieReading::probedMetadata(const QString& openPath, const QString& path, bool technical)
{
    const std::optional<KPMediaProbeResult> probe = kpProbeMediaFile(openPath);
    if (!probe)
        return std::nullopt;
    QVariantMap out;
    if (!technical) {
        for (auto it = probe->formatTags.begin(); it != probe->formatTags.end(); ++it)
            if (it.key().contains(QLatin1Char('.')))
                out.insert(it.key(), it.value());
        return out;
    }
    out.insert(QStringLiteral("QTFileName"), path);
    out.insert(QStringLiteral("QTDisplayName"), kpLastPathComponent(path));
    out.insert(QStringLiteral("QTHasAudio"), probe->hasAudio);
    // A stored time of 0 on the 1904 scale comes out as minus the epoch offset. It means no date,
    // just as kvReadMovieAtoms treats 0 in the movie atom.
    if (probe->creationTime && *probe->creationTime != -kvQuickTimeEpochOffset)
        out.insert(QStringLiteral("QTCreateDate"), QDateTime::fromSecsSinceEpoch(*probe->creationTime, QTimeZone::utc()));
    const QString copyright = probe->formatTags.value(QStringLiteral("copyright"));
    if (!copyright.isEmpty())
        out.insert(QStringLiteral("QTCopyright"), copyright);
    if (probe->hasVideo) {
        if (probe->width > 0 && probe->height > 0) {
            out.insert(QStringLiteral("QTWidth"), qint64(probe->width));
            out.insert(QStringLiteral("QTHeight"), qint64(probe->height));
        }
        // The probe's rate and frame count are taken as they are, and each is left out when it is
        // not positive.
        if (probe->frameRate > 0)
            out.insert(QStringLiteral("QTMediaFPS"), probe->frameRate);
        if (probe->frameCount > 0)
            out.insert(QStringLiteral("QTDurationFrames"), probe->frameCount);
        // A tag of 0 means that there is no code; the empty string then skips the code, the name
        // and the summary.
        const QString code = probe->codecTag ? kpFourCCString(probe->codecTag) : QString();
        if (!code.isEmpty() && !code.contains(QChar(0))) {
            out.insert(QStringLiteral("QTCodec4Char"), code);
            const QString name = codecName(code);
            if (!name.isEmpty()) {
                out.insert(QStringLiteral("QTCodecName"), name);
                if (probe->width > 0 && probe->height > 0)
                    out.insert(QStringLiteral("QTFormatSummary"),
                               QStringLiteral("%1, %2 x %3").arg(name).arg(probe->width).arg(probe->height));
            }
        }
    }
    if (!probe->reelName.isEmpty())
        out.insert(QStringLiteral("QTSourceReel"), probe->reelName);
    // "HH:MM:SS:FF" or "HH:MM:SS;FF": the start in the form KUTimecode reads, with the drop flag.
    const QString& tc = probe->timecode;
    // Eleven characters are two digits four times with three separators. The start is left out
    // when the frame rate is unknown.
    if (tc.size() == 11 && probe->frameRate > 0) {
        const bool drop = tc.at(8) == QLatin1Char(';') || tc.at(8) == QLatin1Char('.');
        // The last separator becomes a dot and its meaning moves into the flag: "01:00:00;02"
        // gives "01:00:00.02" with "drop", "01:00:00:02" gives the same text with "nondrop".
        out.insert(QStringLiteral("QTSourceTimecodeStart"), tc.left(8) + QLatin1Char('.') + tc.mid(9));
        out.insert(QStringLiteral("QTSourceTimecodeDropFlag"), drop ? QStringLiteral("drop") : QStringLiteral("nondrop"));
        out.insert(QStringLiteral("QTSourceTimecodeFramerate"), probe->frameRate);
    }
    return out;
}
