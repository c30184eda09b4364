// The delimited-text writer: the documented cases as one table, each text read back by Python's
// csv module with the matching dialect; the header count check, the locale's separator and the
// opt-in formula protection.
#include "app/exchange/formats/KXGenericCSVArchiver.h"
#include "app/exchange/formats/tests/KXExchangeTestLibrary.h"
#include "platform/core/KPException.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Lets the case table spell its rows as plain maps; the archiver takes them as a list of variants.
QVariantList kxRows(std::initializer_list<QVariantMap> rows)
{
    QVariantList list;
    for (const QVariantMap& row : rows)
        list.append(row);
    return list;
}

// The text parsed by csv.reader with the archiver's dialect, as JSON rows.
QVariantList kxReadBack(const QString& text, const KXGenericCSVArchiver& archiver)
{
    const QString path = kxWriteTemporaryFile(QStringLiteral("rows.csv"), text);
    // With quoting off a quote character is still passed to the script, but the reader then treats
    // it as ordinary text.
    const QString quote =
        archiver.embracing() == KXGenericCSVArchiver::SingleQuotes ? QStringLiteral("'") : QStringLiteral("\"");
    // The minimal mode reads cells with and without quotes alike, which is needed because the
    // header row has no quotes while the data cells do.
    const QString quoting = archiver.embracing() == KXGenericCSVArchiver::None ? QStringLiteral("csv.QUOTE_NONE")
                                                                               : QStringLiteral("csv.QUOTE_MINIMAL");
    // The empty newline argument hands line ends to the csv module untouched, so they are not
    // translated before the reader sees them. The rows come back as JSON, which keeps blanks, tabs
    // and quotes inside cells apart from the structure.
    const QString script = QStringLiteral("import csv, json, sys\n"
                                          "rows = list(csv.reader(open(sys.argv[1], newline=''), delimiter=sys.argv[2], "
                                          "quotechar=sys.argv[3], doublequote=True, quoting=%1))\n"
                                          "print(json.dumps(rows))\n")
                               .arg(quoting);
    QString error;
    const QString out = kxRunPython(script, {path, archiver.separator(), quote}, &error);
    EXPECT_FALSE(out.isEmpty()) << error.toStdString();
    return QJsonDocument::fromJson(out.toUtf8()).toVariant().toList();
}

} // namespace

