// The effect-filter producers: numbers of the look and CDL grades, the Colorista II block and
// the tone map decoded by Python (uudecode, two keyed archives, nine little-endian floats), and
// nothing for a grade of another kind.
#include "app/exchange/formats/KXFCPFilterStringProducers.h"
#include "app/exchange/formats/tests/KXExchangeTestLibrary.h"
#include "grading/model/KIDExtendedCDLGradeProxy.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The bytes inside the two archives of a uuencoded parameter, as hex.
QString kxDecodeParameter(const QString& encoded)
{
    // The text has no line breaks to split on, so it is cut every 61 characters: a full uuencoded
    // line is one length character and 60 characters that carry 45 bytes. The joined bytes are a
    // property list whose first bytes object in $objects is again such an archive, and the first
    // bytes object of that one is the payload. It is printed as hex with no newline, so callers
    // can compare it directly.
    const QString script =
        QStringLiteral("import binascii, plistlib, sys\n"
                       "text = sys.argv[1]\n"
                       "raw = b''.join(binascii.a2b_uu(text[i:i + 61]) for i in range(0, len(text), 61))\n"
                       "def inner(data):\n"
                       "    objects = plistlib.loads(data)['$objects']\n"
                       "    return next(o for o in objects if isinstance(o, bytes))\n"
                       "print(inner(inner(raw)).hex(), end='')\n");
    QString error;
    const QString out = kxRunPython(script, {encoded}, &error);
    // A failed expectation does not leave the helper. The empty result goes back to the caller,
    // whose own comparison then fails too, while the Python error is already in the test log.
    EXPECT_FALSE(out.isEmpty()) << error.toStdString();
    return out;
}

QString kxParameterValue(const QString& filter, const QString& parameterID)
{
    // The identifier is escaped so that its characters match literally. The CDATA wrapper is
    // optional and stays outside the capture, and the lazy group stops at the first closing value
    // tag. The dot must match line breaks as well, because an encoded value can run over several
    // lines.
    const QRegularExpression value(QStringLiteral("<parameterid>%1</parameterid>\\s*<name>[^<]*</name>\\s*<value>\\s*"
                                                  "(?:<!\\[CDATA\\[)?(.*?)(?:\\]\\]>)?\\s*</value>")
                                       .arg(QRegularExpression::escape(parameterID)),
                                   QRegularExpression::DotMatchesEverythingOption);
    // A filter without the parameter gives a null string here, so a comparison with an expected
    // number fails instead of passing by chance.
    return value.match(filter).captured(1);
}

} // namespace

TEST(KXFCPFilterStringProducers, TheLookFilterCarriesTheGradesNumbersAndToneMap)
{
    KXExchangeTestLibrary library;
    KXKorvaneAlexaTavrelFilterStringProducer producer;
    const std::optional<QString> text = producer.filterStringForVideoVersion(*library.versions[1]);
    // Stops the test before the optional is dereferenced below.
    ASSERT_TRUE(text);
    EXPECT_EQ(kxParameterValue(*text, QStringLiteral("input_2")), QStringLiteral("0.500000"));
    EXPECT_EQ(kxParameterValue(*text, QStringLiteral("input_3")), QStringLiteral("0.000000"));
    EXPECT_EQ(kxParameterValue(*text, QStringLiteral("input_4")), QStringLiteral("-0.500000"));
    EXPECT_EQ(kxParameterValue(*text, QStringLiteral("input_1")), QStringLiteral("1.000000"));
    // A CDATA section cannot contain its own end mark, so such a mark in the value is split over
    // two sections. The split has to be undone before decoding: one extra character would shift
    // all later 61-character slices.
    const QString lut =
        kxParameterValue(*text, QStringLiteral("input_23")).replace(QStringLiteral("]]]]><![CDATA[>"), QStringLiteral("]]>"));
    EXPECT_EQ(kxDecodeParameter(lut), QString::fromLatin1(library.toneMap.toHex()));
    EXPECT_EQ(producer.filterStringForVideoVersion(*library.versions[1]), text); // the template is untouched

    library.lookProxy->setToneMapData(QByteArray());
    const std::optional<QString> without = producer.filterStringForVideoVersion(*library.versions[1]);
    ASSERT_TRUE(without);
    // An empty tone map takes the whole parameter out of the filter; it does not leave an empty
    // value behind. The next check makes sure that no placeholder of the template survives either.
    EXPECT_FALSE(without->contains(QStringLiteral("input_23")));
    EXPECT_FALSE(without->contains(QStringLiteral("%%_")));
    // No grade, or a grade of another kind: nothing.
    EXPECT_FALSE(producer.filterStringForVideoVersion(*library.versions[0]));
    KIDExtendedCDLGradeProxy cdl;
    EXPECT_FALSE(producer.filterStringForGradeProxy(&cdl));
}

