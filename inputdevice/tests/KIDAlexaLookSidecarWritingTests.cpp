// The look sidecar's writing side read back by the look-file reader, and the look effect
// template read back with xmllint.
#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "grading/model/formats/look/KXAlexaLookXMLFile.h"
#include "inputdevice/KIDAlexaFCPXFilterSidecarFile.h"
#include "inputdevice/KIDAlexaLookXMLSidecarFileWriter.h"
#include "inputdevice/KIDGradeSynchronizer.h"
#include "model/KXGrade.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPUserDefaults.h"
#include "utilities/colour/KUTriple.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// A look grade whose channels differ within each triple, so that swapped channels show up in a
// comparison. A call builds a new proxy with equal values, which is why tests can compare against
// a second kidLookProxy() instead of keeping the first.
std::shared_ptr<KIDAlexaLookGradeProxy> kidLookProxy()
{
    auto proxy = std::make_shared<KIDAlexaLookGradeProxy>();
    proxy->setSlope(KURGBTriple::tripleWithRed(1.25f, 0.5f, 1.0f));
    proxy->setOffset(KURGBTriple::tripleWithRed(-0.125f, 0.0f, 0.0625f));
    proxy->setPower(KURGBTriple::tripleWithRed(0.75f, 1.5f, 1.0f));
    proxy->setPrinterLights(KURGBTriple::tripleWithRed(0.0125f, -0.05f, 0.1f));
    proxy->setSaturation(0.8f);
    // One channel of 4096 16-bit entries, 8192 bytes in all. The entries fall from 4095 to 0, so a
    // curve read back in reverse or shifted differs from this one.
    QByteArray toneMap(4096 * 2, 0);
    auto* values = reinterpret_cast<quint16*>(toneMap.data());
    for (int i = 0; i < 4096; ++i)
        values[i] = quint16(4095 - i);
    proxy->setToneMapData(toneMap);
    proxy->setToneMapChannelCount(1);
    return proxy;
}

// ASSERT_TRUE leaves just this helper: a missing triple is recorded as a failure and not
// dereferenced, and the calling test goes on with its next check. The text in what tells which
// triple failed.
void kidExpectTriple(const std::shared_ptr<KURGBTriple>& triple, float red, float green, float blue, const char* what)
{
    ASSERT_TRUE(triple) << what;
    EXPECT_FLOAT_EQ(triple->red(), red) << what;
    EXPECT_FLOAT_EQ(triple->green(), green) << what;
    EXPECT_FLOAT_EQ(triple->blue(), blue) << what;
}

// The expression is wrapped in XPath's string(), so attribute values and counts both come back as
// plain text. An empty result can mean no match, or that xmllint failed or did not start.
QString kidXPath(const QString& path, const QString& expression)
{
    QProcess query;
    query.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), QStringLiteral("string(%1)").arg(expression), path});
    query.waitForFinished(30000);
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(KIDAlexaLookSidecarWriting, ALookProxyRoundTripsThroughTheReader)
{
    const QString path =
        QDir(KPFolders::makeTemporaryFolder(QStringLiteral("look"))).absoluteFilePath(QStringLiteral("a.xml"));
    ASSERT_TRUE(KIDAlexaLookXMLSidecarFileWriter(kidLookProxy()).writeToFile(path, true));
    const std::shared_ptr<KXAlexaLookXMLFile> look = KXAlexaLookXMLFile::lookWithPath(path);
    ASSERT_TRUE(look);
    EXPECT_FLOAT_EQ(look->saturation(), 0.8f);
    kidExpectTriple(look->slope(), 1.25f, 0.5f, 1.0f, "slope");
    kidExpectTriple(look->offset(), -0.125f, 0.0f, 0.0625f, "offset");
    kidExpectTriple(look->power(), 0.75f, 1.5f, 1.0f, "power");
    kidExpectTriple(look->printerLights(), 0.0125f, -0.05f, 0.1f, "printer lights");
    EXPECT_EQ(look->toneMapChannelCount(), 1);
    // The numbers above may differ by a few units in the last place, as EXPECT_FLOAT_EQ allows;
    // the tone map has to match byte for byte.
    EXPECT_EQ(look->toneMapData(), kidLookProxy()->toneMapData());
}

