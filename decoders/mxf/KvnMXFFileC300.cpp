/*
 * Presents a run of stream files as one clip. prepareFrameOffsets turns the paths from
 * streamFilePaths into stream infos, each with its own read handle and frames; duration and the
 * per-frame calls work from that list, so they find nothing until it has been filled.
 * streamFileForIndex maps a clip-wide index to a file and an index within it, and the base class
 * then does the reading with that file's handle. Metadata takes a separate path: the base
 * extraction plus a private package searched for in this object's own file, built once and kept.
 */
#include "decoders/mxf/KvnMXFFileC300.h"

#include "decoders/mxf/C300PrivatePackageMetadata.h"
#include "decoders/mxf/KvnMXFOptions.h"
#include "decoders/mxf/KvnMXFStreamFiles.h"
#include "decoders/mxf/klv/KvnMXFPartition.h"
#include "logging/KULogger.h"
#include "utilities/reporting/KVTiming.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>

namespace {
// Key of the system item that carries the camera's private package, 111 bytes after its key.
const KvnUL& kvnC300PackageKey()
{
    // The version byte (byte 7) of this text has no effect, because the key is compared through
    // matches, which skips it.
    static const KvnUL key = KvnUL::fromText("06.0E.2B.34.02.43.01.01.0D.01.03.01.04.01.02.02");
    return key;
}
// Counted from the first byte of the key, so it covers the key and the length field too: with a
// 4-byte length field the package starts 111 - 20 = 91 bytes into the value.
constexpr std::uint64_t kKvnC300PackageOffset = 111;

void kvnLog(const void* object, const QString& className, const char* pretty, const QString& message)
{
    QVariantMap meta;
    meta.insert(QStringLiteral("class"), className);
    meta.insert(QStringLiteral("prettyFunctionOutput"), QString::fromLatin1(pretty));
    meta.insert(QStringLiteral("pointer"), QString::asprintf("%p", object));
    KULogger::logMessage(message, 0, QStringLiteral("error"), KvnMXF::logModule(), meta, false);
}
} // namespace

KvnMXFFileC300StreamInfo::KvnMXFFileC300StreamInfo(std::unique_ptr<KvnFileReader> fileHandle, std::uint32_t lastFrameSize,
                                                   std::optional<KvnMXFFrameEntries> frames)
    : mFileHandle(std::move(fileHandle)), mLastFrameSize(lastFrameSize), mFrames(std::move(frames))
{
}

KvnMXFFileC300::KvnMXFFileC300(const QString& filename) : KvnMXFFile(filename)
{
    // The frames of this clip live in mStreamInfos, so the inherited frame list is left unset.
    setFrameEntries(std::nullopt);
}

KvnMXFFileC300::~KvnMXFFileC300() = default;

QStringList KvnMXFFileC300::streamFilePaths() const
{
    const QString path = filename();
    // Without a slash the result is -1: the folder becomes "." and mid(0) keeps the whole name.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash >= 0 ? path.left(slash) : QStringLiteral(".");
    const QString name = path.mid(slash + 1);
    QStringList listing;
    if (DIR* dir = ::opendir(folder.toUtf8().constData())) {
        while (const dirent* entry = ::readdir(dir))
            listing.append(QString::fromUtf8(entry->d_name));
        ::closedir(dir);
    } else {
        // The listing stays empty from here on, so the name search below finds no files and the
        // caller gets an empty list.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        kvnLog(this, className(), "-[KvnMXFFileC300 streamFilePaths]",
               QStringLiteral("couldn't read contets of dir: %1 error: %2").arg(folder, reason));
    }
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Repeats the base-name rule of kvnC300StreamFileNames to explain its empty result. The flag
    // is tested last, so only a name that is too short sets it, and repeated calls on one object
    // log once.
    if ((dot > 0 ? dot : name.size()) < 2 && !mShortStemLogged.exchange(true))
        kvnLog(this, className(), "-[KvnMXFFileC300 streamFilePaths]",
               QStringLiteral("no stream files: the name %1 is too short for a stream number").arg(name));
    QStringList paths;
    for (const QString& stream : kvnC300StreamFileNames(name, listing))
        paths.append(folder + QLatin1Char('/') + stream);
    return paths;
}

std::uint32_t KvnMXFFileC300::numberOfStreamFiles() const
{
    // Lists the folder again, so the count can differ from the prepared stream infos when files
    // have come or gone since.
    return std::uint32_t(streamFilePaths().size());
}

void KvnMXFFileC300::prepareFrameOffsets()
{
    // The order of the paths fixes the frame numbering. Infos are appended without clearing the
    // list, so a second call would count the same files twice.
    for (const QString& path : streamFilePaths())
        mStreamInfos.append(streamInfoForFileAtPath(path));
}

std::shared_ptr<KvnMXFFileC300StreamInfo> KvnMXFFileC300::streamInfoForFileAtPath(const QString& path) const
{
    std::uint32_t size = 0;
    auto frames = prepareFrameOffsetsForMXFileAtPath(path, &size);
    auto handle = std::make_unique<KvnFileReader>();
    // A file that can't be opened still gets an info, with a null handle, so positions in
    // mStreamInfos keep matching the stream files.
    if (!handle->open(path))
        handle.reset();
    return std::make_shared<KvnMXFFileC300StreamInfo>(std::move(handle), size, std::move(frames));
}

