/*
 * Runs a preferences window with two visible panes and a hidden one through showing, switching,
 * closing and reopening. The test controller maps identifiers to pane class names, and a
 * registered layout builds the window and hands its toolbar and content view back to the
 * controller. Panes count how often they are built, a test clock drives the resize animation, and
 * the selected pane is kept in the user defaults. Because the defaults and counters outlast a
 * controller, the fixture resets them before each test.
 */
#include "ui/kit/KIPreferencesWindowController.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "platform/core/tests/main/KorvaneTestChild.h"
#include "platform/ui/KPLayouts.h"

#include <QActionGroup>
#include <QApplication>
#include <QToolBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Panes count their controllers; a narrow one and a wide one whose view may grow later.
class KITestNarrowPane : public KPViewController
{
    KP_OBJECT(KITestNarrowPane)

public:
    // The 300 wide view is narrower than the 510 the window tests expect, so it brings the minimum
    // width into play.
    KITestNarrowPane()
    {
        ++made;
        auto* view = new QWidget;
        view->resize(300, 120);
        setView(view);
    }
    // Static, since the tests never hold the pane they count from its creation; the value carries
    // over between tests until SetUp() clears it.
    static inline int made = 0;
};
// The identifier map names panes by string, so the class has to be known to the registry under
// this name.
KP_REGISTER_CLASS(KITestNarrowPane, KPViewController);

class KITestWidePane : public KPViewController
{
    KP_OBJECT(KITestWidePane)

public:
    KITestWidePane()
    {
        ++made;
        auto* view = new QWidget;
        // 640 lies above the minimum width, so the window takes this pane's own width.
        view->resize(640, 200);
        setView(view);
    }
    static inline int made = 0;
};
KP_REGISTER_CLASS(KITestWidePane, KPViewController);

// Expected window heights are the pane height plus this, such as 120 + 40 = 160.
constexpr int kToolbarHeight = 40;

class KITestPreferencesWindowController : public KIPreferencesWindowController
{
    KP_OBJECT(KITestPreferencesWindowController)

public:
    // The hidden entry uses the narrow class too, so building it by mistake would raise that
    // class's counter.
    QMap<QString, QString> controllerIdentifiers() const override
    {
        return {{QStringLiteral("general"), QStringLiteral("KITestNarrowPane")},
                {QStringLiteral("advanced"), QStringLiteral("KITestWidePane")},
                {QStringLiteral("secret"), QStringLiteral("KITestNarrowPane")}};
    }
    QString defaultIdentifier() const override { return QStringLiteral("general"); }
    QSet<QString> hiddenIdentifier() const override { return {QStringLiteral("secret")}; }
    // Must match the name given to the layout registration below, or the window is not found.
    QString nibName() const override { return QStringLiteral("KITestPreferences"); }
};

// The window: a toolbar of three items above a content view, 400 × 300 to begin with.
const KPLayoutRegistration kPreferencesLayout("KITestPreferences", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KIPreferencesWindowController*>(&owner);
    // The layout serves one kind of owner; for another it builds nothing.
    if (!controller)
        return nullptr;
    auto* window = new QWidget;
    auto* layout = new QVBoxLayout(window);
    // No margins and no spacing, so the window height is exactly toolbar plus content; otherwise
    // the height checks would be off.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* toolbar = new QToolBar;
    toolbar->setFixedHeight(kToolbarHeight);
    // An action group is exclusive by default, so checking one item unchecks the others.
    auto* group = new QActionGroup(toolbar);
    for (const char* identifier : {"general", "advanced", "secret"}) {
        QAction* item = toolbar->addAction(QString::fromLatin1(identifier));
        // The object name carries the identifier: the click handler and toolbarItems() both read
        // it back.
        item->setObjectName(QString::fromLatin1(identifier));
        item->setCheckable(true);
        group->addAction(item);
        // Qt emits triggered for a click or trigger(), but not for setChecked(), so checking an
        // item from code does not start another switch. The lambda holds bare pointers, so the
        // controller must still exist when an item fires.
        QObject::connect(item, &QAction::triggered,
                         [controller, item] { controller->switchToViewWithIdentifier(item->objectName()); });
    }
    auto* content = new QWidget;
    layout->addWidget(toolbar);
    // The stretch gives the content all the height the toolbar leaves, at first 300 − 40 = 260.
    layout->addWidget(content, 1);
    window->setGeometry(100, 100, 400, 300);
    controller->setToolbar(toolbar);
    controller->setContentView(content);
    return window;
});

