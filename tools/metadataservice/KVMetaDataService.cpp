/*
 * Answers requests for the metadata of one movie file. A message is checked for its shape, then
 * its action and path lead to an opened file, a movie read through that descriptor and a map of
 * values that is encoded as the reply. An empty map is an answer, while no value means that the
 * file could not be read now and no reply is sent. Technical and auxiliary values are made
 * together and kept in a short list shared between threads under one mutex, so the second request
 * for a clip need not read the movie again.
 */
#include "tools/metadataservice/KVMetaDataService.h"

#include "logging/KULogger.h"
#include "platform/core/KPError.h"
#include "platform/core/KPPathString.h"
#include "platform/media/KPMediaTypes.h"
#include "platform/media/KPMovie.h"
#include "tools/metadataservice/KVMovieReading.h"
#include "utilities/ipc/XPCRequest.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kvServiceModule = QStringLiteral("KVMetaDataService");

// An open file, closed at the end of the request.
struct KVOpenFile
{
    // -1 means nothing is open. The destructor covers every early return; a copy of this object
    // would close the same descriptor twice.
    int fd = -1;
    ~KVOpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Compares two looks at one open file. The change time is left out, so a rename or a change of
// permissions during the read does not count as a changed file.
bool kvSameFileState(const struct stat& a, const struct stat& b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ino == b.st_ino;
}

// The technical and auxiliary values of the files read last, by path and file state: a clip asks
// for both, one request after the other, and the movie is read once for the two. A file written
// since (its size, modification or change time differ, or another file has the name) is read
// again.
struct KVCachedValues
{
    QString path;
    struct stat state{};
    QVariantMap technical;
    QVariantMap auxiliary;
};

// A file pushed out of the list costs no more than another read.
constexpr int kvCachedFiles = 32;

// Guards gKVCache. The functions below take the lock themselves, and std::mutex is not recursive,
// so none may call another while holding it.
std::mutex gKVCacheMutex;
QList<KVCachedValues> gKVCache;

// Stricter than the check during a read: inode numbers are unique only within one device, and the
// change time moves even when a writer restores the old modification time.
bool kvSameFile(const struct stat& a, const struct stat& b)
{
    return kvSameFileState(a, b) && a.st_dev == b.st_dev && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Returns a copy made under the lock, so the entry may be dropped afterwards. An entry with an
// empty map is still a hit; no value means the file has to be read.
std::optional<QVariantMap> kvCachedValues(const QString& path, const struct stat& state, bool technical)
{
    std::lock_guard<std::mutex> lock(gKVCacheMutex);
    for (const KVCachedValues& entry : std::as_const(gKVCache))
        if (entry.path == path && kvSameFile(entry.state, state))
            return technical ? entry.technical : entry.auxiliary;
    return std::nullopt;
}

// Looks at the path alone, to spare unknown files a stat. The entry may be out of date or gone by
// the time it is fetched, so a hit here proves nothing about the values.
bool kvHasCachedValues(const QString& path)
{
    std::lock_guard<std::mutex> lock(gKVCacheMutex);
    return std::any_of(gKVCache.cbegin(), gKVCache.cend(),
                       [&](const KVCachedValues& entry) { return entry.path == path; });
}

// The old entry goes first, which keeps one entry per path. New entries go to the front and hits
// do not move them, so the 33rd file pushes out the one cached longest ago.
void kvCacheValues(const QString& path, const struct stat& state, const QVariantMap& technical,
                   const QVariantMap& auxiliary)
{
    std::lock_guard<std::mutex> lock(gKVCacheMutex);
    gKVCache.removeIf([&](const KVCachedValues& entry) { return entry.path == path; });
    gKVCache.prepend(KVCachedValues{path, state, technical, auxiliary});
    if (gKVCache.size() > kvCachedFiles)
        gKVCache.removeLast();
}

// The flag must live as long as the process, as the static ones of the caller do; the note then
// appears once, however many threads ask.
void kvLogOnce(std::once_flag& flag, const char* text)
{
    std::call_once(flag, [text] { KVMetaDataService::log(QString::fromLatin1(text)); });
}

} // namespace

void KVMetaDataService::log(const QString& message, bool error)
{
    KULogger::logMessage(message, error ? 0 : 1, error ? QStringLiteral("error") : QStringLiteral("info"),
                         kvServiceModule, QVariantMap{{QStringLiteral("class"), QStringLiteral("KVMetaDataService")}});
}

std::optional<QVariantMap> KVMetaDataService::valuesForAction(const QString& action, const QString& filePath)
{
    static std::once_flag cineformNote;
    static std::once_flag redNote;
    const bool technical = action == QLatin1String("technicalMetadata");
    const bool auxiliary = action == QLatin1String("auxiliaryMetadata");
    const bool red = action == QLatin1String("redInfoDictionary");
    // Answered before the path is looked at, so even a relative path gets the empty reply without
    // an error line.
    if (action == QLatin1String("cineformInfoDictionary")) {
        kvLogOnce(cineformNote, "CineForm metadata tags need the CineForm SDK, which is not available: "
                                "CineForm requests get empty replies");
        return QVariantMap();
    }
    if (!technical && !auxiliary && !red) {
        log(QStringLiteral("unknown action \"%1\" for %2").arg(action, filePath), true);
        return QVariantMap();
    }
    if (red)
        kvLogOnce(redNote, "RED clip metadata needs the RED SDK, which is not available: "
                           "R3D proxies get only the referenced movie path");
    // A relative path would be resolved against the working directory of the service, not that of
    // the client.
    if (!kpIsAbsolutePath(filePath)) {
        log(QStringLiteral("%1: the path \"%2\" is not absolute").arg(action, filePath), true);
        return QVariantMap();
    }
    // The clip's second request finds the values the first read: the path's file is the one read
    // then, in the same state (see kvSameFile), so that nothing needs opening.
    const QByteArray nativePath = QFile::encodeName(filePath);
    if (!red && kvHasCachedValues(filePath)) {
        struct stat current{};
        if (::stat(nativePath.constData(), &current) == 0 && S_ISREG(current.st_mode))
            if (std::optional<QVariantMap> cached = kvCachedValues(filePath, current, technical))
                return cached;
    }
    // Read-only and non-blocking: a FIFO or device never holds a service thread.
    KVOpenFile file;
    file.fd = ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file.fd < 0) {
        // Saved at once, because building and logging the message can overwrite errno.
        const int code = errno;
        log(QStringLiteral("%1: cannot open %2: %3").arg(action, filePath, QString::fromLocal8Bit(strerror(code))), true);
        // These errors say that the path leads to no file, which is answered with an empty map.
        // Others, such as too many open files, may pass, so they give no value.
        if (code == ENOENT || code == ENOTDIR || code == ELOOP || code == ENAMETOOLONG)
            return QVariantMap();
        return std::nullopt;
    }
    struct stat before{};
    if (fstat(file.fd, &before) != 0 || !S_ISREG(before.st_mode)) {
        log(QStringLiteral("%1: %2 is not a regular file").arg(action, filePath), true);
        return QVariantMap();
    }
    // Looks again with the state of the file actually opened: another request may have cached it
    // in the meantime.
    if (!red)
        if (std::optional<QVariantMap> cached = kvCachedValues(filePath, before, technical))
            return cached;
    // The movie layer reads the very file that was checked, not whatever the path names later.
    const QString openPath = QStringLiteral("/proc/self/fd/%1").arg(file.fd);
    KPError error;
    const std::shared_ptr<KPMovie> movie = KPMovie::movieWithFile(openPath, &error);
    std::optional<QVariantMap> values;
    std::optional<QVariantMap> otherValues;
    if (movie) {
        if (red) {
            values = KVMovieReading::redInfo(movie, filePath);
        } else {
            // Both sets at once: the clip's other request follows.
            const QVariantMap technicalValues = KVMovieReading::technicalMetadata(movie, file.fd, filePath);
            const QVariantMap auxiliaryValues = KVMovieReading::auxiliaryMetadata(movie);
            values = technical ? technicalValues : auxiliaryValues;
            otherValues = technical ? auxiliaryValues : technicalValues;
        }
    } else if (error.code() == KPMovieErrorRead) {
        log(QStringLiteral("%1: read error in %2: %3").arg(action, filePath, error.localizedDescription()), true);
        return std::nullopt;
    } else if (error.code() == KPMovieErrorUnsupported && !red) {
        // Only the requested set is probed, so otherValues stays empty and the result is not
        // cached; the clip's other request probes again.
        values = KVMovieReading::probedMetadata(openPath, filePath, technical);
        if (!values) {
            log(QStringLiteral("%1: %2 cannot be read: %3").arg(action, filePath, error.localizedDescription()), true);
            values = QVariantMap();
        }
    } else {
        log(QStringLiteral("%1: %2 is not a readable movie: %3").arg(action, filePath, error.localizedDescription()),
            true);
        values = QVariantMap();
    }
    // A file that changed while it was read (still being copied) is asked about again later.
    struct stat after{};
    if (fstat(file.fd, &after) != 0 || !kvSameFileState(before, after)) {
        log(QStringLiteral("%1: %2 changed while it was read").arg(action, filePath), true);
        return std::nullopt;
    }
    // otherValues is set only when both sets were read. For an auxiliary request the two are the
    // other way round, so they are swapped back into the order technical, auxiliary.
    if (otherValues)
        kvCacheValues(filePath, after, technical ? *values : *otherValues, technical ? *otherValues : *values);
    return values;
}

KPXPCObject KVMetaDataService::answer(const KPXPCObject& message)
{
    if (message.kind() != KPXPCObject::Kind::Dictionary) {
        log(QStringLiteral("a request that is not a dictionary"), true);
        return KPXPCObject::dictionary();
    }
    const KPXPCObject action = message.valueForKey(QStringLiteral("action"));
    const KPXPCObject path = message.valueForKey(QStringLiteral("filePath"));
    if (action.kind() != KPXPCObject::Kind::String || path.kind() != KPXPCObject::Kind::String) {
        log(QStringLiteral("a request without action or file path"), true);
        return KPXPCObject::dictionary();
    }
    const std::optional<QVariantMap> values = valuesForAction(action.stringValue(), path.stringValue());
    // Kept apart from an empty map, which still goes out as an empty dictionary below.
    if (!values)
        return KPXPCObject();
    KPXPCObject reply = KPXPCObject::dictionary();
    encode_dictionary_as_xpc_object(reply, *values);
    return reply;
}
