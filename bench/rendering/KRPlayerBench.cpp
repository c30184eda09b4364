// The player on two cores against FFmpeg on the same cores in the same run: 1920 x 1080 clips
// with noise (ProRes 422 HQ near 184 Mbit/s, H.264 near 30 Mbit/s) played in a 1280 x 720 view
// offscreen on the steady clock, with no colour chain and with an ASC CDL and a 33-point 3D LUT,
// on idle cores and with one busy loop pinned on each core. CPU time counts every thread of the
// process (the view's painting included) and FFmpeg's whole process.
//
// KORVANE_PLAYER_BENCH_CORES ("3,7") names the cores; by default the two least busy ones.
#include "bench/KorvaneBenchGoal.h"
#include "bench/KorvaneBenchProcess.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPFilterRegistry.h"
#include "platform/image/KPImage.h"
#include "platform/rendering/KRFilterProviding.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRPlayer.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/rendering/ui/KRPlaybackView.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <sched.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Makes four clips and a LUT file, then measures each clip through ffmpeg and through a
// KRPlaybackView, as CPU seconds per frame and as frames per second. main pins the process after
// the clips are made and before QApplication exists, so that later threads and child processes
// inherit the chosen cores. playerBenchCpu reads either this process or its finished children,
// which keeps ffmpeg's cost apart from the player's. PlayerBenchProvider hands the view the grade,
// and a PlayerBenchLoad keeps the cores busy for one scope. The goals are gathered in `ok`, which
// becomes the exit status.
constexpr int kPlayerBenchLutSize = 33;