TEST(KXFCPFilterStringProducers, CDLGradesBecomeColoristaAndLiftGammaGain)
{
    KIDExtendedCDLGradeProxy cdl;
    // Only the offset departs from neutral, with a different value per channel, so a swapped
    // channel or a mix-up with power or slope shows in the numbers below.
    cdl.setOffset(KURGBTriple::tripleWithRed(0.0f, 0.1f, -0.1f));
    cdl.setPower(KURGBTriple::tripleWithRed(1.0f, 1.0f, 1.0f));
    cdl.setSlope(KURGBTriple::tripleWithRed(1.0f, 1.0f, 1.0f));
    const std::optional<QString> colorista = KXColoristaIIFilterStringProducer().filterStringForGradeProxy(&cdl);
    ASSERT_TRUE(colorista);
    EXPECT_EQ(kxParameterValue(*colorista, QStringLiteral("primarySaturation")), QStringLiteral("1.000000"));
    QString block = kxParameterValue(*colorista, QStringLiteral("primary3Way"));
    // The ampersand entity is decoded last. Decoded first, an escaped "&amp;lt;" would turn into
    // "&lt;" and then wrongly into "<".
    block.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&#x27;"), QStringLiteral("'"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    // The format asks for exactly nine little-endian floats, 36 bytes. A payload of another length
    // makes unpack raise, and the comparison then fails. Six decimals hide the rounding of values
    // such as 0.1f.
    const QString floats = kxRunPython(
        QStringLiteral("import struct, sys\n"
                       "print(' '.join('%.6f' % v for v in struct.unpack('<9f', bytes.fromhex(sys.argv[1]))), end='')\n"),
        {kxDecodeParameter(block)});
    // The first three numbers are the offset added to 1: 0, 0.1 and -0.1 become 1.0, 1.1 and 0.9.
    // The other six stay at the neutral 1.
    EXPECT_EQ(floats, QStringLiteral("1.000000 1.100000 0.900000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000"));

    const std::optional<QString> lgg = KXKorvaneLGGFilterStringProducer().filterStringForGradeProxy(&cdl);
    ASSERT_TRUE(lgg);
    // Here the offset is written as it is, without the added 1 of the Colorista block: green 0.1
    // and blue -0.1.
    EXPECT_EQ(kxParameterValue(*lgg, QStringLiteral("input_2")), QStringLiteral("0.100000"));
    EXPECT_EQ(kxParameterValue(*lgg, QStringLiteral("input_3")), QStringLiteral("-0.100000"));
    EXPECT_EQ(kxParameterValue(*lgg, QStringLiteral("input_9")), QStringLiteral("1.000000"));
    KIDAlexaLookGradeProxy look;
    EXPECT_FALSE(KXColoristaIIFilterStringProducer().filterStringForGradeProxy(&look));
    EXPECT_FALSE(KXKorvaneLGGFilterStringProducer().filterStringForGradeProxy(&look));
    // The log-to-video filters are their templates.
    EXPECT_TRUE(KXKorvaneSLumbrelFilterStringProducer().filterStringForGradeProxy(nullptr).value_or(QString()).contains(
        QStringLiteral("com.korvane.fxplug.sony.slog2video")));
}
