/*
 * Checks tokens one by one: how a piece of pattern text becomes a token, how the token writes
 * itself back, how its menu changes it and what comes back from an archive. The tokens are made by
 * the shared parser, which needs the test wildcards registered first. Two helpers read the option
 * and the count through the concrete token classes, so that one table can cover several kinds.
 */
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyedArchiver.h"
#include "platform/core/KPNotificationCenter.h"
#include "wildcards/KXTokenParser.h"
#include "wildcards/tests/KXWildcardsTestSupport.h"

#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <gtest/gtest.h>

namespace {

class KXTokenTest : public ::testing::Test
{
protected:
    void SetUp() override { kxRegisterTestWildcardCategories(); }
    // Registered before the shared parser is first made.
    KXTokenParser& parser = (kxRegisterTestWildcardCategories(), KXTokenParser::sharedParser());
};

// Tries the classes that carry an option in turn; -1 stands for a token of none of them. The table
// test relies on this, as it expects a menu exactly when the value is 0 or more.
qint32 tokenTestOption(const KXTokenRef& token)
{
    if (auto t = std::dynamic_pointer_cast<KXDateToken>(token))
        return t->option();
    if (auto t = std::dynamic_pointer_cast<KXTimeToken>(token))
        return t->option();
    if (auto t = std::dynamic_pointer_cast<KXPathComponentToken>(token))
        return t->option();
    if (auto t = std::dynamic_pointer_cast<KXSubstringToken>(token))
        return t->option();
    if (auto t = std::dynamic_pointer_cast<KXUniqueToken>(token))
        return t->option();
    return -1;
}

// Zero means that the token has no count. In the table it cannot be mistaken for a real count,
// since even "includingLast0" is raised to 1.
quint64 tokenTestCount(const KXTokenRef& token)
{
    if (auto t = std::dynamic_pointer_cast<KXPathComponentToken>(token))
        return t->pathComponentCount();
    if (auto t = std::dynamic_pointer_cast<KXSubstringToken>(token))
        return t->charactersCount();
    return 0;
}

} // namespace

TEST_F(KXTokenTest, PiecesMakeTokensThatWriteThemselvesBack)
{
    // An option that is not understood falls back to the default, and writing back gives the full
    // form: "currentDate%iso%" becomes "currentDate%rfc%", and a bare "reelNameCharacters" gains
    // "%usingFirst4%". A wildcard without options loses the extra part, as
    // "sourceFolderStructure%x%" does. A piece that does not parse, such as "scene%x%y", stays
    // literal text, character for character.
    const struct
    {
        const char* piece;
        KXTokenKind kind;
        qint32 option;
        quint64 count;
        const char* display;
        const char* writtenBack;
    } cases[] = {
        {"reelNameCharacters%usingLast3%", KXTokenKind::Substring, 1, 3, "Reel characters (last 3)", "reelNameCharacters%usingLast3%"},
        {"reelNameCharacters", KXTokenKind::Substring, 0, 4, "Reel characters (first 4)", "reelNameCharacters%usingFirst4%"},
        {"pathComponents%includingLast0%", KXTokenKind::PathComponent, 0, 1, "Path Components (including last 1)", "pathComponents%includingLast1%"},
        {"pathComponents%foo%", KXTokenKind::PathComponent, 0, 1, "Path Components (including last 1)", "pathComponents%includingLast1%"},
        {"pathComponents%excludingFirst2%", KXTokenKind::PathComponent, 1, 2, "Path Components (excluding first 2)", "pathComponents%excludingFirst2%"},
        {"currentDate%shortrfc%", KXTokenKind::Date, 1, 0, "Submission Date (yy-mm-dd)", "currentDate%shortrfc%"},
        {"currentDate%iso%", KXTokenKind::Date, 0, 0, "Submission Date (yyyy-mm-dd)", "currentDate%rfc%"},
        {"currentDate%vastow%", KXTokenKind::Date, 2, 0, "Submission Date (yybdd)", "currentDate%vastow%"},
        {"currentTime%HH_MM%", KXTokenKind::Time, 1, 0, "Submission Time (HH_MM)", "currentTime%HH_MM%"},
        {"currentTime", KXTokenKind::Time, 0, 0, "Submission Time (HH_MM_SS)", "currentTime%HH_MM_SS%"},
        {"sourceFolderStructure%x%", KXTokenKind::Wildcard, -1, 0, "Folder Structure", "sourceFolderStructure"},
        {"sourceFolderName", KXTokenKind::Unique, 0, 0, "Source Folder (unique)", "sourceFolderName%u%"},
        {"sourceFolderName%n%", KXTokenKind::Unique, 1, 0, "Source Folder (original)", "sourceFolderName%n%"},
        {"scene%x%y", KXTokenKind::String, -1, 0, "scene%x%y", "scene%x%y"},
        {"%dollar%", KXTokenKind::String, -1, 0, "%dollar%", "%dollar%"},
        {"Scene", KXTokenKind::String, -1, 0, "Scene", "Scene"}, // keys compare case-sensitively
    };
    for (const auto& c : cases) {
        const KXTokenRef token = parser.tokenForString(c.piece);
        // Ends the test on a null token, because the checks after it dereference the pointer.
        ASSERT_TRUE(token) << c.piece;
        EXPECT_EQ(token->kind(), c.kind) << c.piece;
        EXPECT_EQ(tokenTestOption(token), c.option) << c.piece;
        EXPECT_EQ(tokenTestCount(token), c.count) << c.piece;
        EXPECT_EQ(token->displayString(), QString::fromLatin1(c.display)) << c.piece;
        EXPECT_EQ(token->optionString(), QString::fromLatin1(c.writtenBack)) << c.piece;
        EXPECT_EQ(token->recognized(), c.kind != KXTokenKind::String) << c.piece;
        EXPECT_EQ(token->hasMenu(), c.option >= 0) << c.piece;
    }
}

