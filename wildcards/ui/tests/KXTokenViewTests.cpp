// The token view: the pattern in and out of the field, the clipboard and drag forms, typing
// tokens, and when the preview and the delegate hear of a change (on the test clock).
#include "platform/core/tests/main/KPTestClock.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPasteboard.h"
#include "wildcards/KXToken.h"
#include "wildcards/KXWildcardProvider.h"
#include "wildcards/KXWildcardRegistry.h"
#include "wildcards/ui/KXTokenFieldCell.h"
#include "wildcards/ui/KXTokenView.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Keeps each reported string in order, so tests can check both how often and with what the view
// reports. The angle brackets make visible in the preview which option string was asked for, and
// set it apart from plain text.
struct KXRecordingDelegate : KXTokenViewDelegate
{
    QStringList changes;
    void tokenViewDidChangeStringValue(KXTokenView&, const QString& stringValue) override { changes.append(stringValue); }
    QString tokenViewStringForToken(KXTokenView&, const KXTokenRef& token) override
    {
        return QLatin1Char('<') + token->optionString() + QLatin1Char('>');
    }
    QString tokenViewStatusTextForToken(KXTokenView&, const KXTokenRef&) override { return QStringLiteral("12 of 12"); }
};

// A token view with the application's wildcards, its delegate and a test clock.
struct KXTokenViewFixture
{
    // Members are destroyed in reverse order, so the view goes first, while the delegate it points
    // to and the clock still exist.
    KPTestClock clock;
    KXRecordingDelegate delegate;
    std::unique_ptr<KXTokenView> view;
    KXTokenViewFixture()
    {
        KXWildcardProvider::registerWildcards();
        view = KXTokenView::create();
        EXPECT_TRUE(view);
        view->setDelegate(&delegate);
        view->view()->resize(600, 400);
    }
    KPTokenField* field() const { return view->inputField(); }
    QStringList optionStrings() const
    {
        QStringList strings;
        for (const KXTokenRef& token : view->tokens())
            strings.append(token->optionString());
        return strings;
    }
    // Finds a library row by its shown text: categories are the top rows, wildcards their
    // children. Without a wildcard name it returns the category itself. A name that isn't found
    // gives an invalid index, which the callers assert against.
    QModelIndex row(const QString& category, const QString& wildcard = {}) const
    {
        QAbstractItemModel* model = view->librayOutlineView()->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            const QModelIndex c = model->index(i, 0);
            if (c.data().toString() != category)
                continue;
            if (wildcard.isEmpty())
                return c;
            for (int j = 0; j < model->rowCount(c); ++j)
                if (model->index(j, 0, c).data().toString() == wildcard)
                    return model->index(j, 0, c);
        }
        return {};
    }
};

} // namespace

TEST(KXTokenView, ThePatternGoesInAndOutUnchangedAndTheClipboardEndsEveryToken)
{
    KXTokenViewFixture f;
    const QString pattern = QStringLiteral("$sourceFolderName%u%$/$sourceFolderStructure$/");
    f.view->setStringValue(pattern);
    const QList<KXTokenRef> tokens = f.view->tokens();
    // Cut at each $, the pattern gives an empty text, the folder name, "/", the folder structure
    // and "/". The empty first piece comes from the leading $ and counts as an unrecognized token,
    // which is why the wildcards sit at 1 and 3.
    ASSERT_EQ(tokens.size(), 5);
    EXPECT_FALSE(tokens[0]->recognized());
    EXPECT_EQ(tokens[0]->optionString(), QString());
    EXPECT_EQ(tokens[1]->kind(), KXTokenKind::Unique);
    EXPECT_EQ(tokens[3]->optionString(), QStringLiteral("sourceFolderStructure"));
    EXPECT_EQ(f.view->stringValue(), pattern);
    EXPECT_TRUE(f.delegate.changes.isEmpty()) << "setting the pattern tells nothing";
    EXPECT_EQ(f.view->previewField()->text(), QStringLiteral("<sourceFolderName%u%>/<sourceFolderStructure>/"));

    f.view->setStringValue(QStringLiteral("scene$x"));
    EXPECT_EQ(f.view->stringValue(), QStringLiteral("scene$x"));
    f.field()->copy();
    // Unlike stringValue, the clipboard form also puts a $ after the last token, here the plain
    // "x".
    EXPECT_EQ(KPPasteboard::generalPasteboard().stringForType(KPPasteboardTypeString), QStringLiteral("scene$x$"));

    // Pasted back: the same tokens, after those already there.
    f.view->setStringValue(QString());
    f.field()->setObjectValue({});
    f.field()->paste();
    // The pasted "scene$x$" ends with a $, so an empty third token follows "x".
    EXPECT_EQ(f.optionStrings(), (QStringList{QStringLiteral("scene"), QStringLiteral("x"), QString()}));
}

