#include "app/exchange/formats/KXEDL.h"
#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct KXEDLFixture : ::testing::Test
{
    std::shared_ptr<KXEDL> read(const QByteArray& text)
    {
        const QString path = dir.filePath(QStringLiteral("list.edl"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        return KXEDL::initWithURL(QUrl::fromLocalFile(path));
    }
    QTemporaryDir dir;
};

TEST_F(KXEDLFixture, BlocksWithTheirKeys)
{
    const auto edl = read("TITLE: Reel test\n"
                          "FCM: NON-DROP FRAME\n"
                          "001  A001C003 V     C        01:00:10:00 01:00:12:05 00:00:00:00 00:00:02:05\n"
                          "* FROM CLIP NAME: A001C003_110101_R1AB.mov\n"
                          "* FINAL CUT PRO REEL: A001C003_110101_R1AB REPLACED BY: A001C003\n"
                          "002  ?        AA    C        01:00:20:00 01:00:21:00 00:00:02:05 00:00:03:05\n"
                          "003  R1       V     C        01:00:2x:00 01:00:21:00 00:00:03:05 00:00:04:05\n");
    ASSERT_TRUE(edl);
    EXPECT_EQ(edl->name(), QStringLiteral("Reel test"));
    EXPECT_EQ(edl->filename(), QStringLiteral("list.edl"));
    EXPECT_FLOAT_EQ(edl->fps(), 0.0f);
    EXPECT_FALSE(edl->drop());
    const QList<QVariantMap> blocks = edl->clips();
    ASSERT_EQ(blocks.size(), 3);
    const QVariantMap expected = {
        {KXEDL::indexKey, qint64(1)},
        {KXEDL::shortReelKey, QStringLiteral("A001C003")},
        {KXEDL::typeKey, QStringLiteral("V")},
        {KXEDL::tcInKey, QStringLiteral("01:00:10.00")},
        {KXEDL::tcOutKey, QStringLiteral("01:00:12.05")},
        {KXEDL::nameKey, QStringLiteral("A001C003_110101_R1AB.mov")},
        {KXEDL::longReelKey, QStringLiteral("A001C003_110101_R1AB")},
        {KXEDL::niceReelKey, QStringLiteral("A001C003_110101_R1AB (A001C003)")},
    };
    EXPECT_EQ(blocks[0], expected);
    // Audio events are read like video; "?" is no reel.
    EXPECT_EQ(blocks[1].value(KXEDL::typeKey).toString(), QStringLiteral("AA"));
    EXPECT_EQ(blocks[1].value(KXEDL::niceReelKey).toString(), QStringLiteral("?"));
    EXPECT_FALSE(blocks[1].contains(KXEDL::nameKey));
    // An event whose timecodes do not scan is kept, marked with its line.
    EXPECT_TRUE(blocks[2].value(KXEDL::unreadableKey).toBool());
    EXPECT_EQ(blocks[2].value(KXEDL::lineKey).toInt(), 7);
    EXPECT_EQ(blocks[2].value(KXEDL::tcInKey).toString(), QString());
}

TEST_F(KXEDLFixture, TitleWithoutEventsAndUnreadableFiles)
{
    const auto titled = read("TITLE: Empty\n*FCM: DIGITAL TV 25.00\n");
    ASSERT_TRUE(titled);
    EXPECT_TRUE(titled->hasName());
    EXPECT_TRUE(titled->clips().isEmpty());
    EXPECT_FLOAT_EQ(titled->fps(), 25.0f);
    // Accented names are kept (UTF-8 or Latin-1), not refused.
    const auto accented = read("001  R V C 01:00:00:00 01:00:01:00 00:00:00:00 00:00:01:00\n* FROM CLIP NAME: Caf\xe9\n");
    ASSERT_TRUE(accented);
    EXPECT_EQ(accented->clips().first().value(KXEDL::nameKey).toString(), QStringLiteral("Café"));

    auto appender = std::make_shared<KUUnitTestAppender>(3);
    KULogger::sharedLogger().subscribe(appender);
    EXPECT_FALSE(KXEDL::initWithURL(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.edl")))));
    KULogger::sharedLogger().unsubscribe(appender);
    ASSERT_EQ(appender->receivedLogStatements().size(), 1);
    EXPECT_TRUE(appender->receivedLogStatements().first().startsWith(QStringLiteral("Couldn't decode EDL")));
}

} // namespace
