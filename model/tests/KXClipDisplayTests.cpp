/*
 * Checks the texts and numbers that clips, user infos and processing infos derive from their
 * stored values for display. One function runs all these checks and returns the mismatches as
 * lines of text instead of asserting, so the same checks can run in this process and in a child
 * process started under a German locale. The child prints the lines, and its parent expects empty
 * output. A separate test covers how long a clip keeps its resolution texts once they have been
 * read.
 */
#include "model/KXLabelController.h"
#include "model/KXProcessingInfo.h"
#include "model/KXUserInfo.h"
#include "model/KXVideoClip.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/tests/main/KorvaneTestChild.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace {

// One clip of the table: the stored values set, then the expected answers by key (an invalid
// QVariant for "nothing").
struct KXDisplayCase
{
    // A QVariantMap iterates in key order, so values are set alphabetically and not as written in
    // the table: pixelHeight comes before pixelWidth. Attributes left out keep what a new clip
    // has.
    QVariantMap clipValues;
    // Only the keys listed are read and compared; a row says nothing about the others.
    QVariantMap expected;
};

// The shutter angle is shutter × frame rate × 360: 1/48 s at 24 fps gives 180°. The sensor rate
// takes precedence when set, so 0.02 s at 23.976 gives 172.6° although fps is 25. An unset sensor
// rate falls back to fps, while a stored 0 leaves no angle at all. Durations count frames: 1500 at
// 25 fps are 60 seconds, "1 min".
QList<KXDisplayCase> kxDisplayCases()
{
    const QVariant none;
    // Width 1920 is "HD" at either height, but width 720 needs the height to decide, and 486
    // matches neither name. An empty string means the clip answers with empty text, which is a
    // different result from none.
    return {
        {{{"pixelWidth", 1920}, {"pixelHeight", 1080}},
         {{"shortResolutionString", "HD"}, {"resolutionString", "1920x1080"}, {"wideResolutionString", "1920 x 1080"}}},
        {{{"pixelWidth", 1920}, {"pixelHeight", 800}}, {{"shortResolutionString", "HD"}}},
        {{{"pixelWidth", 2048}, {"pixelHeight", 1080}}, {{"shortResolutionString", "2k"}}},
        {{{"pixelWidth", 720}, {"pixelHeight", 576}}, {{"shortResolutionString", "PAL"}}},
        {{{"pixelWidth", 720}, {"pixelHeight", 480}}, {{"shortResolutionString", "NSTC"}}},
        {{{"pixelWidth", 720}, {"pixelHeight", 486}}, {{"shortResolutionString", ""}}},
        {{{"fps", 23.976}},
         {{"shortFpsString", "23.98"}, {"fpsNtsc", true}, {"roundedFps", 24}, {"shortSensorFpsString", "0"}}},
        {{{"fps", 29.97}}, {{"shortFpsString", "29.97"}, {"roundedFps", 30}}},
        {{{"fps", 25.0}}, {{"shortFpsString", "25"}, {"fpsNtsc", false}, {"roundedFps", 25}}},
        {{{"fps", 10000.0}}, {{"shortFpsString", ""}}},
        {{{"fps", 24.0}, {"shutter", 1.0 / 48}},
         {{"shutterDegree", 180.0f}, {"shutterLongString", "1/48s (20.8ms, 180.0° @ 24fps)"}}},
        {{{"fps", 25.0}, {"shutter", 0.01}},
         {{"shutterString", "1/100s"}, {"shutterMsString", "10.0ms"}, {"shutterDegree", 90.0f},
          {"shutterDegreeString", "90.0° @ 25fps"}}},
        {{{"fps", 25.0}, {"sensorFps", 0.0}, {"shutter", 0.01}},
         {{"shutterDegree", none}, {"shutterDegreeString", none}, {"shutterLongString", "1/100s (10.0ms)"}}},
        {{{"fps", 25.0}, {"sensorFps", 23.976}, {"shutter", 0.02}},
         {{"shutterDegreeString", "172.6° @ 23.98fps"}, {"shortSensorFpsString", "23.98"}}},
        {{{"fps", 25.0}, {"shutter", 0.0}}, {{"shutterString", none}, {"shutterMs", none}, {"shutterLongString", none}}},
        {{{"fStop", 0.0}}, {{"fStopString", none}}},
        {{{"fStop", 2.8}, {"whitepointKelvin", 5600.0}}, {{"fStopString", "ƒ2.8"}, {"whitepointKelvinString", "5600 K"}}},
        {{}, {{"fStopString", none}, {"whitepointKelvinString", none}, {"colorSpaceString", "Rec. 709"}}},
        {{{"colorSpace", 7}}, {{"colorSpaceString", none}}},
        {{{"colorSpace", -1}}, {{"colorSpaceString", none}}},
        {{{"colorSpace", 2}}, {{"colorSpaceString", "LogC with Film Style Matrix"}}},
        {{{"duration", 1500}, {"fps", 25.0}}, {{"roundedDurationString", "1 min"}}},
    };
}