TEST(KIDAlexaLookSidecarWriting, ACDLProxyWritesItsCDLAndAShortToneMapIsLeftOut)
{
    auto cdl = std::make_shared<KIDExtendedCDLGradeProxy>();
    cdl->setSlope(KURGBTriple::tripleWithRed(1.1f, 1.2f, 1.3f));
    cdl->setOffset(KURGBTriple::tripleWithRed(0.01f, 0.02f, 0.03f));
    cdl->setPower(KURGBTriple::tripleWithRed(0.9f, 0.8f, 0.7f));
    std::shared_ptr<KXAlexaLookXMLFile> look = KIDAlexaLookXMLSidecarFileWriter(cdl).lookFile();
    kidExpectTriple(look->slope(), 1.1f, 1.2f, 1.3f, "slope");
    kidExpectTriple(look->offset(), 0.01f, 0.02f, 0.03f, "offset");
    kidExpectTriple(look->power(), 0.9f, 0.8f, 0.7f, "power");
    // A CDL proxy sets no printer lights, and the look has to answer with no triple at all instead
    // of one filled with zeros.
    EXPECT_FALSE(look->printerLights());

    // 100 bytes stand where one channel needs 8192, while the proxy still claims one channel. The
    // writer has to drop the map from the XML and bring the channel count down to 0 with it.
    auto shortMap = kidLookProxy();
    shortMap->setToneMapData(QByteArray(100, 1));
    look = KIDAlexaLookXMLSidecarFileWriter(shortMap).lookFile();
    EXPECT_EQ(look->toneMapChannelCount(), 0);
    EXPECT_FALSE(look->fileData().contains("ToneMapLut"));

    // The temporary folder exists but "missing" below it does not, so the write has to report
    // failure and not create the parent.
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("look"));
    EXPECT_FALSE(KIDAlexaLookXMLSidecarFileWriter(cdl).writeToFile(folder + QStringLiteral("/missing/a.xml"), true));
}

TEST(KIDAlexaLookSidecarWriting, TheLookTemplatePublishesTheEffectParameters)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        GTEST_SKIP() << "xmllint is not installed";
    KXLibraryFixture fixture;
    const KXGradeRef grade = XMManagedObjectContext::insertNewGradeWithName(fixture.context.get(), QStringLiteral("Day"),
                                                                            QStringLiteral("AlexaLookGrade"));
    const KXGradeRef cdl = XMManagedObjectContext::insertNewGradeWithName(fixture.context.get(), QStringLiteral("Cdl"),
                                                                          QStringLiteral("CDLGrade"));
    ASSERT_TRUE(grade && cdl);
    // Registered under the grade's uid before withGrade is called, because the template checked
    // below has to carry this proxy's values. The synchronizer is shared by the process, hence the
    // removal at the end.
    KIDGradeSynchronizer::sharedSynchronizer()->setGradeProxy(kidLookProxy(), grade->uid());
    EXPECT_FALSE(KIDAlexaFCPXFilterSidecarFile::withGrade(cdl)) << "only ALEXA look grades make look templates";
    const std::unique_ptr<KIDAlexaFCPXFilterSidecarFile> file = KIDAlexaFCPXFilterSidecarFile::withGrade(grade);
    ASSERT_TRUE(file);

    // With no stored setting, lookTemplatesPath has to give the default folder below application
    // support.
    KPUserDefaults::standardUserDefaults().removeObjectForKey(KIDAlexaFCPXFilterSidecarFile::lookTemplatesPathKey);
    const QString folder = KIDAlexaFCPXFilterSidecarFile::lookTemplatesPath();
    EXPECT_EQ(folder,
              KPFolders::applicationSupportDirectory() + QStringLiteral("/Motion Templates/Effects/Xandorack Looks"));
    // Slash, colon, blank and backslash each turn into an underscore, so "Day/Night: 1\2" becomes
    // "Day_Night__1_2", the double underscore coming from colon and blank. The folder and the file
    // in it take the same name.
    ASSERT_TRUE(file->writeAsTemplateWithName(QStringLiteral("Day/Night: 1\\2"), false));
    const QString path = folder + QStringLiteral("/Day_Night__1_2/Day_Night__1_2.moef");
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_FALSE(file->writeAsTemplateWithName(QStringLiteral("Day/Night: 1\\2"), false)) << "kept without overwriting";
    EXPECT_TRUE(file->writeAsTemplateWithName(QStringLiteral("Day/Night: 1\\2"), true));

    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    lint.waitForFinished(30000);
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
    // A sample of the parameters, matched by id: 10 is the saturation, 11 and 13 are the red and
    // blue printer lights, 14, 17 and 20 the red slope, offset and power, and 24 the cleaned name.
    // Numbers are written with five decimals, so 0.0125 reads "0.01250".
    const std::pair<int, const char*> values[] = {{10, "0.80000"}, {11, "0.01250"},       {13, "0.10000"},
                                                  {14, "1.25000"}, {17, "-0.12500"},      {20, "0.75000"},
                                                  {21, "1.50000"}, {24, "Day_Night__1_2"}};
    for (const auto& [id, value] : values)
        EXPECT_EQ(kidXPath(path, QStringLiteral("//parameter[@id='%1']/@value").arg(id)), QString::fromLatin1(value)) << id;
    EXPECT_EQ(kidXPath(path, QStringLiteral("count(//parameter[@published='1'])")), QStringLiteral("15"));
    // The tone map travels as base64 in one attribute; decoded, it has to give the proxy's 8192
    // bytes again.
    EXPECT_EQ(QByteArray::fromBase64(kidXPath(path, QStringLiteral("//parameter[@id='23']/@value")).toLatin1()),
              kidLookProxy()->toneMapData());
    // Takes the proxy out of the shared synchronizer, so it does not outlive this test.
    KIDGradeSynchronizer::sharedSynchronizer()->setGradeProxy(nullptr, grade->uid());
}
