// kvnarchive against the tar program and dd in the same run, on the same disk, with the files'
// cached pages dropped before every timed step: archiving a large file and a 2,000-frame
// sequence to the virtual library against bsdtar -cf of the same files into the same folder;
// restoring both with the read-back check against bsdtar -xf followed by sha1sum; and the
// writer's streaming to a drive (a stand-in behind the st seam that writes a file) against dd
// with the same block size. KORVANE_TAPE_BENCH_BYTES sizes the data (default 8 GiB);
// KORVANE_TAPE_BENCH_ONLY=drive runs the drive's comparison alone (for profiling).
#include "bench/KorvaneBenchGoal.h"
#include "tools/archive/KVNArchiveTool.h"
#include "tools/archive/KVNRealTapeLibrary.h"
#include "tools/common/KVNDigest.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/mtio.h>
#include <unistd.h>

namespace {

constexpr int kTapeBenchFrames = 2000;

int tapeBenchShell(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string tapeBenchQuoted(const std::string& path)
{
    return "'" + path + "'";
}

// Writes back and drops the cached pages of every file below the path.
void tapeBenchDropCaches(const std::string& path)
{
    std::error_code error;
    auto drop = [](const std::filesystem::path& file) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        fdatasync(fd);
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    };
    if (std::filesystem::is_regular_file(path, error)) {
        drop(path);
        return;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error))
        if (entry.is_regular_file())
            drop(entry.path());
}

// The bytes of a bench file of the size, made again on demand in chunks of 4 MiB.
class KXTapeBenchBytes {
public:
    static constexpr size_t kChunkSize = 4 << 20;

    explicit KXTapeBenchBytes(uint64_t size) : mState(size * 6364136223846793005ull + 1442695040888963407ull) {}

    // The next chunk's bytes into the buffer (kChunkSize bytes).
    void next(char* chunk)
    {
        for (size_t i = 0; i + 8 <= kChunkSize; i += 8) {
            mState = mState * 6364136223846793005ull + 1442695040888963407ull;
            memcpy(chunk + i, &mState, 8);
        }
    }

private:
    uint64_t mState;
};

void tapeBenchWriteFile(const std::string& path, uint64_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<char> chunk(KXTapeBenchBytes::kChunkSize);
    KXTapeBenchBytes bytes(size);
    for (uint64_t written = 0; written < size;) {
        bytes.next(chunk.data());
        const size_t take = size_t(std::min<uint64_t>(chunk.size(), size - written));
        if (::write(fd, chunk.data(), take) != ssize_t(take))
            break;
        written += take;
    }
    ::close(fd);
}

// Seconds that SHA-1 of a bench file's bytes takes alone, from memory, through the digest code
// the archive tool hashes with and in the pieces it hashes (one tape block at most): the bytes
// are made again 64 MiB at a time (as many as the writer's blocks hold), outside the timing.
// The digest comes back in sha1.
double tapeBenchHashSeconds(uint64_t size, std::string& sha1)
{
    constexpr size_t batchChunks = 16;
    std::vector<char> batch(batchChunks * KXTapeBenchBytes::kChunkSize);
    KXTapeBenchBytes bytes(size);
    KVNDigest digest(KVNDigest::SHA1);
    double seconds = 0;
    for (uint64_t done = 0; done < size;) {
        const size_t length = size_t(std::min<uint64_t>(batch.size(), size - done));
        for (size_t made = 0; made < length; made += KXTapeBenchBytes::kChunkSize)
            bytes.next(batch.data() + made);
        const auto start = std::chrono::steady_clock::now();
        for (size_t at = 0; at < length; at += KVNTapeBlockSize)
            digest.update(batch.data() + at, std::min(KVNTapeBlockSize, length - at));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        done += length;
    }
    const auto start = std::chrono::steady_clock::now();
    sha1 = digest.finishHex();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return seconds;
}

