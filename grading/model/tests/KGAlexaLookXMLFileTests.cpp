// ALEXA look files: written and read back (checked by xmllint, under a German locale too), the
// reader's cases on hand-written documents, and documents that must not reach files, the network
// or unbounded memory.

#include "grading/model/formats/look/KXAlexaLookXMLFile.h"
#include "grading/model/tests/KGLogCapture.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPLog.h"
#include "utilities/colour/KUTriple.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTcpServer>
#include <clocale>
#include <cmath>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Packs the values as 16-bit integers in the machine's byte order, two bytes each, so the default
// count gives 8192 bytes. quint16 wraps above 65535; the ramps used here stay at or below 8190.
QByteArray toneMapBytes(const std::function<int(int)>& value, int count = 4096)
{
    QByteArray data;
    for (int i = 0; i < count; ++i) {
        const quint16 v = quint16(value(i));
        data.append(reinterpret_cast<const char*>(&v), 2);
    }
    return data;
}

QString xmllint(const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("xmllint"), arguments);
    // This is also false when the program could not be started. exitCode is then left as it was,
    // which is why the caller starts it at −1 and not at 0.
    if (!process.waitForFinished(60000))
        return QStringLiteral("<xmllint did not finish>");
    if (exitCode)
        *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString fiveDecimals(float a, float b, float c)
{
    return QString::asprintf("%.5f %.5f %.5f", a, b, c);
}

void expectTriple(const std::shared_ptr<KURGBTriple>& triple, float r, float g, float b, const char* what)
{
    // The assertion returns from this helper alone, keeping the lines below from using a null
    // pointer; the calling test carries on. The tolerance 5e-6 is half a unit of the fifth
    // decimal, the most that writing five decimals can lose.
    ASSERT_TRUE(triple) << what;
    EXPECT_NEAR(triple->red(), r, 5e-6) << what;
    EXPECT_NEAR(triple->green(), g, 5e-6) << what;
    EXPECT_NEAR(triple->blue(), b, 5e-6) << what;
}

struct RoundTripRow
{
    const char* name;
    float saturation;
    float lights[3], slope[3], offset[3], power[3];
    // The number doubles as the factor of the ramp in lookOfRow, so 2 gives entry i the value 2 *
    // i, up to 2 * 4095 = 8190.
    int toneMap; // 0 none, 1 a ramp, 2 a ramp reaching 8190 (values above 4095)
};

const RoundTripRow kRoundTripRows[] = {
    {"warm, no tone map", 0.85f, {-0.1f, 0.0f, 0.05f}, {1.2f, 1.0f, 0.9f}, {0.02f, -0.01f, 0.0f}, {0.9f, 1.0f, 1.1f}, 0},
    {"warm, tone map", 0.85f, {-0.1f, 0.0f, 0.05f}, {1.2f, 1.0f, 0.9f}, {0.02f, -0.01f, 0.0f}, {0.9f, 1.0f, 1.1f}, 1},
    {"tone map above 4095", 1.0f, {0.2f, -0.2f, 0.0f}, {0.5f, 2.0f, 1.0f}, {-0.5f, 0.5f, 0.0f}, {2.0f, 0.5f, 1.0f}, 2},
};

std::shared_ptr<KXAlexaLookXMLFile> lookOfRow(const RoundTripRow& row)
{
    auto look = std::make_shared<KXAlexaLookXMLFile>();
    // EXPECT is used because an ASSERT cannot return from a function that has a result.
    EXPECT_TRUE(look->init());
    look->setSaturation(row.saturation);
    look->setPrinterLights(KURGBTriple::tripleWithRed(row.lights[0], row.lights[1], row.lights[2]));
    look->setSlope(KURGBTriple::tripleWithRed(row.slope[0], row.slope[1], row.slope[2]));
    look->setOffset(KURGBTriple::tripleWithRed(row.offset[0], row.offset[1], row.offset[2]));
    look->setPower(KURGBTriple::tripleWithRed(row.power[0], row.power[1], row.power[2]));
    if (row.toneMap) {
        const int scale = row.toneMap;
        look->setToneMapData(toneMapBytes([scale](int i) { return i * scale; }));
        look->setToneMapChannelCount(1);
    }
    return look;
}

} // namespace

