/*
 * Copies a SQLite database into a snapshot, packs that into a zip, optionally encrypted, and later
 * lists, extracts and checks what was packed. A durable copy or a zip is written to a hidden
 * sibling of its target, synced and then renamed, so the final name appears only on complete data.
 * Private folders and unfinished zips carry an flock while in use, which is how the cleaner tells
 * abandoned ones from live ones. Compression and encryption run here, in step with each other,
 * while minizip keeps the archive structure and receives or returns raw member bytes.
 */
#include "datastore/KDBackupArchive.h"

#include "platform/store/KPManagedObjectModel.h"
#include "platform/store/KPStoreFileLock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUuid>
#include <array>
#include <optional>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <zip.h>
#include <zlib.h>

namespace KDBackupArchive {

namespace {

// One MiB bounds the memory used for a database of whatever size, and keeps each piece within
// zlib's 32-bit lengths.
constexpr qint64 kKDBackupChunkSize = qint64(1) << 20;

KPError kdBackupFileError(const QString& reason, const QString& path)
{
    return kpStoreError(KPFileWriteUnknownError, reason, {{KPFilePathErrorKey, path}});
}

// The sibling lies in the target's own folder so that the later rename stays within one file
// system and replaces the target in one step. A target "x.zip" gives ".x.zip.partial-" and twelve
// hex digits, a form removeUnheldTemporaries looks for.
QString kdBackupTemporarySibling(const QString& path)
{
    const QFileInfo info(path);
    return info.dir().filePath(QStringLiteral(".") + info.fileName() + QStringLiteral(".partial-") +
                               QUuid::createUuid().toString(QUuid::Id128).left(12));
}

// A read-only connection whose first read worked. A hot journal cannot be rolled back through
// a read-only connection: a brief writable one rolls it back first, as the store's own open does.
sqlite3* kdBackupOpenReadOnly(const QString& path, QString* message, bool* busy = nullptr)
{
    const QByteArray encoded = QFile::encodeName(path);
    for (int attempt = 0; attempt < 2; ++attempt) {
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(encoded.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_extended_result_codes(db, 1);
            sqlite3_busy_timeout(db, 5000);
            // SQLite opens a file lazily; only this first read touches the content and brings out
            // a file that is no database, a lock or a hot journal.
            rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK)
                return db;
        }
        // The error text and code belong to the connection, so both are taken before it is closed.
        if (message)
            *message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        const int extended = db ? sqlite3_extended_errcode(db) : rc;
        // The low byte of an extended code is its primary code, so every variant of SQLITE_BUSY
        // counts as busy.
        if (busy)
            *busy = (extended & 0xff) == SQLITE_BUSY;
        sqlite3_close_v2(db);
        // Only a journal waiting for rollback earns a second attempt, and only once; other errors
        // end here.
        if (attempt > 0 || extended != SQLITE_READONLY_ROLLBACK)
            return nullptr;
        sqlite3* writer = nullptr;
        if (sqlite3_open_v2(encoded.constData(), &writer, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
            sqlite3_exec(writer, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        sqlite3_close_v2(writer);
    }
    return nullptr;
}

// Copies the bytes as they are, without syncing. A failure can leave a partial target behind,
// which copyFileDurably removes itself.
bool kdBackupCopyBytes(const QString& source, const QString& target, KPError* error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        kpSetError(error, kdBackupFileError(QStringLiteral("Could not read %1: %2").arg(source, in.errorString()), source));
        return false;
    }
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        kpSetError(error, kdBackupFileError(QStringLiteral("Could not write %1: %2").arg(target, out.errorString()), target));
        return false;
    }
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kKDBackupChunkSize);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            break;
        if (out.write(chunk) != chunk.size()) {
            kpSetError(error, kdBackupFileError(QStringLiteral("Could not write %1: %2").arg(target, out.errorString()), target));
            return false;
        }
    }
    // The loop above ends the same way at the end of the file and on a read error, so the error
    // state decides which it was.
    if (in.error() != QFileDevice::NoError) {
        kpSetError(error, kdBackupFileError(QStringLiteral("Could not read %1: %2").arg(source, in.errorString()), source));
        return false;
    }
    // Buffered bytes may fail to reach the system only now, for example on a full disk, so the
    // flush is checked too.
    if (!out.flush()) {
        kpSetError(error, kdBackupFileError(QStringLiteral("Could not write %1: %2").arg(target, out.errorString()), target));
        return false;
    }
    return true;
}

