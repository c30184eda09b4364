/*
 * Compares the timecode texts, rates and frame indexes of a timecode range with worked values and,
 * for drop frame, with libavutil over hours of frames. A header object with settable answers feeds
 * the transfer tests, which show what ranges and clips take from a media header and what they fall
 * back to. The last test changes a range directly, by rollback and through a save in a background
 * context, and expects the derived texts to follow each time. A short test of a grade's URI and
 * thumbnail sits between them.
 */
#include "mediafiles/XBHeaderInfo.h"
#include "model/KXCDLGrade.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPKeyValueObserving.h"
#include "utilities/timecode/KUTimecode.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/timecode.h>
}

namespace {

// A header with fixed answers: the values by getter name, the two timecodes.
class KXFixedHeaderInfo : public XBHeaderInfo
{
public:
    // A name missing from the map yields an invalid QVariant, which is how this header says it has
    // no such value.
    QVariantMap values;
    // Both stay null unless a test sets them, which stands for a header without timecode.
    std::shared_ptr<KUTimecode> start, end;
    std::shared_ptr<KUTimecode> startTimecode() const override { return start; }
    std::shared_ptr<KUTimecode> endTimecodeInclusive() const override { return end; }
    QVariant reelName() const override { return values.value(QStringLiteral("reelName")); }
    QVariant pixelWidth() const override { return values.value(QStringLiteral("pixelWidth")); }
    QVariant pixelHeight() const override { return values.value(QStringLiteral("pixelHeight")); }
    QVariant rawPixelWidth() const override { return values.value(QStringLiteral("rawPixelWidth")); }
    QVariant rawPixelHeight() const override { return values.value(QStringLiteral("rawPixelHeight")); }
    QVariant rawCropOriginX() const override { return values.value(QStringLiteral("rawCropOriginX")); }
    QVariant rawCropOriginY() const override { return values.value(QStringLiteral("rawCropOriginY")); }
    QVariant keyFrameInterval() const override { return values.value(QStringLiteral("keyFrameInterval")); }
    QVariant asa() const override { return values.value(QStringLiteral("asa")); }
    QVariant clipFps() const override { return values.value(QStringLiteral("clipFps")); }
    QVariant whitepointKelvin() const override { return values.value(QStringLiteral("whitepointKelvin")); }
    QVariant scene() const override { return values.value(QStringLiteral("scene")); }
    QVariant take() const override { return values.value(QStringLiteral("take")); }
    QVariant camera() const override { return values.value(QStringLiteral("camera")); }
    QVariant codec() const override { return values.value(QStringLiteral("codec")); }
};

// The end frame belongs to the range, so a range of n frames from start ends at start + n - 1.
KXTimecodeRangeRef kxRange(KXLibraryFixture& library, qint64 start, qint64 end, double fps, bool drop)
{
    auto range = library.insert<KXTimecodeRange>(QStringLiteral("TimecodeRange"));
    range->setStartFrame(start);
    range->setEndFrameInclusive(end);
    range->setFps(fps);
    range->setDropFlag(drop);
    return range;
}

// Formats through KUTimecode directly, giving a second route to compare the range's own text with.
QString kxTimecodeOf(qint64 frame, float fps, bool drop)
{
    return KUTimecode(frame, fps, drop).timecodeString();
}

} // namespace

