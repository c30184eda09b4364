/*
 * Checks clips made with XBFile::fileWithPath and the metadata cache they share, mostly without a
 * real movie: XBCountingMovieClip overrides createMetadata to hand over fixed values and count the
 * calls. A clip's metadata is looked up in the cache under its cacheName and created only when
 * nothing is found there, so the count tells hits from misses. The cache is one instance for the
 * whole process, and the counter and the switch are globals, so SetUp resets all three before each
 * test.
 */
#include "platform/core/KPException.h"
#include "mediafiles/XBClipMetadataCache.h"
#include "mediafiles/XBMovieClip.h"
#include "mediafiles/XBQTMovieHeaderInfo.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "mediafiles/tests/XBTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// A movie clip whose metadata the test supplies and counts.
std::atomic<int> gXBCreateMetadataCalls{0};
// When off, createMetadata still counts but leaves the clip without metadata. Both globals are
// atomic because the thread test reaches them from eight threads.
std::atomic<bool> gXBSupplyMetadata{true};

class XBCountingMovieClip : public XBMovieClip
{
    KP_OBJECT(XBCountingMovieClip)
public:
    void createMetadata() override
    {
        ++gXBCreateMetadataCalls;
        if (gXBSupplyMetadata)
            setMetadata(QVariantMap{{"QTDurationFrames", 250}, {"QTCodecName", QStringLiteral("ProRes")},
                                    {"QTMediaFPS", 25}, {"QTWidth", 1920}, {"QTHeight", 1080}});
    }
    // The header info is built from the metadata, so without metadata none is set.
    void createHeaderInfo() override
    {
        if (const auto m = metadata())
            setHeaderInfo(XBHeaderInfo::headerInfoWithDictionary<XBQTMovieHeaderInfo>(*m));
    }
};

class XBClipTest : public XBLoggingTest
{
protected:
    void SetUp() override
    {
        XBLoggingTest::SetUp();
        // Without this, a path used by an earlier test would be a cache hit and createMetadata
        // would not be counted.
        XBClipMetadataCache::sharedCache().clearCache();
        gXBCreateMetadataCalls = 0;
        gXBSupplyMetadata = true;
    }
};

TEST_F(XBClipTest, MovieClipsShareCachedMetadata)
{
    const QString path = QStringLiteral("/media/dit/CARD/C0001.mov");
    const auto first = XBFile::fileWithPath<XBCountingMovieClip>(path);
    const auto second = XBFile::fileWithPath<XBCountingMovieClip>(path);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(gXBCreateMetadataCalls, 1);
    EXPECT_EQ(first->metadata(), second->metadata());
    // The class name is part of the key, so the same path opened as XBMovieClip has an entry of
    // its own.
    EXPECT_EQ(first->cacheName(), path + QStringLiteral("-XBCountingMovieClip"));
    EXPECT_EQ(XBFile::fileWithPath<XBMovieClip>(path)->cacheName(), path + QStringLiteral("-XBMovieClip"));
    EXPECT_EQ(first->duration(), 250);
    EXPECT_EQ(first->codec(), QStringLiteral("ProRes"));
    EXPECT_EQ(first->fps(), QVariant(25));
    EXPECT_EQ(first->headerType(), 4);
    EXPECT_EQ(first->name(), QStringLiteral("C0001"));
    EXPECT_EQ(first->shortMovieIdentifier(), QStringLiteral("C0001.mov"));
    EXPECT_EQ(first->fileFormat(), QStringLiteral("mov"));
    EXPECT_EQ(first->playingCateogory(), 1);
    EXPECT_EQ(first->inPoint(), QVariant(-1));
    EXPECT_EQ(first->detectionAccuracy(), 0u) << "clips made with a path do not pass through init";
    XBCountingMovieClip plain;
    plain.init();
    EXPECT_EQ(plain.detectionAccuracy(), 1u);
}