QString kxDescribe(const QVariant& value)
{
    return value.isValid() ? value.toString() : QStringLiteral("(nothing)");
}

// The type of the expected value picks the comparison, so the way a literal is written in the
// table matters: 180.0f is compared with a tolerance, 24 by its text.
bool kxSameDisplayValue(const QVariant& actual, const QVariant& expected)
{
    if (!expected.isValid())
        return !actual.isValid();
    // Without this check an invalid answer would pass where "" is expected, because an invalid
    // QVariant also converts to an empty string.
    if (!actual.isValid())
        return false;
    if (expected.typeId() == QMetaType::Float)
        return qAbs(actual.toDouble() - expected.toDouble()) < 1e-4;
    // The type is checked as well, since a number or a text such as "true" would convert to the
    // same bool.
    if (expected.typeId() == QMetaType::Bool)
        return actual.toBool() == expected.toBool() && actual.typeId() == QMetaType::Bool;
    // Text comparison lets an integer in the table match an answer of another numeric type, as
    // long as both print alike.
    return actual.toString() == expected.toString();
}

// The mismatches of the whole table, the user info and the processing info, one per line.
QStringList kxDisplayMismatches()
{
    KXLibraryFixture library;
    QStringList out;
    for (const KXDisplayCase& c : kxDisplayCases()) {
        // Each row gets a new clip, so neither values nor resolution texts kept from an earlier
        // row can affect it.
        auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        for (auto it = c.clipValues.cbegin(); it != c.clipValues.cend(); ++it)
            clip->setValueForKey(it.value(), it.key());
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it) {
            const QVariant actual = clip->valueForKey(it.key());
            if (!kxSameDisplayValue(actual, it.value()))
                out.append(QStringLiteral("%1 of %2: %3, not %4")
                               .arg(it.key(), QVariant(c.clipValues).toString(), kxDescribe(actual),
                                    kxDescribe(it.value())));
        }
    }
    auto info = library.insert<KXUserInfo>(QStringLiteral("UserInfo"));
    // QString's comparison treats null and empty as equal, so a check that needs a null string
    // tests isNull itself.
    const auto expectText = [&out](const QString& what, const QString& actual, const QString& expected) {
        if (actual != expected)
            out.append(QStringLiteral("%1: %2, not %3").arg(what, actual, expected));
    };
    // The unset state has to be read before setFlag is called on this same object.
    expectText(QStringLiteral("flagString unset"), info->flagString(), QStringLiteral("Not Flagged"));
    expectText(QStringLiteral("flag image unset"), info->flagImageName(), QStringLiteral("flagoff.png"));
    info->setFlag(true);
    expectText(QStringLiteral("flagString"), info->flagString(), QStringLiteral("Flagged"));
    expectText(QStringLiteral("flag image"), info->flagImageName(), QStringLiteral("flagon.png"));
    info->setRating(4);
    expectText(QStringLiteral("ratingString"), info->ratingString(), QStringLiteral("Rating 4 of 5"));
    // The three labels cover the possible outcomes: 0 has a name but no colour, 3 has both, and 9
    // has neither.
    info->setLabel(0);
    if (info->labelColor())
        out.append(QStringLiteral("label 0 has a colour"));
    expectText(QStringLiteral("label 0"), info->labelString(), QStringLiteral("No Label"));
    info->setLabel(3);
    if (info->labelColor() != KPColor::calibratedRGB(0.932f, 0.904f, 0.202f, 1.0f))
        out.append(QStringLiteral("label 3 is not the yellow of the table"));
    expectText(QStringLiteral("label 3"), info->labelString(), QStringLiteral("Moderate Take"));
    info->setLabel(9);
    if (info->labelColor())
        out.append(QStringLiteral("label 9 has a colour"));
    expectText(QStringLiteral("label 9"), info->labelString(), QString());

    auto processing = library.insert<KXProcessingInfo>(QStringLiteral("ProcessingInfo"));
    // A value without a mode falls back to the neutral factor 1.0 and has no name.
    processing->setAnamorphic(3);
    if (processing->anamorphicFactor() != 1.0f || !processing->anamorphicModeString().isNull())
        out.append(QStringLiteral("anamorphic 3 has a factor or a name"));
    processing->setAnamorphic(1);
    processing->setFlip(3);
    if (processing->anamorphicFactor() != 1.3f)
        out.append(QStringLiteral("anamorphic 1 is not 1.3"));
    // The names are read through valueForKey here, so the key constants are tested along with the
    // texts.
    expectText(QStringLiteral("anamorphic 1"),
               processing->valueForKey(KXProcessingInfoKeyAnamorphicModeString).toString(), QStringLiteral("1.3x"));
    expectText(QStringLiteral("flip 3"), processing->valueForKey(KXProcessingInfoKeyFlipModeString).toString(),
               QStringLiteral("Flip Both"));
    processing->setFlip(-1);
    if (!processing->flipModeString().isNull())
        out.append(QStringLiteral("flip -1 has a name"));
    return out;
}

