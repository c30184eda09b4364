/*
 * Tests the nested dictionary that KvnMXFFile builds from a file's header metadata and partitions,
 * and the texts its values are turned into. Fixture files are compared with mediainfo's output;
 * the shape rules are checked on small files put together here from local sets, which set and
 * fileOf turn into partitions. The dump's options are shared settings, not part of a file object,
 * so a test sets one, builds the dictionary and puts the option back. Debug lines go to a sink and
 * failures to the logger, and both are caught here for checking.
 */
#include "decoders/mxf/KvnMXFFile.h"
#include "decoders/mxf/KvnMXFOptions.h"
#include "decoders/mxf/klv/KvnMXFDictionary.h"
#include "decoders/mxf/tests/KvnMXFTestSupport.h"
#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace KvnTest;

namespace {

// Every value stored under the name (or the name with a number) anywhere in the dictionary.
void collect(const QVariantMap& map, const QString& name, QSet<QString>& out)
{
    // Maps are searched at any depth and never taken as values themselves. The result is a set, so
    // a value that several objects share counts once.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString key = it.key();
        if (it.value().typeId() == QMetaType::QVariantMap)
            collect(it.value().toMap(), name, out);
        else if (key == name || (key.startsWith(name + QLatin1Char(' ')) && key.mid(name.size() + 1).toInt() >= 0))
            out.insert(it.value().toString());
    }
}

// What mediainfo --Details=1 prints for a local tag: the label line before "Code: … (0xTAG)".
QSet<QString> mediainfoValues(const QString& path, std::uint16_t tag)
{
    const QStringList lines =
        QString::fromUtf8(run(QStringLiteral("mediainfo"), {QStringLiteral("--Details=1"), path})).split(QLatin1Char('\n'));
    QSet<QString> values;
    // Upper case is wanted for the hex digits but not for the prefix, so the prefix is put back:
    // tag 0x4B01 gives "(0x4B01)".
    const QString code =
        QStringLiteral("(0x%1)").arg(tag, 4, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("0X"), QLatin1String("0x"));
    static const QRegularExpression label(QStringLiteral("^[0-9A-F]+\\s+\\S.* - (.*) \\(\\d+ bytes\\)$"));
    // The label with the value stands two lines above its code line, so the search starts at 2 to
    // keep i - 2 in range.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        if (!lines[i].contains(QLatin1String("Code:")) || !lines[i].trimmed().endsWith(code))
            continue;
        const QRegularExpressionMatch match = label.match(lines[i - 2].trimmed());
        if (match.hasMatch())
            values.insert(match.captured(1));
    }
    return values;
}

// Rewrites a value of ours the way mediainfo prints it for that tag. An edit rate must hold a
// slash and becomes a decimal, "30000/1001" giving "29.970"; the two sizes and the duration get
// their hex form added, "250" giving "250 (0xFA)". Other tags pass unchanged.
QString mediainfoForm(std::uint16_t tag, const QString& ours)
{
    if (tag == 0x4B01) {
        const QStringList parts = ours.split(QLatin1Char('/'));
        return QString::number(parts[0].toDouble() / parts[1].toDouble(), 'f', 3);
    }
    if (tag == 0x3203 || tag == 0x3202 || tag == 0x3002)
        return QStringLiteral("%1 (0x%2)")
            .arg(ours)
            .arg(ours.toULongLong(), 0, 16)
            .toUpper()
            .replace(QLatin1String("0X"), QLatin1String("0x"));
    return ours;
}

