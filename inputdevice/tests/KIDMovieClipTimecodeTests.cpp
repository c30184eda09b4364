// A camera layout's movie clip carries the file's own timecode into its header info, so that the
// library's timecode range (and what is written from it) starts where the camera's does.
#include "inputdevice/KIDMovieClip.h"
#include "inputdevice/tests/KIDCardTestSupport.h"
#include "utilities/timecode/KUTimecode.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(KIDMovieClip, TheHeaderInfoHoldsTheFilesOwnTimecode)
{
    if (!kidHaveFFmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir dir;
    struct Case
    {
        const char* name;
        const char* arguments;
        qint64 start; // -1: no timecode
        bool drop;
    };
    const Case cases[] = {
        {"ten.mov", "-timecode 10:00:00:00", 900000, false},
        {"drop.mov", "-r 30000/1001 -timecode 00:59:59;28", 107890, true},
        {"none.mov", "-write_tmcd 0", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QLatin1String(c.name));
        ASSERT_TRUE(kidMakeMovie(path, QLatin1String(c.arguments)));
        const auto clip = KIDMovieClip::clipWithPath(path, {path}, true, {});
        ASSERT_TRUE(clip);
        clip->duration();
        ASSERT_TRUE(clip->headerInfo());
        const std::shared_ptr<KUTimecode> start = clip->headerInfo()->startTimecode();
        if (c.start < 0) {
            EXPECT_FALSE(start);
            continue;
        }
        ASSERT_TRUE(start);
        EXPECT_EQ(start->frame(), c.start);
        EXPECT_EQ(start->drop(), c.drop);
        const std::shared_ptr<KUTimecode> end = clip->headerInfo()->endTimecodeInclusive();
        ASSERT_TRUE(end);
        EXPECT_EQ(end->frame(), c.start + clip->duration() - 1);
    }
}
