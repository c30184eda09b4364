/*
 * Drives the shared token parser from whole patterns or single pieces to resolved text and
 * compares the results with tables of expected strings. A pattern is cut at its "$" signs into
 * tokens, and the tokens are resolved against copy items built here from nested maps, whose keys
 * spell out the key paths of the registered test wildcards. The parser is one object for the whole
 * process, so the wildcards have to be registered before it is used, and a test that changes its
 * shared date has to put the old one back.
 */
#include "platform/core/KPPathString.h"
#include "platform/core/tests/main/KorvaneTestLocale.h"
#include "wildcards/KXTokenParser.h"
#include "wildcards/tests/KXWildcardsTestSupport.h"

#include <QProcess>
#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <gtest/gtest.h>

namespace {

// GoogleTest constructs a new fixture for each test, so the parser reference is bound before SetUp
// runs. The comma operator evaluates the registration first and then yields the parser; repeated
// calls do nothing, because the registration runs once per process.
class KXTokenParserTest : public ::testing::Test
{
protected:
    void SetUp() override { kxRegisterTestWildcardCategories(); }
    // Registered before the shared parser is first made.
    KXTokenParser& parser = (kxRegisterTestWildcardCategories(), KXTokenParser::sharedParser());
};

// The nesting mirrors the key paths: an owner entry "scene" is reached as "version.owner.scene",
// and the default path gives "videoResource.fileName" the value "A001.mov". There is no
// "videoVersion" entry, so a test that needs a shooting date builds its own item.
KXWildcardsTestItemRef parserTestItem(const QVariantMap& owner, QList<KXWildcardsTestItemRef> fallbacks = {},
                                      const QString& path = QStringLiteral("/Volumes/Card/DCIM/100/A001.mov"))
{
    return std::make_shared<KXWildcardsTestItem>(
        QVariantMap{{"version", QVariantMap{{"owner", owner}}},
                    {"videoResource", QVariantMap{{"absolutePath", path}, {"fileName", kpLastPathComponent(path)}}},
                    {"sourceFolderName", "CARD01"}},
        std::move(fallbacks));
}

KXWildcardsTestItemRef parserTestScene(const QVariant& scene)
{
    // An invalid scene leaves the key out of the owner map altogether, so the lookup meets an
    // absent key rather than a key with a null value.
    return parserTestItem(scene.isValid() ? QVariantMap{{"scene", scene}} : QVariantMap{});
}

} // namespace

TEST_F(KXTokenParserTest, DefaultPatternIsLeftForTheCopyJob)
{
    // Cut at each "$", the pattern begins with an empty literal, because nothing stands before the
    // first sign; that makes five tokens.
    const QString pattern = "$sourceFolderName%u%$/$sourceFolderStructure$/";
    const QList<KXTokenRef> tokens = parser.tokensForString(pattern);
    ASSERT_EQ(tokens.size(), 5);
    const KXTokenKind kinds[] = {KXTokenKind::String, KXTokenKind::Unique, KXTokenKind::String, KXTokenKind::Wildcard,
                                 KXTokenKind::String};
    const char* texts[] = {"", "sourceFolderName%u%", "/", "sourceFolderStructure", "/"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tokens[i]->kind(), kinds[i]) << i;
        EXPECT_EQ(tokens[i]->optionString(), QString::fromLatin1(texts[i])) << i;
    }
    // Starts as true so that the check after the call proves the parser writes false. The item
    // does have a "sourceFolderName", yet the marker comes back as written.
    bool flag = true;
    EXPECT_EQ(parser.resolvedStringForString(pattern, parserTestScene("12"), &flag), pattern);
    EXPECT_FALSE(flag);

    // An empty pattern still yields one token while a null one yields none; both resolve to text
    // that compares equal to "", even with a null item and, in the last call, a null flag pointer.
    EXPECT_EQ(parser.tokensForString("").size(), 1);
    EXPECT_TRUE(parser.tokensForString(QString()).isEmpty());
    EXPECT_EQ(parser.resolvedStringForString(QString(), nullptr, &flag), "");
    EXPECT_EQ(parser.resolvedStringForString("", nullptr, nullptr), "");
}