struct PreferencesWindow : ::testing::Test
{
    void SetUp() override
    {
        // A pane remembered by an earlier test would otherwise be opened instead of the default.
        KPUserDefaults::standardUserDefaults().removeObjectForKey(KIPreferencesSelectedViewIdentifierKey);
        KITestNarrowPane::made = 0;
        KITestWidePane::made = 0;
    }

    QStringList toolbarItems() const
    {
        QStringList items;
        for (const QAction* item : controller.toolbar()->actions())
            items.append(item->objectName());
        return items;
    }
    QWidget* pane() const { return controller.currentViewController()->view(); }

    // Declared ahead of the controller, so the clock exists before it and is destroyed after it.
    KPTestClock clock;
    KITestPreferencesWindowController controller;
};

} // namespace

// Runs in a process of its own, where nothing but the stored defaults can tell which pane was last
// open. It must not clear them; the printed line is what the parent test looks for.
KORVANE_TEST_CHILD(KIPreferencesPaneAfterRestart)
{
    KITestPreferencesWindowController controller;
    controller.showWindow();
    std::printf("pane %s\n", qPrintable(controller.currentSelectedToolbarIdentifier()));
    return 0;
}

TEST_F(PreferencesWindow, TheFirstShowShowsTheDefaultPaneWidenedToTheMinimumWidth)
{
    controller.showWindow();
    EXPECT_EQ(controller.currentSelectedToolbarIdentifier(), QStringLiteral("general"));
    EXPECT_EQ(controller.selectedToolbarItemIdentifier(), QStringLiteral("general"));
    // The hidden item was added by the layout, so its absence shows that the controller took it
    // out.
    EXPECT_EQ(toolbarItems(), QStringList({"general", "advanced"}));
    EXPECT_EQ(KITestNarrowPane::made, 1);
    // Shown first, then switched: the resize is animated.
    ASSERT_TRUE(controller.windowFrameAnimation());
    clock.advance(1.0);
    EXPECT_FALSE(controller.windowFrameAnimation());
    // The width is raised from 300 to 510 and the height is 120 + 40 = 160, while the top left
    // corner stays at (100, 100).
    EXPECT_EQ(controller.window()->geometry(), QRect(100, 100, 510, 120 + kToolbarHeight));
    EXPECT_EQ(pane()->geometry(), QRect(0, 0, 510, 120));
    EXPECT_EQ(KPUserDefaults::standardUserDefaults().stringForKey(KIPreferencesSelectedViewIdentifierKey),
              QStringLiteral("general"));
}

