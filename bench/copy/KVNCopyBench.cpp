// Offload benchmarks of kvncopy against what a user does by hand (cp to each destination, sync,
// the copies' pages dropped, sha1sum of source and copies), and against the device bound: the
// device's own time for the transfers kvncopy has to make, each measured alone with the simplest
// loop of direct I/O (one read of the source, a write of each copy flushed to the device, and the
// read-back of both copies and the source that the verification makes), added up. Every figure is
// the median of alternating runs, each starting with the files' pages dropped. The work folder
// must be on a real disk (not tmpfs):
//   KorvaneCopyBench [--size-mib N] [--frames N] [--frame-kib N] [--small-runs N] [--runs N] [--dir PATH]
#include "bench/KorvaneBenchGoal.h"
#include "bench/KorvaneBenchProcess.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The defaults of the command line options. The sequence of 10000 frames of 100 KiB comes to about
// 977 MiB, close to the size of the single large file.
struct Settings {
    long sizeMiB = 1024;
    long frames = 10000;
    long frameKiB = 100;
    int smallRuns = 50;
    int runs = 3;
    std::string dir = KORVANE_BENCH_WORK_DIR;
};

// Shared by all the measurements. Each goal is combined into it, and main turns it into the exit
// status.
bool allGoalsHold = true;

const std::string kKvncopy = std::string(KORVANE_TOOLS_BUILD_DIR) + "/kvncopy";

// Taken from the steady clock, which adjustments of the system time do not move. Only the
// difference of two values has a meaning.
double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int run(const std::vector<std::string>& arguments, long* peakKiB = nullptr)
{
    return korvaneBenchRunProgram(arguments, peakKiB);
}

// Ends the whole benchmark, because the time of a failed command must not enter a median.
void check(int status, const char* what)
{
    if (status != 0) {
        fprintf(stderr, "%s failed with status %d\n", what, status);
        exit(1);
    }
}

void dropPages(const std::string& path)
{
    // A folder is handled by dropping each regular file below it, one by one.
    if (fs::is_directory(path)) {
        for (const auto& entry : fs::recursive_directory_iterator(path))
            if (entry.is_regular_file())
                dropPages(entry.path().string());
        return;
    }
    // A path that cannot be opened is passed over without an error, so callers need not check that
    // it exists.
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    // The kernel drops only clean pages, so data not yet written has to reach the device before
    // the advice has its full effect.
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

// Fills a file with pseudo-random words that depend only on the seed, so the content is the same
// in every run and files with different seeds differ. A file that cannot be written completely
// ends the benchmark.
void writeRandomFile(const std::string& path, long long size, uint64_t seed)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 2^17 words of 8 bytes make blocks of 1 MiB.
    std::vector<uint64_t> block(1 << 17);
    // The added 1 gives seed 0 a state other than zero. That matters because the shifts and
    // exclusive ors below would turn a zero state into zeros for ever.
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (long long left = size; left > 0;) {
        for (uint64_t& word : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        // The last block is cut to what is left: a file of 1024 bytes takes only the first 1024
        // bytes of its single block.
        const size_t length = static_cast<size_t>(std::min<long long>(left, block.size() * 8));
        if (write(fd, block.data(), length) != static_cast<ssize_t>(length))
            exit(1);
        left -= static_cast<long long>(length);
    }
    // Puts the data on the device now, so that this set-up does not compete with the first timed
    // copy.
    fsync(fd);
    close(fd);
}

// Empties the destination folders (made anew when asked) and drops the source's pages, so that
// each side starts cold.
void freshStart(const std::string& work, const std::vector<std::string>& folders, bool make, const std::string& source)
{
    // The folder names begin with a slash and are appended to the work path as they are. With make
    // false the folders are gone afterwards, which is how each kvncopy run starts; cp and the
    // direct writes need them present.
    for (const std::string& folder : folders) {
        fs::remove_all(work + folder);
        if (make)
            fs::create_directories(work + folder);
    }
    dropPages(source);
}

// What a user does by hand for one file and two destination folders; returns the seconds taken.
double copyByHand(const std::string& source, const std::string& folder1, const std::string& folder2)
{
    const std::string name = fs::path(source).filename().string();
    const double start = now();
    // Without this option, cp may share the blocks on file systems that support it, and would then
    // finish without copying data.
    check(run({"cp", "--reflink=never", source, folder1 + "/"}), "cp");
    check(run({"cp", "--reflink=never", source, folder2 + "/"}), "cp");
    check(run({"sync"}), "sync");
    // Makes sha1sum read the copies from the device instead of from memory. The source's pages are
    // left as cp left them, so reading it again may be quicker.
    dropPages(folder1 + "/" + name);
    dropPages(folder2 + "/" + name);
    check(run({"sha1sum", source, folder1 + "/" + name, folder2 + "/" + name}), "sha1sum");
    return now() - start;
}

// Takes a copy because it sorts. With an even count it returns the upper of the two middle values:
// 1, 2, 3, 4 gives 3. It needs at least one value, so the number of runs has to be 1 or more.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void sha1sumAll(const std::vector<std::string>& files)
{
    // Groups of 2000 keep each command line within the system's limit on arguments. The default
    // sequence has 30000 files, source and two copies together, and so takes 15 calls.
    for (size_t start = 0; start < files.size(); start += 2000) {
        std::vector<std::string> arguments = {"sha1sum"};
        for (size_t i = start; i < std::min(files.size(), start + 2000); ++i)
            arguments.push_back(files[i]);
        check(run(arguments), "sha1sum");
    }
}

std::vector<std::string> filesUnder(const std::string& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path().string());
    // A directory is listed in no particular order. Sorting puts the frames in sequence, since
    // their numbers are padded with zeros.
    std::sort(files.begin(), files.end());
    return files;
}

