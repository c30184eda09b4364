// Adding a timecode track to a 10 GB movie (a small movie grown by a sparse 64-bit 'free' atom)
// and saving it in place, against writing the same bytes at the end of the file by hand with two
// fdatasync calls. Bytes read and written come from /proc/self/io.
#include "bench/KorvaneBenchGoal.h"
#include "platform/core/KPError.h"
#include "platform/core/KPFolders.h"
#include "platform/media/KPMovie.h"
#include "quicktime/32/KUMovieExtensions_32bit.h"
#include "quicktime/64/KQFrameRate.h"
#include "quicktime/64/KQTimecodeRecord.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 kqSaveBenchSparseSize = qint64(10) * 1000 * 1000 * 1000;

struct KQSaveBenchIO
{
    qint64 read = 0;
    qint64 written = 0;
};

KQSaveBenchIO kqSaveBenchIO()
{
    KQSaveBenchIO io;
    QFile file(QStringLiteral("/proc/self/io"));
    if (!file.open(QIODevice::ReadOnly)) return io;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            io.read = line.mid(6).trimmed().toLongLong();
        else if (line.startsWith("wchar:"))
            io.written = line.mid(6).trimmed().toLongLong();
    }
    return io;
}

// Puts the file back as it was before a save: its old size and the old 'moov' type.
bool kqSaveBenchRestore(const QByteArray& path, qint64 size, qint64 moovOffset)
{
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::ftruncate(fd, size) == 0 && ::pwrite(fd, "moov", 4, moovOffset + 4) == 4;
    ::close(fd);
    return ok;
}

} // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        std::printf("ffmpeg is missing: no movie to save\n");
        return 1;
    }
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("timecodesavebench"));
    const QString path = folder + QStringLiteral("/tenGB.mov");
    QProcess make;
    make.start(
        ffmpeg,
        QString("-v error -y -f lavfi -i testsrc2=size=64x48:rate=25:duration=10 -c:v mpeg4 -write_tmcd 0")
                .split(' ') +
            QStringList{path});
    if (!make.waitForFinished(120000) || make.exitCode() != 0) {
        std::printf("ffmpeg failed to make the movie\n");
        return 1;
    }
    {
        QFile file(path);
        if (!file.open(QIODevice::Append)) return 1;
        const qint64 start = file.size();
        QByteArray header = QByteArray::fromHex("00000001") + QByteArray("free");
        for (int i = 7; i >= 0; --i)
            header.append(char(quint64(kqSaveBenchSparseSize - start) >> (8 * i)));
        file.write(header);
        file.close();
        if (!QFile::resize(path, kqSaveBenchSparseSize)) {
            std::printf("the file system refuses a sparse file of 10 GB\n");
            return 1;
        }
    }
    const QByteArray native = QFile::encodeName(path);
    auto definition =
        std::make_shared<KQTimecodeDefinition>(KQFrameRate::frameRateWithType(1), false, true, false);
    const KQTimecodeRecord record(definition, 1, 0, 0, 0, false);

    qint64 moovOffset = 0;
    qint64 oldMoov = 0;
    qint64 newMoov = 0;
    KQSaveBenchIO most;
    bool saved = true;
    auto saveOurs = [&] {
        const KQSaveBenchIO before = kqSaveBenchIO();
        KPError error;
        std::shared_ptr<KPMovie> movie = KPMovie::movieWithFile(path, &error);
        saved = saved && movie && KUExtensions_32bit::makeEditable(movie) &&
                KUExtensions_32bit::addTimeCodeTrackWithTimecodeRecord(movie, record, QStringLiteral("A001"),
                                                                       {}) &&
                (moovOffset = movie->movieAtomOffset(), oldMoov = movie->movieAtomSize(),
                 movie->updateMovieFile(&error));
        const KQSaveBenchIO after = kqSaveBenchIO();
        if (saved) newMoov = movie->movieAtomSize();
        most.read = std::max(most.read, after.read - before.read);
        most.written = std::max(most.written, after.written - before.written);
        saved = saved && kqSaveBenchRestore(native, kqSaveBenchSparseSize, moovOffset);
    };
    // By hand: the same bytes appended, a sync, the 4-byte flip, a sync.
    auto saveByHand = [&] {
        const QByteArray bytes(8 + 4 + newMoov, 'x');
        const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return;
        bool ok =
            ::pwrite(fd, bytes.constData(), size_t(bytes.size()), kqSaveBenchSparseSize) == bytes.size();
        ok = ok && ::fdatasync(fd) == 0 && ::pwrite(fd, "free", 4, moovOffset + 4) == 4 &&
             ::fdatasync(fd) == 0;
        ::close(fd);
        kqSaveBenchRestore(native, kqSaveBenchSparseSize, moovOffset);
    };
    // The two alternate, so that both meet the same phases of a shared disk's sync times; the
    // fastest run of each is compared. One save first tells the size of the new movie atom.
    saveOurs();
    double ours = 1e9;
    double byHand = 1e9;
    for (int round = 0; round < 9 && saved; ++round) {
        ours = std::min(ours, korvaneBenchFastest(1, saveOurs));
        byHand = std::min(byHand, korvaneBenchFastest(1, saveByHand));
    }
    if (!saved) {
        std::printf("the save failed\n");
        return 1;
    }
    std::printf("fastest save %.3f ms, by hand %.3f ms\n", ours * 1000, byHand * 1000);
    const qint64 appended = 8 + 4 + newMoov;
    korvaneBenchGoal("10 GB movie, timecode track saved in place: bytes read", double(most.read),
                     "<=", double(oldMoov + 65536), " B");
    korvaneBenchGoal("the same: bytes written", double(most.written), "<=", double(appended + 4), " B");
    korvaneBenchGoal("the same: time against writing those bytes by hand with two fdatasync", ours / byHand,
                     "<=", 2.0, "x");
    QFile::remove(path);
    return 0;
}