// Has xmllint check the written file before the look reader sees it. A mistake that writer and
// reader share would survive a plain round trip, but not the comparison with xmllint's answers.
TEST(KXAlexaLookXMLFile, RoundTripsATableOfLooksCheckedByXmllint)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("looks"));
    for (const RoundTripRow& row : kRoundTripRows) {
        SCOPED_TRACE(row.name);
        // The rows share one path, so from the second row on the write also has to replace an
        // existing file.
        const QString path = folder + QStringLiteral("/look.xml");
        ASSERT_TRUE(lookOfRow(row)->writeToFile(path, true));
        int code = -1;
        xmllint({QStringLiteral("--noout"), path}, &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(xmllint({QStringLiteral("--xpath"), QStringLiteral("string(//SOPNode/Slope)"), path}),
                  fiveDecimals(row.slope[0], row.slope[1], row.slope[2]));
        EXPECT_EQ(xmllint({QStringLiteral("--xpath"), QStringLiteral("string(//PrinterLight)"), path}),
                  fiveDecimals(row.lights[0], row.lights[1], row.lights[2]));
        // A look without a tone map must leave the element out altogether, not write an empty one.
        EXPECT_EQ(xmllint({QStringLiteral("--xpath"), QStringLiteral("count(//ToneMapLut)"), path}),
                  row.toneMap ? QStringLiteral("1") : QStringLiteral("0"));

        const auto read = KXAlexaLookXMLFile::lookWithPath(path);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->path(), path);
        EXPECT_NEAR(read->saturation(), row.saturation, 5e-6);
        expectTriple(read->printerLights(), row.lights[0], row.lights[1], row.lights[2], "printer lights");
        expectTriple(read->slope(), row.slope[0], row.slope[1], row.slope[2], "slope");
        expectTriple(read->offset(), row.offset[0], row.offset[1], row.offset[2], "offset");
        expectTriple(read->power(), row.power[0], row.power[1], row.power[2], "power");
        if (!row.toneMap) {
            EXPECT_EQ(read->toneMapChannelCount(), 0);
            EXPECT_TRUE(read->toneMapData().isEmpty());
            continue;
        }
        EXPECT_EQ(read->toneMapChannelCount(), 1);
        // The size is asserted before the loop, because toneMap() is a bare pointer and the loop
        // reads 4096 entries from it.
        ASSERT_EQ(read->toneMapData().size(), 8192);
        // In the doubled ramp, entry 2047 comes back as 4094 and entry 2048, which was 4096, as
        // 4095. ToneMapLinesOfEveryForm reads values up to 65535 uncut, so this cut belongs to the
        // way into the file.
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ(read->toneMap()[i], std::min(i * row.toneMap, 4095)) << "entry " << i;
        EXPECT_TRUE(read->description().contains(QStringLiteral("tonemap: 1 channels")));
    }
}

TEST(KXAlexaLookXMLFile, WritesAndReadsTheCLocaleUnderAGermanLocale)
{
    // The name is copied into a string because later setlocale calls may overwrite the buffer that
    // the returned pointer refers to.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    const QLocale savedDefault;
    // The C locale governs printf and strtod, QLocale's default governs Qt's own conversions; both
    // are switched, so that neither route can slip a decimal comma into the file.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    // An EXPECT and not an ASSERT, since leaving the test here would skip the lines that restore
    // the locale.
    EXPECT_STREQ(probe, "0,5") << "the German locale is in force";

    const QString path = KPFolders::makeTemporaryFolder(QStringLiteral("looks")) + QStringLiteral("/de.xml");
    const bool written = lookOfRow(kRoundTripRows[0])->writeToFile(path, false);
    const auto read = KXAlexaLookXMLFile::lookWithPath(path);
    // Both locales are restored before the first assertion on the results. A failed ASSERT returns
    // at once and would otherwise leave the German locale to the tests that follow.
    std::setlocale(LC_ALL, saved.c_str());
    QLocale::setDefault(savedDefault);

    ASSERT_TRUE(written);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("<Saturation>0.85000</Saturation>")) << text.constData();
    EXPECT_FALSE(text.contains("0,85000"));
    EXPECT_TRUE(text.contains("<PrinterLight>-0.10000 0.00000 0.05000</PrinterLight>"));
    ASSERT_TRUE(read);
    EXPECT_NEAR(read->saturation(), 0.85f, 5e-6);
    expectTriple(read->slope(), 1.2f, 1.0f, 0.9f, "slope read under the German locale");
}

