/*
 * Checks the helpers the tools share by calling them directly and comparing with fixed values,
 * without starting a tool or touching a test folder. The cases cover frame sequence identifiers,
 * digests of strings, path handling and the naming of machines. Each test stands alone, so they
 * can run in any order.
 */
#include "tools/common/KVNDigest.h"
#include "tools/common/KVNFileSequence.h"
#include "tools/common/KVNPath.h"
#include "tools/common/QNSystemInformation.h"

#include <gtest/gtest.h>

TEST(SharedRules, SequenceIdentifiersNameTheirFrames)
{
    // The identifier reads as prefix, first frame, "-", last frame, one "#" per digit, then
    // postfix.
    const auto sequence = KVNBasicFileSequence<uint64_t>::fromIdentifier("/card/seq102-505####.dpx");
    ASSERT_TRUE(sequence);
    EXPECT_EQ(sequence->prefix(), "/card/seq");
    EXPECT_EQ(sequence->startFrame(), 102u);
    EXPECT_EQ(sequence->endFrameInclusive(), 505u);
    EXPECT_EQ(sequence->numberOfDigits(), 4);
    EXPECT_EQ(sequence->postfix(), ".dpx");
    // Both ends count: 505 - 102 + 1 = 404.
    EXPECT_EQ(sequence->duration(), 404u);
    // An index counts from the start frame, so index 0 is frame 102, padded to four digits.
    EXPECT_EQ(sequence->filenameForIndex(0), "/card/seq0102.dpx");
    EXPECT_EQ(sequence->filenameForFrameNumber(506), std::nullopt);

    const auto wide = KVNBasicFileSequence<uint32_t>::fromIdentifier("f1-2000###.exr");
    ASSERT_TRUE(wide);
    // The "#" marks set a minimum width. With three of them 7 becomes 007, while 1000 keeps its
    // four digits.
    EXPECT_EQ(wide->filenameForFrameNumber(1000), "f1000.exr");
    EXPECT_EQ(wide->filenameForFrameNumber(7), "f007.exr");

    const auto single = KVNBasicFileSequence<uint32_t>::fromIdentifier("clip_####.dpx");
    ASSERT_TRUE(single);
    // Without a range the sequence is the single frame 0.
    EXPECT_EQ(single->duration(), 1u);
    EXPECT_EQ(single->filenameForIndex(0), "clip0000.dpx");
    EXPECT_FALSE(KVNBasicFileSequence<uint32_t>::fromIdentifier("clip.dpx"));

    // The frame fields keep each tool's width.
    EXPECT_EQ(KVNBasicFileSequence<uint64_t>::fromIdentifier("a1-5000000000#")->endFrameInclusive(), 5000000000u);
    // 32 bits end at 4294967295 and 64 bits at 18446744073709551615. A larger number makes the
    // whole identifier invalid instead of wrapping.
    EXPECT_FALSE(KVNBasicFileSequence<uint32_t>::fromIdentifier("a1-5000000000#"));
    EXPECT_FALSE(KVNBasicFileSequence<uint64_t>::fromIdentifier("a1-99999999999999999999#"));
}

TEST(SharedRules, StringDigestsOfLinkTargets)
{
    // The two digests differ in letter case, MD5 upper and SHA-1 lower, and callers comparing text
    // depend on that.
    EXPECT_EQ(KVNStringDigests::md5("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(KVNStringDigests::sha1Sum("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // Seven bytes make three characters. The last lies beyond the 16-bit range and needs a
    // surrogate pair, so the count is 1 + 1 + 2 = 4.
    EXPECT_EQ(KVNStringDigests::utf16Length("a\xc3\xa9\xf0\x9f\x8e\xac"), 4u);
}

TEST(SharedRules, PathsAndMachineNames)
{
    EXPECT_EQ(KVNPath::lastPathComponent("/a/b/"), "b");
    EXPECT_EQ(KVNPath::deletingLastPathComponent("clip.mov"), "");
    EXPECT_EQ(KVNPath::deletingLastPathComponent("/clip.mov"), "/");
    EXPECT_EQ(KVNPath::appendingPathComponent("/a/", "b.mov"), "/a/b.mov");
    EXPECT_EQ(KVNPath::standardized("a//./b/"), "a/b");
    // A leading ".." stays, since there is no earlier component it could cancel.
    EXPECT_EQ(KVNPath::standardized("../clip.mov"), "../clip.mov");

    EXPECT_EQ(QNSystemInformation::translationDictionary().size(), 83u);
    EXPECT_EQ(QNSystemInformation::humanMachineTypeFor("PowerMac7,3"), "PowerMac G5");
    EXPECT_EQ(QNSystemInformation::humanMachineTypeFor("RackMac3,1"), "XServe G5");
    // An unlisted model of a known family gets the family's text, while a name of no known family
    // comes back unchanged.
    EXPECT_EQ(QNSystemInformation::humanMachineTypeFor("MacBookPro2,2"), "MacBook Pro - unknown model");
    EXPECT_EQ(QNSystemInformation::humanMachineTypeFor("Standard PC (Q35 + ICH9, 2009)"), "Standard PC (Q35 + ICH9, 2009)");
    EXPECT_EQ(QNSystemInformation::powerPCTypeString(), "Non-PowerPC");
    // These values depend on the machine running the test, so only their plausibility is checked.
    EXPECT_FALSE(QNSystemInformation::computerName().empty());
    EXPECT_GT(QNPhysicalMemorySize(), 0u);
    EXPECT_EQ(QNSystemInformation::miniSystemProfile().size(), 10u);
}
