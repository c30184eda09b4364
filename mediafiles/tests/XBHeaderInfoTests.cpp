/*
 * Builds header infos from dictionaries, turns them into property list data, reads that data back
 * and compares the result with the input. Python's plistlib acts as an independent reader and
 * writer, so that an error shared by both directions of the C++ code would still show. Further
 * tests feed unreadable data, derive time codes from QuickTime keys and check how the sequence and
 * sidecar classes keep their values. Log messages are part of the checked results: the fixture's
 * appender collects them, and several steps clear it first so that an older message can't satisfy
 * a check.
 */
#include "platform/core/KPException.h"
#include "platform/core/KPPropertyList.h"
#include "utilities/timecode/KUTimecode.h"
#include "mediafiles/XBHeaderInfo.h"
#include "mediafiles/XBQTMovieHeaderInfo.h"
#include "mediafiles/XBSequenceHeaderInfo.h"
#include "mediafiles/XBSidecarHeaderInfo.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "mediafiles/tests/XBTestSupport.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cmath>

namespace {

using XBHeaderInfoTest = XBLoggingTest;

// Every value kind a header info holds, with its JSON form as python prints it.
QVariantMap xbEveryValueKind()
{
    // The explicit length 3 keeps the data value whole, since a QByteArray made from a bare char
    // pointer would stop at the leading zero byte. The date is in UTC because property lists store
    // dates that way; a local time would come back from Python as another hour on many machines.
    return {{"text", QStringLiteral("Clip A001 äö")},
            {"negative", qlonglong(-42)},
            {"big", qlonglong(9000000000000LL)},
            {"real", 23.976},
            {"flag", true},
            {"date", QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), QTimeZone::utc())},
            {"data", QByteArray("\x00\x01\xfe", 3)},
            {"array", QVariantList{1, QStringLiteral("two"), 3.5}},
            {"nested", QVariantMap{{"inner", QStringLiteral("value")}, {"count", 7}}}};
}

// JSON has no type for bytes or dates, so conv wraps them in one-key objects, {'data': base64} and
// {'date': text}, which the test unwraps again. Dictionaries and lists are converted recursively;
// other values pass through. The assert on the first eight bytes makes the script fail for an XML
// property list, which plistlib.loads would otherwise accept.
const char* const kXBPlistToJson = R"(
import sys, plistlib, json, base64, datetime
raw = open(sys.argv[1], 'rb').read()
assert raw[:8] == b'bplist00', raw[:8]
def conv(v):
    if isinstance(v, bytes): return {'data': base64.b64encode(v).decode()}
    if isinstance(v, datetime.datetime): return {'date': v.strftime('%Y-%m-%dT%H:%M:%S')}
    if isinstance(v, dict): return {k: conv(x) for k, x in v.items()}
    if isinstance(v, list): return [conv(x) for x in v]
    return v
print(json.dumps(conv(plistlib.loads(raw))))
)";