TEST(KvnMXFMetadata, ValuesAgreeWithMediainfo)
{
    // A null result from asking for the version is taken to mean that mediainfo cannot be run.
    if (!haveFFmpeg() || run(QStringLiteral("mediainfo"), {QStringLiteral("--Version")}).isNull())
        GTEST_SKIP() << "ffmpeg and mediainfo are needed";
    const struct
    {
        std::uint16_t tag;
        const char* name;
    } items[] = {{0x3002, "ContainerDuration"}, {0x4B01, "EditRate"},    {0x3203, "StoredWidth"},
                 {0x3202, "StoredHeight"},      {0x4402, "PackageName"}, {0x3C02, "ProductName"}};
    for (const QString& path : {gopFixture(), soundFixture(), hdFixture()}) {
        KvnMXFFile file(path);
        const QVariantMap dictionary = file.metadataDictionary();
        ASSERT_TRUE(dictionary.contains(QStringLiteral("stream01")));
        for (const auto& item : items) {
            QSet<QString> ours;
            collect(dictionary, QString::fromLatin1(item.name), ours);
            QSet<QString> converted;
            for (const QString& value : ours)
                converted.insert(mediainfoForm(item.tag, value));
            // Sets of distinct values are compared, so neither the order nor the number of objects
            // holding a value matters.
            EXPECT_EQ(converted, mediainfoValues(path, item.tag)) << path.toStdString() << " " << item.name;
        }
        // Two empty sets would be equal too, so this makes sure that one of the names was really
        // found.
        QSet<QString> width;
        collect(dictionary, QStringLiteral("StoredWidth"), width);
        EXPECT_FALSE(width.isEmpty());
    }
}

// Hand-built header metadata for the dump's shape rules.
LocalSet set(int kind, int id, QList<std::pair<std::uint16_t, QByteArray>> items)
{
    // Gives the set an instance UID made from its id, which lets other sets refer to it with
    // uid(id). It also counts as a property and shows in the dump as InstanceUID.
    items.prepend({0x3C0A, uid(id)});
    return {setKey(kind), items};
}