TEST(KXTimecodeRange, TextsOfAPalRange)
{
    KXLibraryFixture library;
    // At 25 frames a second 90000 frames are exactly one hour. The last frame lies 249 later,
    // which is 9 seconds (225 frames) and 24 frames.
    KXTimecodeRangeRef range = kxRange(library, 90000, 90249, 25, false);
    EXPECT_EQ(range->tcDuration(), 250);
    EXPECT_EQ(range->startTC(), QStringLiteral("01:00:00.00"));
    EXPECT_EQ(range->startTC(), kxTimecodeOf(90000, 25, false));
    EXPECT_EQ(range->tcStringAtIndex(0), range->startTC());
    EXPECT_EQ(range->endTCInclusive(), QStringLiteral("01:00:09.24"));
    // The exclusive end is one frame further on, 90250, and so falls on the full tenth second.
    EXPECT_EQ(range->endTCExclusive(), QStringLiteral("01:00:10.00"));
    EXPECT_EQ(range->durationTC(), QStringLiteral("00:00:09.24")); // 249 frames: the count minus one
    EXPECT_EQ(range->durationTCColons(), QStringLiteral("00:00:09:24"));
    EXPECT_EQ(range->endTCColonsExclusive(), QStringLiteral("01:00:10:00"));
    EXPECT_EQ(range->fpsString(), QStringLiteral("25.00 (non-drop)"));
    // The index counts from the start of the range, not from midnight: frame 90025 minus 90000 is
    // 25.
    EXPECT_EQ(range->indexForTCString(QStringLiteral("01:00:01.00")), 25);
    // Derived keys answer through key-value coding too.
    EXPECT_EQ(range->valueForKey(QStringLiteral("startTCColons")).toString(), QStringLiteral("01:00:00:00"));
    EXPECT_EQ(range->valueForKey(QStringLiteral("tcDuration")).toLongLong(), 250);
}

TEST(KXTimecodeRange, RateTexts)
{
    KXLibraryFixture library;
    struct Case
    {
        double fps;
        bool drop;
        const char* shortText;
        bool ntsc;
        qint64 rounded;
    };
    // The short text cuts the rate to its whole part and adds "n" for a fractional non-drop rate
    // or "d" for drop frame, while roundedFps goes to the nearest whole number: 23.976 gives "23n"
    // but 24. Whole rates get no letter.
    const Case cases[] = {
        {23.976, false, "23n", true, 24}, {25.0, false, "25", false, 25}, {29.97, true, "29d", true, 30},
        {24.0, false, "24", false, 24},   {30.0, false, "30", false, 30}, {59.94, true, "59d", true, 60},
    };
    for (const Case& c : cases) {
        KXTimecodeRangeRef range = kxRange(library, 0, 10, c.fps, c.drop);
        EXPECT_EQ(range->shortFpsString(), QLatin1String(c.shortText)) << c.fps;
        EXPECT_EQ(range->fpsNtsc(), c.ntsc) << c.fps;
        EXPECT_EQ(range->roundedFps(), c.rounded) << c.fps;
    }
    EXPECT_EQ(kxRange(library, 0, 0, 29.97, true)->dropString(), QStringLiteral("drop"));
}

// Every frame of ten hours at 29.97 drop frame is written as libavutil writes it and reads back
// to its own index.
TEST(KXTimecodeRange, DropFrameTextsOfTenHoursMatchLibavutil)
{
    struct Rate
    {
        double fps;
        AVRational rate;
        int hours;
    };
    for (const Rate& r : {Rate{29.97, {30000, 1001}, 10}, Rate{59.94, {60000, 1001}, 2}}) {
        SCOPED_TRACE(r.fps);
        KXLibraryFixture library;
        // Uses the exact fraction, not the rounded decimal rate: 36000 s * 30000 / 1001 gives
        // 1078921 whole frames, and two hours at 60000/1001 give 431568.
        const qint64 frames = qint64(r.hours * 3600 * double(r.rate.num) / r.rate.den);
        // Starting at 0 makes the index within the range equal to the frame number that libavutil
        // is given.
        KXTimecodeRangeRef range = kxRange(library, 0, frames - 1, r.fps, true);
        AVTimecode tc;
        ASSERT_EQ(av_timecode_init(&tc, r.rate, AV_TIMECODE_FLAG_DROPFRAME, 0, nullptr), 0);
        char buffer[AV_TIMECODE_STR_SIZE];
        // libavutil puts a semicolon before the frames of a drop-frame text where the range puts a
        // dot, so the fields are compared and not the whole strings. The single dot is tested
        // separately.
        static const QRegularExpression fields(QStringLiteral("[:.;]"));
        int mismatches = 0;
        // Stops once five mismatches are counted, so a broken rule does not fill the log with a
        // line for every later frame.
        for (qint64 index = 0; index < frames && mismatches < 5; ++index) {
            // Drop frame skips numbers, not pictures: at 29.97 index 1799 is 00:00:59 frame 29 and
            // index 1800 is 00:01:00 frame 02.
            const QString ours = range->tcStringAtIndex(index);
            const QString theirs = QString::fromLatin1(av_timecode_make_string(&tc, buffer, int(index)));
            if (ours.split(fields) != theirs.split(fields) || ours.count(QLatin1Char('.')) != 1) {
                ADD_FAILURE() << index << ": " << ours.toStdString() << " vs " << theirs.toStdString();
                ++mismatches;
            }
            // Reading the text back has to undo the skipped numbers, and it would also expose two
            // indexes that share one text.
            const qint64 back = range->indexForTCString(ours);
            if (back != index) {
                ADD_FAILURE() << ours.toStdString() << " reads back as " << back << ", not " << index;
                ++mismatches;
            }
        }
    }
}

