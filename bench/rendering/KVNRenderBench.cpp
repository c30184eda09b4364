// kvnrender against ffmpeg: 240 frames of a 1920 × 1080 ProRes source rendered through the final
// steps only (render flip and crop) to ProRes 422 and to H.264, against
// `ffmpeg -i source -c:v prores_ks -profile:v 2` and `-c:v libx264` at the same bit rate, both
// under the same `taskset` (the first four processors the benchmark may run on) with their
// encoders' automatic thread counts (libavcodec counts the processors of the affinity mask on both
// sides), in the same run; then the added cost of a CDL and 32³ LUT chain in front of the final
// steps.
#include "bench/KorvaneBenchGoal.h"
#include "bench/KorvaneBenchProcess.h"
#include "bench/rendering/KRBenchFinalSteps.h"
#include "platform/rendering/KREnumCodec.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRQuicktimeExportSettings.h"
#include "platform/rendering/KRRenderJobBundle.h"
#include "platform/rendering/KRTimeline.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdio>
#include <sched.h>
#include <sys/resource.h>
#include <thread>

namespace {

constexpr int kRenderBenchFrames = 240;
// Used on both sides of the H.264 comparison: renderBenchBundle passes it to setEstimatedBitrate,
// and main turns it into ffmpeg's "20M". main casts it to int, so a value with a fraction would
// give the two sides different rates; keep it whole.
constexpr double kRenderBenchH264Mbps = 20;

// Builds the table as raw floats, four to an entry: 32 × 32 × 32 entries of 16 bytes make 524,288
// bytes. Red gets a square root, green stays linear and blue is squared, so the table is not an
// identity.
QByteArray renderBenchCube()
{
    constexpr int side = 32;
    // The bytes can stay uninitialized because the loops below write exactly side³ × 4 floats. A
    // new side must also be given as inputCubeDimension in renderBenchBundle, which repeats the
    // 32.
    QByteArray data(side * side * side * 16, Qt::Uninitialized);
    float* out = reinterpret_cast<float*>(data.data());
    // Blue is the innermost loop and so varies fastest: entry (r, g, b) is number r × 1024 + g ×
    // 32 + b. For r = 0, g = 1, b = 0 that is entry 32, which starts at float 128.
    for (int r = 0; r < side; ++r)
        for (int g = 0; g < side; ++g)
            for (int b = 0; b < side; ++b) {
                // Dividing by side - 1 makes the last step exactly 1, and n being a float keeps
                // the division from truncating. For index 15, 15 / 31 is about 0.484, so red is
                // about 0.696 and blue about 0.234.
                const float n = float(side - 1);
                *out++ = std::sqrt(r / n);
                *out++ = g / n;
                *out++ = (b / n) * (b / n);
                *out++ = 1.0f;
            }
    return data;
}

// The final steps, with a CDL and a LUT in front when asked.
std::shared_ptr<KPFilter> renderBenchChain(bool grade)
{
    if (!grade)
        return krBenchFinalSteps();
    auto& registry = KPFilterRegistry::shared();
    // The values for these two filters are inserted in renderBenchBundle under the same grade
    // flag, so the list here and the parameters there have to change together.
    return krBenchFinalSteps(
        {registry.filterWithName(QStringLiteral("KorvaneCDL")), registry.filterWithName(QStringLiteral("Korvane3DLUT"))});
}

// Writes one job bundle that renders source to exportPath and returns the bundle's path, or an
// empty string if the write fails. toolRun calls it inside the timed part, so writing the bundle
// counts in kvnrender's wall time.
QString renderBenchBundle(const QString& folder, const QString& source, const KREnumElementRef& codec, bool grade,
                          const QString& exportPath)
{
    auto playable = std::make_shared<KRPlayable>();
    playable->playingCateogory = 1;
    playable->movieFilePath = source;
    // The count, size and frame rate are stated here by hand and not read from the movie, so they
    // must match the clip that main generates: 240 frames of 1920 × 1080 at 24 a second.
    playable->frameCount = kRenderBenchFrames;
    playable->pixelWidth = 1920;
    playable->pixelHeight = 1080;
    auto settings = std::make_shared<KRQuicktimeExportSettings>();
    settings->setOutputMode(1);
    settings->codecEnum()->setSelectedElement(codec);
    settings->setOutputSizeEnum(nullptr);
    settings->setOutputSize(QSizeF(1920, 1080));
    settings->setExportFilePath(exportPath);
    settings->setFrameRate(KRFrameRate{24, false});
    // Set whatever the codec is, so the ProRes jobs carry the rate too.
    settings->setEstimatedBitrate(kRenderBenchH264Mbps);
    auto item = KRTimelineItem::initWithPlayable(playable);
    item->setExportSettings(settings);
    QVariantMap parameters = krBenchFinalStepParameters(1920, 1080);
    if (grade) {
        // One map holds the values of the whole chain, final steps included. An insert replaces an
        // entry of the same name, so the keys must stay distinct across the filters.
        parameters.insert(QStringLiteral("inputSlopeR"), 1.1);
        parameters.insert(QStringLiteral("inputPowerB"), 0.9);
        parameters.insert(QStringLiteral("inputSaturation"), 0.9);
        parameters.insert(QStringLiteral("inputCubeDimension"), 32);
        parameters.insert(QStringLiteral("inputCubeData"), renderBenchCube());
    }
    const KRRenderJobBundle bundle(KRTimeline::timelineWithTimelineItems({item}), {renderBenchChain(grade)}, {parameters},
                                   settings);
    // The random UUID gives each bundle its own name, so repeated runs can share one folder
    // without overwriting a bundle.
    const QString path =
        folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".kvnRenderJob");
    if (const KPError error = bundle.writeToBundleAtPath(path)) {
        std::fprintf(stderr, "bundle: %s\n", error.localizedFailureReason().toUtf8().constData());
        return QString();
    }
    return path;
}

