/*
 * Tests codec lookup by four-character code, the choice of pixel format, display names and a
 * thread-safety probe whose answers are cached. One test runs the ffmpeg tool, reduces its printed
 * list to names and compares them with the registry's components; it is skipped where the tool is
 * missing. The others compare with fixed values. Failure is checked in two ways: the empty or zero
 * result, and the KPError filled through an optional pointer.
 */
#include "quicktime/32/tests/KQOracle.h"

#include "platform/media/KPMediaTypes.h"
#include "quicktime/32/KQCodecHelper.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The names `ffmpeg -encoders` or `-decoders` lists for FFmpeg's codec, in its order.
QStringList kqCodecTestListed(const char* option, const QString& codec)
{
    QStringList names;
    // A missing or failing tool gives a null array and so an empty list, which looks the same as a
    // codec with no entries; the caller therefore checks for the tool first.
    const QString out = QString::fromUtf8(KQOracle::run("ffmpeg", {QStringLiteral("-hide_banner"), QString::fromLatin1(option)}));
    // Takes lines of a space, V, five flag characters, a name and a description. A legend line
    // such as " V..... = Video" also matches, with "=" as its name, and is dropped by the name
    // test below.
    static const QRegularExpression line(QStringLiteral("^ V\\S{5} (\\S+)\\s+(.*)$"));
    for (const QString& text : out.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch())
            continue;
        const QString name = match.captured(1);
        const QString rest = match.captured(2);
        // FFmpeg adds "(codec X)" when an entry's name differs from its codec. So prores_ks counts
        // for prores through the note, and an entry named prores counts only if it carries no note
        // for another codec.
        const bool named = rest.contains(QStringLiteral("(codec %1)").arg(codec));
        if (named || (name == codec && !rest.contains(QStringLiteral("(codec "))))
            names.append(name);
    }
    return names;
}

QStringList kqCodecTestNames(const QList<KPCodecComponent>& components)
{
    QStringList names;
    for (const KPCodecComponent& component : components)
        names.append(component.name);
    return names;
}

struct KQCodecListRow
{
    const char* code;
    const char* ffmpegCodec;
};