TEST(KXTokenView, OnlyOneWildcardRowIsDraggedAndItsDropMakesOneToken)
{
    KXTokenViewFixture f;
    const QModelIndex general = f.row(QStringLiteral("General"));
    const QModelIndex scene = f.row(QStringLiteral("Clip"), QStringLiteral("Scene"));
    const QModelIndex take = f.row(QStringLiteral("Clip"), QStringLiteral("Take"));
    ASSERT_TRUE(general.isValid() && scene.isValid() && take.isValid());
    struct Case
    {
        const char* what;
        QModelIndexList rows;
        // Being null also tells that the write must return false and the model must give no mime
        // data.
        QString written; // null: nothing
    };
    // The last case passes three indexes of the same row, as a selection of whole rows does; they
    // must count as one wildcard, not three.
    const Case cases[] = {
        {"a category", {general}, QString()},
        {"two wildcards", {scene, take}, QString()},
        {"one wildcard, every column", {scene, scene.siblingAtColumn(1), scene.siblingAtColumn(2)}, QStringLiteral("scene")}};
    for (const Case& c : cases) {
        // A fresh pasteboard for each case, so text written by an earlier one cannot pass for this
        // one's result.
        auto pasteboard = KPPasteboard::pasteboardWithUniqueName();
        EXPECT_EQ(f.view->writeItemsToPasteboard(c.rows, *pasteboard), !c.written.isNull()) << c.what;
        EXPECT_EQ(pasteboard->stringForType(KPPasteboardTypeString), c.written) << c.what;
        EXPECT_EQ(f.view->librayOutlineView()->model()->mimeData(c.rows) != nullptr, !c.written.isNull()) << c.what;
    }
    // The caller owns the data a model returns, so it is held here until the drop has read it.
    std::unique_ptr<QMimeData> dragged(f.view->librayOutlineView()->model()->mimeData({scene}));
    ASSERT_TRUE(f.field()->dropMimeData(dragged.get()));
    const QList<KXTokenRef> tokens = f.view->tokens();
    ASSERT_EQ(tokens.size(), 1);
    EXPECT_TRUE(tokens.first()->recognized());
    EXPECT_EQ(tokens.first()->optionString(), QStringLiteral("scene"));
    // The library's columns: the name, then the delegate's example and availability.
    EXPECT_EQ(scene.siblingAtColumn(1).data().toString(), QStringLiteral("<scene>"));
    EXPECT_EQ(scene.siblingAtColumn(2).data().toString(), QStringLiteral("12 of 12"));
    // A cell is handed out just for a wildcard in the token column; the category row and the
    // example column get none.
    EXPECT_TRUE(f.view->dataCellForColumn(QStringLiteral("token"), scene));
    EXPECT_FALSE(f.view->dataCellForColumn(QStringLiteral("token"), general));
    EXPECT_FALSE(f.view->dataCellForColumn(QStringLiteral("example"), scene));
}

TEST(KXTokenView, TypedKeysBecomeTokensAndTheDelegateHearsOncePerTenthOfASecond)
{
    KXTokenViewFixture f;
    // The typed $ closes the first token; "Day" stays open until Return.
    QTest::keyClicks(f.field(), QStringLiteral("scene$"));
    QTest::keyClicks(f.field(), QStringLiteral("Day"));
    QTest::keyClick(f.field(), Qt::Key_Return);
    const QVariantList objects = f.field()->objectValue();
    ASSERT_EQ(objects.size(), 2);
    // "scene" is a known wildcard and gets the capsule style. "Day" is not, so it stays plain
    // text, and the string value has no $ after it.
    EXPECT_EQ(f.view->styleForRepresentedObject(*f.field(), objects[0]), KPTokenFieldDelegate::DefaultTokenStyle);
    EXPECT_EQ(f.view->styleForRepresentedObject(*f.field(), objects[1]), KPTokenFieldDelegate::PlainTextTokenStyle);
    EXPECT_EQ(f.view->stringValue(), QStringLiteral("scene$Day"));
    // Return ended the editing: the pending change went out at once, once.
    EXPECT_EQ(f.delegate.changes, QStringList{QStringLiteral("scene$Day")});
    // Twice the timer's delay passes with no second report, so Return left no timer behind that
    // would repeat it.
    f.clock.advance(0.2);
    EXPECT_EQ(f.delegate.changes.size(), 1);

    // Keys at 20 a second: one timer armed by the first key, not by the later ones.
    f.delegate.changes.clear();
    // The first key arms the timer at 0 s and it fires at 0.1 s, after "ta"; "k" arms it again and
    // it fires at 0.2 s, after "take". Had each key restarted the timer, nothing would have been
    // reported while typing went on.
    for (const QChar c : QStringLiteral("take")) {
        QTest::keyClick(f.field(), c.toLatin1());
        f.clock.advance(0.05);
    }
    // "take" is a wildcard's key: the typed text already reads as its token.
    EXPECT_EQ(f.delegate.changes, (QStringList{QStringLiteral("scene$Day$ta"), QStringLiteral("scene$Day$take$")}));
    // Return 0.05 s after the last key: no wait for the timer.
    f.delegate.changes.clear();
    // The added letter turns "take" into "takex", which matches no wildcard, so the string below
    // loses its closing $.
    QTest::keyClick(f.field(), 'x');
    f.clock.advance(0.05);
    EXPECT_TRUE(f.delegate.changes.isEmpty());
    QTest::keyClick(f.field(), Qt::Key_Return);
    EXPECT_EQ(f.delegate.changes, QStringList{QStringLiteral("scene$Day$takex")});
    // Reporting at once must also cancel the armed timer, or the same change would go out again
    // later.
    EXPECT_EQ(f.clock.pendingCount(), 0);
}

