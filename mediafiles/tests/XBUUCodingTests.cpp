/*
 * Checks uuencoding against Python's binascii, and checks the Final Cut strings built on it. The
 * coding tests send the same inputs to both sides and also decode the results back, so an error
 * shared by encoder and decoder still shows against Python. The archive test unpacks a produced
 * string twice, once with plistlib and once with KPKeyedUnarchiver. The producer tests point
 * environment variables at the test resources, and their fixture clears these again, since the
 * environment belongs to the whole process. Tests that need python3 are skipped without it.
 */
#include "platform/core/KPKeyedArchiver.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "mediafiles/XBFCPFilterStringProducer.h"
#include "mediafiles/tests/XBTestSupport.h"
#include "mediafiles/XBUUCoding.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <cstdlib>

namespace {

using XBUUCodingTest = XBLoggingTest;

// The sizes sit around the two units of the coding, groups of 3 bytes and lines of 45: 44, 45 and
// 46 end just before, at and after a full line, and 1000 leaves a last line of 10 bytes.
QList<QByteArray> xbUUInputs()
{
    QList<QByteArray> out;
    for (int n : {0, 1, 2, 3, 44, 45, 46, 90, 1000})
        out.append(QByteArray(n, 'k'));
    // Zero bytes give zero sextets, which can be written as a backtick or as a space, so this
    // input makes the two spellings differ.
    out.append(QByteArray(46, '\0'));
    QByteArray random(1000, Qt::Uninitialized);
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    QRandomGenerator generator(21);
    for (char& c : random)
        c = char(generator.bounded(256));
    out.append(random);
    // 91 bytes make two full lines and a third holding a single byte, whose group has to be
    // padded.
    out.append(random.left(91));
    return out;
}

TEST_F(XBUUCodingTest, EncodingMatchesPythonsUuencoding)
{
    XB_REQUIRE_PYTHON();
    const QList<QByteArray> inputs = xbUUInputs();
    QJsonArray hex;
    for (const QByteArray& input : inputs)
        hex.append(QString::fromLatin1(input.toHex()));
    // Bytes travel as hex because JSON can't carry them raw. Each input is cut into 45-byte
    // chunks, and "or [b'']" gives empty input one chunk. Each result is a pair, the backtick form
    // first and the form with spaces second.
    const char* const code = R"(
import sys, json, binascii
out = []
for h in json.load(sys.stdin):
    data = bytes.fromhex(h)
    chunks = [data[i:i + 45] for i in range(0, len(data), 45)] or [b'']
    out.append([b''.join(binascii.b2a_uu(c, backtick=b) for c in chunks).decode() for b in (True, False)])
print(json.dumps(out))
)";
    const XBPythonResult result = xbRunPython(QString::fromLatin1(code), {}, QJsonDocument(hex).toJson());
    ASSERT_EQ(result.exitCode, 0);
    const QJsonArray expected = QJsonDocument::fromJson(result.output).array();
    ASSERT_EQ(expected.size(), inputs.size());
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        const QByteArray& input = inputs[i];
        SCOPED_TRACE(input.size());
        const QString python = expected[i].toArray()[0].toString();
        const QString pythonSpaces = expected[i].toArray()[1].toString();
        const QString plain = XBUUCoding::encode(input, false);
        const QString broken = XBUUCoding::encode(input, true);
        // Empty input is where the two sides differ: Python writes a line with count 0, while
        // encode gives a null string and UUEncode a null pointer. The buffer size is still 1, for
        // the terminator.
        if (input.isEmpty()) {
            EXPECT_TRUE(plain.isNull());
            EXPECT_EQ(python, QStringLiteral("`\n")) << "Python writes an empty line";
            EXPECT_EQ(UUEncodeStringBufferSize(0, 0), 1);
            EXPECT_EQ(UUEncode(reinterpret_cast<const uint8_t*>(""), 0, 0), nullptr);
            continue;
        }
        // Without breaks the lines are simply joined and keep their count characters; with breaks
        // each line ends in CR LF, the last one too. For 46 bytes that is 61 + 5 = 66 characters
        // plain and 70 broken, so the buffer sizes with the terminator are 67 and 71.
        EXPECT_EQ(plain, QString(python).remove(QLatin1Char('\n')));
        EXPECT_EQ(broken, QString(python).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
        EXPECT_EQ(UUEncodeStringBufferSize(int32_t(input.size()), 0), plain.size() + 1);
        EXPECT_EQ(UUEncodeStringBufferSize(int32_t(input.size()), 1), broken.size() + 1);
        EXPECT_EQ(XBUUCoding::decode(plain, false), input);
        EXPECT_EQ(XBUUCoding::decode(broken, true), input);
        // The encoder writes backticks, but the decoder has to accept spaces for zero as well.
        EXPECT_EQ(XBUUCoding::decode(QString(pythonSpaces).remove(QLatin1Char('\n')), false), input);
        // The C functions hand over buffers that the caller releases with std::free.
        char* c = UUEncode(reinterpret_cast<const uint8_t*>(input.constData()), int32_t(input.size()), 1);
        ASSERT_TRUE(c);
        EXPECT_EQ(QString::fromLatin1(c), broken);
        int32_t count = 0;
        uint8_t* decoded = UUDecode(c, &count, 1);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(decoded), count), input);
        std::free(c);
        std::free(decoded);
    }
    // "#" is 32 + 3 for three bytes. The bits of "abc" split into 24, 22, 9 and 35, and adding 32
    // to each gives "8", "6", ")" and "C".
    EXPECT_EQ(XBUUCoding::encode("abc", false), QStringLiteral("#86)C"));
    // One byte still takes a whole group: 1 count character + 4 + the terminator = 6.
    EXPECT_EQ(UUEncodeStringBufferSize(1, 0), 6);
}

