/*
 * Checks how a video version derives its in and out points, timecodes, grade, icon name and volume
 * bookkeeping from its clip and its bin. Before each test the fixture builds a small library: a
 * project folder, two bins under it and one clip shared by two versions. A change to the clip's
 * duration, rate or range therefore reaches both versions, while in and out points are set on one
 * version at a time. The tests change these shared objects and read derived values back, so the
 * setters that precede a group of expectations decide its numbers.
 */
#include "model/KXCDLGrade.h"
#include "model/KXFolder.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXProjectInfo.h"
#include "model/KXTimecodeRange.h"
#include "model/KXTransfer.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPError.h"
#include "platform/core/KPKeyValueObserving.h"
#include "utilities/timecode/KUTimecode.h"

#include <gtest/gtest.h>

namespace {

// A project with a camera roll and a media bin, a clip of 100 frames at 25 fps from
// 01:00:00.00 with one version in each.
class KXVersionLibrary : public ::testing::Test
{
protected:
    // The order matters: bins need the project as parent, and version() reads the clip member, so
    // the clip must exist before either version is made. GoogleTest builds a new fixture object
    // for each test, so changes made in one do not reach the next.
    void SetUp() override
    {
        project = folder(20003, nullptr);
        project->setProjectInfo(library.insert<KXProjectInfo>(QStringLiteral("ProjectInfo")));
        // The version placed in this 20012 bin is the one the tests expect to be the original; the
        // version in the 20005 bin is not.
        roll = bin(20012, project);
        mediaBin = bin(20005, project);
        clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        clip->setDuration(100);
        clip->setFps(25.0);
        range = library.insert<KXTimecodeRange>(QStringLiteral("TimecodeRange"));
        // One hour at 25 fps is 3600 * 25 = 90000 frames. The end is inclusive, so 90099 gives 100
        // frames and agrees with the clip's duration.
        range->setStartFrame(90000);
        range->setEndFrameInclusive(90099);
        range->setFps(25.0);
        range->setDropFlag(false);
        clip->setTimecodeRange(range);
        original = version(roll);
        inBin = version(mediaBin);
    }
    // A null parent makes a root folder, which is how the tests start a second project or a bin
    // that belongs to none.
    KXFolderRef folder(qint64 type, const KXFolderRef& parent)
    {
        auto f = library.insert<KXFolder>(QStringLiteral("Folder"));
        f->setFolderType(type);
        f->setParent(parent);
        return f;
    }
    // Returns the bin info and not the folder around it, because setMediaBin() and the volume
    // transfer both take the info.
    KXMediaBinInfoRef bin(qint64 type, const KXFolderRef& parent)
    {
        KXFolderRef f = folder(type, parent);
        auto info = library.insert<KXMediaBinInfo>(QStringLiteral("MediaBinInfo"));
        f->setMediaBinInfo(info);
        return info;
    }
    KXVideoVersionRef version(const KXMediaBinInfoRef& b)
    {
        auto v = library.insert<KXVideoVersion>(QStringLiteral("VideoVersion"));
        v->setVideoClip(clip);
        v->setMediaBin(b);
        // -1 means that no point is set: such a version counts the clip's full 100 frames and
        // gives empty timecodes.
        v->setInPoint(-1);
        v->setOutPointInclusive(-1);
        return v;
    }

    KXLibraryFixture library;
    KXFolderRef project;
    KXMediaBinInfoRef roll, mediaBin;
    KXVideoClipRef clip;
    KXTimecodeRangeRef range;
    KXVideoVersionRef original, inBin;
};

} // namespace