TEST_F(XBHeaderInfoTest, DataIsABinaryPropertyListThatPythonReadsBack)
{
    XB_REQUIRE_PYTHON();
    const QVariantMap dictionary = xbEveryValueKind();
    struct Row
    {
        const char* name;
        XBHeaderInfoRef info;
    };
    // The same dictionary goes through four classes, because a subclass may keep it in another
    // place: the sidecar class leaves metadata() empty but must still write the same values.
    const Row rows[] = {{"base", XBHeaderInfo::headerInfoWithDictionary(dictionary)},
                        {"movie", XBHeaderInfo::headerInfoWithDictionary<XBMovieHeaderInfo>(dictionary)},
                        {"quicktime", XBHeaderInfo::headerInfoWithDictionary<XBQTMovieHeaderInfo>(dictionary)},
                        {"sidecar", XBHeaderInfo::headerInfoWithDictionary<XBSidecarHeaderInfo>(dictionary)}};
    QTemporaryDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray data = row.info->data();
        ASSERT_TRUE(data.startsWith("bplist00"));
        const QString path = dir.filePath(QString::fromLatin1(row.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        // Closing flushes the buffered bytes; Python opens the file by path and could otherwise
        // see it incomplete.
        file.close();
        const XBPythonResult result = xbRunPython(QString::fromLatin1(kXBPlistToJson), {path});
        ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
        const QVariantMap json = QJsonDocument::fromJson(result.output).toVariant().toMap();
        EXPECT_EQ(json.value("text").toString(), QStringLiteral("Clip A001 äö"));
        EXPECT_EQ(json.value("negative").toLongLong(), -42);
        EXPECT_EQ(json.value("big").toLongLong(), 9000000000000LL);
        EXPECT_DOUBLE_EQ(json.value("real").toDouble(), 23.976);
        // The type is checked as well as the value, since toBool() would also accept the number 1.
        EXPECT_EQ(json.value("flag").typeId(), QMetaType::Bool);
        EXPECT_TRUE(json.value("flag").toBool());
        EXPECT_EQ(json.value("date").toMap().value("date").toString(), QStringLiteral("2024-05-06T07:08:09"));
        EXPECT_EQ(QByteArray::fromBase64(json.value("data").toMap().value("data").toByteArray()),
                  QByteArray("\x00\x01\xfe", 3));
        EXPECT_EQ(json.value("array").toList(), (QVariantList{1, QStringLiteral("two"), 3.5}));
        EXPECT_EQ(json.value("nested").toMap(), (QVariantMap{{"inner", QStringLiteral("value")}, {"count", 7}}));
        // With the entries checked one by one above, equal sizes rule out extra keys.
        EXPECT_EQ(json.size(), dictionary.size());

        const auto rebuilt = XBHeaderInfo::headerInfoWithSubclassName(row.info->instanceSubclassName(), data);
        ASSERT_TRUE(rebuilt);
        EXPECT_EQ(rebuilt->className(), row.info->className());
        EXPECT_EQ(rebuilt->data(), data) << "the rebuilt header info writes the same property list";
    }
}

TEST_F(XBHeaderInfoTest, PropertyListsWrittenByPythonRebuildEqualMetadata)
{
    XB_REQUIRE_PYTHON();
    // Output goes to sys.stdout.buffer because the binary format isn't text. The keys and values
    // repeat xbEveryValueKind() except for the text entry, which is plain ASCII here and is
    // adjusted in the expected map below.
    const char* const writer = R"(
import sys, plistlib, datetime
d = {'text': 'Clip A001', 'negative': -42, 'big': 9000000000000, 'real': 23.976, 'flag': True,
     'date': datetime.datetime(2024, 5, 6, 7, 8, 9), 'data': b'\x00\x01\xfe',
     'array': [1, 'two', 3.5], 'nested': {'inner': 'value', 'count': 7}}
fmt = plistlib.FMT_BINARY if sys.argv[1] == 'binary' else plistlib.FMT_XML
sys.stdout.buffer.write(plistlib.dumps(d, fmt=fmt))
)";
    for (const char* format : {"binary", "xml"}) {
        SCOPED_TRACE(format);
        const XBPythonResult result = xbRunPython(QString::fromLatin1(writer), {QString::fromLatin1(format)});
        ASSERT_EQ(result.exitCode, 0);
        const auto info = XBHeaderInfo::headerInfoWithData<XBQTMovieHeaderInfo>(result.output);
        ASSERT_TRUE(info);
        const QVariantMap metadata = info->metadata().value();
        QVariantMap expected = xbEveryValueKind();
        expected["text"] = QStringLiteral("Clip A001");
        // QVariantMap sorts its keys, so the two key lists compare equal whatever order the
        // property list had.
        EXPECT_EQ(metadata.keys(), expected.keys());
        for (auto it = expected.begin(); it != expected.end(); ++it)
            EXPECT_EQ(metadata.value(it.key()), it.value()) << it.key().toStdString();
    }
}