TEST(KXTokenView, AnotherDateFormatIsToldAtOnceAndPreviewedATenthOfASecondLater)
{
    KXTokenViewFixture f;
    f.view->setStringValue(QStringLiteral("currentDate$"));
    // The pattern names no format, yet the token's option string carries rfc: the default is
    // filled in.
    ASSERT_EQ(f.view->previewField()->text(), QStringLiteral("<currentDate%rfc%>"));
    const QVariant date = f.field()->tokens().first();
    ASSERT_TRUE(f.view->hasMenuForRepresentedObject(*f.field(), date));
    std::unique_ptr<QMenu> menu(f.view->menuForRepresentedObject(*f.field(), date));
    ASSERT_TRUE(menu);
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 4);
    // The first entry is the format in use, rfc.
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_EQ(actions[2]->text(), QStringLiteral("yybdd"));
    // The entry's title and the option it writes differ: "yybdd" puts vastow into the pattern.
    actions[2]->trigger();
    EXPECT_EQ(f.delegate.changes, QStringList{QStringLiteral("currentDate%vastow%$")});
    // The delegate already has the new pattern while the preview still shows the old one. The two
    // advances below stop at 0.09 s and 0.11 s, just either side of the 0.1 s delay.
    EXPECT_EQ(f.view->previewField()->text(), QStringLiteral("<currentDate%rfc%>"));
    f.clock.advance(0.09);
    EXPECT_EQ(f.view->previewField()->text(), QStringLiteral("<currentDate%rfc%>"));
    f.clock.advance(0.02);
    EXPECT_EQ(f.view->previewField()->text(), QStringLiteral("<currentDate%vastow%>"));
    // The timer that refreshes the preview must not report the change a second time.
    EXPECT_EQ(f.delegate.changes.size(), 1);
}

TEST(KXTokenView, APendingChangeIsToldWhenTheViewHides)
{
    KXTokenViewFixture f;
    // The view has to be visible first, since Qt sends no hide event to a widget that was not
    // shown.
    f.view->view()->show();
    QTest::keyClicks(f.field(), QStringLiteral("shot$"));
    // The clock is not advanced in this test, so the report below can only come from hiding.
    EXPECT_TRUE(f.delegate.changes.isEmpty());
    f.view->view()->hide();
    EXPECT_EQ(f.delegate.changes, QStringList{QStringLiteral("shot$")});
}

TEST(KXTokenView, AViewWithoutItsLayoutCannotBeMade)
{
    // The layout registry is shared by the whole process, so the real builder is kept here and put
    // back below; otherwise later tests could make no token view.
    const KPLayouts::Builder builder = KPLayouts::builder(QStringLiteral("KXTokenView"));
    ASSERT_TRUE(builder);
    KPLayouts::registerLayout(QStringLiteral("KXTokenView"), [](KPResponder&) { return nullptr; });
    // EXPECT rather than ASSERT: a failure here must not leave the test before the builder is
    // restored.
    EXPECT_FALSE(KXTokenView::create());
    KPLayouts::registerLayout(QStringLiteral("KXTokenView"), builder);
    // Shows that the restored builder works again.
    EXPECT_TRUE(KXTokenView::create());
}
