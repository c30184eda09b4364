/*
 * Checks when an empty-view placeholder appears over a list, where its text and click area lie,
 * and when a click sends its action. Controllers judge emptiness from an array controller or a key
 * path, or are shown and hidden by direct calls. Mouse events go straight to the placeholder view,
 * and the action reaches a responder hung behind the shared application. That responder is global
 * state, so the click test puts the former one back.
 */
#include "app/browser/KXEmptyViewPlaceholderController.h"
#include "app/browser/KXEmptyViewPlaceholderView.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVideoClip.h"
#include "model/tests/KXFixedFolders.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPApplication.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace XMManagedObjectContext;

namespace {

// A window with a scroll area round a list view, and a responder answering "offload:".
struct KXPlaceholderWindow
{
    KXPlaceholderWindow()
    {
        // This size and the zero margins below fix the numbers the tests expect: a placeholder
        // over the whole scroll area measures 400 by 300.
        window.resize(400, 300);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* scroll = new QScrollArea;
        // Needs no parent: setWidget makes the scroll area own the list, and addWidget gives the
        // scroll area to the window. The member is a borrowed pointer that dies with the window.
        list = new QWidget;
        scroll->setWidget(list);
        layout->addWidget(scroll);
    }
    int placeholders() const { return window.findChildren<QWidget*>(QStringLiteral("emptyViewPlaceholder")).size(); }
    QWidget window;
    QWidget* list = nullptr;
};

class KXPlaceholderValue : public KPObject
{
public:
    void set(const QVariant& value) { setStoredValue(QStringLiteral("value"), value); }
};

// Mouse events straight to the view, whatever the pointer did in earlier tests.
void kxPlaceholderMouse(QWidget* view, QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons)
{
    // Qt names no causing button for a move; buttons held during a drag travel in the separate
    // buttons argument.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(view->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

QImage kxPlaceholderImage(int height)
{
    QImage image(64, height, QImage::Format_ARGB32);
    image.fill(Qt::gray);
    return image;
}

} // namespace

TEST(KXEmptyViewPlaceholder, EmptinessRulesAcrossSources)
{
    KXPlaceholderWindow w;
    auto content = std::make_shared<KPArrayController>();
    content->setContent({1});
    KXEmptyViewPlaceholderController byContent(w.list, content, kxPlaceholderImage(64), QString(), QString());
    EXPECT_FALSE(byContent.isShowingPlaceholder());
    content->setContent({});
    EXPECT_TRUE(byContent.isShowingPlaceholder());
    content->setContent({}); // twice empty: one placeholder
    EXPECT_EQ(w.placeholders(), 1);
    // The list's direct parent is the scroll area's viewport, yet the placeholder is expected in
    // the window, so it covers the whole scroll area instead of scrolling with the list.
    EXPECT_EQ(byContent.placeholderView()->parentWidget(), &w.window);
    EXPECT_EQ(byContent.placeholderView()->geometry(), QRect(0, 0, 400, 300));
    content->addObject(2);
    EXPECT_FALSE(byContent.isShowingPlaceholder());
    EXPECT_EQ(w.placeholders(), 0);

    KXLibraryFixture library;
    KDManagedObjectContext* c = library.context.get();
    kxInsertFixedFolders(c);
    const KXFolderRef project = insertNewProjectWithName(c, QStringLiteral("P"));
    const KXFolderRef emptyBin = insertNewMediaBinWithParent(c, project, QStringLiteral("Empty"));
    const KXFolderRef fullBin = insertNewMediaBinWithParent(c, project, QStringLiteral("Full"));
    auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    insertNewVersionWithResourceOwner(c, clip, fullBin->mediaBinInfo());
    const KXFolderRef smart =
        insertNewSmartFolderWithTitle(c, QStringLiteral("S"), QStringLiteral("caption == \"none\""), project);
    auto value = std::make_shared<KXPlaceholderValue>();
    value->set(QVariant());
    KXEmptyViewPlaceholderController byKeyPath(w.list, value, QStringLiteral("value"), kxPlaceholderImage(64), QString(),
                                               QString());
    // Bins are judged by their contents, while this smart folder, text and a clip count as filled.
    // The order turns one controller's placeholder on, off, on and off again, so state left over
    // from an earlier value would show.
    const QList<std::pair<QVariant, bool>> cases{
        {QVariant(), true},
        {kpObjectValue(emptyBin), true},
        {kpObjectValue(fullBin), false},
        {kpObjectValue(smart), false},
        {QVariantList(), true},
        {QVariantList{1}, false},
        {QStringLiteral("text"), false},
        {kpObjectValue(clip), false},
    };
    for (const auto& [v, shows] : cases) {
        SCOPED_TRACE(v.typeName());
        value->set(v);
        EXPECT_EQ(byKeyPath.isShowingPlaceholder(), shows);
    }

    // A view without a parent cannot be covered.
    QWidget orphan;
    KXEmptyViewPlaceholderController lost(&orphan, kxPlaceholderImage(64), QString(), QString());
    EXPECT_THROW(lost.showPlaceholder(), KPException);
}

TEST(KXEmptyViewPlaceholder, GeometryOfTextAndClickArea)
{
    const QSizeF view(400, 300);
    const QSizeF text(100, 20);
    // The text is centred across and starts at the lower edge of the centred image: x = (400 -
    // 100) / 2 = 150, y = (300 - 64) / 2 + 64 = 182.
    EXPECT_EQ(KXEmptyViewPlaceholderView::stringStartingPointFor(view, text, 64), QPointF(150, 182));
    // (125, 73, 150, 134) counted from the bottom.
    EXPECT_EQ(KXEmptyViewPlaceholderView::buttonRectFor(view, text, 64), QRectF(125, 93, 150, 134));
    // Without text, the image height and a border of 25 on each side remain: width 0 + 50 = 50,
    // height 64 + 50 = 114, x = (400 - 50) / 2 = 175. The top stays at 118 - 25 = 93, because text
    // extends the area downwards.
    EXPECT_EQ(KXEmptyViewPlaceholderView::buttonRectFor(view, QSizeF(0, 0), 64), QRectF(175, 93, 50, 114));
}

TEST(KXEmptyViewPlaceholder, ClicksSendTheActionOnlyWhenReleasedInside)
{
    KXPlaceholderWindow w;
    int offloads = 0;
    auto responder = std::make_shared<KPResponder>();
    responder->setActionHandler(QStringLiteral("offload:"), [&](QObject*) { ++offloads; });
    KXEmptyViewPlaceholderController withAction(w.list, kxPlaceholderImage(64), QStringLiteral("Offload"),
                                                QStringLiteral("offload:"));
    KXEmptyViewPlaceholderController without(w.list, kxPlaceholderImage(64), QString(), QString());
    w.window.show();
    QApplication::setActiveWindow(&w.window);
    // Stands before the responder is swapped: a failed ASSERT leaves the test at once, with the
    // application's responder untouched.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    KPResponder* previous = KPApplication::shared().nextResponder();
    KPApplication::shared().setNextResponder(responder.get());

    withAction.showPlaceholder();
    KXEmptyViewPlaceholderView* view = withAction.placeholderView();
    const QPoint inside = view->buttonRect().center().toPoint();
    const QPoint outside(5, 5);
    const auto move = [](QWidget* v, const QPoint& at, Qt::MouseButtons buttons = Qt::NoButton) {
        kxPlaceholderMouse(v, QEvent::MouseMove, at, buttons);
    };
    const auto click = [](QWidget* v, const QPoint& at) {
        kxPlaceholderMouse(v, QEvent::MouseButtonPress, at, Qt::LeftButton);
        kxPlaceholderMouse(v, QEvent::MouseButtonRelease, at, Qt::NoButton);
    };
    move(view, inside);
    EXPECT_TRUE(view->mouseEntered());
    move(view, outside);
    EXPECT_FALSE(view->mouseEntered());

    // Pressed inside, dragged out, released outside: nothing.
    kxPlaceholderMouse(view, QEvent::MouseButtonPress, inside, Qt::LeftButton);
    move(view, outside, Qt::LeftButton);
    kxPlaceholderMouse(view, QEvent::MouseButtonRelease, outside, Qt::NoButton);
    EXPECT_EQ(offloads, 0);
    move(view, inside);
    click(view, inside);
    EXPECT_EQ(offloads, 1);
    // The click also ends the hover state, although the pointer is still inside.
    EXPECT_FALSE(view->mouseEntered());
    withAction.hidePlaceholder();

    // Without an action: no frame, no click.
    without.showPlaceholder();
    KXEmptyViewPlaceholderView* plain = without.placeholderView();
    move(plain, inside);
    EXPECT_FALSE(plain->mouseEntered() && !plain->selector().isEmpty());
    click(plain, inside);
    EXPECT_EQ(offloads, 1);
    // The responder and the counter its handler writes are locals, while the application outlives
    // them, so the former responder must return before they go.
    KPApplication::shared().setNextResponder(previous);
}