TEST_F(XBHeaderInfoTest, UnreadableDataGivesNoHeaderInfo)
{
    const QByteArray good = XBHeaderInfo::headerInfoWithDictionary(xbEveryValueKind())->data();
    struct Row
    {
        const char* name;
        QByteArray data;
        const char* message;
    };
    // QByteArray() is null while QByteArray("") is empty but not null, and the two give different
    // messages. The magic-only row has the right first eight bytes with nothing after them, so a
    // check of the magic alone wouldn't refuse it. The list row is a valid property list with the
    // wrong top-level type.
    const Row rows[] = {
        {"nil", QByteArray(), "Can't init header info with nil data."},
        {"empty", QByteArray(""), "Couldn't deserialze metadata: "},
        {"garbage", QByteArray("\x13\x37 not a property list at all", 29), "Couldn't deserialze metadata: "},
        {"old text form", QByteArray("{ QTWidth = 1920; }"), "Couldn't deserialze metadata: "},
        {"not a dictionary", kpPropertyListData(QVariantList{1, 2}, KPPropertyListFormat::Binary),
         "Couldn't deserialze metadata: "},
        {"magic only", QByteArray("bplist00"), "Couldn't deserialze metadata: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A message left by the previous row would satisfy the check below, as most rows expect
        // the same text.
        appender->clearLog();
        EXPECT_FALSE(XBHeaderInfo::headerInfoWithData<XBQTMovieHeaderInfo>(row.data));
        EXPECT_FALSE(XBHeaderInfo::headerInfoWithData<XBSequenceHeaderInfo>(row.data));
        EXPECT_FALSE(XBHeaderInfo::headerInfoWithData<XBSidecarHeaderInfo>(row.data));
        EXPECT_TRUE(logged(QString::fromLatin1(row.message)));
    }
    // Every truncation of a good blob is refused or read, never a crash.
    for (qsizetype length = 1; length < good.size(); ++length)
        XBHeaderInfo::headerInfoWithData(good.left(length));

    appender->clearLog();
    // A default-built header info holds no dictionary at all, so data() returns a null array and
    // logs. The sidecar class below does the same with another message.
    EXPECT_TRUE(XBHeaderInfo().data().isNull());
    EXPECT_TRUE(logged(QStringLiteral("No metadata available for header info movie to serialize.")));
    appender->clearLog();
    EXPECT_TRUE(XBSidecarHeaderInfo().data().isNull());
    EXPECT_TRUE(logged(QStringLiteral("Couldn't serialze metadata: ")));
    appender->clearLog();
    // The data is readable, so the null result comes from the unknown class name.
    EXPECT_FALSE(XBHeaderInfo::headerInfoWithSubclassName(QStringLiteral("XBNoSuchHeaderInfo"), good));
}

TEST_F(XBHeaderInfoTest, SequenceHeaderInfoStoresOnlyTheImageInfos)
{
    const QVariantMap first{{"DPXFileName", QStringLiteral("A_0001.dpx")}, {"DPXWidth", 2048}};
    const QVariantMap last{{"DPXFileName", QStringLiteral("A_0120.dpx")}, {"DPXWidth", 2048}};
    const QStringList paths{"/c/A_0001.dpx", "/c/A_0060.dpx", "/c/A_0120.dpx"};
    // Three paths are expected, in the order first, middle, last, though just two image infos are
    // given. The middle path isn't kept.
    const auto info = XBSequenceHeaderInfo::headerInfoWithFirstInfo(first, last, paths);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->metadata(), first);
    EXPECT_EQ(info->firstImagePath(), QStringLiteral("/c/A_0001.dpx"));
    EXPECT_TRUE(info->middleImagePath().isNull());
    EXPECT_EQ(info->lastImagePath(), QStringLiteral("/c/A_0120.dpx"));
    // The two image infos are what gets written; the paths stay behind, which is why the rebuilt
    // object below has none.
    const QVariantMap stored = kpPropertyListFromData(info->data()).toMap();
    EXPECT_EQ(stored, (QVariantMap{{"FirstImageInfo", first}, {"LastImageInfo", last}}));

    const auto rebuilt = XBHeaderInfo::headerInfoWithSubclassName(QStringLiteral("XBSequenceHeaderInfo"), info->data());
    const auto sequence = std::dynamic_pointer_cast<XBSequenceHeaderInfo>(rebuilt);
    ASSERT_TRUE(sequence);
    EXPECT_EQ(sequence->firstImageInfo(), first);
    EXPECT_EQ(sequence->lastImageInfo(), last);
    EXPECT_FALSE(sequence->middleImageInfo());
    EXPECT_TRUE(sequence->firstImagePath().isNull());
    // A missing middle info is normal and isn't logged. The check has to stand before the partial
    // data below, which logs this very message.
    EXPECT_FALSE(logged(QStringLiteral("Couldn't find all image infos in metadata.")));

    const QByteArray onlyFirst =
        kpPropertyListData(QVariantMap{{"FirstImageInfo", first}}, KPPropertyListFormat::Binary);
    // Lacking one of the two stored infos isn't fatal: the object is built, takes the first info
    // as its metadata and logs a message.
    const auto partial = XBHeaderInfo::headerInfoWithData<XBSequenceHeaderInfo>(onlyFirst);
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->metadata(), first);
    EXPECT_TRUE(logged(QStringLiteral("Couldn't find all image infos in metadata.")));

    for (const QStringList& wrong : {QStringList{"/a", "/b"}, QStringList{"/a", "/b", "/c", "/d"}}) {
        appender->clearLog();
        EXPECT_FALSE(XBSequenceHeaderInfo::headerInfoWithFirstInfo(first, last, wrong));
        EXPECT_TRUE(logged(QStringLiteral("KXDPXSequenceInfo initWithInfos gets wrong input!")));
    }
    // The first info and the list of paths are both required; std::nullopt in either place gives
    // no object.
    EXPECT_FALSE(XBSequenceHeaderInfo::headerInfoWithFirstInfo(std::nullopt, last, paths));
    EXPECT_FALSE(XBSequenceHeaderInfo::headerInfoWithFirstInfo(first, last, std::nullopt));
}

