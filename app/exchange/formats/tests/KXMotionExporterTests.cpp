// The Motion project writer: the element fragments and their checks, the filters made from grade
// parameters, and whole projects for versions of the exchange test library read back with
// xmllint (well-formedness, XPath) and python3's urllib.
#include "app/exchange/formats/KXMotionExporter.h"
#include "app/exchange/formats/tests/KXExchangeTestLibrary.h"
#include "platform/core/KPException.h"
#include "utilities/colour/KUColorSpaceController.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// string() turns the first match, or the number from count(), into text, and gives an empty string
// when nothing matches. Trimming removes the newline after the value, so spaces at its ends do not
// count here.
QString kxMotionXPath(const QString& path, const QString& expression)
{
    QProcess query;
    query.start(QStandardPaths::findExecutable(QStringLiteral("xmllint")),
                {QStringLiteral("--xpath"), QStringLiteral("string(%1)").arg(expression), path});
    query.waitForFinished(30000);
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

// The exit status is checked as well, because the exit code of a crashed process means nothing.
bool kxMotionLints(const QString& path)
{
    QProcess lint;
    lint.start(QStandardPaths::findExecutable(QStringLiteral("xmllint")), {QStringLiteral("--noout"), path});
    lint.waitForFinished(30000);
    return lint.exitStatus() == QProcess::NormalExit && lint.exitCode() == 0;
}

// Returns the reason of the exception the body raises, or a null string when it raises none. A
// null string equals "" in a comparison, so a table can list a valid call with an empty reason.
// Other exception types pass through and fail the test.
QString kxMotionReason(const std::function<void()>& body)
{
    try {
        body();
    } catch (const KPException& exception) {
        EXPECT_EQ(exception.name(), KPInvalidArgumentException);
        return exception.reason();
    }
    return QString();
}

// Nine values rising from 0.25 in steps of 0.125: inputLiftR is 0.25 and inputGainB is 0.25 +
// 0.125 * 8 = 1.25. A float holds all of them exactly, so their printed text can be compared digit
// by digit.
QVariantMap kxMotionLiftGammaGain()
{
    QVariantMap parameters;
    const char* keys[] = {"inputLiftR",  "inputLiftG", "inputLiftB", "inputGammaR", "inputGammaG",
                          "inputGammaB", "inputGainR", "inputGainG", "inputGainB"};
    for (int i = 0; i < 9; ++i)
        parameters.insert(QString::fromLatin1(keys[i]), QVariant(0.25f + 0.125f * i));
    return parameters;
}

// The first filter case has four bad arguments and expects the complaint about the name, which
// fixes the name as the first check. The last case is valid and must raise nothing.
TEST(KXMotionXMLElements, RaiseForMissingNamesAndZeroIdentifiers)
{
    const KUColor grey(0.5, 0.25, 1, 1);
    struct Case
    {
        std::function<void()> make;
        const char* reason;
    } cases[] = {
        {[] { KXMotionXMLParameter(QString(), 1); }, "Motion XML parameter name must not be nil"},
        {[] { KXMotionXMLParameter(QStringLiteral("p"), 0); }, "Motion XML parameter identifier must not be 0"},
        {[] { KXMotionXMLSimpleParameter(QStringLiteral("p"), 1, QString()); },
         "Motion XML parameter value must not be nil"},
        {[] { KXMotionXMLColorParameter(QStringLiteral("c"), 1, nullptr); },
         "Motion XML color parameter color value must not be nil"},
        {[] { KXMotionXMLFilter(QString(), QString(), QString(), 0); }, "Motion XML filter name must not be nil"},
        {[] { KXMotionXMLFilter(QStringLiteral("f"), QString(), QStringLiteral("p"), 2); },
         "Motion XML filter identifier must not be nil"},
        {[] { KXMotionXMLFilter(QStringLiteral("f"), QStringLiteral("1"), QString(), 2); },
         "Motion XML filter pluginName must not be nil"},
        {[] { KXMotionXMLFilter(QStringLiteral("f"), QStringLiteral("1"), QStringLiteral("p"), 0); },
         "Motion XML filter factoryIdentifier must not be 0"},
        {[&] { KXMotionXMLColorParameter(QStringLiteral("c"), 1, &grey); }, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kxMotionReason(c.make), QString::fromLatin1(c.reason));
}

// The fragment is compared as a whole, tabs included: the baseFlags line has no indent, and the
// colour's components stand at the same depth as the parameter around them. The version, the
// offset and the flags are not set here, so they come from the writer itself. The "&" must come
// out escaped.
TEST(KXMotionXMLElements, RenderTheirFragments)
{
    const KUColor colour(0.5, 0.25, 1, 1);
    auto tint = std::make_shared<KXMotionXMLColorParameter>(QStringLiteral("Tint & tone"), 7, &colour);
    KXMotionXMLFilter filter(QStringLiteral("F"), QStringLiteral("10077"), QStringLiteral("PLUG"), 2);
    filter.setInPoint(3);
    filter.setOutPoint(40);
    filter.setParameters(
        {std::make_shared<KXMotionXMLSimpleParameter>(QStringLiteral("Amount"), 2, QStringLiteral("1")), tint});
    EXPECT_EQ(filter.stringValue(),
              QStringLiteral("\t\t\t<filter name=\"F\" id=\"10077\" factoryID=\"2\" pluginName=\"PLUG\" version=\"4\">\n"
                             "\t\t\t\t<timing in=\"3\" out=\"40\" offset=\"0\"/>\n"
                             "<baseFlags>16</baseFlags>\n"
                             "\t\t\t\t<parameter name=\"Amount\" id=\"2\" value=\"1\"/>\n"
                             "\t\t\t\t<parameter name=\"Tint &amp; tone\" id=\"7\" flags=\"4176\">\n"
                             "\t\t\t\t<parameter name=\"Red\" id=\"1\" value=\"0.500000\"/>\n"
                             "\t\t\t\t<parameter name=\"Green\" id=\"2\" value=\"0.250000\"/>\n"
                             "\t\t\t\t<parameter name=\"Blue\" id=\"3\" value=\"1.000000\"/>\n"
                             "\t\t\t\t<parameter name=\"Opacity\" id=\"4\" value=\"1.000000\"/>\n"
                             "\t\t\t\t</parameter>\n"
                             "\t\t\t</filter>\n"));
    // The base parameter has nothing of its own to render and returns a null string, not just an
    // empty one.
    EXPECT_TRUE(KXMotionXMLParameter(QStringLiteral("base"), 1).stringValue().isNull());
    // The components have six decimals as in the fragment above. The gamma is added by the
    // function, since the colour was made without one.
    const QVariantMap colourParameters = KXMotionSetup::paramDictionaryForColor(colour);
    EXPECT_EQ(colourParameters.value(QStringLiteral("Green")).toString(), QStringLiteral("0.250000"));
    EXPECT_EQ(colourParameters.value(QStringLiteral("Gamma")).toString(), QStringLiteral("2.2"));
}

TEST(KXMotionSetup, ChoosesTheFiltersFromTheGradeParameters)
{
    // One saturation value is enough for a filter of its own. The value 1.0 is still written, as
    // "1".
    QVariantMap saturationOnly{{QStringLiteral("inputSaturation"), QVariant(1.0)}};
    QList<KXMotionXMLFilterRef> filters = KXMotionSetup::filtersForParameters(saturationOnly, 0, 10);
    ASSERT_EQ(filters.size(), 1);
    EXPECT_EQ(filters[0]->name(), QStringLiteral("Color Controls"));
    EXPECT_TRUE(filters[0]->stringValue().contains(QStringLiteral("name=\"Saturation\" id=\"2\" value=\"1\"")));

    // The lift, gamma and gain filter needs all nine values. With one missing, none is made from
    // the other eight.
    QVariantMap eight = kxMotionLiftGammaGain();
    eight.remove(QStringLiteral("inputGainB"));
    EXPECT_TRUE(KXMotionSetup::filtersForParameters(eight, 0, 10).isEmpty());

    QVariantMap both = kxMotionLiftGammaGain();
    // 0.8f has no exact binary form and would read 0.800000011920929 as a double printed in full.
    // The project must carry the short "0.8".
    both.insert(QStringLiteral("inputSaturation"), QVariant(0.8f));
    filters = KXMotionSetup::filtersForParameters(both, 5, 9);
    // The order matters: saturation comes first, then lift, gamma and gain. The identifiers of the
    // second filter's values start at 2, so the ninth, GainB, has 2 + 8 = 10.
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(filters[0]->name(), QStringLiteral("Color Controls"));
    EXPECT_TRUE(filters[0]->stringValue().contains(QStringLiteral("value=\"0.8\"")));
    EXPECT_EQ(filters[1]->name(), QStringLiteral("KorvaneLGG"));
    EXPECT_TRUE(filters[1]->stringValue().contains(QStringLiteral("name=\"LiftR\" id=\"2\" value=\"0.250000\"")));
    EXPECT_TRUE(filters[1]->stringValue().contains(QStringLiteral("name=\"GainB\" id=\"10\" value=\"1.250000\"")));

    // Only an extension in the last part of the path is replaced. The dot in the folder "b.c" is
    // left alone, and a movie without an extension gets ".motn" appended.
    EXPECT_EQ(KXMotionSetup::projectPathForMoviePath(QStringLiteral("/a/b.c/clip.mov")), QStringLiteral("/a/b.c/clip.motn"));
    EXPECT_EQ(KXMotionSetup::projectPathForMoviePath(QStringLiteral("/a/b.c/clip")), QStringLiteral("/a/b.c/clip.motn"));
}

// GoogleTest makes a new object of this class for each test, so changes to clips and versions do
// not carry over.
class KXMotionProjectTest : public ::testing::Test
{
protected:
    KXExchangeTestLibrary library;
};

TEST_F(KXMotionProjectTest, WritesAProjectBesideTheMovie)
{
    const KXVideoVersionRef version = library.versions[0];
    version->videoClip()->setPixelWidth(1920);
    version->videoClip()->setPixelHeight(1080);
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("motion out"));
    // The "&" has to be escaped for XML, the space and the "%" for a URL. The name passes through
    // both, and the last check of this test undoes them again.
    const QString movie = folder + QStringLiteral("/R&D 100%.mov");
    // An older project of that name is replaced.
    kxWriteTemporaryFile(QStringLiteral("unused"), QString());
    QFile old(folder + QStringLiteral("/R&D 100%.motn"));
    old.open(QIODevice::WriteOnly);
    old.write("old");
    old.close();
    QString error;
    // The function passed last supplies the grade parameters in place of the factory's, so the
    // filter to expect is known.
    const QString path = KXMotionSetup::createMotionSetupForVersion(
        *version, movie, &error, [](const KXVideoVersion&) { return kxMotionLiftGammaGain(); });
    ASSERT_EQ(path, folder + QStringLiteral("/R&D 100%.motn")) << error.toStdString();
    ASSERT_TRUE(kxMotionLints(path));
    // No saturation is supplied, so the lift, gamma and gain filter is the only one, and the
    // unnamed "//filter" queries below mean this one.
    EXPECT_EQ(kxMotionXPath(path, QStringLiteral("//filter[@name='KorvaneLGG']/@id")), QStringLiteral("10075"));
    EXPECT_EQ(kxMotionXPath(path, QStringLiteral("count(//filter[@name='Color Controls'])")), QStringLiteral("0"));
    EXPECT_EQ(kxMotionXPath(path, QStringLiteral("//filter/timing/@in")), QStringLiteral("0"));
    EXPECT_EQ(kxMotionXPath(path, QStringLiteral("//filter/timing/@out")), QStringLiteral("48"));
    EXPECT_EQ(kxMotionXPath(path, QStringLiteral("//playRange/@in")), QStringLiteral("0"));
    EXPECT_EQ(kxMotionXPath(path, QStringLiteral("//sceneSettings/frameRate")), QStringLiteral("24"));
    EXPECT_EQ(kxMotionXPath(path, QStringLiteral("//sceneSettings/width")), QStringLiteral("1920"));
    EXPECT_EQ(kxMotionXPath(path, QStringLiteral("//clip/@name")), QStringLiteral("A001C001"));
    const QString url = kxMotionXPath(path, QStringLiteral("//clip/pathURL"));
    EXPECT_TRUE(url.startsWith(QStringLiteral("file:///"))) << url.toStdString();
    EXPECT_EQ(
        kxRunPython(QStringLiteral("import sys, urllib.parse; print(urllib.parse.unquote(sys.argv[1][7:]))"), {url}).trimmed(),
        movie);
}

// With a duration of 0 the clip's timing ends at 0 - 1 = -1, while the footage's out is expected
// to be 1. The play range follows the version's points, 4 and 20, and not the duration.
TEST_F(KXMotionProjectTest, WritesTheDurationBoundsAndTheFactoryGrade)
{
    const KXVideoVersionRef version = library.versions[2];
    version->videoClip()->setDuration(0);
    version->setInPoint(4);
    version->setOutPointInclusive(20);
    const QString movie = KPFolders::makeTemporaryFolder(QStringLiteral("motion")) + QStringLiteral("/clip.mov");
    // No function is passed this time, so the parameters come from the filter factory, and the
    // error text is left out as well.
    const QString path = KXMotionSetup::createMotionSetupForVersion(*version, movie);
    ASSERT_FALSE(path.isEmpty());
    ASSERT_TRUE(kxMotionLints(path));
    EXPECT_EQ(kxMotionXPath(path, QStringLiteral("//clip/timing/@out")), QStringLiteral("-1"));
    EXPECT_EQ(kxMotionXPath(path, QStringLiteral("//footage/timing/@out")), QStringLiteral("1"));
    EXPECT_EQ(kxMotionXPath(path, QStringLiteral("//playRange/@in")), QStringLiteral("4"));
    EXPECT_EQ(kxMotionXPath(path, QStringLiteral("//playRange/@out")), QStringLiteral("20"));
    EXPECT_EQ(kxMotionXPath(path, QStringLiteral("//sceneSettings/frameRate")), QStringLiteral("25"));
    // The filters are the factory's own parameters for the version.
    const QVariantMap parameters = KXMotionSetup::filterFactoryParameters(*version);
    // The filters are made again with the version's own points. The test compares their number
    // with the project's and so does not depend on how many the factory's parameters lead to.
    const QList<KXMotionXMLFilterRef> filters = KXMotionSetup::filtersForParameters(parameters, 4, 20);
    EXPECT_EQ(kxMotionXPath(path, QStringLiteral("count(//filter)")), QString::number(filters.size()));
    // The factory need not supply lift values. Where it does, the project must hold the value as a
    // float with six decimals, as in the fragments above.
    if (parameters.contains(QStringLiteral("inputLiftR"))) {
        EXPECT_EQ(kxMotionXPath(path, QStringLiteral("//parameter[@name='LiftR']/@value")),
                  QString::number(parameters.value(QStringLiteral("inputLiftR")).toFloat(), 'f', 6));
    }
}

// The folder does not exist, so the project cannot be written. The caller learns this from the
// empty path and finds the cause in the error text.
TEST_F(KXMotionProjectTest, AnUnwritableFolderIsReported)
{
    QString error;
    const QString path = KXMotionSetup::createMotionSetupForVersion(*library.versions[0],
                                                                    QStringLiteral("/nonexistent/folder/clip.mov"), &error);
    EXPECT_TRUE(path.isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