TEST_F(KXTokenTest, MenusMarkTheSettingAndChangeOptionPosts)
{
    const KXTokenRef path = parser.tokenForString("pathComponents%includingLast3%");
    const QList<KXTokenMenuItem> items = path->menu();
    // Asserted before indexing. The two options come first, then a separator, then the counts, so
    // the count 3 stands at index 5. The reel menu has three entries more.
    ASSERT_EQ(items.size(), 8);
    EXPECT_EQ(items[0].title, "including last");
    EXPECT_TRUE(items[0].marked);
    EXPECT_FALSE(items[1].marked);
    EXPECT_TRUE(items[2].isSeparator);
    EXPECT_EQ(items[5].title, "3");
    EXPECT_EQ(items[5].tag, 13);
    EXPECT_TRUE(items[5].marked);
    EXPECT_FALSE(items[4].marked);
    EXPECT_EQ(parser.tokenForString("reelNameCharacters")->menu().size(), 11);

    int posts = 0;
    // Listens to this one token's notifications. The callback refers to the counter, which is
    // declared earlier and so outlives the observation.
    KPNotificationObservation observation(KXTokenDidChangeOptionNotification, path.get(),
                                          [&](const KPNotification&) { ++posts; });
    // One tag number carries either setting: 0 and 1 choose the option, while a count is stored as
    // 10 plus its value, so 13 means 3 and 15 means 5.
    path->changeOption(15); // "5": the count, the option kept
    EXPECT_EQ(path->optionString(), "pathComponents%includingLast5%");
    path->changeOption(1); // "excluding first": the option, the count kept
    EXPECT_EQ(path->optionString(), "pathComponents%excludingFirst5%");
    EXPECT_EQ(posts, 2);

    const KXTokenRef unique = parser.tokenForString("sourceFolderName");
    const QList<KXTokenMenuItem> uniqueItems = unique->menu();
    ASSERT_EQ(uniqueItems.size(), 2);
    EXPECT_EQ(uniqueItems[1].title, "Keep original value");
    // Takes the tag from the menu entry itself, so the check follows the path of a user's choice
    // instead of assuming a number.
    unique->changeOption(uniqueItems[1].tag);
    EXPECT_EQ(unique->optionString(), "sourceFolderName%n%");
}

TEST_F(KXTokenTest, ArchiveKeepsOnlyTheIndex)
{
    const KXTokenRef token = parser.tokenForString("reelNameCharacters%usingLast3%");
    // A new token has no position yet and reports KPNotFound; the index must be set before
    // archiving for the round trip to show anything.
    EXPECT_EQ(token->index(), quint64(KPNotFound));
    token->setIndex(7);
    KPError error;
    const QByteArray data = KPKeyedArchiver::archivedDataWithRootObject(kpObjectValue(token), &error);
    ASSERT_FALSE(data.isEmpty());
    EXPECT_TRUE(data.contains("KXTokenIndex"));
    const auto restored = kpObjectFromValue<KXToken>(KPKeyedUnarchiver::unarchiveObjectWithData(data));
    ASSERT_TRUE(restored);
    // Pointers are compared here, so this proves that unarchiving made a new object. The class
    // name shows that the concrete type was restored although the caller asked for the base class.
    EXPECT_NE(restored, token);
    EXPECT_EQ(restored->index(), 7u);
    EXPECT_EQ(restored->className(), "KXSubstringToken");
}
