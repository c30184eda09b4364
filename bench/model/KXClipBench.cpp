// Timecode texts and the browser's text columns of the library model, each against a hand loop
// over the same values in the same run.
#include "bench/KorvaneBenchGoal.h"

#include "datastore/KDModelManager.h"
#include "model/KXLabelController.h"
#include "model/KXTimecodeRange.h"
#include "model/KXUserInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPFormat.h"
#include "platform/store/KPManagedObjectModel.h"
#include "utilities/timecode/KUCalc.h"
#include "utilities/timecode/KUTimecode.h"

#include <QCoreApplication>
#include <QDir>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// Three groups of figures come from one temporary library: timecode texts on one thread and on
// four, the browser's text columns, and the cached resolution texts. In each of the first two, a
// hand loop and the model's own accessors go over the same objects, and the ratio of their fastest
// times is held to a limit. The last compares the model with itself, first pass against second.
// Every loop returns the summed length of its texts, and the sums are printed at the end so that
// the work counts as used.
constexpr int kClipBenchClips = 100000;
constexpr int kClipBenchThreads = 4;
// 36,000 s x 30000/1001 is 1,078,921.08, cut to 1,078,921 frames.
const qint64 kClipBenchTenHours = qint64(10 * 3600 * 30000.0 / 1001.0);

KXTimecodeRangeRef clipBenchRange(const KDManagedObjectContextRef& context)
{
    auto range = std::dynamic_pointer_cast<KXTimecodeRange>(
        context->insertNewObjectForEntityForName(QStringLiteral("TimecodeRange")));
    range->setStartFrame(0);
    // The end is inclusive, hence the minus one: frames 0 to 1,078,920.
    range->setEndFrameInclusive(kClipBenchTenHours - 1);
    range->setFps(29.97);
    range->setDropFlag(true);
    return range;
}

// The hand loop: the shared calculator, prepared once, one lock per conversion.
qint64 clipBenchHandTimecodes()
{
    qint64 length = 0;
    std::mutex& mutex = KXTimecodeRange::calcMutex();
    KUCalc& calc = KXTimecodeRange::sharedCalc();
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Every pass sets the same rate and drop flag, so hand loops running on several threads
        // agree on the calculator's setting.
        calc.setFrameRate(29.97f, true);
    }
    for (qint64 i = 0; i < kClipBenchTenHours; ++i) {
        // Taken anew for every frame, so four threads contend for the mutex on each conversion
        // rather than running one after the other.
        std::lock_guard<std::mutex> lock(mutex);
        length += calc.stringFromFramecount(double(i)).size();
    }
    return length;
}

// Takes no lock of its own; any locking is up to tcStringAtIndex, and its cost is part of the
// figure.
qint64 clipBenchModelTimecodes(const KXTimecodeRange& range)
{
    qint64 length = 0;
    for (qint64 i = 0; i < kClipBenchTenHours; ++i)
        length += range.tcStringAtIndex(i).size();
    return length;
}

// Holds strong references to both objects, so they stay alive between passes.
struct ClipBenchRow
{
    KXVideoClipRef clip;
    KXVideoVersionRef version;
};

// The bounds are exclusive, so whole rates fall outside: 23.976 is in the band and prints as
// "23.98", while 24.0 is not and prints as "24".
bool clipBenchBand(double rate)
{
    return (rate > 23 && rate < 24) || (rate > 29 && rate < 30) || (rate > 59 && rate < 60);
}