TEST_F(XBUUCodingTest, DecodingStopsAtAnIncompleteGroup)
{
    // "M" promises 45 bytes (15 groups) but two groups follow: decoding ends after them.
    const QByteArray text = "M86)C86)C86";
    QByteArray buffer(text.size(), '\x55');
    const int32_t written = __UUDecode(text.constData(), int32_t(text.size()), reinterpret_cast<uint8_t*>(buffer.data()), 0);
    EXPECT_EQ(written, 6);
    EXPECT_EQ(buffer.left(6), QByteArray("abcabc"));
    // Three bytes are promised but the only group has two of its four characters, so nothing is
    // written.
    EXPECT_EQ(__UUDecode("#86", 3, reinterpret_cast<uint8_t*>(buffer.data()), 0), 0);
    // A backtick as the count means zero bytes: the result is present but empty, unlike the cases
    // below that give no result at all.
    EXPECT_EQ(XBUUCoding::decode(QStringLiteral("````"), false), QByteArray());
    EXPECT_EQ(XBUUCoding::decode(QStringLiteral("#````"), false), QByteArray(3, '\0'));
    EXPECT_EQ(XBUUCoding::decode(QStringLiteral("#    "), false), QByteArray(3, '\0'));
    EXPECT_FALSE(XBUUCoding::decode(QString(), false));
    EXPECT_FALSE(XBUUCoding::decode(QStringLiteral("#86)ä"), false));
    EXPECT_EQ(UUDecode(nullptr, nullptr, 0), nullptr);
    // The two escaped bytes are "ä" in UTF-8; a character outside ASCII rejects the whole text,
    // even after a complete group.
    EXPECT_EQ(UUDecode("#86)\xc3\xa4", nullptr, 0), nullptr);
}

TEST_F(XBUUCodingTest, FinalCutProStringIsADoubleKeyedArchive)
{
    XB_REQUIRE_PYTHON();
    // The explicit length 21 keeps the zero byte and what follows it, which a plain C string would
    // cut off.
    const QByteArray input = QByteArray("filter parameters \x00\x01\x02", 21).repeated(7);
    const QString text = XBFCPFilterStringProducer::fcpXMLEncodedUUStringFromData(input);
    EXPECT_FALSE(text.contains(QLatin1Char('\r')));
    EXPECT_FALSE(text.contains(QLatin1Char('\n')));
    // The text has no line breaks, so the script finds each line's end from its count: "M" is 45
    // bytes, hence 1 + 15 * 4 = 61 characters. In both archives the root is object 1; the outer
    // one's root is the bytes of the inner archive, whose root is the input.
    const char* const code = R"(
import sys, binascii, plistlib
text = sys.stdin.read()
data = b''
i = 0
while i < len(text):
    n = (ord(text[i]) - 32) & 63
    length = 1 + (n + 2) // 3 * 4
    data += binascii.a2b_uu(text[i:i + length])
    i += length
outer = plistlib.loads(data)
assert outer['$archiver'] == 'NSKeyedArchiver' and outer['$version'] == 100000, outer
assert outer['$objects'][0] == '$null' and outer['$top']['$0'].data == 1
inner = plistlib.loads(outer['$objects'][1])
assert inner['$top']['$0'].data == 1
sys.stdout.write(inner['$objects'][1].hex())
)";
    const XBPythonResult result = xbRunPython(QString::fromLatin1(code), {}, text.toLatin1());
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    EXPECT_EQ(QByteArray::fromHex(result.output), input);
    const QVariant outer = KPKeyedUnarchiver::unarchiveObjectWithData(*XBUUCoding::decode(text, false));
    EXPECT_EQ(KPKeyedUnarchiver::unarchiveObjectWithData(outer.toByteArray()).toByteArray(), input);
}