// Adds user and system time: 2.5 s and 0.25 s give 2.75. RUSAGE_SELF covers the threads of this
// process; RUSAGE_CHILDREN covers a child only once it has been waited for, so a difference must
// be taken after the child is reaped.
double playerBenchCpu(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The steady clock has no fixed zero, so only differences between two calls mean something;
// changes of the system time do not disturb them.
double playerBenchNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The cores named by the variable, else the two whose busy time grew least over half a second.
std::vector<int> playerBenchCores()
{
    std::vector<int> cores;
    const QByteArray named = qgetenv("KORVANE_PLAYER_BENCH_CORES");
    if (!named.isEmpty()) {
        // Named cores are taken in the order given, and trimming lets "3, 7" work like "3,7". The
        // half-second sample below is then not taken.
        for (const QByteArray& core : named.split(','))
            cores.push_back(core.trimmed().toInt());
        return cores;
    }
    // Answers each core's number with its busy ticks since boot. An unreadable /proc/stat gives an
    // empty list, which leads to no cores and makes main stop.
    auto busy = [] {
        std::vector<std::pair<int, double>> times;
        QFile stat(QStringLiteral("/proc/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            return times;
        for (const QByteArray& line : stat.readAll().split('\n')) {
            // The line "cpu " with a space is the sum over the cores and would pass for a core of
            // its own.
            if (!line.startsWith("cpu") || line.startsWith("cpu "))
                continue;
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 8)
                continue;
            double total = 0;
            // Field 0 is the name, so counting starts at 1. "cpu3 100 0 50 900 20 0 5 0" gives 155
            // busy ticks.
            for (int i = 1; i < fields.size(); ++i)
                if (i != 4 && i != 5) // idle and iowait
                    total += fields[i].toDouble();
            // Cuts off "cpu", so "cpu12" becomes 12.
            times.push_back({fields[0].mid(3).toInt(), total});
        }
        return times;
    };
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // Read before the process is pinned: a core outside this mask could not be pinned to, so it is
    // left out of the choice.
    sched_getaffinity(0, sizeof allowed, &allowed);
    const auto before = busy();
    // The counters run since boot; only their growth over a pause tells the present load.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto after = busy();
    std::vector<std::pair<double, int>> grown;
    // The readings are paired by position, and the smaller size bounds the loop if one of them is
    // shorter or empty.
    for (size_t i = 0; i < std::min(before.size(), after.size()); ++i)
        if (CPU_ISSET(after[i].first, &allowed))
            grown.push_back({after[i].second - before[i].second, after[i].first});
    // Sorts by growth first and by core number on a tie, so the least busy cores come first.
    std::sort(grown.begin(), grown.end());
    for (size_t i = 0; i < std::min<size_t>(2, grown.size()); ++i)
        cores.push_back(grown[i].second);
    return cores;
}

// One busy loop pinned on each core at nice 0, in processes of their own (so that the
// player's CPU time does not count them), until the load is destroyed.
class PlayerBenchLoad
{
public:
    explicit PlayerBenchLoad(const std::vector<int>& cores)
    {
        // The child never leaves this constructor, as its loop has no end; the code after the fork
        // branch runs in the parent alone.
        for (int core : cores) {
            const pid_t child = fork();
            if (child == 0) {
                // A loop never outlives the benchmark.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                // The child inherits the benchmark's mask with its several cores, so it narrows
                // the mask to its own one. Otherwise the scheduler could put two loops on the same
                // core.
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(core, &set);
                sched_setaffinity(0, sizeof set, &set);
                setpriority(PRIO_PROCESS, 0, 0);
                // volatile makes each addition a real memory access, so the compiler cannot drop
                // the loop.
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            // A failed fork answers -1 and must not be stored, because kill with -1 signals each
            // process the user may signal.
            if (child > 0)
                mChildren.push_back(child);
        }
        // Gives the loops time to start and settle on their cores before the caller measures.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ~PlayerBenchLoad()
    {
        // waitpid adds the loops' CPU time to RUSAGE_CHILDREN, the counter that ffmpeg's cost is
        // read from. The ffmpeg run under load must therefore be finished and read before this
        // destructor runs.
        for (pid_t child : mChildren) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }

private:
    // Children still to be killed and reaped.
    std::vector<pid_t> mChildren;
};

// A smooth, not identity, 33³ cube: a gamma per channel with a little crosstalk. Blue fastest.
QByteArray playerBenchCube()
{
    const int n = kPlayerBenchLutSize;
    // Four floats for each node: 33 x 33 x 33 x 16 bytes are 574,992. The memory may start
    // uninitialized because the loops below write each float.
    QByteArray data(qsizetype(n) * n * n * 16, Qt::Uninitialized);
    auto* e = reinterpret_cast<float*>(data.data());
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b, e += 4) {
                // Dividing by n - 1 puts the last node at exactly 1.0, so the cube spans the full
                // range 0 to 1.
                const float R = float(r) / (n - 1), G = float(g) / (n - 1), B = float(b) / (n - 1);
                // The weights of each mix add up to 1, so black and white keep their place and
                // values stay within 0 to 1, whatever the gamma.
                e[0] = std::pow(0.9f * R + 0.1f * G, 0.8f);
                e[1] = std::pow(0.9f * G + 0.1f * B, 0.9f);
                e[2] = std::pow(0.9f * B + 0.1f * R, 1.1f);
                e[3] = 1.0f;
            }
    return data;
}

// The same cube as a .cube file for FFmpeg's lut3d (red fastest there).
bool playerBenchWriteCube(const QString& path)
{
    const QByteArray data = playerBenchCube();
    const auto* e = reinterpret_cast<const float*>(data.constData());
    const int n = kPlayerBenchLutSize;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray("LUT_3D_SIZE ") + QByteArray::number(n) + "\n");
    // The loops nest the other way round from playerBenchCube, so the nodes are picked by index,
    // not read in sequence.
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                // Node (r, g, b) lies at (r·n² + g·n + b)·4 floats. The second line of the file is
                // r = 1, g = 0, b = 0, read from float 4356. A change of the order in
                // playerBenchCube must be made here too.
                const float* p = e + (size_t(r) * n * n + size_t(g) * n + b) * 4;
                // QByteArray::number writes a decimal point in any locale, as the .cube format
                // needs.
                file.write(QByteArray::number(p[0], 'f', 6) + ' ' + QByteArray::number(p[1], 'f', 6) + ' ' +
                           QByteArray::number(p[2], 'f', 6) + '\n');
            }
    return true;
}

// The grade as one filter: "KorvaneCDL" (slope, offset, power, saturation), then "Korvane3DLUT".
class PlayerBenchGrade final : public KPFilter
{
public:
    // Sets the whole grade once; later only the image passes through. The keys are put together
    // from a name and a channel letter, such as "inputSlopeR".
    PlayerBenchGrade() : KPFilter(QStringLiteral("PlayerBenchGrade"))
    {
        declareInput(kKPFilterInputImageKey, {{kKPFilterAttributeType, kKPFilterAttributeTypeImage}});
        mCDL = KPFilterRegistry::shared().filterWithName(QStringLiteral("KorvaneCDL"));
        mLUT = KPFilterRegistry::shared().filterWithName(QStringLiteral("Korvane3DLUT"));
        const float slope[3] = {1.10f, 0.95f, 1.05f}, offset[3] = {0.02f, -0.01f, 0.0f}, power[3] = {1.10f, 1.0f, 0.90f};
        const char* channels[3] = {"R", "G", "B"};
        for (int k = 0; k < 3; ++k) {
            mCDL->setValueForKey(slope[k], QStringLiteral("inputSlope") + QLatin1String(channels[k]));
            mCDL->setValueForKey(offset[k], QStringLiteral("inputOffset") + QLatin1String(channels[k]));
            mCDL->setValueForKey(power[k], QStringLiteral("inputPower") + QLatin1String(channels[k]));
        }
        mCDL->setValueForKey(0.9f, QStringLiteral("inputSaturation"));
        mLUT->setValueForKey(kPlayerBenchLutSize, QStringLiteral("inputCubeDimension"));
        mLUT->setValueForKey(playerBenchCube(), QStringLiteral("inputCubeData"));
    }

protected:
    // The CDL must have its image before its output is asked for, and the LUT takes that output as
    // its input. The method is const, yet it may set these inputs because the members are pointers
    // to the filters.
    std::shared_ptr<KPImage> makeOutputImage() const override
    {
        mCDL->setValueForKey(inputValue(kKPFilterInputImageKey), kKPFilterInputImageKey);
        mLUT->setValueForKey(QVariant::fromValue(KPObjectRef(mCDL->outputImage())), kKPFilterInputImageKey);
        return mLUT->outputImage();
    }

private:
    std::shared_ptr<KPFilter> mCDL;
    std::shared_ptr<KPFilter> mLUT;
};

// Makes a new grade for each request. The parameter map is empty because the grade's values are
// already set in its constructor.
class PlayerBenchProvider final : public KRFilterProviding
{
public:
    std::shared_ptr<KPFilter> filterForTimelineItem(const KRTimelineItem&) override
    {
        return std::make_shared<PlayerBenchGrade>();
    }
    QVariantMap filterParametersForTimelineItem(const KRTimelineItem&) override { return {}; }
};

struct PlayerBenchClip
{
    const char* name;
    // The rate as ffmpeg reads it. `fps` holds the same rate as a number for the player and the
    // goals, so the two must be changed together.
    const char* rate;
    double fps;
    int frames;
    // True when each frame is coded on its own. Only then is the goal on decoded but not shown
    // frames checked, as H.264 must also decode frames that others refer to.
    bool intra;
    std::vector<std::string> encoding;
    // Empty until main has named the clip's file.
    QString path;
};

// FFmpeg's CPU seconds per decoded frame and its frames per second of wall time.
struct PlayerBenchFfmpeg
{
    // Stays -1 when ffmpeg fails; main tests for a negative value.
    double cpuPerFrame = -1;
    double fps = 0;
};

PlayerBenchFfmpeg playerBenchFfmpeg(const std::string& ffmpeg, const PlayerBenchClip& clip,
                                    const std::vector<std::string>& filters)
{
    // -threads stands before -i, so it sets the decoder's threads. The null output throws the
    // frames away, so no encoding or writing to disk is measured.
    std::vector<std::string> command{ffmpeg, "-nostdin", "-v", "error", "-threads", "2", "-i", clip.path.toStdString()};
    command.insert(command.end(), filters.begin(), filters.end());
    command.insert(command.end(), {"-f", "null", "-"});
    // The children's time is a running sum, so the difference belongs to this run as long as no
    // other child is reaped in between. It includes ffmpeg's start: 4.8 s over 240 frames give 20
    // ms per frame.
    const double cpu = playerBenchCpu(RUSAGE_CHILDREN), wall = playerBenchNow();
    PlayerBenchFfmpeg result;
    if (korvaneBenchRunProgram(command) != 0)
        return result;
    result.cpuPerFrame = (playerBenchCpu(RUSAGE_CHILDREN) - cpu) / clip.frames;
    result.fps = clip.frames / (playerBenchNow() - wall);
    return result;
}

// Holds the cost per shown frame and the rate, with the player's own counters for one whole
// playback.
struct PlayerBenchPlay
{
    double cpuPerShown = 0;
    double fps = 0;
    std::uint64_t shown = 0, dropped = 0, rendered = 0, decoded = 0, skipped = 0;
};

// The clip played whole on the steady clock in a 1280 x 720 view.
PlayerBenchPlay playerBenchPlay(const PlayerBenchClip& clip, bool graded)
{
    auto playable = std::make_shared<KRPlayable>();
    playable->name = QString::fromLatin1(clip.name);
    playable->playingCateogory = 1;
    playable->movieFilePath = clip.path;
    playable->frameCount = clip.frames;
    playable->fps = clip.fps;
    playable->pixelWidth = 1920;
    playable->pixelHeight = 1080;
    auto timeline = KRTimeline::timelineWithTimelineItems({KRTimelineItem::initWithPlayable(playable)});
    KRPlaybackView view;
    view.resize(1280, 720);
    view.show();
    if (graded)
        view.setFilterProvider(std::make_shared<PlayerBenchProvider>());
    timeline->setPlayhead(0);
    view.setTimeline(timeline);
    // Waits up to 30 s for the first picture, so that opening the clip and laying out the view
    // stay out of the measurement. Events are pumped by hand because no event loop runs yet.
    QDeadlineTimer ready(30000);
    while (view.pictureRect().isEmpty() && !ready.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double cpu = playerBenchCpu(RUSAGE_SELF), wall = playerBenchNow();
    view.play();
    // The loop sleeps between events, as an application's does: a poll every 100 ms for the end.
    QEventLoop loop;
    QTimer poll;
    // Playback ends on its own at the end of the clip; the poll sees it and leaves the loop.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!view.player().isPlaying())
            loop.quit();
    });
    // An upper limit in case playback does not end: 240 frames at 24 fps are 10 s, so the loop is
    // left after 40 s at the latest.
    QTimer::singleShot(int(clip.frames / clip.fps * 1000) + 30000, &loop, &QEventLoop::quit);
    poll.start(100);
    loop.exec();
    PlayerBenchPlay result;
    const KRPlayer& player = view.player();
    result.shown = player.framesShown();
    result.dropped = player.framesDropped();
    result.rendered = player.framesRendered();
    result.decoded = player.framesDecoded();
    result.skipped = player.framesSkipped();
    // The floor of 1 avoids a division by zero when no frame was shown; the cost then is the whole
    // CPU time.
    result.cpuPerShown = (playerBenchCpu(RUSAGE_SELF) - cpu) / double(std::max<std::uint64_t>(1, result.shown));
    // The time runs until the poll has noticed the end. If that comes 100 ms late, 240 frames in
    // 10 s read as 23.8 fps.
    result.fps = double(result.shown) / (playerBenchNow() - wall);
    return result;
}