TEST_F(KXTokenParserTest, MissingValuesTakeAgreedFallbacksElseThePlaceholder)
{
    const struct
    {
        const char* name;
        QList<QVariant> fallbackScenes;
        const char* expected;
        bool flag;
    } cases[] = {
        {"no fallback items", {}, "DayNo Scene", true},
        {"fallbacks agree", {"12", "12"}, "Day12", false},
        {"fallbacks differ", {"12", "13"}, "DayNo Scene", true},
        {"one fallback without value", {"12", QVariant()}, "DayNo Scene", true},
        {"fallbacks all without value", {QVariant(), QVariant()}, "DayNo Scene", true},
    };
    // The main item has no scene, so the text depends on the fallbacks: "12" and "12" give
    // "Day12", while "12" with "13", or "12" with a missing scene, gives "DayNo Scene" and sets
    // the flag.
    for (const auto& c : cases) {
        QList<KXWildcardsTestItemRef> fallbacks;
        for (const QVariant& scene : c.fallbackScenes)
            fallbacks.append(parserTestScene(scene));
        // Preset to the opposite of the expected value, so a call that left the flag alone would
        // fail the case.
        bool flag = !c.flag;
        const auto item = parserTestItem({}, fallbacks);
        EXPECT_EQ(parser.resolvedStringForString("Day$scene$", item, &flag), QString::fromLatin1(c.expected)) << c.name;
        EXPECT_EQ(flag, c.flag) << c.name;
    }
    // The placeholder uses the wildcard's readable name; "literal" matches no registered key, so
    // there is no such name to use.
    EXPECT_EQ(parser.nullPlaceholderForToken(parser.tokenForString("scene")), "No Scene");
    EXPECT_EQ(parser.nullPlaceholderForToken(parser.tokenForString("literal")), "Unknown");
}

TEST_F(KXTokenParserTest, PathComponentsAndSubstrings)
{
    // The default path has five folder components, "/", "Volumes", "Card", "DCIM" and "100"; the
    // file name is not counted. Dropping the first therefore removes just the leading "/", and a
    // count of six acts like five. The reel name has eight characters, so a count of 12 takes all
    // of it.
    const auto item = parserTestItem({{"name", "A001C003"}});
    const struct
    {
        const char* piece;
        const char* expected;
    } cases[] = {
        {"pathComponents%includingLast2%", "DCIM/100"},
        {"pathComponents%excludingFirst1%", "Volumes/Card/DCIM/100"},
        {"pathComponents%excludingFirst5%", ""},
        {"pathComponents%excludingFirst6%", ""},
        {"pathComponents%includingLast5%", "/Volumes/Card/DCIM/100"},
        {"pathComponents%includingLast6%", "/Volumes/Card/DCIM/100"},
        {"reelNameCharacters%usingFirst4%", "A001"},
        {"reelNameCharacters%usingLast3%", "003"},
        {"reelNameCharacters%usingFirst12%", "A001C003"},
        {"reelNameCharacters%usingLast12%", "A001C003"},
    };
    for (const auto& c : cases) {
        const QString text = parser.resolvedStringForToken(parser.tokenForString(c.piece), item);
        // QString treats a null and an empty string as equal, so this comparison needs the
        // separate null check after it.
        EXPECT_EQ(text, QString::fromLatin1(c.expected)) << c.piece;
        EXPECT_FALSE(text.isNull()) << c.piece; // an empty choice is a value, not a missing one
    }
}

TEST_F(KXTokenParserTest, UnsafeValuesNeverLeaveTheDestination)
{
    // Separators and reserved characters become "_", a line feed becomes a space, and tab, NUL and
    // 0x01 are removed. A value that ends up as ".", ".." or empty gives way to the placeholder:
    // "\t\x01" loses both characters and becomes "No Scene". The UTF-16 case passes its length, 6,
    // because a conversion without one would stop at the inner NUL.
    const struct
    {
        QString scene;
        const char* expected;
        bool placeholder;
    } cases[] = {
        {"..", "Shoot/No Scene/A001.mov", true},
        {".", "Shoot/No Scene/A001.mov", true},
        {"a/b", "Shoot/a_b/A001.mov", false},
        {"../../etc", "Shoot/.._.._etc/A001.mov", false},
        {"10:00:00:00", "Shoot/10_00_00_00/A001.mov", false},
        {"Sc\tene", "Shoot/Scene/A001.mov", false},
        {QString::fromUtf16(u"Sc\0ene", 6), "Shoot/Scene/A001.mov", false},
        {"two\nwords", "Shoot/two words/A001.mov", false},
        {"x\\y*?\"<>|", "Shoot/x_y______/A001.mov", false},
        {"\t\x01", "Shoot/No Scene/A001.mov", true},
    };
    for (const auto& c : cases) {
        bool flag = false;
        const QString resolved = parser.resolvedStringForString("Shoot/$scene$/$fileName$", parserTestScene(c.scene), &flag);
        EXPECT_EQ(resolved, QString::fromLatin1(c.expected)) << c.scene.toStdString();
        EXPECT_EQ(flag, c.placeholder) << c.scene.toStdString();
        for (const QString& component : kpPathComponents(resolved))
            EXPECT_TRUE(component != "." && component != "..") << resolved.toStdString();
    }
    // A unique token kept as its value is cleaned like a plain one, and so is the value that the
    // copy job resolves for a "%u%" marker.
    const auto folder = std::make_shared<KXWildcardsTestItem>(QVariantMap{{"sourceFolderName", "A/B:C"}});
    // Inside a pattern "%n%" is resolved but "%u%" stays a marker, so the second check has to ask
    // for the token directly.
    EXPECT_EQ(parser.resolvedStringForString("$sourceFolderName%n%$", folder, nullptr), "A_B_C");
    EXPECT_EQ(parser.resolvedStringForToken(parser.tokenForString("sourceFolderName%u%"), folder), "A_B_C");

    // Folder structures and path components keep their "/" but lose "." and ".." components.
    const struct
    {
        const char* structure;
        QString expected;
    } structures[] = {
        {"DCIM/100", "DCIM/100"}, {"A/../B/./C", "A/B/C"}, {"../..", QString()}, {"A:1/B\tC", "A_1/BC"}, {"", QString()},
    };
    // Dot components are dropped, not followed: "A/../B/./C" becomes "A/B/C" and not "B/C". A
    // structure with nothing left is null, unlike an empty choice of path components.
    for (const auto& s : structures) {
        const auto item = parserTestItem({{"sourceRelativeFolderStructure", s.structure}});
        const QString text = parser.resolvedStringForToken(parser.tokenForString("sourceFolderStructure"), item);
        EXPECT_EQ(text, s.expected) << s.structure;
        EXPECT_EQ(text.isNull(), s.expected.isNull()) << s.structure;
    }
    // The count applies before the dots are dropped: the last three folders are "Card", "." and
    // "x", which leaves "Card/x".
    const auto dotted = parserTestItem({}, {}, "/Volumes/../Card/./x/A001.mov");
    EXPECT_EQ(parser.resolvedStringForToken(parser.tokenForString("pathComponents%includingLast3%"), dotted), "Card/x");
}