// Runs the CRC over the file in chunks, so it equals the CRC of the whole content; an empty file
// gives 0. On false the value in crc must not be used.
bool kdBackupFileCRC(const QString& path, uLong& crc)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    crc = crc32(0L, Z_NULL, 0);
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(kKDBackupChunkSize);
        if (chunk.isEmpty())
            return file.error() == QFileDevice::NoError;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.constData()), uInt(chunk.size()));
    }
    return file.error() == QFileDevice::NoError;
}

// The traditional zip encryption (the zip tool's "--encrypt"), done here: the library's own
// encryption reads its CRC table with the wrong width on this platform's zlib.
class KDZipCrypto
{
public:
    // The keys start from fixed values and are stirred with each password byte, so the same
    // password leads to the same key state for writing and reading.
    explicit KDZipCrypto(const QByteArray& password)
    {
        for (char c : password)
            update(quint8(c));
    }
    // The stream byte must be taken before update changes the keys. Both directions update with
    // the plain byte, never the cipher byte, which keeps reader and writer in the same state.
    // Bytes must therefore pass through in order, each exactly once.
    quint8 encrypt(quint8 plain)
    {
        const quint8 cipher = plain ^ streamByte();
        update(plain);
        return cipher;
    }
    quint8 decrypt(quint8 cipher)
    {
        const quint8 plain = cipher ^ streamByte();
        update(plain);
        return plain;
    }

private:
    // The reflected CRC-32 step used by zip, from a table of 32-bit entries built on first use. It
    // leaves out the usual inversion before and after, because the key schedule needs the bare
    // step.
    static quint32 crcStep(quint32 crc, quint8 byte)
    {
        static const auto table = [] {
            std::array<quint32, 256> t{};
            for (quint32 n = 0; n < 256; ++n) {
                quint32 c = n;
                for (int k = 0; k < 8; ++k)
                    c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                t[n] = c;
            }
            return t;
        }();
        return table[(crc ^ byte) & 0xff] ^ (crc >> 8);
    }
    // Both factors stay below 65536, so their product fits in 32 bits. The keys are only read
    // here; update moves them on.
    quint8 streamByte() const
    {
        const quint32 temp = (mKeys[2] | 2) & 0xffff;
        return quint8(((temp * (temp ^ 1)) >> 8) & 0xff);
    }
    // Each key is computed from the new value of the one before it, so these three steps cannot
    // change places.
    void update(quint8 byte)
    {
        mKeys[0] = crcStep(mKeys[0], byte);
        mKeys[1] = (mKeys[1] + (mKeys[0] & 0xff)) * 134775813u + 1;
        mKeys[2] = crcStep(mKeys[2], quint8(mKeys[1] >> 24));
    }
    // These start values are set by the zip format; other values would make archives that other
    // tools cannot decrypt.
    quint32 mKeys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

// The encryption header precedes the member's data and is encrypted as part of the same stream.
constexpr int kKDZipCryptHeaderSize = 12;

} // namespace