// The SHA-1 that the digest records at the end of a tape file give its last member.
std::string tapeBenchRecordedSha1(const std::string& path)
{
    std::string tail(1 << 20, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    const off_t size = lseek(fd, 0, SEEK_END);
    const off_t from = std::max<off_t>(0, size - off_t(tail.size()));
    const ssize_t got = pread(fd, tail.data(), tail.size(), from);
    ::close(fd);
    tail.resize(size_t(std::max<ssize_t>(got, 0)));
    const std::string key = "KORVANE.sha1=";
    const size_t at = tail.rfind(key);
    return at == std::string::npos ? std::string() : tail.substr(at + key.size(), 40);
}

double tapeBenchTime(const std::function<bool()>& work, bool* ok)
{
    const auto start = std::chrono::steady_clock::now();
    const bool succeeded = work();
    if (ok)
        *ok = *ok && succeeded;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The drive's stand-in: blocks go to a file; positions are block numbers, a mark one block.
class KXTapeBenchFileDrive : public KVNTapeDeviceIO {
public:
    explicit KXTapeBenchFileDrive(std::string path) : mPath(std::move(path)) {}
    int open(const char*, int) override
    {
        mFd = ::open(mPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        return mFd;
    }
    int ioctl(int, unsigned long request, void* argument) override
    {
        if (request == MTIOCPOS) {
            static_cast<struct mtpos*>(argument)->mt_blkno = long(mBlock);
            return 0;
        }
        const auto* operation = static_cast<struct mtop*>(argument);
        if (operation->mt_op == MTWEOF) {
            const auto start = std::chrono::steady_clock::now();
            fdatasync(mFd);
            mSyncSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ++mBlock;
        }
        return 0;
    }
    long read(int, void*, size_t) override { return 0; }
    long write(int fd, const void* buffer, size_t length) override
    {
        const ssize_t written = ::write(fd, buffer, length);
        if (written > 0)
            ++mBlock;
        return written;
    }
    int close(int fd) override { return ::close(fd); }
    // The last mark's flush of the file.
    double syncSeconds() const { return mSyncSeconds; }

private:
    std::string mPath;
    double mSyncSeconds = 0;
    int mFd = -1;
    uint64_t mBlock = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const char* sizeText = getenv("KORVANE_TAPE_BENCH_BYTES");
    const uint64_t total = sizeText ? strtoull(sizeText, nullptr, 10) : (8ull << 30);
    const char* folderText = getenv("KORVANE_TAPE_BENCH_FOLDER");
    QTemporaryDir temporary(folderText ? QString::fromLocal8Bit(folderText) + QStringLiteral("/tapebench-XXXXXX")
                                       : QDir::tempPath() + QStringLiteral("/tapebench-XXXXXX"));
    const std::string root = temporary.path().toStdString();
    const std::string tool = std::string(KORVANE_TOOLS_BUILD_DIR) + "/kvnarchive";
    const std::string cards = root + "/cards";
    const std::string library = root + "/library";
    std::filesystem::create_directories(cards + "/seq");
    std::filesystem::create_directories(library + "/A00001L5");
    const uint64_t largeSize = total / 2;
    const uint64_t frameSize = (total - largeSize) / kTapeBenchFrames;
    std::printf("tape bench: %.2f GiB, one file of %.2f GiB and %d frames of %.2f MiB in %s\n",
                double(total) / double(1ull << 30), double(largeSize) / double(1ull << 30), kTapeBenchFrames,
                double(frameSize) / double(1 << 20), root.c_str());
    const std::string large = cards + "/large.mov";
    tapeBenchWriteFile(large, largeSize);
    const char* onlyText = getenv("KORVANE_TAPE_BENCH_ONLY");
    const bool driveOnly = onlyText && std::string(onlyText) == "drive";
    for (int frame = 1; frame <= (driveOnly ? 0 : kTapeBenchFrames); ++frame) {
        char name[64];
        snprintf(name, sizeof name, "/seq/frame%05d.dpx", frame);
        tapeBenchWriteFile(cards + name, frameSize);
    }
    const std::string sequence = cards + "/seq/frame00001-02000#####.dpx";
    FILE* plist = fopen((library + "/library.plist").c_str(), "w");
    std::fprintf(plist,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>changers</key><array>"
                 "<dict><key>identifier</key><string>changer0</string><key>name</key><string>Bench</string>"
                 "<key>slots</key><array><dict><key>name</key><string>Drive0</string></dict>"
                 "<dict><key>name</key><string>Slot1</string><key>tape</key><string>A00001L5</string></dict>"
                 "</array></dict></array><key>tapes</key><dict><key>A00001L5</key><dict><key>capacity</key>"
                 "<integer>%llu</integer></dict></dict></dict></plist>\n",
                 static_cast<unsigned long long>(total * 2 + (1ull << 30)));
    fclose(plist);
    const std::string environment = "KORVANE_VIRTUAL_TAPE_LIBRARY=" + tapeBenchQuoted(library) + " ";
    bool ok = true;

    // Each comparison runs its pair in turn, rounds times, and keeps the fastest of each: the
    // disk is shared, and single runs vary.
    const char* roundsText = getenv("KORVANE_TAPE_BENCH_ROUNDS");
    const int rounds = std::max(1, roundsText ? atoi(roundsText) : 3);
    auto fastest = [&](double& best, const std::function<void()>& prepare, const std::function<bool()>& work) {
        prepare();
        best = std::min(best, tapeBenchTime(work, &ok));
    };

    // The writer's streaming to a drive against dd with the same block size.
    const char* oldPath = getenv("PATH");
    const std::string benchPath = std::string(KORVANE_ARCHIVE_FIXTURES_DIR) + "/bin:" + (oldPath ? oldPath : "");
    setenv("KVN_FAKE_TAPE_LOG", (root + "/calls.log").c_str(), 1);
    setenv("KVN_FAKE_TAPE_STATE", (root + "/state").c_str(), 1);
    setenv("KVN_FAKE_TAPE_FIXTURES", KORVANE_ARCHIVE_FIXTURES_DIR, 1);
    KVNArchiveOptions options;
    kvnArchiveParseOptions({"--clip", large, "-t", "A00001L5"}, options);
    double ddTime = 1e9, driveTime = 1e9, driveFlush = 0;
    const auto standIn = std::make_shared<KXTapeBenchFileDrive>(root + "/drive.out");
    const std::unique_ptr<KVNTapeLibrary> drive =
        kvnMakeRealTapeLibrary({{"changer0", "Bench", "/dev/sg5", {"/dev/nst0"}}}, standIn);
    auto runDD = [&] {
        fastest(ddTime, [&] {
            std::filesystem::remove(root + "/dd.out");
            tapeBenchDropCaches(cards);
        }, [&] {
            const auto start = std::chrono::steady_clock::now();
            const bool done =
                tapeBenchShell("dd if=" + large + " of=" + root + "/dd.out bs=256K conv=fdatasync status=none") == 0;
            std::printf("  dd to the stand-in's disk %.2f s\n",
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            std::fflush(stdout);
            return done;
        });
    };
    auto runDrive = [&] {
        setenv("PATH", benchPath.c_str(), 1);
        fastest(driveTime, [&] {
            std::filesystem::remove(root + "/drive.out");
            tapeBenchDropCaches(cards);
        }, [&] {
            const int savedOut = dup(1);
            const int devNull = ::open("/dev/null", O_WRONLY);
            dup2(devNull, 1);
            const auto start = std::chrono::steady_clock::now();
            const bool done = kvnArchiveRun(options, *drive) == 0;
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            dup2(savedOut, 1);
            ::close(devNull);
            ::close(savedOut);
            const KVNArchivePipelineTimes times = kvnArchiveLastPipelineTimes();
            if (seconds < driveTime)
                driveFlush = standIn->syncSeconds();
            std::printf("  kvnarchive to the stand-in %.2f s (the mark's flush %.2f s): %llu reads in %.2f s, waiting for "
                        "free blocks %.2f s; hashing %.2f s (processor %.2f s), waiting %.2f s; %llu blocks written in "
                        "%.2f s, waiting for blocks %.2f s\n",
                        seconds, standIn->syncSeconds(), static_cast<unsigned long long>(times.reads), times.reading,
                        times.readerWaiting, times.hashing, times.hasherProcessor, times.hasherWaiting,
                        static_cast<unsigned long long>(times.blocks), times.writing, times.writerWaiting);
            std::fflush(stdout);
            return done;
        });
        setenv("PATH", oldPath ? oldPath : "", 1);
    };
    // The pair swaps its order every round, so that neither always runs right after the other's
    // writes on the shared disk.
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            runDD();
            runDrive();
        } else {
            runDrive();
            runDD();
        }
    }

    // The floor that hashing sets: SHA-1 of the same bytes alone, the fastest of as many runs,
    // against dd; and with the flush at the mark of the tool's fastest run, which cannot begin
    // before the last bytes are hashed. The digest must be the one the tool recorded.
    std::string aloneSha1;
    double hashAlone = 1e9;
    for (int round = 0; round < rounds; ++round)
        hashAlone = std::min(hashAlone, tapeBenchHashSeconds(largeSize, aloneSha1));
    const std::string recordedSha1 = tapeBenchRecordedSha1(root + "/drive.out");
    if (recordedSha1 != aloneSha1) {
        std::printf("the SHA-1 recorded on the stand-in (%s) is not the one of the bytes (%s)\n", recordedSha1.c_str(),
                    aloneSha1.c_str());
        ok = false;
    }

    // The outputs are deleted outside the timed runs: deleting a large file costs as long again
    // as some of the writes on a disk that discards the freed blocks.
    std::filesystem::remove(root + "/dd.out");
    std::filesystem::remove(root + "/drive.out");

    auto printHashFloor = [&] {
        std::printf("SHA-1 of the same %.2f GiB alone %.2f s (%.2f GB/s): the floor it sets %.2fx dd, %.2fx with the "
                    "fastest run's flush at the mark (%.2f s)\n",
                    double(largeSize) / double(1ull << 30), hashAlone, double(largeSize) / hashAlone / 1e9,
                    hashAlone / ddTime, (hashAlone + driveFlush) / ddTime, driveFlush);
    };
    if (driveOnly) {
        std::printf("dd to the drive's stand-in %.2f s, kvnarchive to the stand-in %.2f s\n", ddTime, driveTime);
        printHashFloor();
        const bool driveHeld = korvaneBenchGoal("streaming to a drive / dd bs=256K", driveTime / ddTime, "<=", 1.2, "x");
        return ok && driveHeld ? 0 : 1;
    }

    // Archive: the file and the sequence, each one run.
    double tarCreate = 1e9, archiveTime = 1e9;
    const std::string tapeFolder = library + "/A00001L5";
    for (int round = 0; round < rounds; ++round) {
        fastest(tarCreate, [&] { tapeBenchDropCaches(cards); }, [&] {
            return tapeBenchShell("cd " + cards + " && bsdtar -cf " + library + "/large.tar large.mov") == 0 &&
                   tapeBenchShell("cd " + cards + "/seq && bsdtar -cf " + library + "/seq.tar .") == 0 &&
                   tapeBenchShell("sync -f " + library + "/seq.tar") == 0;
        });
        fastest(archiveTime, [&] {
            std::filesystem::remove_all(tapeFolder);
            std::filesystem::create_directories(tapeFolder);
            tapeBenchDropCaches(cards);
        }, [&] {
            return tapeBenchShell(environment + tool + " --clip " + large + " -t A00001L5 --stub > /dev/null") == 0 &&
                   tapeBenchShell(environment + tool + " --clip '" + sequence + "' -t A00001L5 --stub > " + root +
                                  "/archive2.out") == 0;
        });
    }
    // The start block of the sequence's archive.
    std::string secondStart = "0";
    if (FILE* lines = fopen((root + "/archive2.out").c_str(), "r")) {
        char line[512];
        while (fgets(line, sizeof line, lines))
            if (strncmp(line, "StartingArchive:A00001L5:", 25) == 0)
                secondStart = std::string(line + 25, strcspn(line + 25, "\n"));
        fclose(lines);
    }
    std::filesystem::remove_all(cards);

    // Restore with the read-back check against extraction and sha1sum of the results.
    double tarRestore = 1e9, restoreTime = 1e9;
    for (int round = 0; round < rounds; ++round) {
        fastest(tarRestore, [&] {
            tapeBenchDropCaches(library);
            std::filesystem::remove_all(root + "/tar-restored");
            std::filesystem::create_directories(root + "/tar-restored/seq");
        }, [&] {
            return tapeBenchShell("cd " + root + "/tar-restored && bsdtar -xf " + library + "/large.tar") == 0 &&
                   tapeBenchShell("cd " + root + "/tar-restored/seq && bsdtar -xf " + library + "/seq.tar") == 0 &&
                   tapeBenchShell("sync -f " + root + "/tar-restored/large.mov && cd " + root +
                                  "/tar-restored && find . -type f -print0 | xargs -0 sha1sum > /dev/null") == 0;
        });
        std::filesystem::remove_all(root + "/tar-restored");
        fastest(restoreTime, [&] {
            tapeBenchDropCaches(library);
            std::filesystem::remove_all(root + "/restored");
            std::filesystem::create_directories(root + "/restored/seq");
        }, [&] {
            return tapeBenchShell(environment + tool + " --extract " + root + "/restored -t A00001L5:0 --stub > /dev/null") ==
                       0 &&
                   tapeBenchShell(environment + tool + " --extract " + root + "/restored/seq -t A00001L5:" + secondStart +
                                  " --stub > /dev/null") == 0;
        });
        std::filesystem::remove_all(root + "/restored");
    }

    std::printf("dd to the drive's stand-in %.2f s, kvnarchive to the stand-in %.2f s\n", ddTime, driveTime);
    printHashFloor();
    std::printf("bsdtar -cf %.2f s, kvnarchive --clip %.2f s\n", tarCreate, archiveTime);
    std::printf("bsdtar -xf and sha1sum %.2f s, kvnarchive --extract %.2f s\n", tarRestore, restoreTime);
    if (!ok)
        std::printf("a run failed: the figures do not count\n");
    bool held = ok;
    held &= korvaneBenchGoal("archive to the virtual library / bsdtar -cf", archiveTime / tarCreate, "<=", 1.2, "x");
    held &= korvaneBenchGoal("restore with read-back / bsdtar -xf and sha1sum", restoreTime / tarRestore, "<=", 1.2, "x");
    held &= korvaneBenchGoal("streaming to a drive / dd bs=256K", driveTime / ddTime, "<=", 1.2, "x");
    held &= korvaneBenchGoal("blocks queued for the drive", double(KVNArchiveQueuedBlocks * KVNTapeBlockSize) / double(1 << 20),
                             ">=", 64, " MiB");
    return held ? 0 : 1;
}