// The same seven texts from primitive values with the C-locale formatter.
qint64 clipBenchHandColumns(const std::vector<ClipBenchRow>& rows, const QStringList& labelNames)
{
    qint64 length = 0;
    for (const ClipBenchRow& row : rows) {
        const KXVideoClip& clip = *row.clip;
        const qint64 width = clip.primitiveValueForKey(QStringLiteral("pixelWidth")).toLongLong();
        const qint64 height = clip.primitiveValueForKey(QStringLiteral("pixelHeight")).toLongLong();
        // Only the sizes named below get a text. The 2048-wide clips made in main keep the empty
        // one.
        QString resolution(QLatin1String(""));
        if (width == 1920)
            resolution = QStringLiteral("HD");
        else if (width == 4096)
            resolution = QStringLiteral("4K");
        else if (width == 720 && height == 576)
            resolution = QStringLiteral("PAL");
        const double fps = clip.primitiveValueForKey(QStringLiteral("fps")).toDouble();
        const QString fpsText = clipBenchBand(fps) ? kpFormat("%.2f", float(fps)) : kpFormat("%.0f", std::round(float(fps)));
        const double shutter = clip.primitiveValueForKey(QStringLiteral("shutter")).toDouble();
        const QVariant sensor = clip.primitiveValueForKey(QStringLiteral("sensorFps"));
        // Without a sensor rate the clip's own fps is used, so the shutter angle always has a rate
        // to work with.
        const float rate = float(sensor.isValid() ? sensor.toDouble() : fps);
        const QString rateText = clipBenchBand(rate) ? kpFormat("%.2f", rate) : kpFormat("%.0f", std::round(rate));
        // The angle is the exposure's share of one frame's duration times 360. For a shutter of
        // 1/48 s at 24 fps the text is "1/48s (20.8ms, 180.0° @ 24fps)".
        const QString shutterText = kpFormat("%@ (%@, %@)", kpFormat("1/%lis", long(std::lround(1 / shutter))),
                                             kpFormat("%.1fms", shutter * 1000),
                                             kpFormat("%.1f° @ %@fps", float(double(float(shutter) / (1.0f / rate)) * 360.0), rateText));
        const QString kelvin = kpFormat("%i K", int(clip.primitiveValueForKey(QStringLiteral("whitepointKelvin")).toDouble()));
        const qint64 label = clip.userInfo()->primitiveValueForKey(QStringLiteral("label")).toLongLong();
        // A label outside the list gives an empty text instead of an out-of-range access.
        const QString labelText = label >= 0 && label < labelNames.size() ? labelNames.at(label) : QString();
        KXTimecodeRangeRef range = clip.timecodeRange();
        const qint64 start = range->primitiveValueForKey(QStringLiteral("startFrame")).toLongLong();
        const float rangeFps = float(range->primitiveValueForKey(QStringLiteral("fps")).toDouble());
        const bool drop = range->primitiveValueForKey(QStringLiteral("dropFlag")).toBool();
        const qint64 in = row.version->primitiveValueForKey(QStringLiteral("inPoint")).toLongLong();
        const qint64 out = row.version->primitiveValueForKey(QStringLiteral("outPointInclusive")).toLongLong();
        // In and out points count from the start of the clip's range, so its first frame is added
        // before conversion. The clip with i = 1 has in point 1 and start 90001, giving frame
        // 90002: one hour and two frames at 25 fps.
        const QString inText = KUTimecode(in + start, rangeFps, drop).timecodeString();
        const QString outText = KUTimecode(out + start, rangeFps, drop).timecodeString();
        length += resolution.size() + fpsText.size() + shutterText.size() + kelvin.size() + labelText.size() +
                  inText.size() + outText.size();
    }
    return length;
}

// Asks the model for the same seven texts that the hand loop puts together, in the same order, so
// the two times cover equal work.
qint64 clipBenchModelColumns(const std::vector<ClipBenchRow>& rows)
{
    qint64 length = 0;
    for (const ClipBenchRow& row : rows) {
        const KXVideoClip& clip = *row.clip;
        length += clip.shortResolutionString().size() + clip.shortFpsString().size() +
                  clip.shutterLongString().size() + clip.whitepointKelvinString().size() +
                  clip.labelString().size() + row.version->inPointTC().size() + row.version->outPointTC().size();
    }
    return length;
}

// Sets the three stored texts to null, so that the next pass has to derive them again. Call it
// before any pass meant to measure that first derivation.
void clipBenchDropResolutionTexts(const std::vector<ClipBenchRow>& rows)
{
    for (const ClipBenchRow& row : rows) {
        row.clip->setShortResolutionString(QString());
        row.clip->setResolutionString(QString());
        row.clip->setWideResolutionString(QString());
    }
}

