// The token field's insertion point: typing, moving, deleting, editing a token in place and
// inserting where the insertion point stands.
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "platform/ui/KPPasteboard.h"
#include "platform/ui/KPTokenField.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// Accepts the offered objects unchanged and notes the index at which they are to be inserted,
// which lets the tests compare it with the insertion point.
class TokenFieldRecorder : public KPTokenFieldDelegate
{
public:
    QVariantList shouldAddObjects(KPTokenField&, const QVariantList& objects, qsizetype index) override
    {
        indexes.append(index);
        return objects;
    }
    void tokenFieldTextDidChange(KPTokenField&) override { ++changes; }

    QList<qsizetype> indexes;
    int changes = 0;
};

struct TokenFieldHost
{
    TokenFieldHost()
    {
        field.setDelegate(&delegate);
        field.resize(400, 40);
        field.show();
    }
    QStringList tokens() const
    {
        QStringList texts;
        for (const QVariant& token : field.tokens())
            texts.append(token.toString());
        return texts;
    }

    // Declared before the field, which is given its address, and so destroyed after it.
    TokenFieldRecorder delegate;
    KPTokenField field;
};

} // namespace

TEST(KPTokenField, ArrowsMoveTheInsertionPointAndTypingLandsThere)
{
    TokenFieldHost f;
    // Here $ ends a token: the text typed before it becomes one.
    QTest::keyClicks(&f.field, QStringLiteral("a$b$c$"));
    EXPECT_EQ(f.tokens(), QStringList({"a", "b", "c"}));
    EXPECT_EQ(f.field.insertionIndex(), 3);

    QTest::keyClick(&f.field, Qt::Key_Left);
    QTest::keyClick(&f.field, Qt::Key_Left);
    // The insertion point counts the gaps between tokens: 3 is behind c, and two steps left lead
    // to 1, between a and b.
    EXPECT_EQ(f.field.insertionIndex(), 1);
    QTest::keyClicks(&f.field, QStringLiteral("x$"));
    EXPECT_EQ(f.tokens(), QStringList({"a", "x", "b", "c"}));
    EXPECT_EQ(f.delegate.indexes.last(), 1);
    // The point moves behind the new token, so further typing would follow it.
    EXPECT_EQ(f.field.insertionIndex(), 2);

    // Backspace takes the token before the insertion point, Delete the one after it.
    QTest::keyClick(&f.field, Qt::Key_Backspace);
    EXPECT_EQ(f.tokens(), QStringList({"a", "b", "c"}));
    // Backspace has moved the point from 2 back to 1. Delete then takes b, which stands after it,
    // and the point stays at 1.
    QTest::keyClick(&f.field, Qt::Key_Delete);
    EXPECT_EQ(f.tokens(), QStringList({"a", "c"}));
    EXPECT_EQ(f.field.insertionIndex(), 1);

    // Typed text stands at the insertion point in the value until it is left.
    QTest::keyClick(&f.field, Qt::Key_Home);
    QTest::keyClick(&f.field, 'z');
    // The text is not yet a token but already counts in the value, which is therefore z, a, c.
    QVariantList value = f.field.objectValue();
    ASSERT_EQ(value.size(), 3);
    EXPECT_EQ(value[0].toString(), "z");
    // One key does two things: z becomes a token, and the point passes both z and a, ending at 2.
    QTest::keyClick(&f.field, Qt::Key_Right);
    EXPECT_EQ(f.tokens(), QStringList({"z", "a", "c"}));
    EXPECT_EQ(f.field.insertionIndex(), 2);
    QTest::keyClick(&f.field, Qt::Key_End);
    EXPECT_EQ(f.field.insertionIndex(), 3);
    // Behind the last token there is nowhere to go, so the key changes nothing.
    QTest::keyClick(&f.field, Qt::Key_Right);
    EXPECT_EQ(f.field.insertionIndex(), 3);
}

TEST(KPTokenField, TheTypingPositionMovesInsideTheTypedText)
{
    TokenFieldHost f;
    f.field.setObjectValue({"a"});
    QTest::keyClicks(&f.field, QStringLiteral("bd"));
    QTest::keyClick(&f.field, Qt::Key_Left);
    QTest::keyClick(&f.field, 'c');
    // Left puts the typing position between b and d, so c lands there and the position moves on to
    // 2.
    EXPECT_EQ(f.field.editingText(), "bcd");
    EXPECT_EQ(f.field.editingCursor(), 2);
    // With the position at 2 in bcd, Delete takes d and Backspace takes c.
    QTest::keyClick(&f.field, Qt::Key_Delete);
    QTest::keyClick(&f.field, Qt::Key_Backspace);
    EXPECT_EQ(f.field.editingText(), "b");
    // At the typed text's start, Backspace removes the token before it.
    QTest::keyClick(&f.field, Qt::Key_Left);
    QTest::keyClick(&f.field, Qt::Key_Backspace);
    EXPECT_TRUE(f.field.tokens().isEmpty());
    EXPECT_EQ(f.field.editingText(), "b");
}

TEST(KPTokenField, ADoubleClickEditsATokenInPlace)
{
    TokenFieldHost f;
    f.field.setObjectValue({"a", "b", "c"});
    const int changes = f.delegate.changes;
    // The token leaves the list and becomes the text being edited, with the insertion point at its
    // old place, so the edited token goes back where it was.
    QTest::mouseDClick(&f.field, Qt::LeftButton, {}, f.field.tokenRect(1).center().toPoint());
    EXPECT_EQ(f.tokens(), QStringList({"a", "c"}));
    EXPECT_EQ(f.field.editingText(), "b");
    EXPECT_EQ(f.field.insertionIndex(), 1);
    EXPECT_GT(f.delegate.changes, changes);
    // Lands behind the b, so editing starts at the end of the token's text.
    QTest::keyClick(&f.field, '2');
    QTest::keyClick(&f.field, Qt::Key_Return);
    EXPECT_EQ(f.tokens(), QStringList({"a", "b2", "c"}));
    EXPECT_EQ(f.delegate.indexes.last(), 1);
}

TEST(KPTokenField, AClickBetweenTokensPlacesPastesThereAndSelectionsKeepItInStep)
{
    TokenFieldHost f;
    f.field.setObjectValue({"a", "b", "c"});
    const QRectF c = f.field.tokenRect(2);
    // One pixel to the left of c is the gap between b and c, so the click places the insertion
    // point at 2 and selects no token.
    QTest::mouseClick(&f.field, Qt::LeftButton, {}, QPoint(int(c.left()) - 1, int(c.center().y())));
    EXPECT_EQ(f.field.insertionIndex(), 2);
    EXPECT_TRUE(f.field.selectedTokenIndexes().isEmpty());

    KPPasteboard& general = KPPasteboard::generalPasteboard();
    general.declareTypes({KPPasteboardTypeString}, nullptr);
    // The paste below takes its text from this general pasteboard.
    general.setString(QStringLiteral("p"), KPPasteboardTypeString);
    f.field.paste();
    EXPECT_EQ(f.tokens(), QStringList({"a", "b", "p", "c"}));
    EXPECT_EQ(f.field.insertionIndex(), 3);

    // Removing selected tokens before the insertion point moves it back with them.
    f.field.setSelectedTokenIndexes({0, 3});
    QTest::keyClick(&f.field, Qt::Key_Backspace);
    EXPECT_EQ(f.tokens(), QStringList({"b", "p"}));
    // The point was at 3, behind p. Of the removed tokens a stood before it and c after it, so it
    // moves back by one and is still behind p.
    EXPECT_EQ(f.field.insertionIndex(), 2);
}
