// Sequence detection in a folder of 10,000 frames (and 20 other entries) against a hand-written
// listing, sort and lstat per entry; the property-list round trip of a 27-key QuickTime header
// info against libplist's own binary writer and reader on the same dictionary built as nodes.
// Figures are ratios within this run.
#include "platform/core/KPFolders.h"
#include "bench/KorvaneBenchGoal.h"
#include "platform/core/KPStringCompare.h"
#include "extensions/files/KUFileManagerVDF.h"
#include "extensions/strings/KUStringSequenceCompare.h"
#include "mediafiles/XBQTMovieHeaderInfo.h"
#include "mediafiles/XBSequenceClip.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <plist/plist.h>
#include <sys/stat.h>

namespace {

// Both comparisons run in one process: first the folder of empty frame files, then the
// property-list round trip on one shared dictionary. Each side is timed by the same fastest-of-N
// helper, and the ratio of the two times goes to the report together with its limit. Results of
// the measured work are added to one running sum, which the exit status reads at the end, so the
// work cannot be dropped as unused.
constexpr int kXBBenchFrames = 10000;
constexpr int kXBBenchClips = 100000;

double xbBenchBest(int runs, const std::function<void()>& work)
{
    return korvaneBenchFastest(runs, work);
}

// A ratio equal to the limit still passes: 15 ms against 10 ms gives 1.50 and prints "ok" for a
// limit of 1.5. A miss changes only the printed word.
void xbBenchReport(const char* goal, double ratio, double limit)
{
    std::printf("%s: %.2f x baseline (limit %.1f) %s\n", goal, ratio, limit, ratio <= limit ? "ok" : "OVER");
}

QVariantMap xbQuickTimeDictionary()
{
    QVariantMap d;
    int i = 0;
    // Integers and strings alternate, and i has already grown when the value is made: the first
    // key gets 1000, the second "value 2", the third 3000.
    for (const QString& key : XBQTMovieHeaderInfo::qtKeys())
        d.insert(key, (i++ % 2) ? QVariant(QStringLiteral("value %1").arg(i)) : QVariant(i * 1000));
    // Set after the loop, so that these four replace any filler value the loop gave them.
    d["QTSourceTimecodeStart"] = QStringLiteral("01:00:00:00");
    d["QTSourceTimecodeDropFlag"] = QStringLiteral("nondrop");
    d["QTSourceTimecodeFramerate"] = 25;
    d["QTDurationFrames"] = 250;
    return d;
}

// The caller owns the returned dictionary. Each value node passes to it when set, so one
// plist_free of the dictionary releases them all.
plist_t xbQuickTimeNodes(const QVariantMap& d)
{
    plist_t dict = plist_new_dict();
    for (auto it = d.begin(); it != d.end(); ++it) {
        const QByteArray key = it.key().toUtf8();
        if (it.value().typeId() == QMetaType::QString)
            plist_dict_set_item(dict, key.constData(), plist_new_string(it.value().toString().toUtf8().constData()));
        else
            plist_dict_set_item(dict, key.constData(), plist_new_uint(uint64_t(it.value().toLongLong())));
    }
    return dict;
}

} // namespace

int main()
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("sequence-bench"));
    for (int i = 1; i <= kXBBenchFrames; ++i)
        QFile(folder + QStringLiteral("/A001_%1.dpx").arg(i, 7, 10, QLatin1Char('0'))).open(QIODevice::WriteOnly);
    for (int i = 0; i < 20; ++i)
        QFile(folder + QStringLiteral("/other_%1.txt").arg(i)).open(QIODevice::WriteOnly);
    // Frame 5000, so that the sequence extends in both directions from the file the clip is opened
    // with.
    const QString middle = folder + QStringLiteral("/A001_%1.dpx").arg(kXBBenchFrames / 2, 7, 10, QLatin1Char('0'));

    qint64 sink = 0;
    const double baseline = xbBenchBest(5, [&] {
        QStringList names = KUFileManagerVDF::directoryContentsAtPathVDF(folder);
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            return KUStringSequenceCompare::compareForSequence(a, b) == KPOrderedAscending;
        });
        for (const QString& name : names) {
            struct stat st;
            sink += ::lstat((folder + QLatin1Char('/') + name).toUtf8().constData(), &st);
        }
    });
    const double detection = xbBenchBest(5, [&] {
        // A new clip is made from the path in every run. A null result adds nothing to the sum.
        const auto clip = XBFile::fileWithPath<XBSequenceClip>(middle);
        sink += clip ? clip->duration() : 0;
    });
    std::printf("sequence detection: %.1f ms, baseline %.1f ms\n", detection * 1000, baseline * 1000);
    xbBenchReport("sequence detection of 10,000 frames", detection / baseline, 1.5);
    QDir(folder).removeRecursively();

    const QVariantMap dictionary = xbQuickTimeDictionary();
    const auto info = XBHeaderInfo::headerInfoWithDictionary<XBQTMovieHeaderInfo>(dictionary);
    const double plistBaseline = xbBenchBest(3, [&] {
        for (int i = 0; i < kXBBenchClips; ++i) {
            // The nodes are built inside the timed loop, because the other side also starts from
            // its own values each time.
            plist_t nodes = xbQuickTimeNodes(dictionary);
            char* bin = nullptr;
            uint32_t length = 0;
            plist_to_bin(nodes, &bin, &length);
            plist_t back = nullptr;
            plist_from_bin(bin, length, &back);
            sink += plist_dict_get_size(back);
            plist_free(back);
            // The buffer was allocated by libplist, so it goes back through the library's own
            // release call.
            plist_to_bin_free(bin);
            plist_free(nodes);
        }
    });
    const double roundTrip = xbBenchBest(3, [&] {
        for (int i = 0; i < kXBBenchClips; ++i) {
            // data() is called for every clip, so writing and reading are both timed.
            const auto rebuilt = XBHeaderInfo::headerInfoWithData<XBQTMovieHeaderInfo>(info->data());
            sink += rebuilt ? rebuilt->headerDuration() : 0;
        }
    });
    std::printf("header info round trip: %.1f ms, baseline %.1f ms\n", roundTrip * 1000, plistBaseline * 1000);
    xbBenchReport("registering 100,000 clips (data, then initWithData)", roundTrip / plistBaseline, 2.0);
    return sink == -1;
}