TEST(KXAlexaLookXMLFile, WritesTheFileOfTheFormatLineByLine)
{
    auto look = std::make_shared<KXAlexaLookXMLFile>();
    ASSERT_TRUE(look->init());
    look->setSaturation(1.0f);
    look->setSlope(KURGBTriple::tripleWithRed(1.0f, 1.0f, 1.0f));
    // Unset triples are written as zeros; a tone map of other than 4096 values is not written.
    look->setToneMapData(toneMapBytes([](int i) { return i; }, 1000));
    look->setToneMapChannelCount(1);
    // Compared byte for byte, tabs and line ends included, so a change in layout fails here even
    // if the XML means the same. The 1000-value map set above leaves no trace in the text.
    EXPECT_EQ(look->fileData(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                           "<adicam version=\"1.0\" camera=\"alexa\">\n"
                                           "\t<Saturation>1.00000</Saturation>\n"
                                           "\t<PrinterLight>0.00000 0.00000 0.00000</PrinterLight>\n"
                                           "\t<SOPNode>\n"
                                           "\t\t<Slope>1.00000 1.00000 1.00000</Slope>\n"
                                           "\t\t<Offset>0.00000 0.00000 0.00000</Offset>\n"
                                           "\t\t<Power>0.00000 0.00000 0.00000</Power>\n"
                                           "\t</SOPNode>\n"
                                           "</adicam>\n"));
    // The same look now gets the full 4096 values, and the element appears directly before
    // SOPNode. The channel count set earlier still holds.
    look->setToneMapData(toneMapBytes([](int i) { return i; }));
    const QByteArray withMap = look->fileData();
    EXPECT_TRUE(withMap.contains("\t<ToneMapLut rows=\"4096\" cols=\"1\">\n\t\t0\n\t\t1\n"));
    EXPECT_TRUE(withMap.contains("\t\t4095\n\t</ToneMapLut>\n\t<SOPNode>\n"));
}