std::int32_t KvnMXFFileC300::duration() const
{
    std::uint64_t total = 0;
    for (const auto& info : mStreamInfos)
        total += info->frameCount();
    // The sum is kept in 64 bits and capped, so a huge total can't turn negative.
    return std::int32_t(std::min<std::uint64_t>(total, INT32_MAX));
}

std::optional<std::pair<std::size_t, std::uint32_t>> KvnMXFFileC300::streamFileForIndex(std::uint32_t index) const
{
    // base is the clip-wide number of the first frame of file i. With files of 100, 50 and 70
    // frames, index 120 is past the first file, base becomes 100, and 120 < 150 gives file 1,
    // frame 20. A file without frames has an empty range and is passed over.
    std::uint64_t base = 0;
    for (qsizetype i = 0; i < mStreamInfos.size(); ++i) {
        const std::uint64_t n = mStreamInfos[i]->frameCount();
        if (index >= base && index < base + n)
            return std::make_pair(std::size_t(i), std::uint32_t(index - base));
        base += n;
    }
    return std::nullopt;
}

std::optional<QByteArray> KvnMXFFileC300::videoDataForIndex(std::uint32_t index)
{
    const auto place = streamFileForIndex(index);
    if (!place)
        return std::nullopt;
    const auto& info = mStreamInfos[qsizetype(place->first)];
    // The qualified name picks the base overload that takes a handle and frames; the index passed
    // is the one within the stream file.
    return KvnMXFFile::videoDataForIndex(place->second, info->fileHandle(), info->frameEntries());
}

std::optional<KvnMXFFrameEntry> KvnMXFFileC300::frameEntryForIndex(std::uint32_t index) const
{
    const auto place = streamFileForIndex(index);
    if (!place)
        return std::nullopt;
    // No further check is needed: a place is returned only when the file's frame count exceeds the
    // local index, which also means its frame list is set.
    return (*mStreamInfos[qsizetype(place->first)]->frameEntries())[place->second];
}

QVariantMap KvnMXFFileC300::metadataDictionary()
{
    if (!mMetadataDictionary) {
        if (KVTiming* timer = KVTiming::sharedTimer())
            timer->startTiming(QStringLiteral("C300MetadataExtract"));
        QVariantMap dictionary = extractMetadata();
        // Without a package the entry is simply left out. The dictionary is kept either way, so
        // the search isn't repeated.
        if (auto package = parseC300PrivateMetadataFromFirstFrame())
            dictionary.insert(QStringLiteral("privateMetadataPackage"), *package);
        if (KVTiming* timer = KVTiming::sharedTimer())
            timer->stopTiming(QStringLiteral("C300MetadataExtract"));
        mMetadataDictionary = dictionary;
    }
    return *mMetadataDictionary;
}

std::optional<QVariantMap> KvnMXFFileC300::parseC300PrivateMetadataFromFirstFrame()
{
    const QString path = filename();
    KvnFileReader file;
    if (!file.open(path)) {
        std::fprintf(stderr, "%s: %s\n", path.toUtf8().constData(), std::strerror(errno ? errno : ENOENT));
        return std::nullopt;
    }
    KvnKLVReader reader(file);
    const auto list = kvnReadPartitions(reader);
    if (!list)
        return std::nullopt;
    for (const KvnMXFPartition& partition : list->partitions) {
        // A BodySID of 0 marks a partition without essence, so it can't hold the system item.
        if (partition.bodySID == 0)
            continue;
        for (std::uint64_t at = partition.essenceStart(); at < partition.end;) {
            const auto klv = reader.readKLV(at, partition.end);
            // An unreadable KLV ends the walk of this partition only; the next one is still tried.
            if (!klv)
                break;
            // Moves on before the tests, since the continue below would otherwise read the same
            // KLV again.
            at = klv->end();
            if (KvnKeys::isEssenceElement(klv->key) || !KvnKeys::isSystemItem(klv->key) ||
                !klv->key.matches(kvnC300PackageKey()))
                continue;
            const std::uint64_t start = klv->offset + kKvnC300PackageOffset;
            // The whole package must lie within this item's value, or bytes of the next KLV would
            // be taken for it. An item that is too short ends the search; later items aren't
            // tried.
            if (start < klv->valueOffset || start + C300PrivatePackageMetadata::kPackageSize > klv->end()) {
                kvnLog(this, className(), "-[KvnMXFFileC300 parseC300PrivateMetadataFromFirstFrame]",
                       QStringLiteral("C300 private metadata package too short in %1").arg(path));
                return std::nullopt;
            }
            // The first match decides. Its bytes are read through the object's own handle, not the
            // reader opened above for the walk.
            return readC300PrivateMetadataFromFileOffset(std::int64_t(start));
        }
    }
    return std::nullopt;
}

std::optional<QVariantMap> KvnMXFFileC300::readC300PrivateMetadataFromFileOffset(std::int64_t offset)
{
    KvnFileReader* handle = fileHandle();
    // A missing handle, a negative offset and a failed read all end in the one message below; the
    // sign is tested before the cast to unsigned.
    const auto bytes = handle && offset >= 0
                           ? handle->readBytes(std::uint64_t(offset), C300PrivatePackageMetadata::kPackageSize)
                           : std::nullopt;
    if (!bytes) {
        KvnMXF::error(QString::asprintf("couldn't read from file %s at position %llu", filename().toUtf8().constData(),
                                        (unsigned long long)offset));
        return std::nullopt;
    }
    C300PrivatePackageMetadata package(*bytes);
    return package.privateMetadata();
}