// Lays out a header partition with its metadata, then on request a body partition with one 64-byte
// element and a footer partition with metadata of its own. Each pack's own position is the size of
// the output so far, so the parts must be appended in file order. No random index pack is written.
QByteArray fileOf(const QList<LocalSet>& header, bool body, const QList<LocalSet>& footerSets, bool footer)
{
    const QByteArray metadata = headerMetadata(header);
    const QByteArray footerMetadata = footerSets.isEmpty() ? QByteArray() : headerMetadata(footerSets);
    PartitionFields h;
    h.headerByteCount = std::uint64_t(metadata.size());
    QByteArray out = partitionPack(h) + metadata;
    // Stays 0 without a body, so that the footer then links back to the header at the start of the
    // file.
    std::uint64_t previous = 0;
    if (body) {
        PartitionFields b;
        b.kind = 3;
        b.thisPartition = previous = std::uint64_t(out.size());
        b.bodySID = 1;
        out += partitionPack(b) + klv(ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.15.01.05.00"), QByteArray(64, 'p'));
    }
    if (footer) {
        PartitionFields f;
        f.kind = 4;
        f.thisPartition = f.footerPartition = std::uint64_t(out.size());
        f.previousPartition = previous;
        f.headerByteCount = std::uint64_t(footerMetadata.size());
        out += partitionPack(f) + footerMetadata;
    }
    return out;
}

// The keys come out sorted, not in file order, so expected lists must be sorted too. A variant
// that is no map gives an empty list.
QStringList keysOf(const QVariant& map)
{
    return map.toMap().keys();
}

// A single set goes straight into the stream as "Header Metadata Item"; several are numbered
// inside "Header Metadata". Partitions are numbered only when more than one is shown, and the body
// partition shows only with the full-body option.
TEST(KvnMXFMetadata, DumpShapes)
{
    const QByteArray name = utf16(QStringLiteral("Name"));
    const LocalSet a = set(0x30, 1, {{0x3C02, utf16(QStringLiteral("A"))}});
    const LocalSet b = set(0x30, 2, {{0x3C02, utf16(QStringLiteral("B"))}});
    const LocalSet c = set(0x30, 3, {{0x3C02, utf16(QStringLiteral("C"))}});
    // Built without set(), so it has no instance UID and its product name is its one property.
    const LocalSet solo{setKey(0x30), {{0x3C02, utf16(QStringLiteral("Solo"))}}};
    struct Case
    {
        const char* name;
        QByteArray bytes;
        bool fullBody;
        QStringList top;
        QStringList header; // keys of "Header Metadata" (or of its one item)
    } cases[] = {
        {"one partition, three sets",
         fileOf({a, b, c}, false, {}, false),
         false,
         {"Header Metadata", "Partition"},
         {"Header Metadata Item 0", "Header Metadata Item 1", "Header Metadata Item 2"}},
        {"one set", fileOf({a}, false, {}, false), false, {"Header Metadata Item", "Partition"}, {"InstanceUID", "ProductName"}},
        {"no footer",
         fileOf({a, b}, true, {}, false),
         false,
         {"Header Metadata", "Partition"},
         {"Header Metadata Item 0", "Header Metadata Item 1"}},
        {"footer with metadata",
         fileOf({a, b}, true, {a, b}, true),
         false,
         {"Header Metadata 0", "Header Metadata 1", "Partition 0", "Partition 1"},
         {}},
        {"full body",
         fileOf({a, b}, true, {}, true),
         true,
         {"Header Metadata", "Partition 0", "Partition 1", "Partition 2"},
         {"Header Metadata Item 0", "Header Metadata Item 1"}},
        {"a one-property set lands in its parent",
         fileOf({a, solo}, false, {}, false),
         false,
         {"Header Metadata", "Partition"},
         {"Header Metadata Item", "ProductName"}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("shape.mxf"));
        ASSERT_TRUE(writeFile(path, c.bytes));
        // The option has to be on while the dictionary is built and is switched off before the
        // checks, so the next case starts from the default.
        KvnMXF::setFullBody(c.fullBody);
        KvnMXFFile file(path);
        const QVariantMap stream = file.metadataDictionary().value(QStringLiteral("stream01")).toMap();
        KvnMXF::setFullBody(false);
        EXPECT_EQ(stream.keys(), c.top) << c.name;
        // An empty list means that the inner keys are not checked for this case.
        if (!c.header.isEmpty()) {
            const QString key = c.top.first();
            EXPECT_EQ(keysOf(stream.value(key)), c.header) << c.name;
        }
    }
}

TEST(KvnMXFMetadata, ReferencesInTheDump)
{
    // A preface holding two packages through its content storage, naming one as its primary
    // package (weak) and a source clip pointing at the other package (global).
    const QList<LocalSet> sets = {
        set(0x2F, 1, {{0x3B03, uid(2)}, {0x3B08, uid(4)}, {0x3B05, be(0x0103, 2)}}),
        set(0x18, 2, {{0x1901, batch({uid(3), uid(4)}, 16)}}),
        set(0x36, 3, {{0x4401, umid(1)}, {0x4402, utf16(QStringLiteral("Material"))}, {0x4403, batch({uid(5)}, 16)}}),
        set(0x37, 4, {{0x4401, umid(2)}, {0x4402, utf16(QStringLiteral("Source"))}}),
        set(0x11, 5, {{0x1101, umid(2)}, {0x1102, be(1, 4)}}),
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("refs.mxf"));
    ASSERT_TRUE(writeFile(path, fileOf(sets, false, {}, false)));
    // The same file is dumped with and without following global references; only the clip's
    // SourcePackageID may differ between the two.
    for (bool follow : {false, true}) {
        KvnMXF::setFollowGlobals(follow);
        KvnMXFFile file(path);
        // Each of the other four sets is held by another one and appears under its holder, which
        // leaves the preface as the only top item.
        const QVariantMap preface = file.metadataDictionary().value("stream01").toMap().value("Header Metadata Item").toMap();
        // Put back before the checks, because a failing ASSERT leaves the test at once.
        KvnMXF::setFollowGlobals(false);
        // The weak reference gives nothing; the content storage's two packages go under its
        // name with " 0" and " 1".
        EXPECT_FALSE(preface.contains(QStringLiteral("PrimaryPackage")));
        // The two bytes 01 03 are read as one big-endian number, 256 + 3.
        EXPECT_EQ(preface.value("Version").toString(), QStringLiteral("259"));
        // The same key is looked up twice: the map reached from the preface holds another map of
        // that name, and the packages are in the inner one.
        const QVariantMap storage = preface.value("ContentStorage").toMap();
        const QVariantMap packages = storage.value("ContentStorage").toMap();
        ASSERT_EQ(packages.keys(), (QStringList{"Packages 0", "Packages 1"}));
        const QVariantMap material = packages.value("Packages 0").toMap();
        EXPECT_EQ(material.value("PackageName").toString(), QStringLiteral("Material"));
        // The material package's one track (a source clip of two properties) sits in it.
        const QVariantMap clip = material.value("Tracks").toMap();
        EXPECT_EQ(clip.value("SourceTrackID").toString(), QStringLiteral("1")) << follow;
        // umid(2) is the source package's own ID, so following it puts that whole package under
        // the property; otherwise the property is left out.
        EXPECT_EQ(clip.contains(QStringLiteral("SourcePackageID")), follow);
        if (follow)
            EXPECT_EQ(clip.value("SourcePackageID").toMap().value("PackageName").toString(), QStringLiteral("Source"));
    }
}

TEST(KvnMXFMetadata, ValueTexts)
{
    using namespace KvnMXFDictionary;
    // Integers are big-endian and signed where the type says so: FE as Int8 is -2. The last
    // timestamp byte counts units of 4 ms, so 0x19, which is 25, gives .100. UTF-16 text ends at
    // the first zero character. A value whose size does not fit its type, such as two bytes for
    // UInt32, is printed as hex bytes, as is one of unknown type.
    struct Case
    {
        Type type;
        QByteArray value;
        const char* text;
    } cases[] = {
        {Type::UInt32, be(320, 4), "320"},
        {Type::Int8, be(0xFE, 1), "-2"},
        {Type::Int64, be(std::uint64_t(-5), 8), "-5"},
        {Type::Rational, be(30000, 4) + be(1001, 4), "30000/1001"},
        {Type::Boolean, be(1, 1), "true"},
        {Type::UL, ul("06.0E.2B.34.04.01.01.01.0D.01.02.01.01.01.09.00"), "06.0E.2B.34.04.01.01.01.0D.01.02.01.01.01.09.00"},
        {Type::Timestamp, be(2014, 2) + QByteArray::fromHex("06010c1e2d19"), "2014-06-01 12:30:45.100"},
        {Type::UTF16, utf16(QStringLiteral("Canon")) + be(0, 2) + utf16(QStringLiteral("x")), "Canon"},
        {Type::ProductVersion, be(1, 2) + be(2, 2) + be(3, 2) + be(4, 2) + be(5, 2), "1.2.3.4.5"},
        {Type::UInt32, be(1, 2), "00 01"},
        {Type::Unknown, QByteArray::fromHex("0aff"), "0A FF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(valueText(c.type, c.value), QString::fromUtf8(c.text)) << c.text;
    EXPECT_EQ(propertyName(KvnUL::fromText("06.0E.2B.34.01.01.01.01.04.01.05.02.02.00.00.00")),
              QStringLiteral("StoredWidth"));
    // The version byte does not matter; an unknown UL is its own name.
    EXPECT_EQ(propertyName(KvnUL::fromText("06.0E.2B.34.01.01.01.07.04.01.05.02.02.00.00.00")),
              QStringLiteral("StoredWidth"));
    EXPECT_EQ(propertyName(KvnUL::fromText("06.0E.2B.34.01.01.01.0E.0F.0F.0F.0F.00.00.00.01")),
              QStringLiteral("06.0E.2B.34.01.01.01.0E.0F.0F.0F.0F.00.00.00.01"));
    EXPECT_EQ(setDisplayName(KvnUL::fromText("06.0E.2B.34.02.53.01.01.0D.01.01.01.01.01.51.00")),
              QStringLiteral("MPEG2VideoDescriptor"));
}

TEST(KvnMXFMetadata, FileThatCannotBeReadIsLogged)
{
    // This failure goes to the logger, not to the error sink that frame reads use. The appender is
    // unsubscribed before its items are looked at, so later log messages cannot reach it.
    auto appender = std::make_shared<KUUnitTestAppender>(3);
    KULogger::sharedLogger().subscribe(appender);
    KvnMXFFile file(QStringLiteral("/nonexistent/NONE01.MXF"));
    EXPECT_TRUE(file.metadataDictionary().isEmpty());
    KULogger::sharedLogger().unsubscribe(appender);
    const QList<KULogItemRef> items = appender->receivedLogItems();
    ASSERT_EQ(items.size(), 1);
    EXPECT_TRUE(appender->containsLogMessageContainingString(
        QStringLiteral("Couldn't retrieve mxf metadata for file: /nonexistent/NONE01.MXF stream index: 1")));
}

} // namespace

namespace {

// With DebugOutput the dump is printed to the debug sink as it is built, with DumpLocation each
// object's file position first.
TEST(KvnMXFMetadata, DebugOutputPrintsTheDump)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("debug.mxf"));
    ASSERT_TRUE(writeFile(path, fileOf({set(0x30, 1, {{0x3C02, utf16(QStringLiteral("Printed"))}})}, false, {}, false)));
    QStringList lines;
    KvnMXF::setDebugSink([&lines](const QString& line) { lines.append(line); });
    KvnMXF::setDebugOutput(true);
    KvnMXF::setDumpLocation(true);
    // Three dumps of one file, each from a new file object: with positions, without positions, and
    // with debug output off. The counts below follow from that: one line of each form, and two
    // headings because the third dump prints nothing.
    KvnMXFFile(path).metadataDictionary();
    KvnMXF::setDumpLocation(false);
    KvnMXFFile(path).metadataDictionary();
    KvnMXF::setDebugOutput(false);
    KvnMXFFile(path).metadataDictionary();
    KvnMXF::setDebugSink({});
    static const QRegularExpression located(QStringLiteral("^0x[0-9a-f]{8} :     ProductName = Printed$"));
    EXPECT_EQ(lines.filter(located).size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    // The anchor at the line start keeps the line with a position from matching here as well.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^    ProductName = Printed$"))).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("Header Metadata:")).size(), 2);
}

} // namespace

namespace {

// Sets that each hold the next one twice: every path through them is a dump of its own, so the
// dump stops after a bounded number of objects instead of running for ever.
TEST(KvnMXFMetadata, SetsHoldingEachOtherManyTimesOver)
{
    QList<LocalSet> sets;
    // Each level doubles the number of paths, so 48 sets give 2 to the power of 47 ways to reach
    // the last one, far too many to dump in full. The last set refers to uid(49), which no set
    // has.
    for (int i = 1; i <= 48; ++i)
        sets.append(set(0x30, i, {{0x3C02, utf16(QStringLiteral("Level"))}, {0x3B06, batch({uid(i + 1), uid(i + 1)}, 16)}}));
    // And one that holds itself.
    sets.append(set(0x18, 100, {{0x1901, batch({uid(100)}, 16)}}));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fan.mxf"));
    ASSERT_TRUE(writeFile(path, fileOf(sets, false, {}, false)));
    KvnMXFFile file(path);
    const QVariantMap stream = file.metadataDictionary().value(QStringLiteral("stream01")).toMap();
    // Coming back at all is the main point; where the dump stops and how many top items it has are
    // left open.
    EXPECT_TRUE(stream.contains(QStringLiteral("Header Metadata Item")) ||
                stream.contains(QStringLiteral("Header Metadata")));
}

} // namespace