TEST(KXTimecodeRange, TimecodeFromHeader)
{
    KXLibraryFixture library;
    auto range = library.insert<KXTimecodeRange>(QStringLiteral("TimecodeRange"));
    KXFixedHeaderInfo none;
    // With no answers at all the range gets -1 for both frames, 24 frames a second, non-drop and
    // the reel text "No Reel".
    range->transferTimecodeFromHeaderInfo(none);
    EXPECT_EQ(range->startFrame(), -1);
    EXPECT_EQ(range->endFrameInclusive(), -1);
    EXPECT_EQ(range->fps(), 24.0);
    EXPECT_EQ(range->dropFlag(), false);
    EXPECT_EQ(range->reelName(), QStringLiteral("No Reel"));

    // Only one of the two timecodes: still the fallback, with the clip rate.
    KXFixedHeaderInfo half;
    half.start = KUTimecode::timecodeWithFrame(100, 25, false);
    half.values.insert(QStringLiteral("clipFps"), 50.0);
    range->transferTimecodeFromHeaderInfo(half);
    // The lone start frame of 100 is dropped, and the rate comes from clipFps (50) and not from
    // the timecode's 25.
    EXPECT_EQ(range->startFrame(), -1);
    EXPECT_EQ(range->fps(), 50.0);

    KXFixedHeaderInfo full;
    // One hour of 29.97 drop frame: ten minutes hold 17982 frames, and six times that is 107892.
    full.start = KUTimecode::timecodeWithFrame(107892, 29.97f, true);
    full.end = KUTimecode::timecodeWithFrame(108000, 29.97f, true);
    full.values.insert(QStringLiteral("reelName"), QStringLiteral("A001"));
    range->transferTimecodeFromHeaderInfo(full);
    EXPECT_EQ(range->startFrame(), 107892);
    EXPECT_EQ(range->endFrameInclusive(), 108000);
    // The rate travels through a float, so the expected value is widened from 29.97f; the double
    // 29.97 would not compare equal.
    EXPECT_EQ(range->fps(), double(29.97f));
    EXPECT_EQ(range->dropFlag(), true);
    EXPECT_EQ(range->reelName(), QStringLiteral("A001"));
}

TEST(KXTimecodeRange, ClipValuesFromHeader)
{
    KXLibraryFixture library;
    auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    // Two values set beforehand show both outcomes: asa is among the header's getters and gets
    // overwritten even by an empty answer, while shot is not and survives.
    clip->setShot(QStringLiteral("kept"));
    clip->setAsa(800);
    KXFixedHeaderInfo info;
    info.values = {{QStringLiteral("codec"), QStringLiteral("ProRes")}, {QStringLiteral("pixelWidth"), 3840},
                   {QStringLiteral("pixelHeight"), 2160}, {QStringLiteral("clipFps"), 23.976},
                   {QStringLiteral("scene"), QStringLiteral("12")}, {QStringLiteral("keyFrameInterval"), 1}};
    clip->transferInformationFromHeaderInfo(info);
    EXPECT_EQ(clip->codec(), QStringLiteral("ProRes"));
    EXPECT_EQ(clip->pixelWidth(), 3840);
    EXPECT_EQ(clip->pixelHeight(), 2160);
    EXPECT_EQ(clip->fps(), 23.976);
    EXPECT_EQ(clip->scene(), QStringLiteral("12"));
    EXPECT_EQ(clip->keyFrameInterval(), 1);
    EXPECT_EQ(clip->asa(), std::nullopt); // the header's "none" is stored as it comes
    EXPECT_EQ(clip->rawPixelWidth(), std::nullopt);
    EXPECT_EQ(clip->shot(), QStringLiteral("kept"));
}