// Returns 0 even when there are mismatches, because the printed lines carry the result. Nothing
// else may be printed, as the parent compares the whole output.
KORVANE_TEST_CHILD(ClipDisplayValuesInTheUserLocale)
{
    std::printf("%s", qPrintable(kxDisplayMismatches().join(QLatin1Char('\n'))));
    return 0;
}

} // namespace

TEST(KXClipDisplay, ValuesOfTheTable)
{
    const QStringList mismatches = kxDisplayMismatches();
    EXPECT_TRUE(mismatches.isEmpty()) << mismatches.join(QLatin1Char('\n')).toStdString();
}

// A child process is used so that LC_ALL is already set when the program starts. German formatting
// would write 23,98 with a comma and so fail the table's texts.
TEST(KXClipDisplay, ValuesIgnoreAGermanLocale)
{
    if (!korvaneLocaleAvailable("de_DE.UTF-8"))
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed (locale-gen de_DE.UTF-8)";
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    const KorvaneChildResult result = korvaneRunTestChild(QStringLiteral("ClipDisplayValuesInTheUserLocale"), {}, environment);
    // The exit code is checked first, since a child that crashed before printing would also leave
    // the output empty.
    ASSERT_EQ(result.exitCode, 0) << result.output.constData();
    EXPECT_EQ(result.output, QByteArray()) << result.output.constData();
}

// Each resolution text is computed at its first read and then kept, even when the size changes or
// the context is saved.
TEST(KXClipDisplay, ResolutionTextsStayUntilTheClipTurnsIntoAFault)
{
    KXLibraryFixture library;
    auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    clip->setPixelWidth(1920);
    clip->setPixelHeight(1080);
    // These two reads fix the short and the plain text at the old size. The wide text is
    // deliberately not read yet, so it later shows the new width.
    ASSERT_EQ(clip->shortResolutionString(), QStringLiteral("HD"));
    ASSERT_EQ(clip->resolutionString(), QStringLiteral("1920x1080"));
    ASSERT_TRUE(library.context->save());
    clip->setPixelWidth(4096);
    EXPECT_EQ(clip->shortResolutionString(), QStringLiteral("HD"));
    EXPECT_EQ(clip->wideResolutionString(), QStringLiteral("4096 x 1080")); // first read now
    // The new width is saved before the clip becomes a fault, so that 4096 is what comes back from
    // the store when the texts are computed again.
    ASSERT_TRUE(library.context->save());
    library.context->refreshObject(clip, false);
    EXPECT_EQ(clip->shortResolutionString(), QStringLiteral("4K"));
    EXPECT_EQ(clip->resolutionString(), QStringLiteral("4096x1080"));
}