namespace {

// HeldFolder::make creates names with this prefix and removeUnheldTemporaries searches for it, so
// both follow a change here.
const QString kKDPrivateFolderPrefix = QStringLiteral(".korvane-backup-");
// This has to match the text kdBackupTemporarySibling puts into its names, or the cleaner no
// longer finds leftover zips.
const QString kKDPartialMarker = QStringLiteral(".partial-");

// An exclusive flock on what fd names, and the path still naming it (a cleaner of another
// program may have removed it between its creation and the lock); -1 otherwise, fd closed.
int kdBackupHoldOpened(int fd, const QByteArray& encodedPath)
{
    if (fd < 0)
        return -1;
    struct stat held {}, named {};
    int rc;
    // The lock is tried without waiting, since a holder may keep it for a whole backup. Only an
    // interrupted call is repeated.
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    // Equal device and inode numbers show that the path still leads to the locked file. Without
    // this test the lock could sit on an already unlinked file while the name is gone or belongs
    // to something else.
    if (rc == 0 && ::fstat(fd, &held) == 0 && ::stat(encodedPath.constData(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
        return fd;
    ::close(fd);
    return -1;
}

} // namespace

// The folder is deleted while the lock is still held, so a cleaner does not see it as abandoned
// halfway through. An empty path means that make did not succeed and there is nothing to undo.
HeldFolder::~HeldFolder()
{
    if (path.isEmpty())
        return;
    QDir(path).removeRecursively();
    if (fd >= 0)
        ::close(fd);
}

// Tries up to five times, because a cleaner can remove the new folder before it is locked. The
// path is set only once the lock is held, so a non-empty path means a held folder. If mkdtemp
// itself fails, more tries are not made.
bool HeldFolder::make(const QString& parentFolder)
{
    for (int attempt = 0; attempt < 5 && path.isEmpty(); ++attempt) {
        QByteArray pattern = QFile::encodeName(QDir(parentFolder).filePath(kKDPrivateFolderPrefix + QStringLiteral("XXXXXX")));
        if (!::mkdtemp(pattern.data()))
            return false;
        // mkdtemp has replaced the X characters in place, so pattern now holds the real folder
        // name.
        fd = kdBackupHoldOpened(::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), pattern);
        if (fd >= 0)
            path = QFile::decodeName(pattern);
        else
            ::rmdir(pattern.constData());
    }
    return !path.isEmpty();
}

// Returns how many leftovers were really removed. Entries still locked by a running backup are
// passed over, and so are partial files whose target name does not end in ".zip".
int removeUnheldTemporaries(const QString& folderPath)
{
    int removed = 0;
    const QDir folder(folderPath);
    // Both kinds of name begin with a dot, so they are listed only with the Hidden filter.
    // Symbolic links are skipped.
    const QDir::Filters filters = QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks;
    for (const QString& name : folder.entryList({kKDPrivateFolderPrefix + QLatin1Char('*')}, QDir::Dirs | filters)) {
        const QString path = folder.filePath(name);
        if (KPStoreFileLock::isUnheld(path) && QDir(path).removeRecursively())
            ++removed;
    }
    for (const QString& name : folder.entryList({QStringLiteral(".*.zip") + kKDPartialMarker + QLatin1Char('*')}, QDir::Files | filters)) {
        const QString path = folder.filePath(name);
        if (KPStoreFileLock::isUnheld(path) && QFile::remove(path))
            ++removed;
    }
    return removed;
}

// Syncing through a new read-only descriptor is enough, because fsync writes out the file's
// pending data whichever descriptor wrote it.
bool syncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// A rename changes the folder, not the file, so the folder needs its own fsync for the new name to
// survive a power loss.
bool syncFolder(const QString& folderPath)
{
    const int fd = ::open(QFile::encodeName(folderPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The data is synced before the rename; the other way round, a crash could leave the final name on
// incomplete content. An existing target is replaced in one step. On failure the temporary stays,
// and removing it is the caller's task.
bool syncAndRename(const QString& temporaryPath, const QString& targetPath, KPError* error)
{
    if (!syncFile(temporaryPath)) {
        kpSetError(error, kdBackupFileError(QStringLiteral("Could not sync %1: %2").arg(temporaryPath, QString::fromLocal8Bit(strerror(errno))),
                                            temporaryPath));
        return false;
    }
    if (::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(targetPath).constData()) != 0) {
        kpSetError(error, kdBackupFileError(QStringLiteral("Could not rename %1 to %2: %3")
                                                .arg(temporaryPath, targetPath, QString::fromLocal8Bit(strerror(errno))),
                                            targetPath));
        return false;
    }
    // The target is already in place by now, so the result of this sync does not change the
    // answer.
    syncFolder(QFileInfo(targetPath).absolutePath());
    return true;
}

// The target keeps its old content, or stays absent, until the copy is complete. The source is
// copied as plain bytes, so it must not be written to meanwhile.
bool copyFileDurably(const QString& source, const QString& target, KPError* error)
{
    const QString temporary = kdBackupTemporarySibling(target);
    if (!kdBackupCopyBytes(source, temporary, error)) {
        QFile::remove(temporary);
        return false;
    }
    // The time is set after the writing handle is closed, so that no later write moves it.
    // ReadWrite matters: WriteOnly alone would truncate the finished copy.
    QFile copy(temporary);
    if (copy.open(QIODevice::ReadWrite))
        copy.setFileTime(QFileInfo(source).lastModified(), QFileDevice::FileModificationTime);
    copy.close();
    if (!syncAndRename(temporary, target, error)) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

// Uses SQLite's backup interface, so the snapshot is one consistent state even if other
// connections have the database open.
bool snapshotDatabaseFile(const QString& dataBasePath, const QString& snapshotPath, KPError* error)
{
    if (!QFileInfo(dataBasePath).isFile()) {
        kpSetError(error, kpStoreError(KPFileReadNoSuchFileError, QStringLiteral("There is no database file at %1").arg(dataBasePath),
                                       {{KPFilePathErrorKey, dataBasePath}}));
        return false;
    }
    QString message;
    sqlite3* source = kdBackupOpenReadOnly(dataBasePath, &message);
    // A database that SQLite cannot open or read is copied byte for byte instead, so a damaged one
    // can still be kept.
    if (!source)
        return kdBackupCopyBytes(dataBasePath, snapshotPath, error);
    sqlite3* target = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(snapshotPath).constData(), &target,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
        // A page count of -1 copies everything in one step. Success is then SQLITE_DONE, not
        // SQLITE_OK.
        rc = backup ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
        if (backup)
            sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE)
            message = QString::fromUtf8(sqlite3_errmsg(target));
    } else {
        message = QString::fromUtf8(sqlite3_errstr(rc));
    }
    sqlite3_close_v2(target);
    sqlite3_close_v2(source);
    // A failed open, a failed start and an incomplete step all leave a code other than
    // SQLITE_DONE, so this one test covers them.
    if (rc != SQLITE_DONE) {
        QFile::remove(snapshotPath);
        kpSetError(error, kdBackupFileError(QStringLiteral("Could not copy %1: %2").arg(dataBasePath, message), dataBasePath));
        return false;
    }
    return true;
}

// Writes a zip with a single member. An empty password means no encryption. The optional
// beforeRename runs when the zip is complete but not yet under its final name; if it returns
// false, the zip is discarded and its error passed on.
bool writeBackupZip(const QString& snapshotPath, const QString& memberName, const QString& zipPath,
                    const QString& password, KPError* error, const std::function<bool(KPError*)>& beforeRename)
{
    QFile in(snapshotPath);
    if (!in.open(QIODevice::ReadOnly)) {
        kpSetError(error, kdBackupFileError(QStringLiteral("Could not read %1: %2").arg(snapshotPath, in.errorString()), snapshotPath));
        return false;
    }
    // The encryption header comes before the data and holds part of the CRC, so an encrypted
    // backup needs an extra pass over the file first. Without a password the CRC is gathered
    // during compression alone.
    uLong crc = 0;
    if (!password.isEmpty() && !kdBackupFileCRC(snapshotPath, crc)) {
        kpSetError(error, kdBackupFileError(QStringLiteral("Could not read %1").arg(snapshotPath), snapshotPath));
        return false;
    }
    const QString temporary = kdBackupTemporarySibling(zipPath);
    const QByteArray encoded = QFile::encodeName(temporary);
    // Held (flock) until renamed or removed: a cleaner before another backup leaves it alone.
    const int hold = kdBackupHoldOpened(::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600), encoded);
    if (hold < 0) {
        kpSetError(error, kdBackupFileError(QStringLiteral("Could not create %1: %2").arg(temporary, QString::fromLocal8Bit(strerror(errno))),
                                            zipPath));
        return false;
    }
    // Closes the descriptor, and with it the lock, on every return below, after the file has been
    // renamed or unlinked.
    struct Release
    {
        int fd;
        ~Release() { ::close(fd); }
    } release{hold};
    QString failure;
    // This opens the same file a second time. An flock belongs to the descriptor that took it, so
    // closing the zip does not release the hold.
    zipFile zip = zipOpen64(encoded.constData(), APPEND_STATUS_CREATE);
    if (!zip)
        failure = QStringLiteral("Could not open %1 for writing").arg(temporary);
    if (failure.isEmpty()) {
        zip_fileinfo info{};
        const QDateTime now = QDateTime::currentDateTime();
        info.tmz_date.tm_year = uInt(now.date().year());
        // The zip library counts months from 0 and QDate from 1, so March goes in as 2.
        info.tmz_date.tm_mon = uInt(now.date().month() - 1);
        info.tmz_date.tm_mday = uInt(now.date().day());
        info.tmz_date.tm_hour = uInt(now.time().hour());
        info.tmz_date.tm_min = uInt(now.time().minute());
        info.tmz_date.tm_sec = uInt(now.time().second());
        const QByteArray name = memberName.toUtf8();
        const QByteArray secret = password.toUtf8();
        // The 32-bit size field cannot hold 4294967295 or more as a real size, so from there on
        // the member uses the 64-bit fields.
        const int zip64 = in.size() >= qint64(0xffffffffLL) ? 1 : 0;
        // Deflated here and handed over raw, encrypted first when a password is given (flag bit 0).
        if (zipOpenNewFileInZip4_64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_DEFAULT_COMPRESSION, 1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                    0, secret.isEmpty() ? 0 : 1, zip64) != ZIP_OK) {
            failure = QStringLiteral("Could not add %1 to %2").arg(memberName, temporary);
        } else {
            std::optional<KDZipCrypto> crypto;
            QByteArray out;
            if (!secret.isEmpty()) {
                crypto.emplace(secret);
                QByteArray header(kKDZipCryptHeaderSize, Qt::Uninitialized);
                // Ten random bytes run through the cipher first, so equal content under an equal
                // password still gives different output.
                for (int i = 0; i < kKDZipCryptHeaderSize - 2; ++i)
                    header[i] = char(QRandomGenerator::system()->bounded(256));
                // The last two bytes are the top half of the CRC: 0x12345678 gives 0x34, then
                // 0x12. extractMember compares the final one to detect a wrong password early.
                header[kKDZipCryptHeaderSize - 2] = char((crc >> 16) & 0xff);
                header[kKDZipCryptHeaderSize - 1] = char((crc >> 24) & 0xff);
                for (char& c : header)
                    c = char(crypto->encrypt(quint8(c)));
                out = header;
            }
            z_stream stream{};
            // Negative window bits produce bare deflate data without the zlib header and trailer,
            // which is what a zip member holds.
            if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK)
                failure = QStringLiteral("Could not start compressing %1").arg(snapshotPath);
            QByteArray buffer(int(kKDBackupChunkSize), Qt::Uninitialized);
            bool finished = !failure.isEmpty();
            uLong plainCRC = crc32(0L, Z_NULL, 0);
            while (!finished) {
                const QByteArray chunk = in.read(kKDBackupChunkSize);
                if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
                    failure = QStringLiteral("Could not read %1: %2").arg(snapshotPath, in.errorString());
                    break;
                }
                plainCRC = crc32(plainCRC, reinterpret_cast<const Bytef*>(chunk.constData()), uInt(chunk.size()));
                // The end is tested after the read, so the last chunk itself carries Z_FINISH. An
                // empty snapshot still passes once with no input and gets a valid, empty deflate
                // stream.
                const int flush = in.atEnd() ? Z_FINISH : Z_NO_FLUSH;
                stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.constData()));
                stream.avail_in = uInt(chunk.size());
                int rc = Z_OK;
                // A completely filled buffer may mean that more output is waiting, so deflate is
                // called again until it leaves room or ends the stream.
                do {
                    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
                    stream.avail_out = uInt(buffer.size());
                    rc = deflate(&stream, flush);
                    const qsizetype produced = buffer.size() - qsizetype(stream.avail_out);
                    if (crypto)
                        for (qsizetype i = 0; i < produced; ++i)
                            buffer[i] = char(crypto->encrypt(quint8(buffer[i])));
                    out.append(buffer.constData(), produced);
                } while (stream.avail_out == 0 && rc != Z_STREAM_END);
                // Deflate may hold small input back and produce nothing yet. On the first pass of
                // an encrypted member, out already starts with the header.
                if (!out.isEmpty()) {
                    if (zipWriteInFileInZip(zip, out.constData(), unsigned(out.size())) != ZIP_OK) {
                        failure = QStringLiteral("Could not write %1: %2").arg(temporary, QString::fromLocal8Bit(strerror(errno)));
                        break;
                    }
                    out.clear();
                }
                finished = flush == Z_FINISH;
            }
            // The byte count has to be read before deflateEnd, while the stream is still valid.
            const ZPOS64_T plainSize = stream.total_in;
            deflateEnd(&stream);
            // The header already went out with the CRC of the first pass, so different content in
            // the second pass would not match it.
            if (failure.isEmpty() && !secret.isEmpty() && plainCRC != crc)
                failure = QStringLiteral("%1 changed while it was compressed").arg(snapshotPath);
            // For a raw member the library sees only compressed bytes, so the plain size and CRC
            // must be supplied. The member is closed after a failure too, but the first failure
            // message is kept.
            if (zipCloseFileInZipRaw64(zip, plainSize, plainCRC) != ZIP_OK && failure.isEmpty())
                failure = QStringLiteral("Could not write %1: %2").arg(temporary, QString::fromLocal8Bit(strerror(errno)));
        }
    }
    // Closing writes the central directory, without which the archive cannot be read, so it has to
    // succeed before the sync and rename.
    if (zip && zipClose(zip, nullptr) != ZIP_OK && failure.isEmpty())
        failure = QStringLiteral("Could not finish %1: %2").arg(temporary, QString::fromLocal8Bit(strerror(errno)));
    KPError renameError;
    if (failure.isEmpty() && (!beforeRename || beforeRename(&renameError)) && syncAndRename(temporary, zipPath, &renameError))
        return true;
    ::unlink(encoded.constData());
    // An empty failure means the zip itself was complete and that beforeRename or the rename
    // supplied the error.
    kpSetError(error, failure.isEmpty() ? renameError : kdBackupFileError(failure, zipPath));
    return false;
}