qint64 clipBenchResolutionTexts(const std::vector<ClipBenchRow>& rows)
{
    qint64 length = 0;
    for (const ClipBenchRow& row : rows)
        length += row.clip->shortResolutionString().size() + row.clip->resolutionString().size() +
                  row.clip->wideResolutionString().size();
    return length;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("clipbench"));
    const QString path = QDir(folder).filePath(QStringLiteral("Library.kxdb"));
    const QString model = KPManagedObjectModel::installedModelFilePaths().last();
    KDModelManager manager(path, model);
    KDManagedObjectContextRef context = manager.registerNewManagedObjectContextWithName(QStringLiteral("main"));
    bool ok = true;
    qint64 sink = 0;

    // Timecode texts of every frame of ten hours at 29.97 drop frame.
    // Saved ranges, as the browser shows them.
    KXTimecodeRangeRef range = clipBenchRange(context);
    context->save();
    const double handTimecodes = korvaneBenchFastest(3, [&] { sink += clipBenchHandTimecodes(); });
    const double modelTimecodes = korvaneBenchFastest(3, [&] { sink += clipBenchModelTimecodes(*range); });
    ok &= korvaneBenchGoal("tcStringAtIndex, ten hours at 29.97 drop frame, vs KUCalc under one mutex",
                           modelTimecodes / handTimecodes, "<=", 1.3, "x");

    // The same with four threads at once, each with a range of its own context.
    std::vector<KDManagedObjectContextRef> contexts;
    for (int t = 0; t < kClipBenchThreads; ++t)
        contexts.push_back(manager.registerNewBackgroundManagedObjectContextWithName(QStringLiteral("clipbench%1").arg(t)));
    std::vector<KXTimecodeRangeRef> ranges;
    for (const KDManagedObjectContextRef& c : contexts) {
        ranges.push_back(clipBenchRange(c));
        c->save();
    }
    // Atomic because the threads add their sums at the same time.
    std::atomic<qint64> threadSink{0};
    const auto parallel = [&](const std::function<qint64(int)>& work) {
        std::vector<std::thread> threads;
        // t is captured by value, since the loop changes it while earlier threads may still be
        // starting. The work is captured by reference, which holds because all threads are joined
        // before the lambda returns.
        for (int t = 0; t < kClipBenchThreads; ++t)
            threads.emplace_back([&, t] { threadSink += work(t); });
        for (std::thread& thread : threads)
            thread.join();
    };
    const double handParallel = korvaneBenchFastest(3, [&] { parallel([](int) { return clipBenchHandTimecodes(); }); });
    // Each thread reads the range at its own index; the vector was filled before the threads start
    // and does not change while they run.
    const double modelParallel =
        korvaneBenchFastest(3, [&] { parallel([&](int t) { return clipBenchModelTimecodes(*ranges[size_t(t)]); }); });
    ok &= korvaneBenchGoal("tcStringAtIndex, four threads at once, vs KUCalc under one mutex", modelParallel / handParallel,
                           "<=", 1.3, "x");

    // The browser's text columns of 100,000 clips with their versions.
    std::vector<ClipBenchRow> rows;
    rows.reserve(kClipBenchClips);
    // Sizes and rates are both picked by i % 4, so they stay paired: every third clip of four is
    // 720 x 576 at 29.97 and is also the one with the drop flag.
    const int widths[] = {1920, 4096, 720, 2048};
    const double rates[] = {23.976, 25.0, 29.97, 24.0};
    for (int i = 0; i < kClipBenchClips; ++i) {
        auto clip = std::dynamic_pointer_cast<KXVideoClip>(context->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        clip->setPixelWidth(widths[i % 4]);
        clip->setPixelHeight(i % 4 == 2 ? 576 : 1080);
        clip->setFps(rates[i % 4]);
        // Cycles through 1/48, 1/49 and 1/50 s. The cycle of three against the rates' cycle of
        // four gives twelve different pairs of shutter and rate.
        clip->setShutter(1.0 / (48 + i % 3));
        clip->setWhitepointKelvin(3200 + i % 2400);
        clip->setDuration(1000);
        auto info = std::dynamic_pointer_cast<KXUserInfo>(context->insertNewObjectForEntityForName(QStringLiteral("UserInfo")));
        info->setLabel(i % 8);
        clip->setUserInfo(info);
        auto clipRange = std::dynamic_pointer_cast<KXTimecodeRange>(
            context->insertNewObjectForEntityForName(QStringLiteral("TimecodeRange")));
        clipRange->setStartFrame(90000 + i);
        // 90000 to 90999 inclusive is 1000 frames, matching the duration set above.
        clipRange->setEndFrameInclusive(90999 + i);
        clipRange->setFps(rates[i % 4]);
        clipRange->setDropFlag(i % 4 == 2);
        clip->setTimecodeRange(clipRange);
        auto version = std::dynamic_pointer_cast<KXVideoVersion>(
            context->insertNewObjectForEntityForName(QStringLiteral("VideoVersion")));
        version->setVideoClip(clip);
        // In points run from 0 to 99 and out points from 500 to 599, so both lie within the clip's
        // 1000 frames.
        version->setInPoint(i % 100);
        version->setOutPointInclusive(500 + i % 100);
        rows.push_back({clip, version});
    }
    // Fetched once, outside the clock; the hand loop then only indexes the list.
    const QStringList labelNames = KXLabelController::sharedController().labelValues();
    const double handColumns = korvaneBenchFastest(3, [&] { sink += clipBenchHandColumns(rows, labelNames); });
    double modelColumns = 1e9;
    // The runs are made one at a time so that the stored texts can be dropped before each, outside
    // the measured part. A single call with three runs would find them filled from the second run
    // on, and the fastest would be a cached one.
    for (int run = 0; run < 3; ++run) {
        clipBenchDropResolutionTexts(rows);
        modelColumns = std::min(modelColumns, korvaneBenchFastest(1, [&] { sink += clipBenchModelColumns(rows); }));
    }
    ok &= korvaneBenchGoal("browser text columns of 100000 clips and versions vs hand loop", modelColumns / handColumns,
                           "<=", 2.0, "x");

    double firstPass = 1e9;
    for (int run = 0; run < 3; ++run) {
        clipBenchDropResolutionTexts(rows);
        firstPass = std::min(firstPass, korvaneBenchFastest(1, [&] { sink += clipBenchResolutionTexts(rows); }));
    }
    // Nothing is dropped here: the last first pass left the texts filled, so all three runs read
    // stored values. The limit of 0.2 asks for at least five times the speed.
    const double secondPass = korvaneBenchFastest(3, [&] { sink += clipBenchResolutionTexts(rows); });
    ok &= korvaneBenchGoal("cached resolution texts, second pass vs first", secondPass / firstPass, "<=", 0.2, "x");

    std::printf("(%lld %lld)\n", qlonglong(sink), qlonglong(threadSink.load()));
    for (const KDManagedObjectContextRef& c : contexts)
        manager.deregisterManagedObjectContext(c);
    // Lets go of the clips and versions while the manager still exists, before the library's
    // folder is removed.
    rows.clear();
    QDir(folder).removeRecursively();
    return ok ? 0 : 1;
}