// CPU seconds (user and system) of the finished child processes so far.
double renderBenchChildrenCpu()
{
    // RUSAGE_CHILDREN covers children that have ended and been waited for, and its totals grow
    // over the life of this process. Callers therefore take a difference of two readings. 3.25 s
    // of user time and 1.5 s of system time give 4.75.
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

std::string renderBenchNative(const QString& path)
{
    // Command arguments are bytes, so the path is put in the local file name encoding.
    return QFile::encodeName(path).toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    const QString taskset = QStandardPaths::findExecutable(QStringLiteral("taskset"));
    // Found relative to the benchmark's own executable, so the working directory does not matter.
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/../libexec/korvane/kvnrender");
    if (ffmpeg.isEmpty() || taskset.isEmpty() || !QFile::exists(tool)) {
        std::printf("kvnrender bench: needs ffmpeg, taskset and the built kvnrender\n");
        return 1;
    }
    // Holds the source, the outputs and the bundles, and is deleted with its contents when main
    // returns, on the early returns too.
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("source.mov"));
    if (korvaneBenchRunProgram({renderBenchNative(ffmpeg), "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=24",
                                "-frames:v", std::to_string(kRenderBenchFrames), "-c:v", "prores_ks", "-profile:v", "2",
                                renderBenchNative(source)}) != 0) {
        std::printf("kvnrender bench: the source could not be made\n");
        return 1;
    }
    // The first four processors this process may run on (never others: a shared machine may keep
    // some for other work).
    cpu_set_t allowed;
    // If sched_getaffinity fails, the zeroed set leaves cores at 0 and the check after the loop
    // ends the run.
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    unsigned cores = 0;
    std::string cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE && cores < 4; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        // cores is tested before it is increased, so the first number gets no comma. Allowed
        // processors 2, 3, 6, 7 and 9 give "2,3,6,7".
        cpus += (cores++ ? "," : "") + std::to_string(cpu);
    }
    if (cores == 0) {
        std::printf("kvnrender bench: no processor to run on\n");
        return 1;
    }
    int output = 0;
    // Both sides draw from the same counter, so an output is not written over an earlier one. The
    // files stay until the folder goes.
    auto next = [&] { return folder.filePath(QStringLiteral("out-%1.mov").arg(output++)); };
    // The CPU time of a side's last two runs, printed beside the wall times.
    double cpu = 0.0;
    auto ffmpegRun = [&](const std::vector<std::string>& encoding) {
        const double before = renderBenchChildrenCpu();
        auto measured = korvaneBenchFastest(2, [&] {
            // taskset sets the affinity mask and then becomes the given command, so ffmpeg and its
            // threads inherit the mask.
            std::vector<std::string> command = {
                renderBenchNative(taskset), "-c", cpus, renderBenchNative(ffmpeg), "-v", "error", "-y", "-i",
                renderBenchNative(source)};
            command.insert(command.end(), encoding.begin(), encoding.end());
            command.push_back(renderBenchNative(next()));
            korvaneBenchRunProgram(command);
        });
        // The divisor is the number of runs given to korvaneBenchFastest; change both together.
        // cpu is shared with toolRun, so a caller that needs it must copy it before the next
        // measurement.
        cpu = (renderBenchChildrenCpu() - before) / 2.0;
        return measured;
    };
    auto toolRun = [&](const KREnumElementRef& codec, bool grade) {
        const double before = renderBenchChildrenCpu();
        auto measured = korvaneBenchFastest(2, [&] {
            // The bundle is written by this process, so its CPU time is not in the children's
            // total, though its wall time is measured.
            const QString bundle = renderBenchBundle(folder.path(), source, codec, grade, next());
            if (korvaneBenchRunProgram(
                    {renderBenchNative(taskset), "-c", cpus, renderBenchNative(tool), renderBenchNative(bundle)}) != 0)
                std::printf("kvnrender failed\n");
        });
        cpu = (renderBenchChildrenCpu() - before) / 2.0;
        return measured;
    };

    std::printf("240 frames of 1920 x 1080 ProRes on %u cores (taskset -c %s)\n", cores, cpus.c_str());
    const double proresFFmpeg = ffmpegRun({"-c:v", "prores_ks", "-profile:v", "2"});
    const double proresTool = toolRun(KREnumCodec::proRes422(), false);
    const std::string rate = std::to_string(int(kRenderBenchH264Mbps)) + "M";
    const double h264FFmpeg = ffmpegRun({"-c:v", "libx264", "-b:v", rate, "-pix_fmt", "yuv420p"});
    const double h264FFmpegCpu = cpu;
    const double h264Tool = toolRun(KREnumCodec::H264(), false);
    const double h264ToolCpu = cpu;
    const double proresGraded = toolRun(KREnumCodec::proRes422(), true);
    // The added cost is spread over the frames: 2.4 s more for the graded run would be 10 ms a
    // frame. It is printed but has no goal.
    std::printf("ffmpeg ProRes 422: %.2f s, kvnrender: %.2f s, with CDL and 32^3 LUT: %.2f s (+%.1f ms a frame)\n",
                proresFFmpeg, proresTool, proresGraded, (proresGraded - proresTool) * 1000.0 / kRenderBenchFrames);
    std::printf("ffmpeg H.264 at %s: %.2f s (%.1f s CPU), kvnrender: %.2f s (%.1f s CPU)\n", rate.c_str(), h264FFmpeg,
                h264FFmpegCpu, h264Tool, h264ToolCpu);
    bool ok = korvaneBenchGoal("kvnrender ProRes 422 against ffmpeg", proresTool / proresFFmpeg, "<=", 1.3, "x");
    // The goal call stands before "&& ok" so that it still runs after the first goal has failed;
    // the other way round, the short circuit would skip it.
    ok = korvaneBenchGoal("kvnrender H.264 against ffmpeg", h264Tool / h264FFmpeg, "<=", 1.3, "x") && ok;
    return ok ? 0 : 1;
}
