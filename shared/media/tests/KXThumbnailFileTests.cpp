/*
 * Exercises the thumbnail files of grades, the poster cache of versions and the change notices
 * that tell observers to reload. Each test builds its own small media library, puts short text
 * files or plain values where pictures would be, calls the static helpers and then reads back the
 * file, the cache entry or a count of observer calls. Plain bytes are enough because the checks
 * compare contents and existence and decode no picture. Files and caches are found by uid, so the
 * uid decides which entry a call touches.
 */
#include "inputdevice/KIDGradeSynchronizer.h"
#include "model/KXGrade.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "platform/core/KPKeyValueObserving.h"
#include "shared/media/KXGradeThumbnail.h"
#include "shared/media/KXItemCache.h"
#include "shared/media/KXVersionThumbnail.h"
#include "shared/media/tests/KXMediaTestSupport.h"
#include "utilities/files/KUPathUtility.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {
// Joins without normalising, so a name such as "../dest.jpg" keeps its dots until the caller
// cleans the path.
QString thumbnail(const QString& name)
{
    return QDir(KUPathUtility::thumbnailsFolder()).filePath(name);
}
} // namespace

TEST(KXGradeThumbnail, PathsOnlyForPlainUids)
{
    KXMediaLibrary lib;
    const KXGradeRef grade = lib.insertGrade();
    grade->setUid(QStringLiteral("g1"));
    EXPECT_EQ(KXGradeThumbnail::thumbnailPath(*grade), thumbnail(QStringLiteral("g1.jpg")));
    EXPECT_FALSE(KXGradeThumbnail::hasThumbnail(*grade));
    ASSERT_TRUE(kxWriteFile(thumbnail(QStringLiteral("g1.jpg")), "x"));
    EXPECT_TRUE(KXGradeThumbnail::hasThumbnail(*grade));

    // A uid that is empty, a dot name or holds a slash yields an empty path; joined as it is,
    // "../g1" would name g1.jpg beside the thumbnails folder.
    for (const char* uid : {"", ".", "..", "../g1", "a/b"}) {
        grade->setUid(QString::fromLatin1(uid));
        EXPECT_TRUE(KXGradeThumbnail::thumbnailPath(*grade).isEmpty()) << uid;
        EXPECT_FALSE(KXGradeThumbnail::hasThumbnail(*grade)) << uid;
    }
}

TEST(KXGradeThumbnail, CopiesForAnotherGrade)
{
    struct Case
    {
        const char* name;
        // Whether the grade belongs to the library's clip, which makes the roll version's poster
        // the source instead of the grade's own file.
        bool clipGrade;
        const char* otherUid;
        bool destinationExists;
        const char* expected; // the destination's bytes afterwards, null for no file
    };
    const Case cases[] = {
        {"AClipGradeCopiesTheRollPoster", true, "dest", false, "poster"},
        {"AFreeGradeCopiesItsOwnFile", false, "dest", false, "own"},
        {"AnExistingDestinationStays", true, "dest", true, "before"},
        {"AnUnsafeDestinationGetsNothing", false, "../dest", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KXMediaLibrary lib;
        const KXGradeRef grade = lib.insertGrade(c.clipGrade ? lib.clip : nullptr);
        const KXGradeRef other = lib.insertGrade();
        other->setUid(QString::fromLatin1(c.otherUid));
        // The clip grade's own file must never be the source.
        ASSERT_TRUE(kxWriteFile(KXGradeThumbnail::thumbnailPath(*grade), c.clipGrade ? "wrong" : "own"));
        ASSERT_TRUE(kxWriteFile(KXVersionThumbnail::posterPath(*lib.rollVersion), "poster"));
        // For "../dest" the cleaned path is dest.jpg beside the thumbnails folder, exactly where
        // an unchecked copy would land.
        const QString destination = QDir::cleanPath(thumbnail(QString::fromLatin1(c.otherUid) + QStringLiteral(".jpg")));
        if (c.destinationExists)
            ASSERT_TRUE(kxWriteFile(destination, "before"));
        KXGradeThumbnail::createThumbnailForGrade(*grade, *other);
        if (c.expected)
            EXPECT_EQ(kxReadFile(destination), QByteArray(c.expected));
        else
            EXPECT_FALSE(QFileInfo::exists(destination));
    }

    // Without a source file nothing is written.
    KXMediaLibrary lib;
    const KXGradeRef grade = lib.insertGrade(lib.clip);
    const KXGradeRef other = lib.insertGrade();
    KXGradeThumbnail::createThumbnailForGrade(*grade, *other);
    EXPECT_FALSE(KXGradeThumbnail::hasThumbnail(*other));
}

TEST(KXGradeThumbnail, ChangesOfThumbnailAndProxy)
{
    KXMediaLibrary lib;
    const KXGradeRef grade = lib.insertGrade();
    int changes = 0;
    auto observation = kpObserve(grade.get(), QStringLiteral("thumbnail"), {}, [&](auto&&...) { ++changes; });
    // The cached value is set first so that its absence below shows the fetch dropped it; the two
    // calls together count as one change.
    grade->setCachedThumbnail(QStringLiteral("picture"));
    KXGradeThumbnail::fetchNewThumbnail(*grade);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(grade->cachedThumbnail().isValid());
    // Giving the grade a clip changes where its thumbnail comes from, so observers hear of it
    // without another fetch.
    grade->setVideoClip(lib.clip);
    EXPECT_EQ(changes, 2);

    const auto proxy = KXGradeVRGSExtension::proxy(*grade);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy, KIDGradeSynchronizer::sharedSynchronizer()->proxyForGrade(grade));
    EXPECT_EQ(proxy, KXGradeVRGSExtension::proxy(*grade));
}

TEST(KXVersionThumbnail, FetchingANewThumbnailClearsTheEntryInOneChange)
{
    KXMediaLibrary lib;
    const auto cache = KXVersionThumbnail::thumbnailCache();
    EXPECT_EQ(cache, KXCacheManager::sharedManager().itemCacheWithName(KXThumbnailCacheName, false));
    cache->setValueForKey(1, lib.rollVersion->uid());
    cache->setValueForKey(2, lib.binVersion->uid());
    int changes = 0;
    auto observation = kpObserve(lib.rollVersion.get(), QStringLiteral("poster"), {}, [&](auto&&...) { ++changes; });
    KXVersionThumbnail::fetchNewThumbnail(*lib.rollVersion);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(cache->valueForKey(lib.rollVersion->uid()).isValid());
    // The other version's entry has to survive, as the fetch clears by uid and not the whole
    // cache.
    EXPECT_EQ(cache->valueForKey(lib.binVersion->uid()), 2);
    KXVersionThumbnail::clearThumbnailCache(*lib.binVersion);
    EXPECT_FALSE(cache->valueForKey(lib.binVersion->uid()).isValid());
}
