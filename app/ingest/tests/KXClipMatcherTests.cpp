/*
 * Pins down which entries a clip matches and which clips count as duplicates of each other, first
 * on small hand-made tables and then on random data. Results are compared by position: matches
 * gives a list of entry indices for each clip, duplicates one flag for each clip. The random test
 * compares these calls with their all-pairs counterparts, so it shows where the two differ but not
 * a mistake they share; the tables with fixed answers are there for that.
 */
#include "app/ingest/KXClipMatcher.h"

#include <QTimeZone>
#include <gtest/gtest.h>
#include <random>

namespace {

using Rules = KXClipMatchRules;
using Indices = std::vector<qsizetype>;

// Arguments left out stay empty optionals, which means the clip has no such key, not that the key
// is zero.
KXClipMatchKeys clipKeys(QStringList names, std::optional<qint64> start = {}, std::optional<qint64> end = {},
                         std::optional<qint64> seconds = {})
{
    return {std::move(names), start, end, seconds};
}

Rules qtakeRules()
{
    Rules rules;
    rules.fileName = Rules::FileName::Exact;
    return rules;
}

// The window is set even when the date criterion is off, so a case can switch criteria without
// touching it.
Rules movieSlateRules(bool timecode, bool fileName, bool date)
{
    Rules rules;
    rules.timecode = timecode;
    rules.fileName = fileName ? Rules::FileName::IgnoringCase : Rules::FileName::Off;
    rules.date = date;
    rules.dateWindowSeconds = 30;
    return rules;
}

TEST(KXClipMatcher, QTakeFileNamesMatchExactlyAndSharedNamesAreDuplicates)
{
    const std::vector<KXClipMatchKeys> clips{clipKeys({"A001.mov"}), clipKeys({"a002.mov"}), clipKeys({"A001.mov"}),
                                             clipKeys({"B003.mov", "B003.wav"})};
    // The third entry equals the second name of clip 3, which shows that one fitting name out of
    // several is enough.
    const std::vector<KXClipMatchCandidate> entries{{"A001.mov"}, {"A002.mov"}, {"B003.wav"}, {"A001.mov"}};
    const auto found = KXClipMatcher::matches(clips, entries, qtakeRules());
    EXPECT_EQ(found[0], (Indices{0, 3}));
    EXPECT_EQ(found[1], Indices{}); // letter case differs
    EXPECT_EQ(found[2], (Indices{0, 3}));
    EXPECT_EQ(found[3], Indices{2});
    EXPECT_EQ(KXClipMatcher::duplicates(clips, qtakeRules()), (std::vector<bool>{true, false, true, false}));
}

TEST(KXClipMatcher, MovieSlateCriteriaTable)
{
    const QDateTime shot(QDate(2014, 1, 1), QTime(12, 0, 0, 700), QTimeZone::utc());
    const qint64 shotSeconds = *KXClipMatcher::secondsOfDate(shot);
    // The clip covers frames 1000 to 1100 with both ends included, so the cases probe 999, 1000,
    // 1100 and 1101. The date cases sit on both sides of the 30 s window: 29 s apart matches,
    // exactly 30 s does not.
    const KXClipMatchKeys clip = clipKeys({"A001C003.MOV"}, 1000, 1100, shotSeconds);
    struct Case
    {
        const char* what;
        Rules rules;
        KXClipMatchCandidate entry;
        bool matches;
    } cases[] = {
        {"in frame at the start", movieSlateRules(true, false, false), {"", 1000, {}}, true},
        {"in frame at the inclusive end", movieSlateRules(true, false, false), {"", 1100, {}}, true},
        {"one before the start", movieSlateRules(true, false, false), {"", 999, {}}, false},
        {"one after the end", movieSlateRules(true, false, false), {"", 1101, {}}, false},
        {"no in frame", movieSlateRules(true, false, false), {"", {}, {}}, false},
        {"file name ignoring case", movieSlateRules(false, true, false), {"a001c003.mov", {}, {}}, true},
        {"other file name", movieSlateRules(false, true, false), {"A001C004.MOV", {}, {}}, false},
        {"29 s apart", movieSlateRules(false, false, true), {"", {}, shotSeconds + 29}, true},
        {"30 s apart", movieSlateRules(false, false, true), {"", {}, shotSeconds - 30}, false},
        {"no date", movieSlateRules(false, false, true), {"", {}, {}}, false},
        {"all criteria must hold", movieSlateRules(true, true, false), {"A001C003.MOV", 2000, {}}, false},
        {"all criteria hold", movieSlateRules(true, true, true), {"A001C003.mov", 1050, shotSeconds}, true},
        {"all criteria off", movieSlateRules(false, false, false), {"A001C003.MOV", 1050, shotSeconds}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KXClipMatcher::clipMatchesCandidate(clip, c.entry, c.rules), c.matches) << c.what;
        // The list call must agree with the single check, so each case runs through both with one
        // clip and one entry.
        EXPECT_EQ(KXClipMatcher::matches({clip}, {c.entry}, c.rules)[0].size(), c.matches ? 1u : 0u) << c.what;
    }
    // Fractions of a second are dropped before comparing.
    const QDateTime entryDate = shot.addSecs(30).addMSecs(-500); // 29.5 s later, 30 s in whole seconds
    // The shot is at 12:00:00.700 and the entry at 12:00:30.200. Cut to whole seconds they are 30
    // apart, which is outside a 30 s window although the real distance is 29.5 s.
    EXPECT_EQ(*KXClipMatcher::secondsOfDate(entryDate) - shotSeconds, 30);
}

TEST(KXClipMatcher, MovieSlateDuplicateRules)
{
    // Duplicate by file name compares exactly; by timecode the earlier row's start lies in the
    // later row's range.
    const std::vector<KXClipMatchKeys> names{clipKeys({"A001.MOV"}), clipKeys({"a001.mov"}), clipKeys({"A001.MOV"})};
    EXPECT_EQ(KXClipMatcher::duplicates(names, movieSlateRules(false, true, false)), (std::vector<bool>{true, false, true}));
    // Row 2 overlaps neither of the others and shows that an unrelated range is not flagged.
    const std::vector<KXClipMatchKeys> ranges{clipKeys({}, 150, 300), clipKeys({}, 100, 200), clipKeys({}, 500, 600)};
    // Row 1 (100-200) is later than row 0 whose start 150 lies in its range.
    EXPECT_EQ(KXClipMatcher::duplicates(ranges, movieSlateRules(true, false, false)), (std::vector<bool>{true, true, false}));
    const std::vector<KXClipMatchKeys> reversed{clipKeys({}, 100, 200), clipKeys({}, 150, 300)};
    // Row 1's range 150-300 does not hold row 0's start 100.
    EXPECT_EQ(KXClipMatcher::duplicates(reversed, movieSlateRules(true, false, false)), (std::vector<bool>{false, false}));
    // With every criterion off there are no duplicates, even though the first two ranges overlap.
    EXPECT_EQ(KXClipMatcher::duplicates(ranges, movieSlateRules(false, false, false)),
              (std::vector<bool>{false, false, false}));
}

// The keyed paths equal the all-pairs definitions over random libraries for every rule set.
TEST(KXClipMatcher, KeyedPathsEqualAllPairs)
{
    // The fixed seed gives the same data on each run, so a reported round and mask can be
    // reproduced.
    std::mt19937 random(141);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    for (int round = 0; round < 40; ++round) {
        std::vector<KXClipMatchKeys> clips;
        std::vector<KXClipMatchCandidate> entries;
        for (int i = 0; i < 60; ++i) {
            KXClipMatchKeys keys;
            // Counts down to zero inclusive, so a clip gets one to three names. With 40 numbers
            // and two spellings for 60 clips, shared names and names differing in case are
            // frequent.
            for (int n = pick(3); n >= 0; --n)
                keys.fileNames.append(QStringLiteral("%1%2.mov").arg(pick(2) ? "c" : "C").arg(pick(40)));
            // About one clip in five stays without a range, and likewise without a date below, to
            // cover missing keys.
            if (pick(5)) {
                keys.startFrame = pick(5000);
                // Adds 0 to 299, so a range can be a single frame but never ends before it starts.
                keys.endFrameInclusive = *keys.startFrame + pick(300);
            }
            if (pick(5))
                keys.shootingSeconds = 1'400'000'000 + pick(4000);
            clips.push_back(keys);
            KXClipMatchCandidate entry;
            entry.fileName = pick(6) ? QStringLiteral("%1%2.mov").arg(pick(2) ? "c" : "C").arg(pick(40)) : QString();
            // Clip ranges end at 5298 at the latest (4999 + 299), so some in frames lie past every
            // range.
            if (pick(5))
                entry.inFrame = pick(5400);
            if (pick(5))
                entry.dateSeconds = 1'400'000'000 + pick(4000);
            entries.push_back(entry);
        }
        // Bit 0 switches timecode and bit 1 the date. Bit 2 switches the file name, and bit 3
        // chooses ignoring case and the 30 s window over exact names and 12.5 s. Mask 13, for
        // example, is timecode plus file name ignoring case, without a date. The fractional window
        // covers a limit that falls between whole seconds.
        for (int mask = 0; mask < 16; ++mask) {
            Rules rules;
            rules.timecode = mask & 1;
            rules.date = mask & 2;
            rules.fileName =
                (mask & 4) ? ((mask & 8) ? Rules::FileName::IgnoringCase : Rules::FileName::Exact) : Rules::FileName::Off;
            rules.dateWindowSeconds = (mask & 8) ? 30 : 12.5;
            EXPECT_EQ(KXClipMatcher::matches(clips, entries, rules), KXClipMatcher::matchesAllPairs(clips, entries, rules))
                << "round " << round << " mask " << mask;
            EXPECT_EQ(KXClipMatcher::duplicates(clips, rules), KXClipMatcher::duplicatesAllPairs(clips, rules))
                << "round " << round << " mask " << mask;
        }
    }
}

} // namespace
