#include "platform/core/KPFileNames.h"

#include <gtest/gtest.h>

// Every byte string comes back from its text unchanged; valid UTF-8 reads as Qt reads it (unless
// it holds a character of the block that keeps bytes), and only kept bytes are marked when shown.
TEST(KPFileNames, EveryNameEncodesBackToItsBytes)
{
    const struct
    {
        QByteArray bytes;
        bool valid; // reads as QString::fromUtf8
        const char* shown;
    } cases[] = {
        {"plain.mov", true, "plain.mov"},
        {"", true, ""},
        {"caf\xc3\xa9 \xe6\x97\xa5\xf0\x9f\x8e\xac.mov", true, nullptr},
        {"caf\xe9.txt", false, "caf\\xE9.txt"},
        {"\xff\xfe", false, "\\xFF\\xFE"},
        {"over\xc0\xaf", false, "over\\xC0\\xAF"},                 // an overlong "/"
        {"sur\xed\xa0\x80", false, "sur\\xED\\xA0\\x80"},          // a surrogate
        {"big\xf4\x90\x80\x80", false, "big\\xF4\\x90\\x80\\x80"}, // past U+10FFFF
        {"cut\xe6\x97", false, "cut\\xE6\\x97"},                   // a character cut short
        {"pua\xee\xbe\xa9", false, "pua\\xEE\\xBE\\xA9"},          // U+EFA9 itself: its bytes are kept
        {"pua\xee\x80\x80", true, nullptr},                        // U+E000: outside the block
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        const QString name = KPFileNames::decode(c.bytes);
        EXPECT_EQ(KPFileNames::encode(name), c.bytes);
        EXPECT_EQ(KPFileNames::hasKeptBytes(name), !c.valid);
        if (c.valid)
            EXPECT_EQ(name, QString::fromUtf8(c.bytes));
        if (c.shown)
            EXPECT_EQ(KPFileNames::displayName(name), QString::fromUtf8(c.shown));
        // The text as it travels (the library, process arguments: UTF-8) brings the bytes back.
        EXPECT_EQ(KPFileNames::restoreKeptBytes(name.toUtf8()), c.bytes);
    }
}