TEST_F(KXVersionLibrary, InAndOutPoints)
{
    struct Case
    {
        // Optional because an absent value and -1 are different inputs with different results, as
        // the first and fourth rows show.
        std::optional<qint64> in, out;
        double fps;
        qint64 inOut, restricted;
        double seconds;
        const char* inTC;
        const char* outTC;
        float inPercent, outPercent;
        bool parentheses;
    };
    // In the second row both ends count, so 19 - 10 + 1 = 10 frames, which last 10 / 25 = 0.4 s.
    // Fractions are divided by the last index, 99, so that the last frame lands on 1.0. A rate of
    // 0 falls back to 24 fps for the seconds. Absent points give a duration of 1 frame and the
    // timecode of frame 0, yet the seconds and the out fraction still cover the whole clip.
    const Case cases[] = {
        {-1, -1, 25.0, 100, 100, 4.0, "", "", 0.0f, 1.0f, false},
        {10, 19, 25.0, 10, 10, 0.4, "01:00:00.10", "01:00:00.19", 10.0f / 99, 19.0f / 99, true},
        {-1, -1, 0.0, 100, 100, 100.0 / 24, "", "", 0.0f, 1.0f, false},
        {std::nullopt, std::nullopt, 25.0, 1, 1, 4.0, "01:00:00.00", "01:00:00.00", 0.0f, 1.0f, false},
        // An in point with no out point runs to the clip's end (frames 10 to 99).
        {10, -1, 25.0, 90, 90, 3.6, "01:00:00.10", "", 10.0f / 99, 1.0f, true},
    };
    for (const Case& c : cases) {
        // -99 stands in for an absent point, so that a failing row is not mistaken for one that
        // uses -1.
        SCOPED_TRACE(testing::Message() << c.in.value_or(-99) << "/" << c.out.value_or(-99) << " at " << c.fps);
        inBin->setInPoint(c.in);
        inBin->setOutPointInclusive(c.out);
        // Set for each row, because the third one leaves the shared clip at 0 fps and the rows
        // after it need 25 again.
        clip->setFps(c.fps);
        EXPECT_EQ(inBin->inOutDuration(), c.inOut);
        EXPECT_EQ(inBin->frameCountByRestrictingToInOutPoints(true), c.restricted);
        // With false the points are ignored, so the count stays at 100 in each row.
        EXPECT_EQ(inBin->frameCountByRestrictingToInOutPoints(false), 100);
        // Compared as floats, with a tolerance of a few units in the last place, since values such
        // as 100 / 24 have no exact binary form.
        EXPECT_FLOAT_EQ(float(inBin->durationInSecondsRespectingInOutPoints()), float(c.seconds));
        EXPECT_EQ(inBin->inPointTC(), QLatin1String(c.inTC));
        EXPECT_EQ(inBin->outPointTC(), QLatin1String(c.outTC));
        EXPECT_FLOAT_EQ(inBin->inPointInPercent(), c.inPercent);
        EXPECT_FLOAT_EQ(inBin->outPointInPercent(), c.outPercent);
        // The parenthesised part is expected just where an in point is really set. The row with
        // absent points has timecodes but no parentheses.
        EXPECT_EQ(inBin->durationStringIncludingInOutPointDuration().contains(QLatin1Char('(')), c.parentheses)
            << inBin->durationStringIncludingInOutPointDuration().toStdString();
        // An empty in timecode means that the version has no start of its own, so the clip's range
        // supplies it. The out point below works the same way with the range's inclusive end.
        EXPECT_EQ(inBin->clipStartOrVersionInPointTC(),
                  QString::fromLatin1(c.inTC).isEmpty() ? range->startTC() : QString::fromLatin1(c.inTC));
        EXPECT_EQ(inBin->clipEndOrVersionOutPointTC(),
                  QString::fromLatin1(c.outTC).isEmpty() ? range->endTCInclusive() : QString::fromLatin1(c.outTC));
    }
}