TEST(KXAlexaLookXMLFile, AFailedWriteReportsAndLeavesTheOldFile)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("looks"));
    KGLogCapture log;
    auto look = std::make_shared<KXAlexaLookXMLFile>();
    ASSERT_TRUE(look->init());
    // The folder "missing" does not exist and must not be created. Both values of the second
    // argument are tried, as each must fail and return false.
    EXPECT_FALSE(look->writeToFile(folder + QStringLiteral("/missing/look.xml"), true));
    EXPECT_FALSE(look->writeToFile(folder + QStringLiteral("/missing/look.xml"), false));
    EXPECT_TRUE(log.text().contains(QStringLiteral("ERROR: Couldn't write ")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/missing/look.xml")));
}

TEST(KXAlexaLookXMLFile, EmptyLooksAndUnreadableInput)
{
    auto empty = std::make_shared<KXAlexaLookXMLFile>();
    ASSERT_TRUE(empty->init());
    EXPECT_EQ(empty->saturation(), 0.0f);
    EXPECT_FALSE(empty->printerLights() || empty->slope() || empty->offset() || empty->power());
    EXPECT_EQ(empty->toneMapChannelCount(), 0);
    EXPECT_EQ(empty->toneMap(), nullptr);
    // Empty data and an empty path are not errors: both give a look, in contrast to the missing
    // file below, which gives null.
    ASSERT_TRUE(KXAlexaLookXMLFile::lookWithData(QByteArray()));
    EXPECT_TRUE(KXAlexaLookXMLFile::lookWithPath(QString()));

    KGLogCapture log;
    const QString missing = KPFolders::makeTemporaryFolder(QStringLiteral("looks")) + QStringLiteral("/none.xml");
    EXPECT_FALSE(KXAlexaLookXMLFile::lookWithPath(missing));
    EXPECT_TRUE(log.text().contains(QStringLiteral("ERROR: Couldn't read ") + missing)) << log.text().toStdString();
    // The bytes ff and fe cannot occur in UTF-8, so the data is refused although its tags match.
    EXPECT_FALSE(KXAlexaLookXMLFile::lookWithData(QByteArray("<adicam>\xff\xfe</adicam>")));
    const QString latin1 = KPFolders::makeTemporaryFolder(QStringLiteral("looks")) + QStringLiteral("/latin1.xml");
    {
        // The inner block closes the file, and so flushes it, before the reader opens it.
        QFile file(latin1);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The literal is split after \xdf because a hex escape takes in as many hex digits as
        // follow, and the "e" would become part of it. The odd bytes sit inside a comment, which
        // shows that the encoding is checked for the whole file and not just for the values.
        file.write("<adicam><Saturation>1</Saturation><!-- Gr\xfc\xdf"
                   "e --></adicam>");
    }
    EXPECT_FALSE(KXAlexaLookXMLFile::lookWithPath(latin1));
    EXPECT_TRUE(
        log.text().contains(QStringLiteral("ERROR: Couldn't read ") + latin1 + QStringLiteral(": the file is not UTF-8")));
    EXPECT_TRUE(log.text().contains(QStringLiteral("ERROR: Couldn't read xml data: ")));
    // This text is valid UTF-8 with a missing end tag, so it gets past the encoding check and
    // fails in the parser, with a different message.
    EXPECT_FALSE(KXAlexaLookXMLFile::lookWithData(QByteArray("<adicam><Saturation>1</adicam>")));
    EXPECT_TRUE(log.text().contains(QStringLiteral("ERROR: Parsing error: ")));
    EXPECT_TRUE(log.text().contains(QStringLiteral("ERROR: Couldn't parse string: <adicam>")));
}

namespace {

// The rows attribute and the number of lines are separate arguments, so that a header can disagree
// with its content. A null cols leaves the attribute out. Line i holds the number i, which the
// tests use to check positions.
QByteArray toneMapElement(int rows, const char* cols, int lines)
{
    QByteArray out = "<ToneMapLut rows=\"" + QByteArray::number(rows) + "\"";
    if (cols)
        out += QByteArray(" cols=\"") + cols + "\"";
    out += ">\n";
    for (int i = 0; i < lines; ++i)
        out += "\t\t" + QByteArray::number(i) + "\n";
    return out + "</ToneMapLut>";
}

struct ReaderRow
{
    const char* name;
    QByteArray document;
    float saturation;
    bool lightsSet, slopeSet;
    int channelCount;
    // Counted in bytes, two per value: 1000 lines give 2000.
    int toneMapBytes;
    const char* message; // a line the log must hold, or null
};

} // namespace

TEST(KXAlexaLookXMLFile, ReaderCasesOfHandWrittenDocuments)
{
    const QByteArray sop = "<SOPNode><Slope>1.1 1.2 1.3</Slope><Offset>0 0 0</Offset><Power>1 1 1</Power></SOPNode>";
    // A tone map that straddles the parser's 64 KiB pieces, so its text arrives in several.
    const QByteArray padding = "<!--" + QByteArray(64 * 1024 - 40, ' ') + "-->";
    // Slope counts just as a direct child of SOPNode: outside it, or one level deeper inside it,
    // it is ignored. In the row with the split UTF-8 sequence, 13 bytes come before the two-byte
    // characters, the space after the root tag making that number odd. They therefore start at odd
    // offsets, and the one at 65535 has its second byte at 65536, the start of the next 64 KiB
    // piece.
    const ReaderRow rows[] = {
        {"any order and depth",
         "<other a=\"1\"><x><SOPNode><Power>0.9 1 1.1</Power><Slope>1.1 1.2 1.3</Slope><Offset>0.1 0 0</Offset></SOPNode>"
         "</x><deep><deeper><PrinterLight> 0.1 0 -0.05 </PrinterLight></deeper></deep><Saturation>\n\t0.85\n"
         "</Saturation></other>",
         0.85f, true, true, 0, 0, nullptr},
        {"Slope outside SOPNode", "<adicam><Slope>2 2 2</Slope><SOPNode><x><Slope>2 2 2</Slope></x></SOPNode></adicam>",
         0.0f, false, false, 0, 0, nullptr},
        {"rows 1024", "<adicam>" + toneMapElement(1024, "1", 1024) + sop + "</adicam>", 0.0f, false, true, 0, 0,
         "ERROR: rows for ToneMapLut have to be 4096"},
        {"cols 2", "<adicam>" + toneMapElement(4096, "2", 4096) + sop + "</adicam>", 0.0f, false, true, 0, 0,
         "ERROR: cols for ToneMapLut must be 1"},
        {"no cols", "<adicam>" + toneMapElement(4096, nullptr, 4096) + "</adicam>", 0.0f, false, false, 0, 0,
         "ERROR: cols for ToneMapLut not specified"},
        {"1000 lines", "<adicam>" + toneMapElement(4096, "1", 1000) + "</adicam>", 0.0f, false, false, 0, 2000,
         "ERROR: ToneMapLut must hold 4096 values (has 1000)"},
        {"4096 lines in several pieces", "<adicam>" + padding + toneMapElement(4096, "1", 4096) + "</adicam>", 0.0f, false,
         false, 1, 8192, "DEBUG: setting theToneMapData of length 8192"},
        {"PrinterLight with two numbers", "<adicam><PrinterLight>0.1 0.2</PrinterLight>" + sop + "</adicam>", 0.0f, false,
         true, 0, 0, "ERROR: can't parse PrinterLight values"},
        {"Slope with two numbers", "<adicam><SOPNode><Slope>1 1</Slope></SOPNode></adicam>", 0.0f, false, false, 0, 0,
         "ERROR: can't parse Slope values"},
        {"a UTF-8 sequence across two pieces",
         "<adicam> <!--" + QString(40000, QChar(0xe4)).toUtf8() + "--><Saturation>0.85</Saturation></adicam>", 0.85f, false,
         false, 0, 0, nullptr},
        {"Saturation not a number, CDATA slope",
         "<adicam><Saturation>abc</Saturation><SOPNode><Slope><![CDATA[1.1 1.2 1.3]]></Slope></SOPNode></adicam>", 0.0f,
         false, true, 0, 0, nullptr},
    };
    for (const ReaderRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A capture per row, so that a message from an earlier row cannot satisfy this one.
        KGLogCapture log;
        const auto look = KXAlexaLookXMLFile::lookWithData(row.document);
        // A bad value or attribute costs the look that one item; the document as a whole is still
        // accepted, and the later elements are read.
        ASSERT_TRUE(look) << log.text().toStdString();
        EXPECT_NEAR(look->saturation(), row.saturation, 1e-6);
        EXPECT_EQ(bool(look->printerLights()), row.lightsSet);
        EXPECT_EQ(bool(look->slope()), row.slopeSet);
        if (row.lightsSet)
            expectTriple(look->printerLights(), 0.1f, 0.0f, -0.05f, "printer lights");
        if (row.slopeSet)
            expectTriple(look->slope(), 1.1f, 1.2f, 1.3f, "slope");
        // The channel count tells whether a tone map was accepted. With 1000 lines the bytes read
        // so far stay in the data while the count remains 0, so a size above zero alone does not
        // mean a usable map.
        EXPECT_EQ(look->toneMapChannelCount(), row.channelCount);
        EXPECT_EQ(look->toneMapData().size(), row.toneMapBytes);
        if (row.toneMapBytes) {
            // Checks the last value, which equals its own index: 2000 bytes give entry 999, 8192
            // bytes entry 4095. A lost or doubled line would shift it.
            EXPECT_EQ(look->toneMap()[row.toneMapBytes / 2 - 1], row.toneMapBytes / 2 - 1);
        }
        if (row.message) {
            EXPECT_TRUE(log.text().contains(QLatin1String(row.message))) << log.text().toStdString();
        }
        // These documents are all well formed, so complaints about their values must not appear as
        // parsing errors.
        EXPECT_FALSE(log.text().contains(QStringLiteral("ERROR: Pars")));
    }
}

TEST(KXAlexaLookXMLFile, ToneMapLinesOfEveryForm)
{
    // 4096 lines: the plain ones vary in length and blanks; the others are read from the number
    // they begin with (0 for none), cut to 0 … 65535.
    const QList<QPair<QByteArray, int>> odd = {
        {"7", 7},           {"  42 \r", 42}, {"0012", 12},     {"1234567", 65535}, {"99999999999", 65535},
        {"12abc", 12},      {"-5", 0},       {"", 0},          {"3.9", 3},         {"+8", 8},
        {"\t\t4095", 4095}, {"x", 0},        {"65535", 65535}, {"65536", 65535},
    };
    // The odd lines come first, then again one among every 97 plain ones (odd and even places),
    // where the plain lines are read several at a time.
    const auto oddAt = [&](int i) -> qsizetype {
        // The first 14 lines are the odd ones, in list order; the return value is an index into
        // the list, or −1 for a plain line.
        if (i < odd.size())
            return i;
        return i >= 100 && (i - 100) % 97 == 0 && (i - 100) / 97 < odd.size() ? (i - 100) / 97 : -1;
    };
    // The line break right after the start tag does not count as a line, or every value would move
    // by one. An empty line further on does count, and reads as 0.
    QByteArray text = "<adicam><ToneMapLut rows=\"4096\" cols=\"1\">\n";
    for (int i = 0; i < 4096; ++i)
        text += (oddAt(i) >= 0 ? odd[oddAt(i)].first : "\t\t" + QByteArray::number(i)) + '\n';
    text += "</ToneMapLut></adicam>";
    const auto look = KXAlexaLookXMLFile::lookWithData(text);
    ASSERT_TRUE(look);
    ASSERT_EQ(look->toneMapChannelCount(), 1);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(look->toneMap()[i], oddAt(i) >= 0 ? odd[oddAt(i)].second : i) << "line " << i;
}

TEST(KXAlexaLookXMLFile, ExternalEntitiesAndDTDsAreNeverLoaded)
{
    QTcpServer server;
    // No port is given, so the system picks a free one, and serverPort() below puts it into the
    // addresses.
    if (!server.listen(QHostAddress::LocalHost))
        GTEST_SKIP() << "no loopback server can listen here: " << server.errorString().toStdString();
    const QByteArray base = "http://127.0.0.1:" + QByteArray::number(server.serverPort());

    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("entity"));
    const QString half = folder + QStringLiteral("/half.txt");
    {
        QFile file(half);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("0.5");
    }
    // Every open of half.txt shows as an event of this watch.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The watch is set after the file has been written and closed, so the test's own opening of it
    // is not among the events.
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(half).constData(), IN_OPEN | IN_ACCESS), 0);

    // Tries two routes at once: a general entity naming the local file, used inside Saturation,
    // and a parameter entity naming the server, used inside the DTD itself. The next document
    // takes a third route, an external DTD in its DOCTYPE.
    const QByteArray entity = "<?xml version=\"1.0\"?>\n<!DOCTYPE adicam [\n<!ENTITY x SYSTEM \"file://" +
                              QFile::encodeName(half) + "\">\n<!ENTITY % remote SYSTEM \"" + base +
                              "/remote.dtd\">\n%remote;\n]>\n<adicam><Saturation>&x;</Saturation></adicam>\n";
    const QByteArray network = "<?xml version=\"1.0\"?>\n<!DOCTYPE adicam SYSTEM \"" + base +
                               "/look.dtd\">\n<adicam><Saturation>0.7</Saturation></adicam>\n";
    const QString entityPath = folder + QStringLiteral("/Entity.xml");
    {
        QFile file(entityPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(entity);
    }
    const auto fromFile = KXAlexaLookXMLFile::lookWithPath(entityPath);
    const auto fromData = KXAlexaLookXMLFile::lookWithData(entity);
    const auto withDTD = KXAlexaLookXMLFile::lookWithData(network);

    ASSERT_TRUE(fromFile);
    ASSERT_TRUE(fromData);
    // Had the entity been replaced by the file's text, this would be 0.5.
    EXPECT_EQ(fromFile->saturation(), 0.0f) << "the entity was substituted";
    EXPECT_EQ(fromData->saturation(), 0.0f);
    ASSERT_TRUE(withDTD);
    // The DTD is not fetched, yet the document that names it is still read in full.
    EXPECT_NEAR(withDTD->saturation(), 0.7f, 1e-6);
    char events[4096];
    // The watch does not block: with no events waiting, read returns −1 at once, and a positive
    // count would mean that the file had been opened or read.
    EXPECT_LE(::read(watch, events, sizeof events), 0) << "half.txt was opened";
    ::close(watch);
    // A connection made during the parsing above would still be waiting in the server's queue, so
    // asking this late does not miss it.
    EXPECT_FALSE(server.waitForNewConnection(200)) << "the parser connected to the loopback server";
}