// In the printed line "converted" is the count of rendered frames and "passed over" the count of
// skipped ones.
void playerBenchPrint(const char* what, const PlayerBenchPlay& play)
{
    std::printf("  %s: %.1f ms CPU per shown frame, %.1f fps; %llu shown, %llu dropped, %llu converted, %llu decoded, %llu "
                "passed over\n",
                what, play.cpuPerShown * 1e3, play.fps, static_cast<unsigned long long>(play.shown),
                static_cast<unsigned long long>(play.dropped), static_cast<unsigned long long>(play.rendered),
                static_cast<unsigned long long>(play.decoded), static_cast<unsigned long long>(play.skipped));
}

// Answers the surplus work as a share of the shown frames: 264 done and 240 shown give 0.1. The
// comparison keeps the unsigned subtraction from wrapping when fewer were done than shown. With
// none shown the answer is 1.0, which misses the 10 % goals.
double playerBenchNotShown(std::uint64_t done, std::uint64_t shown)
{
    return shown ? double(done > shown ? done - shown : 0) / double(shown) : 1.0;
}

} // namespace

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const QString ffmpegPath = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpegPath.isEmpty()) {
        std::fprintf(stderr, "ffmpeg is not installed\n");
        return 1;
    }
    const std::string ffmpeg = ffmpegPath.toStdString();
    // mkdtemp writes the folder's real name over the X's, so this must be a writable array and not
    // a pointer to a literal.
    char folderTemplate[] = "/tmp/korvane-player-bench-XXXXXX";
    if (!mkdtemp(folderTemplate))
        return 1;
    const QString folder = QString::fromLocal8Bit(folderTemplate);
    // allf=t changes the noise from frame to frame, so prediction between frames cannot remove it
    // and the bit rates stay high.
    const std::string noise = "noise=alls=5:allf=t";
    // The 24 fps clips last 10 s and meet the full set of goals; the 59.94 fps clips last about 5
    // s and are held to their shown rate only. The last member, the path, is filled in below.
    std::vector<PlayerBenchClip> clips = {
        {"ProRes 422 HQ 24", "24", 24.0, 240, true, {"-c:v", "prores", "-profile:v", "3", "-pix_fmt", "yuv422p10le"}, {}},
        {"H.264 24",
         "24",
         24.0,
         240,
         false,
         {"-c:v", "libx264", "-preset", "veryfast", "-g", "12", "-bf", "2", "-b:v", "30M", "-maxrate", "35M", "-bufsize",
          "30M", "-pix_fmt", "yuv420p"},
         {}},
        {"ProRes 422 HQ 59.94",
         "60000/1001",
         60000.0 / 1001.0,
         300,
         true,
         {"-c:v", "prores", "-profile:v", "3", "-pix_fmt", "yuv422p10le"},
         {}},
        {"H.264 59.94",
         "60000/1001",
         60000.0 / 1001.0,
         300,
         false,
         {"-c:v", "libx264", "-preset", "veryfast", "-g", "30", "-bf", "2", "-b:v", "35M", "-maxrate", "35M", "-bufsize",
          "35M", "-pix_fmt", "yuv420p"},
         {}},
    };
    // The clips are made before the process is pinned, on every core: 60 frames of noise, repeated
    // without re-encoding (noise at this size encodes slowly).
    for (PlayerBenchClip& clip : clips) {
        // Spaces and dots leave the name: "H.264 59.94" becomes H2645994.mov.
        clip.path = folder + QLatin1Char('/') + QString::fromLatin1(clip.name).remove(' ').remove('.') + ".mov";
        const std::string unique = clip.path.toStdString() + ".unique.mov";
        std::vector<std::string> command{
            ffmpeg,      "-nostdin", "-v",
            "error",     "-y",       "-f",
            "lavfi",     "-i",       "testsrc2=s=1920x1080:r=" + std::string(clip.rate) + "," + noise,
            "-frames:v", "60"};
        command.insert(command.end(), clip.encoding.begin(), clip.encoding.end());
        command.push_back(unique);
        // The input loops without end and -frames:v stops it: the 60 frames pass four times for
        // 240 and five times for 300. Both totals are multiples of 60.
        const std::vector<std::string> repeat{ffmpeg,
                                              "-nostdin",
                                              "-v",
                                              "error",
                                              "-y",
                                              "-stream_loop",
                                              "-1",
                                              "-i",
                                              unique,
                                              "-c",
                                              "copy",
                                              "-frames:v",
                                              std::to_string(clip.frames),
                                              clip.path.toStdString()};
        // The order matters, as the second command reads the file that the first one writes; it
        // does not run if the first fails.
        if (korvaneBenchRunProgram(command) != 0 || korvaneBenchRunProgram(repeat) != 0) {
            std::fprintf(stderr, "the %s clip could not be made\n", clip.name);
            return 1;
        }
    }
    const QString cubePath = folder + QStringLiteral("/grade.cube");
    if (!playerBenchWriteCube(cubePath))
        return 1;

    // Chosen after the encodes have finished, so that their load does not sway the sample.
    const std::vector<int> cores = playerBenchCores();
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int core : cores)
        CPU_SET(core, &set);
    // The mask goes to this thread and is inherited by threads and processes started later.
    // Pinning after QApplication was built would miss threads it had already started.
    if (cores.empty() || sched_setaffinity(0, sizeof set, &set) != 0) {
        std::fprintf(stderr, "the process could not be pinned to its cores\n");
        return 1;
    }
    std::printf("cores %d, %d\n", cores.front(), cores.back());

    // Must be set before QApplication is built, which reads it to choose its platform plugin. A
    // value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Gives ffmpeg the player's task: the size of the view and four 8-bit channels.
    const std::vector<std::string> scaled{"-vf", "scale=1280:720", "-pix_fmt", "rgba"};
    // The path stands inside a filter description, where a colon or a comma would split it; the
    // folder's template has neither.
    const std::vector<std::string> graded{
        "-vf", "scale=1280:720,lut3d=file=" + cubePath.toStdString() + ":interp=tetrahedral", "-pix_fmt", "rgba"};
    bool ok = true;
    // KORVANE_PLAYER_BENCH_ONLY=player:N plays clip N alone (for a profiler).
    const QByteArray only = qgetenv("KORVANE_PLAYER_BENCH_ONLY");
    if (only.startsWith("player")) {
        // mid(7) skips "player:". A missing or unreadable number plays clip 0, and the clamp turns
        // 9 into the last clip.
        const PlayerBenchClip& clip = clips[size_t(std::clamp(only.mid(7).toInt(), 0, int(clips.size()) - 1))];
        playerBenchPrint("player", playerBenchPlay(clip, false));
        playerBenchPrint("player graded", playerBenchPlay(clip, true));
        QDir(folder).removeRecursively();
        return 0;
    }
    for (const PlayerBenchClip& clip : clips) {
        const QByteArray label(clip.name);
        // Divides the clips by rate: those at 24 fps go on to the cost, grade and load goals, the
        // others stop after the shown rate.
        const bool hd24 = clip.fps < 30;
        // File size in bits over the clip's length: 230 MB for 10 s are 184 Mbit/s.
        const double mbits = double(QFileInfo(clip.path).size()) * 8 / (clip.frames / clip.fps) / 1e6;
        std::printf("%s, %d frames of 1920 x 1080 at %.1f Mbit/s into a 1280 x 720 view:\n", clip.name, clip.frames, mbits);
        // Decoding alone is measured so that it can be taken away from both sides in the second
        // cost goal below.
        const PlayerBenchFfmpeg decodeOnly = playerBenchFfmpeg(ffmpeg, clip, {});
        const PlayerBenchFfmpeg scale = playerBenchFfmpeg(ffmpeg, clip, scaled);
        if (decodeOnly.cpuPerFrame < 0 || scale.cpuPerFrame < 0) {
            std::fprintf(stderr, "ffmpeg could not decode the %s clip\n", clip.name);
            return 1;
        }
        std::printf("  ffmpeg: decode %.1f ms per frame (%.1f fps), with scale and RGBA %.1f ms (%.1f fps)",
                    decodeOnly.cpuPerFrame * 1e3, decodeOnly.fps, scale.cpuPerFrame * 1e3, scale.fps);
        if (hd24) {
            const PlayerBenchFfmpeg lut = playerBenchFfmpeg(ffmpeg, clip, graded);
            std::printf(", with a 33-point lut3d %.1f ms (%.1f fps)", lut.cpuPerFrame * 1e3, lut.fps);
        }
        std::printf("\n");
        const PlayerBenchPlay plain = playerBenchPlay(clip, false);
        playerBenchPrint("player", plain);
        if (!hd24) {
            // The target is the clip's own rate or 80 % of what ffmpeg reaches, whichever is less:
            // 60 fps from ffmpeg ask for 48, 80 fps ask for 59.94. The goal is evaluated before
            // `ok`, so it is reported even after an earlier miss.
            ok = korvaneBenchGoal(label + " shown fps on idle cores", plain.fps, ">=", std::min(clip.fps, 0.8 * scale.fps),
                                  " fps") &&
                 ok;
            continue;
        }
        ok = korvaneBenchGoal(label + " CPU per shown frame / ffmpeg scale + RGBA per frame",
                              plain.cpuPerShown / scale.cpuPerFrame, "<=", 1.3, "x") &&
             ok;
        // Without the decoding, what remains is the cost of converting and showing: 26 ms against
        // 24 ms with 20 ms of decoding gives 6 / 4 = 1.5. The floor of 0.1 ms keeps the divisor
        // positive when ffmpeg's two runs come out nearly equal or reversed.
        ok = korvaneBenchGoal(label + " (player - ffmpeg decode) / (ffmpeg scale + RGBA - decode)",
                              (plain.cpuPerShown - decodeOnly.cpuPerFrame) /
                                  std::max(1e-4, scale.cpuPerFrame - decodeOnly.cpuPerFrame),
                              "<=", 1.5, "x") &&
             ok;
        // One frame dropped out of 240 is 100 / 239 = 0.42 % and passes; two are 0.84 % and miss
        // the goal.
        ok = korvaneBenchGoal(label + " frames dropped on idle cores",
                              100.0 * double(plain.dropped) / double(clip.frames - 1), "<=", 0.5, " %") &&
             ok;
        const PlayerBenchPlay gradedPlay = playerBenchPlay(clip, true);
        playerBenchPrint("player graded (CDL + 33-point LUT)", gradedPlay);
        // The divisor is still ffmpeg's run without a LUT, so this limit also has to cover the
        // cost of the grade.
        ok = korvaneBenchGoal(label + " graded CPU per shown frame / ffmpeg scale + RGBA per frame",
                              gradedPlay.cpuPerShown / scale.cpuPerFrame, "<=", 1.6, "x") &&
             ok;

        // Declared outside the braces so that the results outlive the load, which ends with its
        // scope.
        PlayerBenchFfmpeg scaleLoaded;
        PlayerBenchPlay loaded;
        {
            PlayerBenchLoad load(cores);
            // ffmpeg and the player run one after the other, so each competes with the busy loops
            // and not with the other.
            scaleLoaded = playerBenchFfmpeg(ffmpeg, clip, scaled);
            loaded = playerBenchPlay(clip, false);
        }
        std::printf("  busy cores: ffmpeg scale + RGBA %.1f fps\n", scaleLoaded.fps);
        playerBenchPrint("player on busy cores", loaded);
        // Judged against what ffmpeg manages under the same load: if it reaches 20 fps, the player
        // must show 16.
        ok = korvaneBenchGoal(label + " busy cores: shown fps", loaded.fps, ">=", 0.8 * std::min(clip.fps, scaleLoaded.fps),
                              " fps") &&
             ok;
        // Shows whether the player spends scarce CPU time on pictures that come too late: 240
        // shown allow 24 more to be converted.
        ok = korvaneBenchGoal(label + " busy cores: converted but not shown",
                              100.0 * playerBenchNotShown(loaded.rendered, loaded.shown), "<=", 10.0, " %") &&
             ok;
        if (clip.intra)
            ok = korvaneBenchGoal(label + " busy cores: decoded but not shown",
                                  100.0 * playerBenchNotShown(loaded.decoded, loaded.shown), "<=", 10.0, " %") &&
                 ok;
    }
    QDir(folder).removeRecursively();
    return ok ? 0 : 1;
}
