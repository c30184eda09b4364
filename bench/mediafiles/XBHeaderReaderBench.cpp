// The DPX and ARRIRAW header readers over 10,000-frame sequences, warm cache: headerDataForPath
// plus headerForData and the frame's time code per frame against a plain open, pread of the same
// bytes and close per frame, measured in the same run; then every frame's dictionary, built whole
// and shared with the frame before. And the read calls that one clip's createHeaderInfo makes on
// the 10,000-frame folder (from /proc/self/io): one header read, whatever the length.
#include "bench/KorvaneBenchGoal.h"
#include "mediafiles/XBARISequenceClip.h"
#include "mediafiles/XBDPXSequenceClip.h"
#include "mediafiles/tests/XBHeaderWriters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kXBReaderBenchFrames = 10000;

QStringList xbReaderBenchWrite(const QString& folder, const XBByteHeaderWriter& writer, const char* extension)
{
    QDir().mkpath(folder);
    QStringList paths;
    for (int frame = 1; frame <= kXBReaderBenchFrames; ++frame) {
        const QString path = folder + QStringLiteral("/A001_%1.").arg(frame, 5, 10, QLatin1Char('0'))
                             + QString::fromLatin1(extension);
        writer.writeFile(path, QByteArray(512, 'p'));
        paths.append(path);
    }
    return paths;
}

double xbReaderBenchPlain(const std::vector<QByteArray>& paths, int length)
{
    std::vector<char> buffer(static_cast<size_t>(length), '\0');
    return korvaneBenchFastest(5, [&] {
        for (const QByteArray& path : paths) {
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                (void)::pread(fd, buffer.data(), buffer.size(), 0);
                ::close(fd);
            }
        }
    });
}

// The read calls of this thread so far.
long long xbReaderBenchReadCalls()
{
    QFile io(QStringLiteral("/proc/thread-self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("syscr:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// What a caller reads of each frame: its time code (and, for DPX, its frame position).
size_t xbReaderBenchFrameFields(const XBDPXHeader& header)
{
    return size_t(header.smpteTimecode().size()) + size_t(header.framePosition());
}

size_t xbReaderBenchFrameFields(const XBARIHeader& header)
{
    return size_t(header.timecodeRecord(0).timecode);
}

template <typename Clip>
bool xbReaderBenchRun(const char* name, const QStringList& paths, int length)
{
    std::vector<QByteArray> native;
    for (const QString& path : paths)
        native.push_back(QFile::encodeName(path));
    size_t decoded = 0, fields = 0;
    const auto ours = [&] {
        decoded = 0;
        for (const QString& path : paths) {
            const auto header = Clip::headerForData(Clip::headerDataForPath(path));
            if (header) {
                ++decoded;
                fields += xbReaderBenchFrameFields(*header);
            }
        }
    };
    const auto dictionaries = [&](bool shared) {
        return korvaneBenchFastest(3, [&] {
            decltype(Clip::headerForData(QByteArray())) previous;
            QVariantMap previousInfo;
            for (const QString& path : paths) {
                auto header = Clip::headerForData(Clip::headerDataForPath(path));
                if (!header)
                    continue;
                QVariantMap info = shared && previous ? header->dictionaryAfter(*previous, previousInfo) : header->dictionary();
                previous = std::move(header);
                previousInfo = std::move(info);
            }
        });
    };
    ours(); // warms the cache and the film and key tables
    const double baseline = xbReaderBenchPlain(native, length);
    const double reader = korvaneBenchFastest(5, ours);
    const double whole = dictionaries(false);
    const double shared = dictionaries(true);
    std::printf("%s: %zu of %d frames decoded, %.1f us per frame, plain read %.1f us; every frame's dictionary "
                "%.1f us built whole, %.1f us shared with the frame before\n",
                name, decoded, kXBReaderBenchFrames, reader * 1e6 / kXBReaderBenchFrames,
                baseline * 1e6 / kXBReaderBenchFrames, whole * 1e6 / kXBReaderBenchFrames,
                shared * 1e6 / kXBReaderBenchFrames);
    bool ok = korvaneBenchGoal((std::string(name) + " headerDataForPath + headerForData + time code per frame").c_str(),
                               reader / baseline, "<=", 3.0, " x plain open, pread, close");

    auto clip = std::make_shared<Clip>();
    clip->initWithPath(paths.at(kXBReaderBenchFrames / 2));
    // The reads of looking at the counter itself are taken off.
    const long long idle = xbReaderBenchReadCalls();
    const long long overhead = xbReaderBenchReadCalls() - idle;
    const long long before = xbReaderBenchReadCalls();
    clip->createHeaderInfo();
    const long long calls = xbReaderBenchReadCalls() - before - overhead;
    ok &= korvaneBenchGoal((std::string(name) + " createHeaderInfo on the 10,000-frame folder").c_str(), double(calls),
                           "<=", 1.0, " read calls");
    return ok && decoded == size_t(kXBReaderBenchFrames);
}

} // namespace

int main()
{
    QTemporaryDir root;
    DPXHeaderWriter dpx(true);
    dpx.u8(800, 50);
    dpx.u8(803, 10);
    dpx.u32(772, 4096);
    dpx.u32(776, 2160);
    dpx.text(160, "Korvane|Dir;DoP;AC;Op", 100);
    dpx.text(1764, "A001|12|3|A", 100);
    dpx.timecodeBytes(0x10, 0x00, 0x00, 0x00);
    dpx.keyCode("02", "79", "12", "123456", "7890");
    dpx.f32(1940, 24.0f);
    ARIHeaderWriter ari(3);
    ari.s32(20, 2880);
    ari.s32(24, 1620);
    ari.timecodeRecord(424, 0x10, 0, 0, 0, 24000, false);
    ari.text(1272, "A001", 8);
    const QStringList dpxPaths = xbReaderBenchWrite(root.filePath(QStringLiteral("dpx")), dpx, "dpx");
    const QStringList ariPaths = xbReaderBenchWrite(root.filePath(QStringLiteral("ari")), ari, "ari");
    // Written back once, so that the measured reads find clean cached pages.
    if (const int fd = ::open(QFile::encodeName(root.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
        (void)::syncfs(fd);
        ::close(fd);
    }
    bool ok = xbReaderBenchRun<XBDPXSequenceClip>("DPX", dpxPaths, XBDPXSequenceClip::kDPXHeaderSize);
    ok &= xbReaderBenchRun<XBARISequenceClip>("ARRIRAW", ariPaths, XBARISequenceClip::kARIHeaderSize);
    return ok ? 0 : 1;
}