TEST_F(XBHeaderInfoTest, QuickTimeTimeCodes)
{
    // Start frames by hand: an hour is 90000 frames at 25, 107892 at 29.97 drop frame and
    // 215784 at 59.94 drop frame (SMPTE: 18 and 36 labels dropped each ten minutes).
    struct Row
    {
        const char* name;
        QVariant drop;
        QVariant rate;
        QVariant start;
        QVariant duration;
        qint64 startFrame; // -1: no time codes
        bool dropFrame;
    };
    // The drop flag decides, not the separator: "drop" gives drop frame even with a colon, and a
    // semicolon under "nondrop" doesn't. Ten minutes at 29.97 drop are 18000 - 18 = 17982 frames,
    // and 01:00:00;04 at 59.94 drop is 215784 + 4 = 215788. The non-drop label 01:00:00:04 at
    // 59.94 counts 60 frames to each second: 3600 * 60 + 4 = 216004.
    const Row rows[] = {
        {"nondrop", "nondrop", 25, "01:00:00:00", 250, 90000, false},
        {"full stop", "nondrop", 25, "01:00:00.00", 250, 90000, false},
        {"semicolon", "nondrop", 25, "01:00:00;00", 250, 90000, false},
        {"comma", "nondrop", 25, "01:00:00,10", 250, 90010, false},
        {"Drop counts as non-drop", "Drop", 25, "01:00:00:00", 250, 90000, false},
        {"drop", "drop", QStringLiteral("29.97"), "01:00:00:00", 100, 107892, true},
        {"29.97 drop, semicolon", "drop", 29.97, "00:10:00;00", 100, 17982, true},
        {"59.94 drop", "drop", 59.94, "01:00:00;04", 100, 215788, true},
        {"59.94 non-drop", "nondrop", 59.94, "01:00:00:04", 100, 216004, false},
        {"rate as a string", "nondrop", QStringLiteral("25"), "00:00:10:00", 1, 250, false},
        {"duration 0", "nondrop", 24, "00:00:01:00", 0, 24, false},
        {"no time code text", "nondrop", 25, "01-00-00-00", 250, -1, false},
        {"an expression", "nondrop", 25, "01:00:00.00+10", 250, -1, false},
        {"one-digit hours", "nondrop", 25, "1:00:00:00", 250, -1, false},
        {"missing drop flag", QVariant(), 25, "01:00:00:00", 250, -1, false},
        {"missing rate", "nondrop", QVariant(), "01:00:00:00", 250, -1, false},
        {"missing start", "nondrop", 25, QVariant(), 250, -1, false},
        {"rate 0", "nondrop", 0, "01:00:00:00", 250, -1, false},
        {"negative rate", "nondrop", -25, "01:00:00:00", 250, -1, false},
        {"rate not a number", "nondrop", QStringLiteral("fast"), "01:00:00:00", 250, -1, false},
        {"infinite rate", "nondrop", std::numeric_limits<double>::infinity(), "01:00:00:00", 250, -1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        appender->clearLog();
        // An invalid variant in the row means that its key is left out, so that these rows test an
        // absent key and not a null value.
        QVariantMap metadata{{"QTDurationFrames", row.duration}};
        if (row.drop.isValid())
            metadata["QTSourceTimecodeDropFlag"] = row.drop;
        if (row.rate.isValid())
            metadata["QTSourceTimecodeFramerate"] = row.rate;
        if (row.start.isValid())
            metadata["QTSourceTimecodeStart"] = row.start;
        const auto info = XBHeaderInfo::headerInfoWithDictionary<XBQTMovieHeaderInfo>(metadata);
        // True for the rows without time codes too, so this flag doesn't tell whether
        // startTimecode() has a value.
        EXPECT_TRUE(info->validTimecodeInfo());
        const auto rebuilt = XBHeaderInfo::headerInfoWithData<XBQTMovieHeaderInfo>(info->data());
        ASSERT_TRUE(rebuilt);
        // The rebuilt object must derive the same time codes, which shows that the keys they come
        // from survive the property list.
        for (const auto& candidate : {info, rebuilt}) {
            if (row.startFrame < 0) {
                EXPECT_FALSE(candidate->startTimecode());
                EXPECT_FALSE(candidate->endTimecodeInclusive());
                continue;
            }
            ASSERT_TRUE(candidate->startTimecode());
            EXPECT_EQ(candidate->startTimecode()->frame(), row.startFrame);
            EXPECT_EQ(candidate->startTimecode()->drop(), row.dropFrame);
            EXPECT_FLOAT_EQ(candidate->startTimecode()->fps(), row.rate.toFloat());
            // The end is the last frame inside the clip: 90000 + 250 - 1 = 90249. With duration 0
            // it falls one before the start, 24 + 0 - 1 = 23.
            EXPECT_EQ(candidate->endTimecodeInclusive()->frame(), row.startFrame + row.duration.toLongLong() - 1);
            EXPECT_EQ(candidate->endTimecodeInclusive()->drop(), row.dropFrame);
        }
        if (row.startFrame < 0)
            EXPECT_TRUE(logged(QStringLiteral("No time codes")));
    }
}

TEST_F(XBHeaderInfoTest, QuickTimeKeysAndGetters)
{
    const auto a = XBHeaderInfo::headerInfoWithDictionary<XBQTMovieHeaderInfo>(
        {{"QTWidth", 1920}, {"QTHeight", 1080}, {"QTCodecName", QStringLiteral("Apple ProRes 422")},
         {"QTSourceReel", QStringLiteral("A001")}, {"QTMediaFPS", 25}, {"com.apple.quicktime.make", "X"},
         {"QTDurationFrames", QStringLiteral("250")}});
    const auto b = XBHeaderInfo::headerInfoWithDictionary<XBQTMovieHeaderInfo>({{"QTWidth", 1}, {"ZZ.custom", 1}});
    // The 27 keys are the fixed list of the class and don't depend on the dictionary, which has
    // just seven entries here.
    EXPECT_EQ(a->keys().size(), 27);
    EXPECT_EQ(a->niceKeys().size(), 27);
    EXPECT_EQ(a->niceKeys().value("QTApertureEncodedPixels").toString(), QStringLiteral("QT Aperture Encoded"));
    EXPECT_EQ(a->headerKeys(), a->keys());
    EXPECT_TRUE(a->headerDynamicKeys().isEmpty());
    // auxKeys() gives the dictionary keys outside the fixed list. Two objects are compared so that
    // a result shared between instances would show.
    EXPECT_EQ(a->auxKeys(), QStringList{"com.apple.quicktime.make"});
    EXPECT_EQ(b->auxKeys(), QStringList{"ZZ.custom"});
    EXPECT_EQ(a->headerType(), 4);
    EXPECT_EQ(a->pixelWidth(), QVariant(1920));
    EXPECT_EQ(a->codec(), QVariant(QStringLiteral("Apple ProRes 422")));
    // A codec the name table does not know is named by its four-character code; none is no codec.
    EXPECT_EQ(XBHeaderInfo::headerInfoWithDictionary<XBQTMovieHeaderInfo>({{"QTCodec4Char", QStringLiteral("ap4x")}})->codec(),
              QVariant(QStringLiteral("ap4x")));
    EXPECT_FALSE(b->codec().isValid());
    EXPECT_EQ(a->reelName(), QVariant(QStringLiteral("A001")));
    // The duration was given as the text "250" and is converted. Without the key, headerDuration()
    // answers 0 while frameCount() answers an invalid variant, so the two aren't interchangeable.
    EXPECT_EQ(a->headerDuration(), 250);
    EXPECT_EQ(b->headerDuration(), 0);
    EXPECT_FALSE(b->frameCount().isValid());
    EXPECT_EQ(a->headerValueForKey(QStringLiteral("QTHeight"), 99), QVariant(1080));

    XBHeaderInfo base;
    EXPECT_EQ(base.headerType(), 9);
    EXPECT_EQ(base.whitepointKelvinString(), QStringLiteral("0 K"));
    EXPECT_FALSE(base.validTimecodeInfo());
    EXPECT_FALSE(base.frameCount().isValid());
    EXPECT_TRUE(logged(QStringLiteral("frameCount shouldn't be called for sequences... (?)")));
    EXPECT_THROW(base.abstractClassError(), KPException);
}

TEST_F(XBHeaderInfoTest, SidecarHeaderInfoAnswersFromItsDataDictionary)
{
    const QVariantMap values{{"Scene", QStringLiteral("12")}, {"Take", 3}, {"dataDict", QStringLiteral("entry")}};
    const auto info = XBHeaderInfo::headerInfoWithDictionary<XBSidecarHeaderInfo>(values);
    // The sidecar class keeps the dictionary in dataDict() and leaves metadata() empty, so code
    // that reads metadata() finds nothing here.
    EXPECT_FALSE(info->metadata());
    EXPECT_EQ(info->headerType(), 9);
    // "dataDict" is also the name of the accessor for the whole dictionary. A lookup must treat it
    // as an ordinary key and find the entry or, as in the last check, nothing.
    EXPECT_EQ(info->valueForKey(QStringLiteral("dataDict")), QVariant(QStringLiteral("entry")));
    EXPECT_EQ(info->valueForKey(QStringLiteral("Take")), QVariant(3));
    EXPECT_FALSE(info->valueForKey(QStringLiteral("missing")).isValid());
    EXPECT_EQ(info->displayDictionary(), values);
    const auto rebuilt = XBHeaderInfo::headerInfoWithData<XBSidecarHeaderInfo>(info->data());
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->dataDict(), values);
    const auto without = XBHeaderInfo::headerInfoWithDictionary<XBSidecarHeaderInfo>({{"Take", 1}});
    EXPECT_FALSE(without->valueForKey(QStringLiteral("dataDict")).isValid());
}

} // namespace