TEST(KXAlexaLookXMLFile, ADeeplyNestedDocumentIsRefusedInBoundedMemory)
{
    constexpr int kDepth = 10 * 1000 * 1000; // "<a>" each: 30 MB
    QByteArray document;
    // Reserving three bytes per tag up front avoids regrowth, whose extra copies would raise the
    // peak before it is measured.
    document.reserve(qsizetype(kDepth) * 3 + 64);
    document += "<adicam>";
    for (int i = 0; i < kDepth; ++i)
        document += "<a>";
    ASSERT_GE(document.size(), 30 * 1000 * 1000);

    rusage before{};
    // ru_maxrss is the highest memory use so far, in kilobytes on Linux. It is read once the
    // document exists, so the document's own 30 MB are part of the starting value.
    getrusage(RUSAGE_SELF, &before);
    KGLogCapture log;
    EXPECT_FALSE(KXAlexaLookXMLFile::lookWithData(document));
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // The peak may not rise by much more than the document's own copy as text for the message.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 200 * 1024) << "kilobytes of peak growth";
    // The message can carry the document's text, so just its first 500 characters are printed on
    // failure.
    EXPECT_TRUE(log.text().contains(QStringLiteral("ERROR: Parsing error: "))) << log.text().left(500).toStdString();
}
