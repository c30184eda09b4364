/*
 * Checks conversion between QString and bytes in numbered encodings. Results are optional: text or
 * bytes that the encoding cannot express give no value, as does an unknown encoding, unless a
 * lossy conversion is asked for and finds substitutes.
 */
#include "platform/core/KPTextEncoding.h"

#include <gtest/gtest.h>

namespace {

TEST(KPTextEncoding, RoundTripsAndRefusals)
{
    const QString text = QStringLiteral("Caf\u00E9 \u00A9");
    const auto macRoman = kpEncodeString(text, KPMacOSRomanStringEncoding);
    ASSERT_TRUE(macRoman);
    EXPECT_EQ(*macRoman, QByteArray("Caf\x8E \xA9"));
    EXPECT_EQ(kpDecodeString(*macRoman, KPMacOSRomanStringEncoding), text);

    EXPECT_EQ(kpEncodeString(text, KPUTF8StringEncoding), text.toUtf8());
    EXPECT_EQ(kpEncodeString("ab", KPUTF16LittleEndianStringEncoding), QByteArray("a\0b\0", 4));
    // The encoding without a named byte order writes a big-endian mark first. When decoding, the
    // mark picks the byte order and is not part of the text.
    EXPECT_EQ(kpEncodeString("a", KPUnicodeStringEncoding), QByteArray("\xFE\xFF\0a", 4));
    EXPECT_EQ(kpDecodeString(QByteArray("\xFF\xFE" "a\0", 4), KPUnicodeStringEncoding), "a");
    EXPECT_EQ(kpDecodeString(QByteArray("\xEF\xBB\xBFok"), KPUTF8StringEncoding), "ok");

    EXPECT_FALSE(kpEncodeString(text, KPASCIIStringEncoding));
    EXPECT_FALSE(kpEncodeString(QStringLiteral("\u65E5"), KPMacOSRomanStringEncoding));
    // C3 opens a two-byte sequence whose second byte is absent.
    EXPECT_FALSE(kpDecodeString(QByteArray("\xC3"), KPUTF8StringEncoding));
    EXPECT_FALSE(kpDecodeString(QByteArray("\x80"), KPASCIIStringEncoding));
    EXPECT_FALSE(kpEncodeString("a", 0x7777));
    EXPECT_FALSE(kpIsSupportedEncoding(0x7777));
}

TEST(KPTextEncoding, LossyAsciiSimplifies)
{
    const auto ascii = kpEncodeString(QStringLiteral("Caf\u00E9 \uFB01 \u65E5"), KPASCIIStringEncoding, true);
    ASSERT_TRUE(ascii);
    // The accent is dropped, the ligature becomes two letters, and a character without an ASCII
    // likeness becomes one question mark.
    EXPECT_EQ(*ascii, QByteArray("Cafe fi ?"));
}

} // namespace