// An archive that cannot be opened gives an empty list, just like one without members. If an entry
// cannot be read, the names found before it are returned.
QStringList memberNames(const QString& zipPath)
{
    QStringList names;
    unzFile zip = unzOpen64(QFile::encodeName(zipPath).constData());
    if (!zip)
        return names;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        char name[4096];
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        names.append(QString::fromUtf8(name));
    }
    unzClose(zip);
    return names;
}

bool extractMember(const QString& zipPath, const QString& memberName, const QString& targetPath,
                   const QString& password, KPError* error)
{
    unzFile zip = unzOpen64(QFile::encodeName(zipPath).constData());
    if (!zip) {
        kpSetError(error, kdBackupFileError(QStringLiteral("%1 is not a readable zip archive").arg(zipPath), zipPath));
        return false;
    }
    // Only the member that is the bare database name; no other name, no folder, no "..".
    bool found = false;
    unz_file_info64 info{};
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK && !found; rc = unzGoToNextFile(zip)) {
        char name[4096];
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        found = QString::fromUtf8(name) == memberName && !memberName.contains(QLatin1Char('/'));
    }
    if (!found) {
        unzClose(zip);
        kpSetError(error, kdBackupFileError(QStringLiteral("%1 holds no member named %2").arg(zipPath, memberName), zipPath));
        return false;
    }
    const QByteArray secret = password.toUtf8();
    // Bit 0 of the flags marks an encrypted member. A password given for an unencrypted one is
    // simply not used.
    const bool encrypted = (info.flag & 1) != 0;
    // Read raw, decrypted and inflated here (see KDZipCrypto); the CRC is checked at the end.
    int method = 0;
    int level = 0;
    // The 1 asks for raw bytes. Only stored (0) and deflated members can be handled below, and an
    // encrypted one is refused at once without a password.
    if (unzOpenCurrentFile3(zip, &method, &level, 1, nullptr) != UNZ_OK || (method != 0 && method != Z_DEFLATED) ||
        (encrypted && secret.isEmpty())) {
        unzClose(zip);
        kpSetError(error, kdBackupFileError(QStringLiteral("Could not open %1 in %2").arg(memberName, zipPath), zipPath));
        return false;
    }
    QString failure;
    const QString damaged = QStringLiteral("%1 in %2 is damaged or the password is wrong").arg(memberName, zipPath);
    const QByteArray encoded = QFile::encodeName(targetPath);
    // O_EXCL refuses a path that already exists, so the caller must name a new file. In that case
    // fd is negative and the existing file is left untouched.
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        failure = QStringLiteral("Could not create %1: %2").arg(targetPath, QString::fromLocal8Bit(strerror(errno)));
    // One write may take only part of the data, so the rest is offered again. Errors go into
    // failure, which also stops the reading loops.
    const auto writeAll = [&](const char* data, qint64 left) {
        while (left > 0 && failure.isEmpty()) {
            const ssize_t written = ::write(fd, data, size_t(left));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                failure = QStringLiteral("Could not write %1: %2").arg(targetPath, QString::fromLocal8Bit(strerror(errno)));
                break;
            }
            data += written;
            left -= written;
        }
    };
    std::optional<KDZipCrypto> crypto;
    if (encrypted)
        crypto.emplace(secret);
    int headerLeft = encrypted ? kKDZipCryptHeaderSize : 0;
    quint8 checkByte = 0;
    z_stream stream{};
    const bool inflating = method == Z_DEFLATED;
    if (inflating && inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        failure = damaged;
    // Stored data has no end marker of its own, so it counts as ended from the start and the size
    // and CRC decide.
    bool streamEnded = !inflating;
    uLong crc = crc32(0L, Z_NULL, 0);
    ZPOS64_T plainSize = 0;
    QByteArray buffer(int(kKDBackupChunkSize), Qt::Uninitialized);
    QByteArray plain(int(kKDBackupChunkSize), Qt::Uninitialized);
    while (failure.isEmpty()) {
        const int read = unzReadCurrentFile(zip, buffer.data(), unsigned(buffer.size()));
        if (read < 0) {
            failure = damaged;
            break;
        }
        if (read == 0)
            break;
        qsizetype offset = 0;
        if (crypto) {
            // The header is decrypted along with the data, because each byte moves the keys on for
            // the next one.
            for (int i = 0; i < read; ++i)
                buffer[i] = char(crypto->decrypt(quint8(buffer[i])));
            // The header is dropped from the output here, and headerLeft carries over if a read
            // ends in the middle of it.
            while (headerLeft > 0 && offset < read) {
                checkByte = quint8(buffer[offset++]);
                --headerLeft;
                // This single byte lets about one wrong password in 256 through, so the CRC at the
                // end still has to confirm the content.
                if (headerLeft == 0 && checkByte != quint8((info.crc >> 24) & 0xff))
                    failure = damaged;
            }
        }
        if (!failure.isEmpty())
            break;
        const char* data = buffer.constData() + offset;
        const qsizetype size = read - offset;
        if (!inflating) {
            crc = crc32(crc, reinterpret_cast<const Bytef*>(data), uInt(size));
            plainSize += ZPOS64_T(size);
            writeAll(data, size);
            continue;
        }
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        stream.avail_in = uInt(size);
        while (stream.avail_in > 0 && !streamEnded && failure.isEmpty()) {
            stream.next_out = reinterpret_cast<Bytef*>(plain.data());
            stream.avail_out = uInt(plain.size());
            const int rc = inflate(&stream, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END) {
                failure = damaged;
                break;
            }
            streamEnded = rc == Z_STREAM_END;
            const qsizetype produced = plain.size() - qsizetype(stream.avail_out);
            crc = crc32(crc, reinterpret_cast<const Bytef*>(plain.constData()), uInt(produced));
            plainSize += ZPOS64_T(produced);
            writeAll(plain.constData(), produced);
        }
    }
    if (inflating)
        inflateEnd(&stream);
    // A cut-off stream, an incomplete header, a wrong CRC and a wrong size each count as damage,
    // even though bytes have already been written.
    if (failure.isEmpty() && (!streamEnded || headerLeft > 0 || crc != info.crc || plainSize != info.uncompressed_size))
        failure = damaged;
    unzCloseCurrentFile(zip);
    unzClose(zip);
    if (fd >= 0) {
        // Only complete content is synced, and a failed sync turns the whole extraction into a
        // failure.
        if (failure.isEmpty() && ::fsync(fd) != 0)
            failure = QStringLiteral("Could not sync %1: %2").arg(targetPath, QString::fromLocal8Bit(strerror(errno)));
        ::close(fd);
    }
    // The partial file is removed only if this call created it.
    if (!failure.isEmpty()) {
        if (fd >= 0)
            ::unlink(encoded.constData());
        kpSetError(error, kdBackupFileError(failure, targetPath));
        return false;
    }
    return true;
}

