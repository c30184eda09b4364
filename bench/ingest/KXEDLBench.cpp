// The EDL readers and the library-wide EDL panel against hand-written baselines in the same run:
// scanning a 10,000-event list against a QByteArray line split with sscanf of the eight numbers,
// and a pass of 1,000 events over a snapshot of 50,000 clips against a plain loop with the same
// three tests.
#include "bench/KorvaneBenchGoal.h"

#include "app/exchange/formats/KXEDL.h"
#include "app/exchange/formats/KXEDLPanelMatching.h"
#include "inputdevice/formats/edl/KIDEDLScanner.h"

#include <QByteArray>
#include <QCoreApplication>
#include <cstdio>
#include <vector>

namespace {

constexpr int kEDLRounds = 7;

// Builds the list in memory: three header lines, then an event line and a clip name line for each
// event. Event 1234 becomes number 234 on reel A034, with a source time from 01:20:34:00 to
// 01:20:34:10.
QByteArray kxList(int events)
{
    QByteArray text = "TITLE: bench\nFCM: NON-DROP FRAME\n*FCM: DIGITAL TV 25.00\n";
    for (int i = 0; i < events; ++i) {
        // Wrapping at 3,000 seconds keeps the minutes at 49 or less, so every timecode stays
        // within the first hour after 01:00:00:00. Events further down the list repeat earlier
        // times.
        const int seconds = i % 3000;
        text += QString::asprintf("%03d  A%03d V     C        01:%02d:%02d:00 01:%02d:%02d:10 00:00:00:00 00:00:00:10\n"
                                  "* FROM CLIP NAME: A%03dC%03d.mov\n",
                                  i % 1000, i % 100, seconds / 60, seconds % 60, seconds / 60, seconds % 60, i % 100, i % 1000)
                    .toLatin1();
    }
    return text;
}

// The baseline reader: lines split, the eight numbers of event lines read with sscanf.
size_t kxHandScan(const QByteArray& text)
{
    size_t events = 0;
    for (const QByteArray& line : text.split('\n')) {
        int number = 0;
        // The widths in the format are one less than these buffers, which leaves room for the
        // terminating null that sscanf writes.
        char reel[64], type[16], transition[16];
        int n[8];
        // Only a line that yields all twelve fields counts: number, reel, type, transition and the
        // two source timecodes. Title and comment lines fail at the leading number, and the empty
        // piece after the last line break yields nothing. The record timecodes at the end of the
        // line are left unread.
        if (std::sscanf(line.constData(), "%d %63s %15s %15s %d:%d:%d:%d %d:%d:%d:%d", &number, reel, type, transition,
                        &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6], &n[7]) == 12)
            ++events;
    }
    return events;
}

} // namespace

// Runs two separate comparisons, first scanning and then matching, and reports the goals together
// at the end. The exit code is 1 if either goal is missed.
int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication application(argc, argv);
    const QByteArray list = kxList(10000);
    size_t scanned = 0, hand = 0;
    // Decoding the bytes is timed along with the scan, since the baseline also starts from the raw
    // bytes.
    const double scanner = korvaneBenchFastest(
        kEDLRounds, [&] { scanned = size_t(KIDEDLScanner::scan(KIDEDLScanner::decode(list)).events.size()); });
    const double baseline = korvaneBenchFastest(kEDLRounds, [&] { hand = kxHandScan(list); });
    std::printf("10000 events: scanner %.1f ms (%zu events), sscanf split %.1f ms (%zu events)\n", scanner * 1e3, scanned,
                baseline * 1e3, hand);

    std::vector<KXEDLClipSnapshot> clips;
    clips.reserve(50000);
    // Clip i takes up 250 frames starting at 90000 + 250 * i, that is one hour at 25 frames per
    // second plus its place in the row. The clips touch but do not overlap, so a short event lies
    // in at most one of them. Reels repeat every 100 clips.
    for (int i = 0; i < 50000; ++i)
        clips.push_back({KPManagedObjectID(),
                         QStringLiteral("A%1C%2").arg(i % 100, 3, 10, QLatin1Char('0')).arg(i % 1000, 3, 10, QLatin1Char('0')),
                         QStringLiteral("A%1").arg(i % 100, 3, 10, QLatin1Char('0')), qint64(90000 + 250 * i),
                         qint64(90000 + 250 * i + 249), 250});
    QList<QVariantMap> blocks;
    for (int i = 0; i < 1000; ++i) {
        // Puts event i ten frames into clip 37 * i, spreading the events over the snapshot. Event
        // 25 starts at 321260, inside clip 925, which begins at 321250; both have reel A025. The
        // reels agree like this where i is a multiple of 25.
        const int start = 90000 + 250 * i * 37 % 12500000 + 10;
        blocks.append(KXEDL::blockDictionaryWithNumber(
            i, QStringLiteral("A%1").arg(i % 100, 3, 10, QLatin1Char('0')), QStringLiteral("V"),
            QString::asprintf("%02d:%02d:%02d.%02d", start / 90000, start / 1500 % 60, start / 25 % 60, start % 25),
            QString::asprintf("%02d:%02d:%02d.%02d", (start + 5) / 90000, (start + 5) / 1500 % 60, (start + 5) / 25 % 60,
                              (start + 5) % 25),
            QString(), QString()));
    }
    KXEDLPanelSettings settings;
    const KXEDLRate rate{25, false};
    size_t found = 0, foundByHand = 0;
    const double pass = korvaneBenchFastest(kEDLRounds, [&] {
        // Cleared on each run, so the printed figure is that of one pass.
        found = 0;
        for (const KXEDLPanelMatch& match : KXEDLPanelMatching::match(blocks, clips, settings, rate))
            found += match.clips.size();
    });
    // The same three tests over the same snapshot, written out by hand.
    const double loop = korvaneBenchFastest(kEDLRounds, [&] {
        foundByHand = 0;
        for (const QVariantMap& block : blocks) {
            // The timecodes are turned into frames by the panel's own helper with the same rate
            // and out point setting, so both sides agree on the range. A block without usable
            // frames is skipped.
            const auto frames = KXEDLPanelMatching::blockFrames(block, rate, settings.outPointInclusive);
            if (!frames)
                continue;
            const QString reel = block.value(KXEDL::shortReelKey).toString();
            for (const KXEDLClipSnapshot& clip : clips)
                if (*clip.startFrame <= frames->first && *clip.endFrameInclusive >= frames->second &&
                    clip.reelName.compare(reel, Qt::CaseInsensitive) == 0)
                    ++foundByHand;
        }
    });
    std::printf("1000 events over 50000 clips: pass %.1f ms (%zu found), loop %.1f ms (%zu found)\n", pass * 1e3, found,
                loop * 1e3, foundByHand);
    bool holds = korvaneBenchGoal("EDL scan of 10000 events / sscanf split", scanner / baseline, "<=", 2.0, "x");
    // The goal is called before holds is combined, so the second result is reported even when the
    // first has already been missed.
    holds = korvaneBenchGoal("EDL panel pass 1000 x 50000 / plain loop", pass / loop, "<=", 2.0, "x") && holds;
    return holds ? 0 : 1;
}