TEST_F(XBClipTest, MissingMetadataIsAskedAgainAndNoPathGivesNoClip)
{
    gXBSupplyMetadata = false;
    const QString path = QStringLiteral("/media/dit/CARD/C0002.mov");
    const auto clip = XBFile::fileWithPath<XBCountingMovieClip>(path);
    ASSERT_TRUE(clip);
    EXPECT_FALSE(clip->metadata());
    // Missing metadata is not cached, which is why making the second clip below asks again and the
    // count reaches 2.
    EXPECT_FALSE(XBClipMetadataCache::sharedCache().cachedMetadataForFilePath(clip->cacheName()));
    EXPECT_EQ(clip->duration(), 0);
    EXPECT_FALSE(clip->frameCount().isValid());
    XBFile::fileWithPath<XBCountingMovieClip>(path);
    EXPECT_EQ(gXBCreateMetadataCalls, 2);

    EXPECT_FALSE(XBFile::fileWithPath<XBCountingMovieClip>(QString()));
    EXPECT_TRUE(logged(QStringLiteral("File path must not be nil")));
    const auto plain = XBFile::fileWithPath<XBMovieClip>(path);
    EXPECT_FALSE(plain->metadata());
    EXPECT_FALSE(plain->headerInfo());
}

TEST_F(XBClipTest, URIIdentifierIsTheFileURLOfThePath)
{
    for (const QString& path : {QStringLiteral("/media/dit/NO NAME/C0001.mov"), QStringLiteral("/Volumes/CardA/C0001.mov"),
                                QStringLiteral("/media/dit/Card #2/C0001.mov")}) {
        const auto clip = XBFile::fileWithPath<XBMovieClip>(path);
        const QUrl url = clip->URIIdentifier();
        ASSERT_TRUE(url.isValid());
        EXPECT_EQ(url.toLocalFile(), path);
    }
    // A bare # would start the URL's fragment and cut the path short, so it has to be written as
    // %23, and the blank as %20.
    EXPECT_TRUE(XBFile::fileWithPath<XBMovieClip>(QStringLiteral("/a b/#c.mov"))
                    ->URIIdentifier()
                    .toString(QUrl::FullyEncoded)
                    .contains(QStringLiteral("/a%20b/%23c.mov")));
}

TEST_F(XBClipTest, ClipSizeIsReadEachTimeAndAbstractOperationsRaise)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("C0003.mov"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100, 'x'));
    // QFile buffers its writes; without the flush the size on disk could still be 0.
    file.flush();
    const auto clip = XBFile::fileWithPath<XBMovieClip>(path);
    EXPECT_EQ(clip->clipSize(), 100u);
    file.write(QByteArray(50, 'x'));
    file.close();
    EXPECT_EQ(clip->clipSize(), 150u);

    // The base class raises for what a subclass has to supply, but answers the header type with 0
    // and the frame rate with an invalid value.
    XBClip abstract;
    EXPECT_THROW(abstract.clipSize(), KPException);
    EXPECT_THROW(abstract.identifier(), KPException);
    EXPECT_THROW(abstract.duration(), KPException);
    EXPECT_THROW(abstract.relatedFiles(), KPException);
    EXPECT_EQ(abstract.headerType(), 0);
    EXPECT_FALSE(abstract.fps().isValid());
}

TEST_F(XBClipTest, ClipsMadeOnEightThreadsCreateEachKeysMetadataOnce)
{
    constexpr int kPaths = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < kPaths; ++i)
                XBFile::fileWithPath<XBCountingMovieClip>(QStringLiteral("/media/dit/CARD/C%1.mov").arg(i));
        });
    for (std::thread& thread : threads)
        thread.join();
    // Eight threads make 8000 clips for 1000 keys. Two threads that miss the same key at the same
    // moment must still create its metadata once.
    EXPECT_EQ(gXBCreateMetadataCalls, kPaths);
    EXPECT_EQ(XBClipMetadataCache::sharedCache().filePathMetadataCache().size(), kPaths);
}

TEST_F(XBClipTest, CacheSkipsNoneAndIsOneInstance)
{
    XBClipMetadataCache& cache = XBClipMetadataCache::sharedCache();
    EXPECT_EQ(&cache, &XBClipMetadataCache::sharedCache());
    cache.cacheResource(QStringLiteral("resource"), QVariantMap{{"a", 1}}, QStringLiteral("k"));
    // An invalid resource and an absent dictionary are skipped, so what the line before stored
    // under the same key survives.
    cache.cacheResource(QVariant(), std::nullopt, QStringLiteral("k"));
    EXPECT_EQ(cache.cachedResourceForFilePath(QStringLiteral("k")), QVariant(QStringLiteral("resource")));
    EXPECT_EQ(cache.cachedMetadataForFilePath(QStringLiteral("k")), (QVariantMap{{"a", 1}}));
    cache.clearCache();
    EXPECT_FALSE(cache.cachedMetadataForFilePath(QStringLiteral("k")));
    EXPECT_FALSE(cache.cachedResourceForFilePath(QStringLiteral("k")).isValid());
}

} // namespace