TEST(KXGenericCSVArchiver, WritesTheDocumentedCasesAndPythonReadsThemBack)
{
    // One call of the archiver with its exact text and the rows a reader gets from it. The two are
    // kept apart because the text checks the spelling and the rows check that another program
    // understands it.
    struct Case
    {
        const char* name;
        QVariantList objects;
        QStringList keyPaths;
        // Without a value the key paths themselves become the header row.
        std::optional<QStringList> headers;
        // In the table 0 is the semicolon, 1 the comma and 2 the tab.
        qint32 delimiter;
        // In the table 0 means no quotes, 1 single quotes and 2 double quotes.
        qint32 embracing;
        // Puts a first column headed "#" in front, with rows counted from 0.
        bool lineNumbers;
        QString text;
        QList<QStringList> readBack; // the rows Python reads, the header row first
    };
    const QVariantMap a{{QStringLiteral("name"), QStringLiteral("A")}, {QStringLiteral("count"), 1}};
    const QVariantMap b{{QStringLiteral("name"), QStringLiteral("B")}, {QStringLiteral("count"), 2}};
    const QStringList nameCount{QStringLiteral("name"), QStringLiteral("count")};
    // Without quotes a separator inside a cell would start a new column, so "a,b" loses its comma
    // and a tab turns into three spaces. With quotes the separator stays and only the quote
    // character is doubled. A carriage return and a line feed are replaced one by one, so the pair
    // leaves two spaces.
    const QList<Case> cases{
        {"no objects", {}, nameCount, std::nullopt, 1, 2, false, QStringLiteral("name,count\n"), {nameCount}},
        {"two objects, double quotes",
         kxRows({a, b}),
         nameCount,
         std::nullopt,
         1,
         2,
         false,
         QStringLiteral("name,count\n\"A\",\"1\"\n\"B\",\"2\"\n"),
         {nameCount, {"A", "1"}, {"B", "2"}}},
        {"comma without quoting drops the separator",
         kxRows({{{QStringLiteral("v"), QStringLiteral("a,b")}}}),
         {QStringLiteral("v")},
         std::nullopt,
         1,
         0,
         false,
         QStringLiteral("v\nab\n"),
         {{"v"}, {"ab"}}},
        {"tab without quoting widens tabs",
         kxRows({{{QStringLiteral("v"), QStringLiteral("a\tb")}, {QStringLiteral("w"), QStringLiteral("c")}}}),
         {QStringLiteral("v"), QStringLiteral("w")},
         std::nullopt,
         2,
         0,
         false,
         QStringLiteral("v\tw\na   b\tc\n"),
         {{"v", "w"}, {"a   b", "c"}}},
        {"a double quote is doubled",
         kxRows({{{QStringLiteral("v"), QStringLiteral("\"")}}}),
         {QStringLiteral("v")},
         std::nullopt,
         1,
         2,
         false,
         QStringLiteral("v\n\"\"\"\"\n"),
         {{"v"}, {"\""}}},
        {"single quotes double the apostrophe",
         kxRows({{{QStringLiteral("v"), QStringLiteral("it's; here")}}}),
         {QStringLiteral("v")},
         std::nullopt,
         0,
         1,
         false,
         QStringLiteral("v\n'it''s; here'\n"),
         {{"v"}, {"it's; here"}}},
        {"line breaks become spaces",
         kxRows({{{QStringLiteral("v"), QStringLiteral("one\ntwo\r\nthree")}}}),
         {QStringLiteral("v")},
         std::nullopt,
         1,
         2,
         false,
         QStringLiteral("v\n\"one two  three\"\n"),
         {{"v"}, {"one two  three"}}},
        {"headers with the separator and line numbers",
         kxRows({a, b}),
         nameCount,
         QStringList{QStringLiteral("Name;Title"), QStringLiteral("Count")},
         0,
         0,
         true,
         QStringLiteral("#;Name;Title;Count\n0;A;1\n1;B;2\n"),
         {{"#", "Name", "Title", "Count"}, {"0", "A", "1"}, {"1", "B", "2"}}},
        {"an undefined key is an empty quoted cell",
         kxRows({a}),
         {QStringLiteral("name"), QStringLiteral("missing.key")},
         std::nullopt,
         1,
         2,
         false,
         QStringLiteral("name,missing.key\n\"A\",\"\"\n"),
         {{"name", "missing.key"}, {"A", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new archiver for each case, so no setting carries over to the next.
        KXGenericCSVArchiver archiver;
        archiver.setDelimiter(c.delimiter);
        archiver.setEmbracing(c.embracing);
        archiver.setPrintsLineNumbers(c.lineNumbers);
        const QString text = archiver.csvRepresentationOfObjects(c.objects, c.keyPaths, c.headers);
        EXPECT_EQ(text, c.text);
        const QVariantList rows = kxReadBack(text, archiver);
        // Has to stop the test on a mismatch, because the loop uses the same index for both lists.
        ASSERT_EQ(rows.size(), c.readBack.size());
        for (qsizetype i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].toStringList(), c.readBack[i]) << i;
    }
}

TEST(KXGenericCSVArchiver, RefusesUnequalHeadersAndAsksTheDelegateForEveryCell)
{
    KXGenericCSVArchiver archiver;
    try {
        // Two key paths against one header. There are no objects, so the counts must be compared
        // before any row is looked at.
        archiver.csvRepresentationOfObjects({}, {QStringLiteral("a"), QStringLiteral("b")}, QStringList{QStringLiteral("A")});
        // Reached only when the call returns normally; without it a missing exception would let
        // the test pass.
        ADD_FAILURE() << "no exception";
    } catch (const KPException& exception) {
        EXPECT_EQ(exception.name(), KPInvalidArgumentException);
        EXPECT_EQ(exception.reason(), QStringLiteral("Count of column headers must equal count of exported key paths"));
    }
    // Shows both kinds of answer: an invalid variant for the name, which becomes an empty cell
    // although the object has a value, and changed text for the other columns.
    struct Hook : KXGenericCSVArchiverDelegate
    {
        int asked = 0;
        bool respondsToStringValueForObject() const override { return true; }
        QVariant csvArchiverStringValueForObject(KXGenericCSVArchiver&, const QVariant&, const QString& keyPath,
                                                 const QVariant& value) override
        {
            ++asked;
            return keyPath == QLatin1String("name") ? QVariant() : QVariant(value.toString() + QStringLiteral("!"));
        }
    } hook;
    archiver.setDelegate(&hook);
    // Set explicitly because the default separator depends on the locale of the machine.
    archiver.setDelimiter(KXGenericCSVArchiver::Comma);
    const QString text = archiver.csvRepresentationOfObjects(
        kxRows({{{QStringLiteral("name"), QStringLiteral("A")}, {QStringLiteral("count"), 1}}}),
        {QStringLiteral("name"), QStringLiteral("count"), QStringLiteral("nothing")});
    // The name is emptied by the hook, 1 becomes "1!", and the undefined key reaches the hook as
    // an empty value and becomes "!".
    EXPECT_EQ(text, QStringLiteral("name,count,nothing\n\"\",\"1!\",\"!\"\n"));
    // One row with three columns gives three questions; the header cells are not passed to the
    // hook.
    EXPECT_EQ(hook.asked, 3);
}

// A column the hook makes itself is not looked up: a key the objects do not answer would
// otherwise raise, and be caught, once per row (a volume CSV has one such column per file).
TEST(KXGenericCSVArchiver, ColumnsTheDelegateComputesAreNotLookedUp)
{
    // Notes each key it is asked for, in order. The list is mutable because the lookup is a const
    // method.
    struct Counting : KPObject
    {
        mutable QStringList asked;
        QVariant valueForKey(const QString& key) const override
        {
            asked.append(key);
            if (key == QLatin1String("name"))
                return QStringLiteral("A001");
            // Other keys go to the base class, so "missing" takes the ordinary path of an
            // undefined key.
            return KPObject::valueForKey(key);
        }
    };
    struct Hook : KXGenericCSVArchiverDelegate
    {
        bool respondsToStringValueForObject() const override { return true; }
        // Says in advance which column needs no lookup; the archiver still asks the hook for the
        // cell itself.
        bool csvArchiverComputesValueForKeyPath(const QString& keyPath) const override
        {
            return keyPath == QLatin1String("sizeText");
        }
        QVariant csvArchiverStringValueForObject(KXGenericCSVArchiver&, const QVariant&, const QString& keyPath,
                                                 const QVariant& value) override
        {
            if (keyPath == QLatin1String("sizeText")) {
                // Nothing was read for this column, so the hook must get an invalid value and make
                // the text without it.
                EXPECT_FALSE(value.isValid());
                return QStringLiteral("1.5 MB");
            }
            // Other columns pass through unchanged, and the invalid value of "missing" becomes an
            // empty cell.
            return value;
        }
    } hook;
    const auto first = std::make_shared<Counting>();
    const auto second = std::make_shared<Counting>();
    KXGenericCSVArchiver archiver;
    archiver.setDelimiter(KXGenericCSVArchiver::Comma);
    archiver.setDelegate(&hook);
    const QString text = archiver.csvRepresentationOfObjects(
        {QVariant::fromValue<KPObjectRef>(first), QVariant::fromValue<KPObjectRef>(second)},
        {QStringLiteral("name"), QStringLiteral("sizeText"), QStringLiteral("missing")});
    EXPECT_EQ(text, QStringLiteral("name,sizeText,missing\n\"A001\",\"1.5 MB\",\"\"\n\"A001\",\"1.5 MB\",\"\"\n"));
    // The undefined key the hook does not make is still read (and gives an empty cell).
    EXPECT_EQ(first->asked, (QStringList{QStringLiteral("name"), QStringLiteral("missing")}));
    // The second row is read in the same way: the computed column is left out for each object, not
    // only for the first.
    EXPECT_EQ(second->asked, first->asked);
}

TEST(KXGenericCSVArchiver, TheDefaultSeparatorFollowsTheLocalesDecimalSeparator)
{
    // German writes decimals with a comma, so a number such as 1,5 would fall into two cells if
    // the comma were also the separator.
    EXPECT_EQ(KXGenericCSVArchiver(QLocale(QStringLiteral("de_DE"))).separator(), QStringLiteral(";"));
    EXPECT_EQ(KXGenericCSVArchiver(QLocale(QStringLiteral("en_US"))).separator(), QStringLiteral(","));
}

TEST(KXGenericCSVArchiver, ProtectsFormulasOnlyInMarkedTextColumnsWhenSwitchedOn)
{
    // Four cells that start with a character a spreadsheet may take for a formula: two texts, a
    // real number and a timecode held as text.
    const QVariantList rows = kxRows({{{QStringLiteral("name"), QStringLiteral("=1+1")},
                                       {QStringLiteral("comment"), QStringLiteral("@home")},
                                       {QStringLiteral("number"), -5},
                                       {QStringLiteral("start"), QStringLiteral("-00:00:01:00")}}});
    const QStringList keyPaths{QStringLiteral("name"), QStringLiteral("comment"), QStringLiteral("number"),
                               QStringLiteral("start")};
    KXGenericCSVArchiver archiver;
    archiver.setDelimiter(KXGenericCSVArchiver::Comma);
    // The number column is marked on purpose although its value is not text, and the timecode
    // column is left unmarked. Each of the two shows one reason for leaving a cell alone.
    archiver.setTypedTextKeyPaths({QStringLiteral("name"), QStringLiteral("comment"), QStringLiteral("number")});
    // Protection is off by default, so even marked columns are written as they are. The section
    // call picks the second line, the first one after the header.
    EXPECT_EQ(archiver.csvRepresentationOfObjects(rows, keyPaths).section(QLatin1Char('\n'), 1, 1),
              QStringLiteral("\"=1+1\",\"@home\",\"-5\",\"-00:00:01:00\""));
    archiver.setProtectsFormulas(true);
    // The apostrophe goes inside the quotes, in front of "=1+1" and "@home". The number -5 stays
    // as it is because it is not text, and the timecode because its column is not marked.
    EXPECT_EQ(archiver.csvRepresentationOfObjects(rows, keyPaths).section(QLatin1Char('\n'), 1, 1),
              QStringLiteral("\"'=1+1\",\"'@home\",\"-5\",\"-00:00:01:00\""));
}