// The device's own time for kvncopy's transfers, each alone: direct I/O in pieces of 8 MiB, one
// at a time, so that nothing but the device sets the pace.
struct DeviceBound {
    double readSource = 0;
    double writeCopies = 0;
    double readBack = 0;
    // A plain sum: it describes transfers made one after another, without any overlap between
    // reading and writing.
    double total() const { return readSource + writeCopies + readBack; }
};

constexpr size_t kDevicePiece = 8 * 1024 * 1024;

// Direct I/O needs memory aligned to the device's blocks, which ordinary allocation does not
// promise. The object owns the memory and frees it once, so pass it by reference: a copy would
// free the same pointer again.
struct AlignedBuffer {
    explicit AlignedBuffer(size_t size)
    {
        if (posix_memalign(&data, 4096, size) != 0)
            exit(1);
    }
    ~AlignedBuffer() { free(data); }
    void* data = nullptr;
};

// Stops the benchmark where direct I/O is refused, because a bound measured through the page cache
// would not be the device's. The mode matters only when the flags create the file.
int openDirect(const std::string& path, int flags)
{
    const int fd = open(path.c_str(), flags | O_DIRECT, 0644);
    if (fd < 0) {
        fprintf(stderr, "direct I/O is not available for %s: %s\n", path.c_str(), strerror(errno));
        exit(1);
    }
    return fd;
}

double directRead(const std::string& path)
{
    AlignedBuffer buffer(kDevicePiece);
    const double start = now();
    const int fd = openDirect(path, O_RDONLY);
    ssize_t got = 0;
    // The data is thrown away; only the time counts. The loop ends at 0 for the end of the file,
    // and a negative result is an error.
    while ((got = read(fd, buffer.data, kDevicePiece)) > 0) {
    }
    if (got < 0)
        exit(1);
    close(fd);
    return now() - start;
}