TEST_F(KXVersionLibrary, ShortClipsAndClipsWithoutRange)
{
    // One frame, or none: the fractions are 0 and 1, never a division by zero.
    for (qint64 duration : {1, 0}) {
        // The divisor is the duration minus one, which would be 0 for a single frame and -1 for an
        // empty clip, so both lengths need an answer that doesn't come from the division.
        clip->setDuration(duration);
        inBin->setInPoint(0);
        inBin->setOutPointInclusive(0);
        EXPECT_EQ(inBin->inPointInPercent(), 0.0f) << duration;
        EXPECT_EQ(inBin->outPointInPercent(), 1.0f) << duration;
    }
    // Without a range there is no start timecode, so frames are shown as numbers counted from one:
    // index 0 becomes "#1" and 99 becomes "#100". A bare number is read back as the index itself.
    clip->setTimecodeRange(nullptr);
    EXPECT_EQ(inBin->timecodeForFrameIndex(0), QStringLiteral("#1"));
    EXPECT_EQ(inBin->timecodeForFrameIndex(99), QStringLiteral("#100"));
    EXPECT_EQ(inBin->frameIndexForTimecode(QStringLiteral("42")), 42);
    inBin->setInPoint(10);
    EXPECT_EQ(inBin->inPointTC(), QString());
    // The loop above ended with a duration of 0 and the range is null by now, so no frames are
    // left to count, whatever the in point says.
    EXPECT_EQ(inBin->frameCountByRestrictingToInOutPoints(false), 0);
}

TEST_F(KXVersionLibrary, TimecodesOfFrames)
{
    EXPECT_EQ(inBin->timecodeForFrameIndex(0), QStringLiteral("01:00:00.00"));
    // The index counts from the start of the range: 26 = 1 * 25 + 1 is one second and one frame
    // after 01:00:00.00.
    EXPECT_EQ(inBin->timecodeForFrameIndex(26), QStringLiteral("01:00:01.01"));
    EXPECT_EQ(inBin->frameIndexForTimecode(QStringLiteral("01:00:01.01")), 26);
}

TEST_F(KXVersionLibrary, GradeOfACameraRollVersionIsRefused)
{
    auto grade = library.insert<KXCDLGrade>(QStringLiteral("CDLGrade"));
    KPError error;
    EXPECT_FALSE(original->validateGrade(grade, &error));
    EXPECT_EQ(error.domain(), QStringLiteral("KXErrorDomain"));
    EXPECT_EQ(error.code(), 11);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Grade must be nil if video version is an original"));
    // The error pointer is optional, and the refusal must not depend on it. Clearing a grade with
    // null is accepted even for the original.
    EXPECT_FALSE(original->validateGrade(grade, nullptr));
    EXPECT_TRUE(original->validateGrade(nullptr, nullptr));
    EXPECT_TRUE(inBin->validateGrade(grade, nullptr));

    // The grade of the media-bin version is its own; the camera-roll version shows the clip's.
    auto clipGrade = library.insert<KXCDLGrade>(QStringLiteral("CDLGrade"));
    // The clip and the media-bin version now hold different grades, so the two lookups below prove
    // which one each version consults.
    clip->setGrade(clipGrade);
    inBin->setVersionGrade(grade);
    EXPECT_EQ(inBin->grade(), grade);
    EXPECT_EQ(original->grade(), clipGrade);
    EXPECT_EQ(inBin->binTypeImageName(), QStringLiteral("lib_colorball_flipped.png"));
    EXPECT_EQ(original->binTypeImageName(), QStringLiteral("lib_importRoll_flipped.png"));
    // Saved here so that the second save has just the camera-roll grade left to object to.
    ASSERT_TRUE(library.context->save());

    // The validation is not attached to the save: the grade factory's camera-roll grades save.
    original->setVersionGrade(library.insert<KXCDLGrade>(QStringLiteral("CDLGrade")));
    KPError saveError;
    EXPECT_TRUE(library.context->save(&saveError)) << saveError.description().toStdString();
}