TEST_F(PreferencesWindow, TheLastPaneReturnsAfterClosingAndInANewProcess)
{
    controller.showWindow();
    clock.advance(1.0);
    // With the hidden item gone, index 1 is the "advanced" item; trigger() takes the same path as
    // a click.
    controller.toolbar()->actions().at(1)->trigger();
    EXPECT_EQ(controller.currentSelectedToolbarIdentifier(), QStringLiteral("advanced"));
    // Visible: the window glides on the clock, its top edge in place.
    ASSERT_TRUE(controller.windowFrameAnimation());
    // A quarter of a second falls within the glide, so the width must lie strictly between 510 and
    // 640.
    clock.advance(0.25);
    const QRect halfway = controller.window()->geometry();
    EXPECT_GT(halfway.width(), 510);
    EXPECT_LT(halfway.width(), 640);
    EXPECT_EQ(halfway.topLeft(), QPoint(100, 100));
    clock.advance(1.0);
    EXPECT_EQ(controller.window()->geometry(), QRect(100, 100, 640, 200 + kToolbarHeight));

    controller.close();
    // Closing lets go of the pane and clears both identifiers, so the reopened window can learn
    // the pane from the defaults alone.
    EXPECT_EQ(controller.currentViewController(), nullptr);
    EXPECT_TRUE(controller.currentSelectedToolbarIdentifier().isEmpty());
    EXPECT_TRUE(controller.selectedToolbarItemIdentifier().isEmpty());
    controller.showWindow();
    EXPECT_EQ(controller.currentSelectedToolbarIdentifier(), QStringLiteral("advanced"));
    // Built once by the click and once more after reopening: a closed pane is not kept for reuse.
    EXPECT_EQ(KITestWidePane::made, 2);

    const KorvaneChildResult child = korvaneRunTestChild(QStringLiteral("KIPreferencesPaneAfterRestart"));
    EXPECT_EQ(child.exitCode, 0) << child.output.constData();
    EXPECT_TRUE(child.output.contains("pane advanced")) << child.output.constData();
}

TEST_F(PreferencesWindow, HiddenPanesAreNeverSelected)
{
    // Written directly to the defaults, as a pane stored before it became hidden would be; the
    // default pane must open instead.
    KPUserDefaults::standardUserDefaults().setString(QStringLiteral("secret"), KIPreferencesSelectedViewIdentifierKey);
    controller.showWindow();
    EXPECT_EQ(controller.currentSelectedToolbarIdentifier(), QStringLiteral("general"));
    controller.switchToViewWithIdentifier(QStringLiteral("secret"));
    EXPECT_EQ(controller.currentSelectedToolbarIdentifier(), QStringLiteral("general"));
    // A count of 2 would mean the hidden pane had been built, even if it was not shown.
    EXPECT_EQ(KITestNarrowPane::made, 1);
}

TEST_F(PreferencesWindow, SwitchingWhileHiddenOpensTheWindowWithoutAnimation)
{
    controller.switchToViewWithIdentifier(QStringLiteral("advanced"));
    EXPECT_TRUE(controller.window()->isVisible());
    // The window was not visible before the switch, so it takes its final geometry with no advance
    // of the clock.
    EXPECT_FALSE(controller.windowFrameAnimation());
    EXPECT_EQ(controller.window()->geometry(), QRect(100, 100, 640, 200 + kToolbarHeight));
    EXPECT_EQ(controller.selectedToolbarItemIdentifier(), QStringLiteral("advanced"));
    EXPECT_EQ(KITestWidePane::made, 1);
    // The default pane is not built on the way to the requested one.
    EXPECT_EQ(KITestNarrowPane::made, 0);
}

TEST_F(PreferencesWindow, AGrowingPaneTakesTheWindowAlongAtOnceAndTheCurrentPaneIsNotRebuilt)
{
    controller.switchToViewWithIdentifier(QStringLiteral("advanced"));
    // The pane resizes its own view, and the window must follow in the same call: 320 + 40 = 360
    // high.
    pane()->resize(640, 320);
    EXPECT_FALSE(controller.windowFrameAnimation());
    EXPECT_EQ(controller.window()->geometry(), QRect(100, 100, 640, 320 + kToolbarHeight));
    EXPECT_EQ(pane()->geometry(), QRect(0, 0, 640, 320));

    // Asking for the pane already shown, or showing the window again, keeps the pane and the size
    // it has grown to.
    controller.switchToViewWithIdentifier(QStringLiteral("advanced"));
    controller.showWindow();
    EXPECT_EQ(KITestWidePane::made, 1);
    EXPECT_EQ(controller.window()->geometry().height(), 320 + kToolbarHeight);
}