// Returns SQLite's single row "ok" for a sound database, otherwise the problems found, one per
// line, or the error text. If busy is given, true means that a lock prevented the check, which
// says nothing about damage.
QString integrityCheck(const QString& dataBasePath, bool* busy, IntegrityCheck check)
{
    QString message;
    if (busy)
        *busy = false;
    sqlite3* db = kdBackupOpenReadOnly(dataBasePath, &message, busy);
    if (!db)
        return message;
    // The full check reads its pages through a memory map: a third less time, nearly all of it
    // system time (the quick check's mostly sequential reads gain nothing). The read
    // transaction's shared lock keeps another connection from shrinking the file meanwhile.
    if (check == IntegrityCheck::Full)
        sqlite3_exec(db, "PRAGMA mmap_size=2147418112", nullptr, nullptr, nullptr);
    sqlite3_stmt* statement = nullptr;
    QStringList rows;
    int rc = sqlite3_prepare_v2(db, check == IntegrityCheck::Full ? "PRAGMA integrity_check" : "PRAGMA quick_check", -1,
                                &statement, nullptr);
    // Preparing gives SQLITE_OK, which lets the first step run; after that, only further rows keep
    // the loop going.
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW)
            rows.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
    }
    // The check's own rows are its text; an error without rows gives SQLite's text.
    if (rc != SQLITE_DONE && rows.isEmpty()) {
        // The text and code are read before finalize and close. Rows gathered before an error are
        // returned as they are, and busy then stays false.
        rows.append(QString::fromUtf8(sqlite3_errmsg(db)));
        if (busy)
            *busy = (sqlite3_extended_errcode(db) & 0xff) == SQLITE_BUSY;
    }
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    return rows.join(QLatin1Char('\n'));
}

} // namespace KDBackupArchive
