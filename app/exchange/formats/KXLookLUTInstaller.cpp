/*
 * Takes one .cube LUT out of a downloaded zip archive and puts it at a given path. The first entry
 * that passes the name, type and size checks is unpacked into a temporary file beside the target,
 * read back as a LUT, and only then given its final name, so a half-written or unreadable LUT
 * never appears there. The archive is deleted whatever the outcome, and a failure is reported with
 * the archive's name and a reason.
 */
#include "app/exchange/formats/KXLookLUTInstaller.h"

#include "grading/model/formats/lut/KGIridasCubeLUT.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

namespace KXLookLUTInstaller {

bool isAcceptableEntryName(const QString& name)
{
    QString relative = name;
    // Stripped before the checks, so that what is left is judged: ".//a.cube" becomes "/a.cube"
    // and is refused as absolute.
    while (relative.startsWith(QStringLiteral("./")))
        relative.remove(0, 2);
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')) || relative.contains(QLatin1Char('\\')) ||
        relative.contains(QChar(0)))
        return false;
    // Whole components are compared, so "a/../b.cube" is refused while "a..b.cube" passes.
    for (const QString& component : relative.split(QLatin1Char('/')))
        if (component == QStringLiteral(".."))
            return false;
    return relative.endsWith(QStringLiteral(".cube"), Qt::CaseInsensitive) && !relative.endsWith(QLatin1Char('/'));
}

namespace {

// A symbolic link or another special file recorded by a Unix zip tool.
bool kxIsRegularEntry(const unz_file_info64& info, const QString& name)
{
    if (name.endsWith(QLatin1Char('/')))
        return false;
    // In a zip entry the high byte of the version names the system that made it, 3 being Unix, and
    // the upper half of the external attributes then holds the file mode. A mode of 0120777 is a
    // symbolic link and is refused; a bare 0644 has no type bits and passes.
    const unsigned host = unsigned(info.version >> 8);
    const unsigned mode = unsigned(info.external_fa >> 16);
    // Tools that record no file type (only permission bits) write regular files.
    if (host == 3 && (mode & S_IFMT) != 0 && (mode & S_IFMT) != S_IFREG)
        return false;
    // Encrypted entries cannot be read here.
    return (info.flag & 1) == 0;
}

// The current entry into the open file, at most the limit; false with the reason.
bool kxExtractCurrent(unzFile zip, QFile& out, QString* reason)
{
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        *reason = QStringLiteral("the entry cannot be opened");
        return false;
    }
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    qint64 total = 0;
    bool ok = true;
    for (;;) {
        const int read = unzReadCurrentFile(zip, buffer.data(), unsigned(buffer.size()));
        if (read < 0) {
            *reason = QStringLiteral("the entry is damaged");
            ok = false;
            break;
        }
        if (read == 0)
            break;
        // Counted and checked before the write, so the output never grows past the limit.
        total += read;
        // The size in the entry's header can lie: the limit holds for what is unpacked.
        if (total > kMaximumEntrySize) {
            *reason = QStringLiteral("the entry is larger than 64 MiB");
            ok = false;
            break;
        }
        if (out.write(buffer.constData(), read) != read) {
            *reason = out.errorString();
            ok = false;
            break;
        }
    }
    // The checksum is compared on closing, after all data has been read, so damage may show only
    // here. The entry is closed after a failed read too, and the earlier reason is then kept.
    const int closed = unzCloseCurrentFile(zip);
    if (ok && closed != UNZ_OK) {
        *reason = closed == UNZ_CRCERROR ? QStringLiteral("the entry is damaged (checksum)")
                                         : QStringLiteral("the entry is damaged");
        ok = false;
    }
    // QFile buffers its writes, so a full disk may be noticed only at this point.
    if (ok && !out.flush()) {
        *reason = out.errorString();
        ok = false;
    }
    return ok;
}

} // namespace