TEST_F(KXTokenParserTest, DatesUseTheBatchMomentAndMatchCoreutils)
{
    const QTimeZone zone("Europe/Berlin");
    if (!zone.isValid())
        GTEST_SKIP() << "no time zone data for Europe/Berlin";
    // The test runs under a German locale while the date tool gets LC_ALL=C, so the "%b" format
    // also checks that month names stay English, such as "Dec" for December.
    KorvanePinnedLocale pinned("de_DE", zone);
    const qint64 moments[] = {
        1418544330, // 2014-12-14 09:05:30 local
        1420412400, // 2015-01-05 00:00:00 local (midnight, single-digit day)
        946681200,  // 2000-01-01 00:00:00 local, 1999 in UTC
        1456786799, // 2016-02-29 23:59:59 local
        1616893200, // 2021-03-28 03:00:00 local, just after the clocks went forward
        1671667200, // 2022-12-22 01:00:00 local (December)
    };
    const struct
    {
        const char* piece;
        const char* format;
    } tokens[] = {
        {"currentDate%rfc%", "%Y-%m-%d"}, {"currentDate%shortrfc%", "%y-%m-%d"}, {"currentDate%vastow%", "%y%b%d"},
        {"currentDate%vzt%", "%Y%m%d"},   {"currentTime%HH_MM_SS%", "%H_%M_%S"}, {"currentTime%HH_MM%", "%H_%M"},
    };
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TZ", "Europe/Berlin");
    environment.insert("LC_ALL", "C");
    for (const qint64 moment : moments) {
        const QDateTime date = QDateTime::fromSecsSinceEpoch(moment, Qt::UTC);
        for (const auto& t : tokens) {
            QProcess date_;
            date_.setProcessEnvironment(environment);
            date_.start("date", {QStringLiteral("-d"), QStringLiteral("@%1").arg(moment), QStringLiteral("+") + t.format});
            // GTEST_SKIP returns from the test body, so the checks of the shared date further down
            // are skipped as well.
            if (!date_.waitForFinished(10000) || date_.exitCode() != 0)
                GTEST_SKIP() << "coreutils date could not be run";
            const QString expected = QString::fromLatin1(date_.readAllStandardOutput()).trimmed();
            EXPECT_EQ(parser.resolvedStringForToken(parser.tokenForString(t.piece), nullptr, date), expected)
                << moment << " " << t.format;
        }
    }

    // The batch moment passed in wins over the shared one; the shared one serves without it; a
    // date of the copy item is read through its key path.
    const QDateTime saved = parser.currentDate();
    // The old date was saved first because later tests in the process use the same parser.
    parser.setCurrentDate(QDateTime::fromSecsSinceEpoch(1418544330));
    const QDateTime batch = QDateTime::fromSecsSinceEpoch(1420412400);
    // The item's own "currentDate" lies in 1970, yet the expected texts show 2014 and 2015: the
    // token takes the parser's date or the batch date, not the item's value.
    const auto item = std::make_shared<KXWildcardsTestItem>(QVariantMap{
        {"currentDate", QDateTime::fromSecsSinceEpoch(0)},
        {"videoVersion", QVariantMap{{"videoClip", QVariantMap{{"shootingDate", QDateTime::fromSecsSinceEpoch(946681200)}}}}}});
    EXPECT_EQ(parser.resolvedStringForString("$currentDate$", item, nullptr), "2014-12-14");
    EXPECT_EQ(parser.resolvedStringForString("$currentDate$", item, nullptr, batch), "2015-01-05");
    EXPECT_EQ(parser.resolvedStringForString("$shootingDate%vastow%$", item, nullptr, batch), "00Jan01");
    parser.setCurrentDate(saved);
}