// Writes size bytes (a multiple of 2 MiB, as every bench size is, so that each piece is whole
// blocks) of the pattern, and flushes them to the device as kvncopy flushes each copy.
double directWrite(const std::string& path, long long size, const AlignedBuffer& pattern)
{
    const double start = now();
    const int fd = openDirect(path, O_WRONLY | O_CREAT | O_TRUNC);
    for (long long offset = 0; offset < size; offset += kDevicePiece) {
        // With 1026 MiB there are 128 pieces of 8 MiB and a last one of 2 MiB, which is still a
        // whole number of blocks as direct I/O requires.
        const size_t length = static_cast<size_t>(std::min<long long>(size - offset, kDevicePiece));
        if (pwrite(fd, pattern.data, length, offset) != static_cast<ssize_t>(length))
            exit(1);
    }
    // Direct writes pass by the page cache, but data may still sit in the device's own cache, and
    // the file's new size also has to be stored.
    if (fdatasync(fd) != 0)
        exit(1);
    close(fd);
    return now() - start;
}

DeviceBound deviceBound(const std::string& source, const std::string& copy1, const std::string& copy2)
{
    const long long size = static_cast<long long>(fs::file_size(source));
    AlignedBuffer pattern(kDevicePiece);
    {
        // The pattern is the start of the source, so the device gets the same kind of random data
        // as in a real copy and not zeros, which some devices handle faster. This read is not part
        // of the bound.
        const int fd = openDirect(source, O_RDONLY);
        if (read(fd, pattern.data, kDevicePiece) <= 0)
            exit(1);
        close(fd);
    }
    DeviceBound bound;
    dropPages(source);
    bound.readSource = directRead(source);
    for (const std::string& copy : {copy1, copy2})
        bound.writeCopies += directWrite(copy, size, pattern);
    // The copies have to be written before this loop, which reads both of them and then the source
    // a second time.
    for (const std::string& path : {copy1, copy2, source}) {
        dropPages(path);
        bound.readBack += directRead(path);
    }
    return bound;
}

void largeFile(const Settings& settings, const std::string& work)
{
    const std::string source = work + "/card/A001C001.mov";
    fs::create_directories(work + "/card");
    writeRandomFile(source, settings.sizeMiB * 1024 * 1024, 1);
    std::vector<double> ours, byHand, bound, boundRead, boundWrite, boundReadBack;
    // The three sides take turns within each run, so a device that slows down or speeds up over
    // time affects them alike.
    for (int r = 0; r < settings.runs; ++r) {
        freshStart(work, {"/d1", "/d2"}, false, source);
        const double start = now();
        check(run({kKvncopy, "-t", "sha1", source, work + "/d1/", work + "/d2/"}), "kvncopy");
        ours.push_back(now() - start);

        freshStart(work, {"/d1", "/d2"}, true, source);
        byHand.push_back(copyByHand(source, work + "/d1", work + "/d2"));

        freshStart(work, {"/d1", "/d2"}, true, source);
        const DeviceBound device = deviceBound(source, work + "/d1/A001C001.mov", work + "/d2/A001C001.mov");
        bound.push_back(device.total());
        boundRead.push_back(device.readSource);
        boundWrite.push_back(device.writeCopies);
        boundReadBack.push_back(device.readBack);
    }
    // Each median is taken on its own, so the three parts printed for the bound need not add up
    // exactly to its total.
    const double o = median(ours), h = median(byHand), b = median(bound);
    printf("one file of %ld MiB to 2 destinations, SHA-1 verified (median of %d):\n", settings.sizeMiB, settings.runs);
    printf("  kvncopy %.2f s, by hand %.2f s, device bound %.2f s (reading the source %.2f s, writing the copies "
           "%.2f s, reading back the copies and the source %.2f s)\n",
           o, h, b, median(boundRead), median(boundWrite), median(boundReadBack));
    // Here the time by hand is divided by kvncopy's, so larger is better: 6 s by hand against 4 s
    // gives 1.5 and just holds. The next goal is the other way round.
    allGoalsHold &= korvaneBenchGoal("  speed-up over by hand", h / o, ">=", 1.5);
    allGoalsHold &= korvaneBenchGoal("  kvncopy / device bound", o / b, "<=", 1.2);
    fs::remove_all(work + "/card");
}