// The base class is set up first and torn down last, so the log appender is subscribed during all
// of the fixture's own work. The mode is cleared on both sides, because a test may end early with
// it still set.
class XBFilterProducerTest : public XBLoggingTest
{
protected:
    void SetUp() override
    {
        XBLoggingTest::SetUp();
        qputenv("KORVANE_RESOURCE_PATH", KORVANE_TEST_SOURCE_DIR "/tests/resources");
        qunsetenv("XXENCODE_STANDIN_MODE");
    }
    void TearDown() override
    {
        qunsetenv("KORVANE_RESOURCE_PATH");
        qunsetenv("XXENCODE_STANDIN_MODE");
        XBLoggingTest::TearDown();
    }
};

TEST_F(XBFilterProducerTest, TemplatesComeFromTheResourceFolders)
{
    XBFCPFilterStringProducer producer(QStringLiteral("fcp_test_filter"));
    EXPECT_EQ(producer.filterTemplate(), QStringLiteral("<filter><name>%%_SATURATION_%%</name></filter>\n"));
    EXPECT_FALSE(logged(QStringLiteral("Can't init KXFilterStringProducer")));
    XBFCPFilterStringProducer missing(QStringLiteral("no_such_filter"));
    EXPECT_TRUE(missing.filterTemplate().isNull());
    EXPECT_TRUE(logged(QStringLiteral("Can't init KXFilterStringProducer with template no_such_filter")));
    // One line in all: the template that was found logged nothing.
    EXPECT_EQ(appender->receivedLogStatements().size(), 1);
    XBFCPFilterStringProducer escaping(QStringLiteral("../XandorackBaseTests/fcp_test_filter"));
    EXPECT_TRUE(escaping.filterTemplate().isNull());
}

TEST_F(XBFilterProducerTest, XXStringRunsTheEncoderInAPrivateFolder)
{
    QTemporaryDir recordDir;
    const QString record = recordDir.filePath(QStringLiteral("input-path"));
    qputenv("XXENCODE_STANDIN_RECORD", record.toUtf8());
    const QString text = XBFCPFilterStringProducer::fcpxXMLEncodedXXStringFromData("DATA");
    // Cleared before the first assertion that can leave the test, as TearDown doesn't reset this
    // variable.
    qunsetenv("XXENCODE_STANDIN_RECORD");
    QFile recorded(record);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    const QString inputPath = QString::fromUtf8(recorded.readAll()).trimmed();
    EXPECT_TRUE(inputPath.endsWith(QStringLiteral("/allData.dat")));
    EXPECT_NE(QFileInfo(inputPath).absolutePath(), QStringLiteral("/tmp"));
    EXPECT_FALSE(QFileInfo::exists(inputPath)) << "the private folder is removed";
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(inputPath).absolutePath()));
    QString expected;
    for (int i = 0; i < 186; ++i)
        expected += QStringLiteral("*line%1").arg(i);
    // Twenty characters off the end take "*line185", "*line184" and "e183", so the expected text
    // ends in "*line182*lin".
    expected.chop(20);
    EXPECT_EQ(text, expected);

    for (const char* mode : {"short", "fail"}) {
        SCOPED_TRACE(mode);
        qputenv("XXENCODE_STANDIN_MODE", mode);
        // Without clearing, the message of the first mode would satisfy the check for the second.
        appender->clearLog();
        EXPECT_TRUE(XBFCPFilterStringProducer::fcpxXMLEncodedXXStringFromData("DATA").isNull());
        EXPECT_TRUE(logged(QStringLiteral("xxencode failed")));
    }
    // With no resource folder set the encoder can't be located, which is reported differently from
    // an encoder that ran and failed.
    qunsetenv("KORVANE_RESOURCE_PATH");
    appender->clearLog();
    EXPECT_TRUE(XBFCPFilterStringProducer::fcpxXMLEncodedXXStringFromData("DATA").isNull());
    EXPECT_TRUE(logged(QStringLiteral("xxencode not found")));
}

} // namespace