TEST(KXGrade, URIAndTransientThumbnail)
{
    KXLibraryFixture library;
    auto grade = library.insert<KXCDLGrade>(QStringLiteral("CDLGrade"));
    grade->setUid(QStringLiteral("ABC-123"));
    EXPECT_EQ(grade->URIIdentifier(), QUrl(QStringLiteral("gradeUid://ABC-123")));
    EXPECT_FALSE(grade->cachedThumbnail().isValid());
    grade->setCachedThumbnail(QVariant(42));
    // Written through the setter and read by key, so both ways must reach the same value.
    EXPECT_EQ(grade->valueForKey(QStringLiteral("cachedThumbnail")).toInt(), 42);
    ASSERT_TRUE(library.context->save());
    // Saving the context must not clear the cached thumbnail.
    EXPECT_EQ(grade->cachedThumbnail().toInt(), 42);
}

// Texts follow every way the values change: a set, an undo, a rollback and a merged save.
TEST(KXTimecodeRange, TextsFollowChangedValues)
{
    KXLibraryFixture library;
    KXTimecodeRangeRef range = kxRange(library, 90000, 90249, 25, false);
    // The save gives the rollback further down a stored start of 90000 to return to.
    ASSERT_TRUE(library.context->save());
    // Reading the text before the change matters: a text remembered from here would show up as
    // stale in the next expectation.
    EXPECT_EQ(range->startTC(), QStringLiteral("01:00:00.00"));
    range->setStartFrame(90025);
    EXPECT_EQ(range->startTC(), QStringLiteral("01:00:01.00"));
    library.context->rollback();
    EXPECT_EQ(range->startTC(), QStringLiteral("01:00:00.00"));

    // Observers of a derived text read the new value while the merge announces it.
    QString heard;
    KPKeyValueObservation observation(range.get(), QStringLiteral("startTC"), 0,
                                      [&heard, &range](const QString&, KPObject*, const KPKeyValueChange&) {
                                          heard = range->startTC();
                                      });
    {
        auto background = library.manager->registerNewBackgroundManagedObjectContextWithName(QStringLiteral("ranges"));
        // The background context finds the same record by its permanent ID, which is available
        // because the range was saved above.
        auto there = std::dynamic_pointer_cast<KXTimecodeRange>(background->existingObjectWithPermanentID(range->objectID()));
        ASSERT_TRUE(there);
        // Both values change in one save. 108000 frames at 30 are one hour again, whereas the new
        // start at the old rate would read 01:12:00.00 and the old start at the new rate
        // 00:50:00.00, so a half-applied merge is visible.
        there->setFps(30.0);
        there->setStartFrame(108000);
        ASSERT_TRUE(background->save());
        library.manager->deregisterManagedObjectContext(background);
    }
    EXPECT_EQ(range->fps(), 30.0);
    EXPECT_EQ(range->startTC(), QStringLiteral("01:00:00.00"));
    // The text equals the one before the merge, but heard began empty, so it can only have been
    // filled by the observer.
    EXPECT_EQ(heard, QStringLiteral("01:00:00.00"));
    // Thirty frames make exactly one second at the merged rate; at 25 they would be one second and
    // five frames.
    EXPECT_EQ(range->tcStringAtIndex(30), QStringLiteral("01:00:01.00"));
}