void smallFiles(const Settings& settings, const std::string& work)
{
    const std::string source = work + "/small/clip.mov";
    fs::create_directories(work + "/small");
    writeRandomFile(source, 1024, 2);
    std::vector<double> ours, byHand;
    for (int r = 0; r < settings.runs; ++r) {
        // One copy of 1 KiB is mostly the start of processes and too short to compare alone, so
        // the times of all repetitions are added up. Preparing the folders lies outside the sums.
        double oursTotal = 0, byHandTotal = 0;
        for (int i = 0; i < settings.smallRuns; ++i) {
            freshStart(work, {"/s1", "/s2"}, false, source);
            const double start = now();
            check(run({kKvncopy, "-t", "sha1", source, work + "/s1/", work + "/s2/"}), "kvncopy");
            oursTotal += now() - start;

            freshStart(work, {"/s1", "/s2"}, true, source);
            byHandTotal += copyByHand(source, work + "/s1", work + "/s2");
        }
        ours.push_back(oursTotal);
        byHand.push_back(byHandTotal);
    }
    const double o = median(ours), h = median(byHand);
    printf("%d runs on a 1 KiB file to 2 destinations (median of %d):\n", settings.smallRuns, settings.runs);
    printf("  kvncopy %.2f s, by hand %.2f s\n", o, h);
    allGoalsHold &= korvaneBenchGoal("  small files, kvncopy / by hand", o / h, "<=", 3);
    fs::remove_all(work + "/small");
}

void sequence(const Settings& settings, const std::string& work)
{
    const std::string folder = work + "/seq/A001C004";
    fs::create_directories(folder);
    for (long frame = 0; frame < settings.frames; ++frame) {
        char name[64];
        snprintf(name, sizeof name, "/A001C004_%07ld.dpx", frame);
        // Each frame has a seed of its own, so no two frames are alike. Starting at 10 stays clear
        // of the seeds 1 to 3 of the other measurements.
        writeRandomFile(folder + name, settings.frameKiB * 1024, static_cast<uint64_t>(frame + 10));
    }
    // The identifier gives the first and last frame and one # for each digit: 10000 frames give
    // A001C004_0-9999#######.dpx, which matches the seven digits in the file names.
    const std::string identifier = folder + "/A001C004_0-" + std::to_string(settings.frames - 1) + "#######.dpx";
    std::vector<double> ours, byHand;
    for (int r = 0; r < settings.runs; ++r) {
        freshStart(work, {"/q1", "/q2"}, false, folder);
        double start = now();
        check(run({kKvncopy, "-s", "-t", "sha1", identifier, work + "/q1/", work + "/q2/"}), "kvncopy");
        ours.push_back(now() - start);

        freshStart(work, {"/q1", "/q2"}, true, folder);
        start = now();
        check(run({"cp", "-r", "--reflink=never", folder, work + "/q1/"}), "cp");
        check(run({"cp", "-r", "--reflink=never", folder, work + "/q2/"}), "cp");
        check(run({"sync"}), "sync");
        dropPages(work + "/q1");
        dropPages(work + "/q2");
        std::vector<std::string> files = filesUnder(folder);
        // Adds the files of both copies to those of the source. Listing them is part of the time
        // by hand.
        for (const std::string& copy : {work + "/q1", work + "/q2"}) {
            const std::vector<std::string> copies = filesUnder(copy);
            files.insert(files.end(), copies.begin(), copies.end());
        }
        sha1sumAll(files);
        byHand.push_back(now() - start);
    }
    const double o = median(ours), h = median(byHand);
    printf("a sequence of %ld frames of %ld KiB to 2 destinations (median of %d):\n", settings.frames,
           settings.frameKiB, settings.runs);
    printf("  kvncopy %.2f s, by hand %.2f s\n", o, h);
    allGoalsHold &= korvaneBenchGoal("  sequence, kvncopy / by hand", o / h, "<=", 2);
    fs::remove_all(work + "/seq");
}

