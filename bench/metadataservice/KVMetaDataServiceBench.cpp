// Making clips of 500 small movies through the warm metadata service (two requests each), against
// the same reading and the same header infos made in process, and against one
// `ffprobe -show_streams -show_format` run per file; and the first request, service start included.
// The in-process baseline runs as the service path does: the service's own request code answers
// on a thread of its own while the caller waits for both sets of values, and the caller makes the
// header info from them, so that both sides hand over and wait the same way and the ratio is the
// cost of the process boundary. The two are measured in alternating rounds, so that both meet the
// same load.
#include "bench/KorvaneBenchGoal.h"
#include "mediafiles/XBClipMetadataCache.h"
#include "mediafiles/XBQTMovieClip.h"
#include "mediafiles/XBQTMovieHeaderInfo.h"
#include "platform/core/KPError.h"
#include "platform/core/KPFolders.h"
#include "platform/media/KPMovie.h"
#include "tools/metadataservice/KVMetaDataService.h"
#include "tools/metadataservice/KVMovieReading.h"
#include "utilities/ipc/XPCRequest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kMetaBenchFiles = 500;
constexpr int kMetaBenchProbeFiles = 40;

constexpr int kMetaBenchRounds = 5;

double kvBenchSecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The service's answers to a clip's two requests, made on a thread of its own: the caller hands
// over a path and waits for both replies, as a clip waits for the service's worker.
class KVBenchReader
{
public:
    KVBenchReader() : mThread([this] { run(); }) {}
    ~KVBenchReader()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mQuit = true;
        }
        mChanged.notify_all();
        mThread.join();
    }
    QVariantMap read(const QString& path)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mPath = path;
        mDone = false;
        mChanged.notify_all();
        mChanged.wait(lock, [this] { return mDone; });
        return mValues;
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;) {
            mChanged.wait(lock, [this] { return mQuit || !mPath.isEmpty(); });
            if (mQuit)
                return;
            const QString path = std::exchange(mPath, QString());
            lock.unlock();
            // The clip's order: technical values first, the auxiliary ones merged over them.
            QVariantMap values = KVMetaDataService::valuesForAction(QStringLiteral("technicalMetadata"), path)
                                     .value_or(QVariantMap());
            const QVariantMap auxiliary = KVMetaDataService::valuesForAction(QStringLiteral("auxiliaryMetadata"), path)
                                              .value_or(QVariantMap());
            for (auto it = auxiliary.begin(); it != auxiliary.end(); ++it)
                values.insert(it.key(), it.value());
            lock.lock();
            mValues = values;
            mDone = true;
            mChanged.notify_all();
        }
    }

    std::mutex mMutex;
    std::condition_variable mChanged;
    QString mPath;
    QVariantMap mValues;
    bool mDone = false;
    bool mQuit = false;
    std::thread mThread;
};

} // namespace

int main()
{
    signal(SIGPIPE, SIG_IGN);
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    const QString ffprobe = QStandardPaths::findExecutable("ffprobe");
    if (ffmpeg.isEmpty() || ffprobe.isEmpty()) {
        std::printf("ffmpeg or ffprobe is missing: no figures\n");
        return 0;
    }
    QTemporaryDir dir(KPFolders::temporaryDirectory() + "/kvmsbench-XXXXXX");
    // A runtime folder of its own (short: socket paths are limited), so that the run starts its
    // own service.
    QTemporaryDir runtime(KPFolders::runtimeDirectory() + "/kvb-XXXXXX");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qputenv("KORVANE_TOOLS_DIR", KORVANE_TOOLS_BUILD_DIR);
    const QString first = dir.filePath("movie0.mov");
    QProcess make;
    make.start(ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=0.4", "-c:v",
                        "mpeg4", "-timecode", "01:00:00:00", "-metadata:s:v:0", "reel_name=A001", "-movflags",
                        "use_metadata_tags", "-metadata", "com.apple.quicktime.album=Rushes", first});
    if (!make.waitForFinished(60000) || make.exitCode() != 0) {
        std::printf("ffmpeg failed: no figures\n");
        return 1;
    }
    QStringList paths{first};
    for (int i = 1; i < kMetaBenchFiles; ++i) {
        paths.append(dir.filePath(QStringLiteral("movie%1.mov").arg(i)));
        QFile::copy(first, paths.last());
    }

    // The first request starts the service.
    const auto coldStart = std::chrono::steady_clock::now();
    XPCRequest request(METADATA_XPC_SERVICE);
    request.setParameters({{"action", "technicalMetadata"}, {"filePath", first}});
    const bool answered = request.send().has_value();
    const double cold = kvBenchSecondsSince(coldStart);
    if (!answered) {
        std::printf("the service did not answer: no figures\n");
        return 1;
    }

    const auto throughService = [&] {
        XBClipMetadataCache::sharedCache().clearCache();
        for (const QString& path : paths)
            XBFile::fileWithPath<XBQTMovieClip>(path);
    };
    KVBenchReader reader;
    const auto inProcessWithHandOver = [&] {
        for (const QString& path : paths)
            XBHeaderInfo::headerInfoWithDictionary<XBQTMovieHeaderInfo>(reader.read(path));
    };
    // Reading alone, on the caller's thread, for comparison.
    const auto plainReading = [&] {
        for (const QString& path : paths) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            KPError error;
            const auto movie = KPMovie::movieWithFile(path, &error);
            if (movie) {
                KVMovieReading::technicalMetadata(movie, fd, path);
                KVMovieReading::auxiliaryMetadata(movie);
            }
            ::close(fd);
        }
    };
    double service = 1e9;
    double inProcess = 1e9;
    double plain = 1e9;
    for (int round = 0; round < kMetaBenchRounds; ++round) {
        service = std::min(service, korvaneBenchFastest(1, throughService));
        inProcess = std::min(inProcess, korvaneBenchFastest(1, inProcessWithHandOver));
        plain = std::min(plain, korvaneBenchFastest(1, plainReading));
    }
    const auto probeStart = std::chrono::steady_clock::now();
    for (int i = 0; i < kMetaBenchProbeFiles; ++i) {
        QProcess probe;
        probe.start(ffprobe, {"-v", "error", "-show_streams", "-show_format", paths[i]});
        probe.waitForFinished(60000);
    }
    const double probePerFile = kvBenchSecondsSince(probeStart) / kMetaBenchProbeFiles;
    const double servicePerFile = service / kMetaBenchFiles;

    std::printf("500 clips through the service %.1f ms, in process %.1f ms (reading alone on the caller's thread "
                "%.1f ms), ffprobe %.2f ms per file\n",
                service * 1e3, inProcess * 1e3, plain * 1e3, probePerFile * 1e3);
    bool ok = korvaneBenchGoal("clips through the warm service against in-process reading", service / inProcess, "<=", 3.0,
                               "x");
    ok &= korvaneBenchGoal("ffprobe per file against a clip through the service", probePerFile / servicePerFile, ">=",
                           10.0, "x");
    std::printf("first request, service start included: %.1f ms\n", cold * 1e3);
    return ok ? 0 : 1;
}
