/*
 * Builds small movies atom by atom, opens them again and checks how their metadata items become a
 * map of keys to typed values. The first test covers the value types, text encodings, repeated and
 * skipped keys, and the item accessors the conversion is built around, then compares several
 * values with exiftool. The second fixes which of two metadata atoms wins. Files live in a
 * temporary directory that is removed when the test ends.
 */
#include "quicktime/32/tests/KQAtomBuilder.h"
#include "quicktime/32/tests/KQOracle.h"

#include "platform/media/KPMovie.h"
#include "platform/media/KPTrack.h"
#include "quicktime/32/KQMetadata.h"
#include "quicktime/32/KQTimeHelper.h"
#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"

#include <gtest/gtest.h>

using namespace KQAtomBuilder;

namespace {

// The value table, hand-built, checked against what exiftool reads from the same keys.
TEST(KQMetadata, ValueTableAgreesWithExiftool)
{
    auto appender = std::make_shared<KUUnitTestAppender>(3);
    // Subscribed before the movie is read, so that the message about the unknown value type is
    // caught.
    KULogger::sharedLogger().subscribe(appender);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keys.mov"));
    Movie m;
    Track video;
    // Track dimensions are 16.16 fixed point, so 1920 is stored as 1920 << 16 and GetTrackSize
    // must shift it back.
    video.width = 1920 << 16;
    video.height = 1080 << 16;
    video.description = atom("mp4v", QByteArray(8, '\0'));
    m.tracks.append(video);
    // The width of an integer comes from its data: type 21 with the two bytes FFFE is -2, while
    // type 22 reads the same bytes as 65534. Type 23 with 3FC00000 is 1.5. The UTF-16 values need
    // explicit lengths because they contain zero bytes; one is big-endian without a mark, the
    // other little-endian with one.
    m.userData = meta({{"com.korvane.minus", 21, be16(0xFFFE)},
                       {"com.korvane.big", 21, be32(256)},
                       {"com.korvane.wide", 21, be64(1)},
                       {"com.korvane.float", 23, be32(0x3FC00000)},
                       {"com.korvane.odd", 4, "xy"},
                       {"com.korvane.latin", 2, QByteArray("\0L\0a\0t\0\0\0x", 10)},
                       {"com.korvane.marked", 2, QByteArray("\xFF\xFEO\0k\0", 6)},
                       {"com.korvane.utf8", 1, "Caf\xC3\xA9"},
                       {"com.korvane.roman", 3, "Caf\x8E"},
                       {"com.korvane.unsigned", 22, be16(0xFFFE)},
                       {"com.korvane.ignored", 1, "udta key", "udta"},
                       {"com.korvane.big", 1, "replaced"}});
    ASSERT_TRUE(write(path, build(m)));
    const std::shared_ptr<KPMovie> movie = KPMovie::movieWithFile(path, nullptr);
    ASSERT_TRUE(movie);
    const std::optional<QVariantMap> values = KQMetadataUtility::metadataFromMovieContainer(&movie->metadata(), nullptr);
    ASSERT_TRUE(values);
    // The second value of the repeated key wins, and the text "Lat" ends at its zero character,
    // dropping the x behind it. The 8-byte integer and the key in the "udta" namespace are absent.
    const QVariantMap expected{
        {QStringLiteral("com.korvane.minus"), QVariant::fromValue(qint16(-2))},
        {QStringLiteral("com.korvane.big"), QStringLiteral("replaced")},
        {QStringLiteral("com.korvane.float"), QVariant::fromValue(1.5f)},
        {QStringLiteral("com.korvane.odd"), QByteArray("xy")},
        {QStringLiteral("com.korvane.latin"), QStringLiteral("Lat")},
        {QStringLiteral("com.korvane.marked"), QStringLiteral("Ok")},
        {QStringLiteral("com.korvane.utf8"), QStringLiteral("Café")},
        {QStringLiteral("com.korvane.roman"), QStringLiteral("Café")},
        {QStringLiteral("com.korvane.unsigned"), QVariant::fromValue(quint16(0xFFFE))},
    };
    EXPECT_EQ(*values, expected);
    EXPECT_TRUE(appender->receivedLogStatements().contains(QStringLiteral("(unable to read value for type: 4, storing as binary)")));
    // The 4-byte integer before it was replaced, and the 8-byte one left out.
    const KPMetadataContainer& container = movie->metadata();
    // 99 is a marker: it must change to 21 on a successful read and stay 99 on a failed one.
    quint32 type = 99;
    // Items count from 1 in file order, so 2 is the first entry of the repeated key. The accessor
    // still returns its own value, 256; the replacing happens only when the map is made.
    EXPECT_EQ(LocalMetaDataGetItemValue(&container, 2, &type), QVariant::fromValue(qint32(256)));
    EXPECT_EQ(type, 21u);
    type = 99;
    EXPECT_FALSE(LocalMetaDataGetItemValue(&container, 3, &type).isValid());
    EXPECT_EQ(type, 99u);
    // Index 0 lies before the first item and has no key.
    EXPECT_FALSE(LocalMetaDataGetItemKey(&container, 0));
    EXPECT_FALSE(LocalMetaDataGetItemKey(nullptr, 1));
    EXPECT_FALSE(KQMetadataUtility::metadataFromMovieContainer(nullptr, nullptr));
    EXPECT_EQ(GetTrackSize(movie->tracks()[0]), QSizeF(1920, 1080));
    // Done before the possible skip below, because a skip leaves the test at once and the shared
    // logger would keep the appender.
    KULogger::sharedLogger().unsubscribe(appender);

    if (!KQOracle::has("exiftool"))
        GTEST_SKIP() << "exiftool is missing";
    // Keys come back as group and tag name, with com.korvane.minus shown as Keys:KorvaneMinus.
    const QJsonObject exif = KQOracle::exiftool(path, {QStringLiteral("-Keys:all")});
    EXPECT_EQ(exif.value(QStringLiteral("Keys:KorvaneMinus")).toInt(), -2);
    EXPECT_EQ(exif.value(QStringLiteral("Keys:KorvaneFloat")).toDouble(), 1.5);
    EXPECT_EQ(exif.value(QStringLiteral("Keys:KorvaneOdd")).toString(), QStringLiteral("xy"));
    EXPECT_EQ(exif.value(QStringLiteral("Keys:KorvaneLatin")).toString(), QStringLiteral("Lat"));
    EXPECT_EQ(exif.value(QStringLiteral("Keys:KorvaneUtf8")).toString(), QStringLiteral("Café"));
}

TEST(KQMetadata, MovieLevelMetaIsReadBeforeUserDataMeta)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("both.mov"));
    Movie m;
    m.meta = meta({{"camera", 1, "A"}, {"scene", 1, "1"}});
    // "scene" is in both atoms. The user data is read second and overwrites "1" with "2", while
    // "camera" survives from the first.
    m.userData = meta({{"scene", 1, "2"}});
    ASSERT_TRUE(write(path, build(m)));
    const std::shared_ptr<KPMovie> movie = KPMovie::movieWithFile(path, nullptr);
    ASSERT_TRUE(movie);
    const QVariantMap expected{{QStringLiteral("camera"), QStringLiteral("A")}, {QStringLiteral("scene"), QStringLiteral("2")}};
    EXPECT_EQ(KQMetadataUtility::metadataFromMovieContainer(&movie->metadata(), nullptr), expected);
}

} // namespace