Outcome installLUTFromArchive(const QString& archivePath, const QString& lutPath, bool replaceExisting, QString* failure)
{
    const QString archiveName = QFileInfo(archivePath).fileName();
    // Each failure goes through here so that the archive is removed as well. The caller may pass
    // null when it does not want the text.
    const auto fail = [&](const QString& reason) {
        if (failure)
            *failure = QStringLiteral("%1: %2").arg(archiveName, reason);
        QFile::remove(archivePath);
        return Outcome::Failed;
    };
    if (!QFileInfo(archivePath).isFile())
        return fail(QStringLiteral("no archive arrived"));
    unzFile zip = unzOpen64(QFile::encodeName(archivePath).constData());
    if (!zip)
        return fail(QStringLiteral("not a zip archive"));

    bool found = false;
    bool tooLarge = false;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        char name[4096];
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        // A name that fills the buffer comes without a terminating NUL, so the length is bounded
        // by the buffer.
        const QString entry = QString::fromUtf8(name, qsizetype(qstrnlen(name, sizeof name)));
        if (!isAcceptableEntryName(entry) || !kxIsRegularEntry(info, entry))
            continue;
        if (info.uncompressed_size > quint64(kMaximumEntrySize)) {
            // Remembered while the search goes on: a later entry may still fit, and if none does,
            // the message can name the size as the reason.
            tooLarge = true;
            continue;
        }
        found = true;
        break;
    }
    if (!found) {
        unzClose(zip);
        return fail(tooLarge ? QStringLiteral("the LUT in the archive is larger than 64 MiB")
                             : QStringLiteral("the archive holds no LUT"));
    }

    const QFileInfo lut(lutPath);
    // Created in the target's own folder because a rename works only within one file system.
    // Unless auto-removal is switched off, the file disappears when this function returns, which
    // cleans up after each failure.
    QTemporaryFile temporary(QDir(lut.absolutePath()).absoluteFilePath(QStringLiteral(".%1.XXXXXX").arg(lut.fileName())));
    if (!temporary.open()) {
        unzClose(zip);
        return fail(QStringLiteral("cannot write in the LUT folder (%1)").arg(temporary.errorString()));
    }
    QString reason;
    const bool extracted = kxExtractCurrent(zip, temporary, &reason);
    unzClose(zip);
    QFile::remove(archivePath);
    if (!extracted)
        return fail(reason);
    temporary.close();
    // Temporary files are created for their owner alone; the installed LUT should be readable by
    // others.
    temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                             QFileDevice::ReadOther);

    KGIridasCubeLUT check;
    if (!check.initWithPath(temporary.fileName()) || !check.hasValidSize())
        return fail(QStringLiteral("the LUT in the archive does not read as a .cube LUT"));

    const QByteArray from = QFile::encodeName(temporary.fileName());
    const QByteArray to = QFile::encodeName(lut.absoluteFilePath());
    if (replaceExisting) {
        // The rename swaps the file in one step, so a reader sees either the old LUT or the new
        // one, and a failed rename leaves the old one in place.
        if (::rename(from.constData(), to.constData()) != 0)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        temporary.setAutoRemove(false);
        return Outcome::Installed;
    }
    // A rename that refuses a taken name, so an existing LUT is never replaced by a race; file
    // systems without it (some external volumes) get a hard link, then a look before the rename.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        temporary.setAutoRemove(false);
        return Outcome::Installed;
    }
    if (errno == EEXIST)
        return Outcome::KeptExisting;
    // The link gives the same file a second name. Auto-removal stays on here, so the temporary
    // name goes and the LUT remains under its final one.
    if (::link(from.constData(), to.constData()) == 0)
        return Outcome::Installed;
    // errno now comes from the link call. Where links are not supported it says nothing about the
    // target, hence the separate look.
    if (errno == EEXIST || QFileInfo::exists(lut.absoluteFilePath()))
        return Outcome::KeptExisting;
    if (::rename(from.constData(), to.constData()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    temporary.setAutoRemove(false);
    return Outcome::Installed;
}

} // namespace KXLookLUTInstaller