TEST(KQCodecHelper, ComponentsAgreeWithFFmpegsLists)
{
    if (!KQOracle::has("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is missing";
    // Codes without hardware codecs, which ffmpeg lists and the registry leaves out.
    const KQCodecListRow rows[] = {{"apch", "prores"}, {"ap4h", "prores"}, {"v210", "v210"}, {"AVdn", "dnxhd"}};
    for (const KQCodecListRow& row : rows) {
        SCOPED_TRACE(row.code);
        const quint32 code = kpFourCCFromString(QString::fromLatin1(row.code));
        const QString codec = QString::fromLatin1(row.ffmpegCodec);
        // The lists are compared as sequences, so a registry with the right names in another order
        // fails too.
        EXPECT_EQ(kqCodecTestNames(KPCodecRegistry::components(KPCodecRegistry::KPImageCompressorType, code)),
                  kqCodecTestListed("-encoders", codec));
        EXPECT_EQ(kqCodecTestNames(KPCodecRegistry::components(KPCodecRegistry::KPImageDecompressorType, code)),
                  kqCodecTestListed("-decoders", codec));
    }
    // The last found wins.
    const std::optional<KPCodecComponent> prores = KQCodecHelper::componentForCodecType(kpFourCC("apch"), nullptr);
    // An assertion, not an expectation, because the optional is dereferenced next.
    ASSERT_TRUE(prores);
    EXPECT_EQ(prores->name, QStringLiteral("prores_ks"));
    EXPECT_EQ(prores->componentType, kpFourCC("imco"));
    // This overload also takes the component type, here asking for a decompressor instead of the
    // compressor found above.
    EXPECT_TRUE(KQCodecHelper::componentForCodecType(kpFourCC("apch"), kpFourCC("imdc"), nullptr));
}

TEST(KQCodecHelper, PixelFormats)
{
    KPError error;
    EXPECT_EQ(KQCodecHelper::pixelFormatForCodec(QStringLiteral("apch"), true, &error), kpFourCC("v210"));
    EXPECT_FALSE(error);
    // Without high precision the answer is 32 even for an unknown or empty code, so this path has
    // no failure to report.
    for (const char* codec : {"apch", "avc1", "zzzz", ""})
        EXPECT_EQ(KQCodecHelper::pixelFormatForCodec(QString::fromLatin1(codec), false, nullptr), 32u) << codec;
    // With high precision an unknown code gives 0 and fills the error.
    EXPECT_EQ(KQCodecHelper::pixelFormatForCodec(QStringLiteral("zzzz"), true, &error), 0u);
    EXPECT_EQ(error.domain(), QStringLiteral("KUErrorDomain"));
    // The code is 0 on a real failure, so callers must test the error itself and not its code.
    EXPECT_EQ(error.code(), 0);
    EXPECT_TRUE(KQCodecHelper::codecSupportsHighPrecision(QStringLiteral("tseq")));
    EXPECT_TRUE(KQCodecHelper::codecSupportsHighPrecision(QStringLiteral("apch")));
    EXPECT_FALSE(KQCodecHelper::codecSupportsHighPrecision(QStringLiteral("zzzz")));
    const std::optional<KPCodecComponent> prores = KQCodecHelper::componentForCodecType(kpFourCC("apch"), nullptr);
    ASSERT_TRUE(prores);
    EXPECT_TRUE(KQCodecHelper::doesCodecSupportPixelFormat(*prores, kpFourCC("v210")));
    EXPECT_FALSE(KQCodecHelper::doesCodecSupportPixelFormat(*prores, kpFourCC("2vuy")));
}

TEST(KQCodecHelper, UnknownCode)
{
    KPError error;
    EXPECT_FALSE(KQCodecHelper::componentForCodecType(kpFourCC("zzzz"), &error));
    EXPECT_EQ(error.domain(), QStringLiteral("KUErrorDomain"));
    EXPECT_EQ(error.code(), 0);
    EXPECT_TRUE(error.userInfo().isEmpty());
    // The error pointer may be null; the failure then shows only in the empty result.
    EXPECT_FALSE(KQCodecHelper::componentForCodecType(kpFourCC("zzzz"), nullptr));
    EXPECT_FALSE(KQCodecHelper::codecNameForFourLetterChar(QStringLiteral("zzzz")));
}

// The order of calls matters: the slow expectation for zzzz holds only while no answer for it is
// cached, so an earlier query of that code in the same process would break it.
TEST(KQCodecHelper, ThreadSafetyProbeIsCached)
{
    // Not timed, as this call may have to run the probe; only the repeat must finish within 50 ms.
    EXPECT_TRUE(KQCodecHelper::isCodecThreadSafe(QStringLiteral("apch")));
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(KQCodecHelper::isCodecThreadSafe(QStringLiteral("apch")));
    EXPECT_LT(timer.elapsed(), 50);
    // No encoder: the probe ends without an answer, NO after about a second, then NO at once.
    timer.restart();
    EXPECT_FALSE(KQCodecHelper::isCodecThreadSafe(QStringLiteral("zzzz")));
    EXPECT_GE(timer.elapsed(), 900);
    // Restarted so that the wait of about a second is not counted against the cached answer.
    timer.restart();
    EXPECT_FALSE(KQCodecHelper::isCodecThreadSafe(QStringLiteral("zzzz")));
    EXPECT_LT(timer.elapsed(), 50);
}

TEST(KQCodecHelper, CodecNames)
{
    struct Row
    {
        const char* code;
        const char* name;
    };
    const Row rows[] = {{"apch", "Apple ProRes 422 (HQ)"}, {"apco", "Apple ProRes 422 (Proxy)"},
                        {"ap4h", "Apple ProRes 4444"},     {"avc1", "H.264"},
                        {"jpeg", "Photo - JPEG"},          {"AVdn", "VC3/DNxHD"}};
    for (const Row& row : rows)
        EXPECT_EQ(KQCodecHelper::codecNameForFourLetterChar(QString::fromLatin1(row.code)), QString::fromUtf8(row.name))
            << row.code;
    EXPECT_TRUE(KQCodecHelper::codecNameForFourLetterChar(QStringLiteral("dvh5")));
    // A code of three characters has no name; it is not padded to match one of the known codes.
    EXPECT_FALSE(KQCodecHelper::codecNameForFourLetterChar(QStringLiteral("apc")));
    // value(0) yields a default pair for an empty list, so a missing description fails the
    // comparison and does not index out of range.
    EXPECT_EQ(KPCodecRegistry::pixelFormatDescription(kpFourCC("v216")).value(0).second, QStringLiteral("v216"));
}

} // namespace