void peakMemory(const Settings& settings, const std::string& work)
{
    const std::string source = work + "/mem/clip.mov";
    fs::create_directories(work + "/mem");
    // The limit of 256 MiB keeps this test short, yet is four times the memory goal of 64 MiB, so
    // a program that held the whole file in memory would miss it.
    const long sizeMiB = std::min<long>(settings.sizeMiB, 256);
    writeRandomFile(source, sizeMiB * 1024 * 1024, 3);

    long verified = 0;
    check(run({kKvncopy, "-t", "sha1", source, work + "/m1/", work + "/m2/", work + "/m3/", work + "/m4/"}, &verified),
          "kvncopy");

    // The fourth destination is a slow device (every write of it waits, through the test shim of
    // odd file systems), so the reader must wait for its writer. A pipe is no destination.
    for (const char* d : {"/m1", "/m2", "/m3", "/m4"})
        fs::remove_all(work + d);
    const std::string slow = work + "/m4/clip.mov";
    // Set in this process and inherited by the programs it starts. The three variables are removed
    // again right after the copy, so that no later program runs with the shim.
    setenv("LD_PRELOAD", KVN_IO_SHIM_PATH, 1);
    setenv("KVN_SHIM_MATCH", slow.c_str(), 1);
    setenv("KVN_SHIM_WRITE_DELAY_MS", "16", 1);
    long slowPeak = 0;
    const double start = now();
    check(run({kKvncopy, "-n", source, work + "/m1/", work + "/m2/", work + "/m3/", work + "/m4/"}, &slowPeak),
          "kvncopy");
    const double seconds = now() - start;
    for (const char* name : {"LD_PRELOAD", "KVN_SHIM_MATCH", "KVN_SHIM_WRITE_DELAY_MS"})
        unsetenv(name);
    printf("peak memory of kvncopy with 4 destinations (%ld MiB file):\n", sizeMiB);
    // The peak comes in KiB and is divided into MiB. The comparison is strict: 65536 KiB is 64 MiB
    // and does not hold.
    allGoalsHold &= korvaneBenchGoal("  verified copy", verified / 1024.0, "<", 64, " MiB");
    // The rate is the file size over the whole run, in units of 10^6 bytes: 256 MiB in 4 s prints
    // as 67 MB/s.
    printf("  one destination writing at %.0f MB/s\n", sizeMiB * 1048576.0 / seconds / 1e6);
    allGoalsHold &= korvaneBenchGoal("  copy with the slow destination", slowPeak / 1024.0, "<", 64, " MiB");
    fs::remove_all(work + "/mem");
    for (const char* d : {"/m1", "/m2", "/m3", "/m4"})
        fs::remove_all(work + d);
}

} // namespace

int main(int argc, char** argv)
{
    Settings settings;
    std::vector<std::string> only;
    // Options come in pairs of name and value. A last name without a value is ignored, and so is a
    // pair with an unknown name. The option --only may be given several times.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const char* value = argv[i + 1];
        if (option == "--size-mib")
            settings.sizeMiB = atol(value);
        else if (option == "--frames")
            settings.frames = atol(value);
        else if (option == "--frame-kib")
            settings.frameKiB = atol(value);
        else if (option == "--small-runs")
            settings.smallRuns = atoi(value);
        else if (option == "--runs")
            settings.runs = atoi(value);
        else if (option == "--dir")
            settings.dir = value;
        else if (option == "--only")
            only.push_back(value);
    }
    // An odd size is raised by one, for example 1023 to 1024, because directWrite relies on a
    // multiple of 2 MiB.
    if (settings.sizeMiB % 2 != 0)
        ++settings.sizeMiB;
    std::string work = settings.dir + "/kvncopy-bench-XXXXXX";
    // mkdtemp replaces the six X in place, so work holds the real folder name from here on.
    if (!mkdtemp(work.data())) {
        perror("mkdtemp");
        return 1;
    }
    // Without --only each measurement runs. The names it accepts are large, small, sequence and
    // memory.
    auto wanted = [&](const char* name) { return only.empty() || std::find(only.begin(), only.end(), name) != only.end(); };
    if (wanted("large"))
        largeFile(settings, work);
    if (wanted("small"))
        smallFiles(settings, work);
    if (wanted("sequence"))
        sequence(settings, work);
    if (wanted("memory"))
        peakMemory(settings, work);
    // Also removes the destination folders that the measurements leave behind, since most of them
    // clear only their source.
    fs::remove_all(work);
    return allGoalsHold ? 0 : 1;
}