TEST_F(KXVersionLibrary, OriginalsAndUndefinedKeys)
{
    EXPECT_TRUE(original->isOriginal());
    EXPECT_FALSE(inBin->isOriginal());
    EXPECT_EQ(clip->originalVersion(), original);
    EXPECT_EQ(clip->firstVideoVersion(), nullptr); // two versions
    EXPECT_EQ(clip->videoVersions().size(), 2);
    // An unknown key answers with an invalid QVariant instead of failing, so callers can probe for
    // keys.
    EXPECT_EQ(inBin->valueForKey(QStringLiteral("noSuchKey")), QVariant());
    // The rate is set only on the clip in these tests, so this value is passed through from there.
    EXPECT_EQ(inBin->valueForKey(QStringLiteral("fps")).toDouble(), 25.0);
    EXPECT_EQ(inBin->valueForKey(QStringLiteral("videoClip")).value<KPObjectRef>(), clip);
    // Observers of videoVersions hear changes of versions.
    int heard = 0;
    // The callback writes to heard by reference, so heard has to be declared first in order to
    // outlive the observation.
    KPKeyValueObservation observation(clip.get(), QStringLiteral("videoVersions"), 0,
                                      [&heard](const QString&, KPObject*, const KPKeyValueChange&) { ++heard; });
    // The helper calls four setters on the new version, but only joining the clip may count:
    // exactly one notification is expected.
    version(mediaBin);
    EXPECT_EQ(heard, 1);

    // A movie version has no frame paths: nothing, and one error logged.
    auto appender = std::make_shared<KXCollectingAppender>();
    // The appender collects messages just between start() and stop(), so the call under test has
    // to stand between them.
    appender->start();
    EXPECT_EQ(inBin->filePathForSequenceIndex(3), QString());
    appender->stop();
    EXPECT_EQ(appender->levelOfMessage(QStringLiteral("can't return filePathForSequenceIndex: for KRPlayingCategoryMovie")), 0);

    // The base entity has no in point and no particular bin, so it gives an invalid value and the
    // general media-bin icon.
    auto plain = library.insert<KXVersion>(QStringLiteral("Version"));
    EXPECT_EQ(plain->valueForKey(QStringLiteral("inPoint")), QVariant());
    EXPECT_EQ(plain->binTypeImageName(), QStringLiteral("lib_mediabin_flipped.png"));
    EXPECT_FALSE(plain->isSequence());
}

TEST_F(KXVersionLibrary, VolumesFollowAVersionIntoAnotherProject)
{
    KXVolumeRef volumes[2];
    // Each resource gets its own volume, so a complete transfer has to bring exactly two volumes
    // into the target project.
    for (KXVolumeRef& v : volumes) {
        v = library.insert<KXVolume>(QStringLiteral("Volume"));
        auto r = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
        r->setVolume(v);
        clip->addResourcesObject(r);
    }
    // A folder between bin and project makes the transfer climb more than one parent before it can
    // tell that source and target share a project. In that case the project's list stays as it
    // was, here empty.
    KXFolderRef nested = folder(20004, project);
    KXMediaBinInfoRef sameProject = bin(20005, nested);
    XMTransfer::transferVolumeForVideoVersion(inBin, mediaBin, sameProject);
    EXPECT_TRUE(project->projectInfo()->volumes().isEmpty());

    KXFolderRef other = folder(20003, nullptr);
    other->setProjectInfo(library.insert<KXProjectInfo>(QStringLiteral("ProjectInfo")));
    KXMediaBinInfoRef otherBin = bin(20005, other);
    // The target project gains both volumes, and the source project's list is left alone.
    XMTransfer::transferVolumeForVideoVersion(inBin, mediaBin, otherBin);
    EXPECT_EQ(other->projectInfo()->volumes().size(), 2);
    EXPECT_TRUE(project->projectInfo()->volumes().isEmpty());

    // A first placement (no source bin) and a target outside any project.
    XMTransfer::transferVolumeForVideoVersion(inBin, nullptr, mediaBin);
    EXPECT_EQ(project->projectInfo()->volumes().size(), 2);
    KXMediaBinInfoRef loose = bin(20005, nullptr);
    // Without a project above the target there is nowhere to record volumes, so the call must
    // return without touching the lists filled earlier.
    XMTransfer::transferVolumeForVideoVersion(inBin, mediaBin, loose);
    EXPECT_EQ(other->projectInfo()->volumes().size(), 2);
}
