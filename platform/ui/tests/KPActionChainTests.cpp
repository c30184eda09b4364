/*
 * Exercises how an action, named by a selector string, finds its receiver: from the focused widget
 * outwards through responder widgets and the window controller to the application and whatever is
 * chained behind it. ChainFixture supplies a live window with a focused field, and TestTarget is a
 * receiver whose answers the tests switch. Validation of menu items is checked against the same
 * lookup. The last tests load windows by layout name and let a delegate refuse a close.
 * KPApplication::shared() outlives each test, so what a test chains behind it has to be detached
 * again.
 */
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPUndoManager.h"
#include "platform/ui/KPAction.h"
#include "platform/ui/KPApplication.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPViewController.h"
#include "platform/ui/KPWindowController.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {
// A widget that is a responder as well, so that it appears in the chain as a link of its own.
class ResponderWidget : public QWidget, public KPResponder
{
public:
    using QWidget::QWidget;
};

// A receiver with switchable answers: it responds to an action when a handler is installed and
// valid is true, and it records what it was asked to validate.
class TestTarget : public KPResponder
{
public:
    bool valid = true;
    // Handed back as it stands by validateMenuItem; unset until a test assigns it.
    std::optional<bool> validation;
    QList<KPValidatedItem> validated;
    bool respondsToAction(const QString& action) const override
    {
        return KPResponder::respondsToAction(action) && valid;
    }
    std::optional<bool> validateMenuItem(const KPValidatedItem& item) override
    {
        // Kept so that a test can check the tag and title the item was validated with.
        validated << item;
        return validation;
    }
};

// Puts a shown, active window with a focused line edit inside a responder widget in place.
struct ChainFixture
{
    // The order matters: the window is shown and active before the field takes the focus, since Qt
    // reports a focus widget just for the active window. The closing processEvents lets pending
    // activation and focus events arrive before a test looks at the chain.
    ChainFixture()
    {
        window = new ResponderWidget;
        auto* layout = new QVBoxLayout(window);
        inner = new ResponderWidget(window);
        auto* innerLayout = new QVBoxLayout(inner);
        edit = new QLineEdit(inner);
        innerLayout->addWidget(edit);
        layout->addWidget(inner);
        controller.setWindow(window);
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        edit->setFocus();
        QApplication::processEvents();
    }
    ~ChainFixture()
    {
        // The responders chained here are locals of the tests, while the application lives on into
        // the next one.
        KPApplication::shared().setNextResponder(nullptr);
    }
    KPWindowController controller; // owns the window
    ResponderWidget* window;
    ResponderWidget* inner;
    QLineEdit* edit;
};
} // namespace

TEST(KPApplication, ChainRunsFromTheFocusWidgetThroughWindowControllerApplicationAndWhatFollows)
{
    ChainFixture fixture;
    TestTarget behind;
    KPApplication::shared().setNextResponder(&behind);

    const QList<KPResponder*> chain = KPApplication::shared().responderChain();
    // The order runs from the inside out: the nearer widget, its parent, the window's controller,
    // the application, then the responder behind it.
    const QList<KPResponder*> expected{fixture.inner, fixture.window, &fixture.controller, &KPApplication::shared(),
                                       &behind};
    // The focused field edits itself: its standard editing stands first.
    ASSERT_EQ(chain.size(), expected.size() + 1);
    EXPECT_EQ(chain.mid(1), expected);
    EXPECT_TRUE(chain.front()->respondsToAction(QStringLiteral("selectAll:")));
    // The field's editing link answers editing selectors alone, so other actions pass on to the
    // links after it.
    EXPECT_FALSE(chain.front()->respondsToAction(QStringLiteral("newFolder:")));

    QStringList reached;
    // Both ends of the chain handle newFolder:. The first send stops at the window, which comes
    // earlier; once an empty handler has removed the window's answer, the second send gets as far
    // as behind.
    behind.setActionHandler(QStringLiteral("newFolder:"), [&](QObject*) { reached << QStringLiteral("behind"); });
    fixture.window->setActionHandler(QStringLiteral("newFolder:"), [&](QObject*) { reached << QStringLiteral("window"); });
    EXPECT_TRUE(KPApplication::shared().sendAction(QStringLiteral("newFolder:")));
    fixture.window->setActionHandler(QStringLiteral("newFolder:"), {});
    EXPECT_TRUE(KPApplication::shared().sendAction(QStringLiteral("newFolder:")));
    EXPECT_EQ(reached, (QStringList{QStringLiteral("window"), QStringLiteral("behind")}));

    // A target that does not answer is reached neither through the chain nor when named.
    behind.valid = false;
    EXPECT_EQ(KPApplication::shared().targetForAction(QStringLiteral("newFolder:")), nullptr);
    EXPECT_FALSE(KPApplication::shared().sendAction(QStringLiteral("newFolder:"), &behind));
    EXPECT_FALSE(KPApplication::shared().sendAction(QStringLiteral("unknown:")));
}

TEST(KPApplication, RespondersChainedBehindTheWindowControllerComeBeforeTheApplication)
{
    ChainFixture fixture;
    TestTarget tab, behind;
    fixture.controller.setNextResponder(&tab);
    // A loop back to the application ends the controller's part.
    tab.setNextResponder(&KPApplication::shared());
    KPApplication::shared().setNextResponder(&behind);
    // The application stands here once, in its usual place, although tab links back to it as well.
    const QList<KPResponder*> expected{fixture.inner, fixture.window,           &fixture.controller,
                                       &tab,          &KPApplication::shared(), &behind};
    EXPECT_EQ(KPApplication::shared().responderChain().mid(1), expected);

    int reached = 0;
    tab.setActionHandler(QStringLiteral("gotoMainBrowserView:"), [&](QObject*) { ++reached; });
    EXPECT_TRUE(KPApplication::shared().sendAction(QStringLiteral("gotoMainBrowserView:")));
    EXPECT_EQ(reached, 1);
    // Without a key window the controller's part is not asked.
    QApplication::setActiveWindow(nullptr);
    fixture.edit->clearFocus();
    fixture.window->hide();
    QApplication::processEvents();
    // The lookup is checked just when hiding the window has really left no key window.
    if (KPApplication::shared().keyWindow() == nullptr)
        EXPECT_EQ(KPApplication::shared().targetForAction(QStringLiteral("gotoMainBrowserView:")), nullptr);
    // tab is destroyed before fixture, so the controller lets go of it first.
    fixture.controller.setNextResponder(nullptr);
}

TEST(KPApplication, TheEditMenusActionsGoToTheFocusedFieldsOwnEditing)
{
    ChainFixture fixture;
    KPApplication& application = KPApplication::shared();
    fixture.edit->setText(QStringLiteral("A001C003"));
    fixture.edit->deselect();
    // With text but no selection, copy: has nothing to act on, while selectAll: does.
    EXPECT_FALSE(application.validateItem({QStringLiteral("copy:")}));
    EXPECT_TRUE(application.validateItem({QStringLiteral("selectAll:")}));
    ASSERT_TRUE(application.sendAction(QStringLiteral("selectAll:")));
    EXPECT_EQ(fixture.edit->selectedText(), QStringLiteral("A001C003"));
    EXPECT_TRUE(application.validateItem({QStringLiteral("copy:")}));
    EXPECT_TRUE(application.validateItem({QStringLiteral("cut:")}));
    ASSERT_TRUE(application.sendAction(QStringLiteral("cut:")));
    EXPECT_TRUE(fixture.edit->text().isEmpty());
    // The cut has just put the text on the clipboard, which is what makes paste: valid.
    EXPECT_TRUE(application.validateItem({QStringLiteral("paste:")}));
    ASSERT_TRUE(application.sendAction(QStringLiteral("paste:")));
    EXPECT_EQ(fixture.edit->text(), QStringLiteral("A001C003"));
    // The field's own history first.
    ASSERT_TRUE(application.sendAction(QStringLiteral("undo:")));
    EXPECT_TRUE(fixture.edit->text().isEmpty());
    fixture.edit->setReadOnly(true);
    // The clipboard still holds the text; being read-only is enough to rule out paste:.
    EXPECT_FALSE(application.validateItem({QStringLiteral("paste:")}));
}

TEST(KPApplication, UndoAndRedoGoToTheWindowsUndoManager)
{
    ChainFixture fixture;
    int value = 0;
    KPUndoManager* manager = fixture.controller.undoManager();
    // With grouping by event off, the begin and end calls alone bound the group, so it can be
    // undone without waiting for a turn of the event loop.
    manager->setGroupsByEvent(false);
    manager->beginUndoGrouping();
    value = 1;
    manager->registerUndo([&] { value = 0; });
    manager->endUndoGrouping();
    EXPECT_EQ(KPApplication::shared().keyWindow(), fixture.window);
    EXPECT_TRUE(manager->canUndo());
    // Nothing has been undone yet, so there is nothing to redo.
    EXPECT_FALSE(KPApplication::shared().validateItem({QStringLiteral("redo:")}));
    // Nothing was typed into the focused field, so it has no history of its own and undo: goes on
    // to the window's manager.
    ASSERT_TRUE(KPApplication::shared().validateItem({QStringLiteral("undo:")}));
    EXPECT_TRUE(KPApplication::shared().sendAction(QStringLiteral("undo:")));
    EXPECT_EQ(value, 0);
}

TEST(KPAction, ValidatesBeforeItsMenuShowsOnStateNotificationsAndAtItsShortcut)
{
    ChainFixture fixture;
    TestTarget target;
    int performed = 0;
    target.setActionHandler(QStringLiteral("play:"), [&](QObject*) { ++performed; });
    target.validation = true;
    KPApplication::shared().setNextResponder(&target);

    QMenu menu;
    auto* action = new KPAction(QStringLiteral("Play"), QStringLiteral("play:"), &menu);
    action->setTag(7);
    menu.addAction(action);

    target.valid = false;
    // Emitted by hand, so the item validates without a visible menu. The target has a handler for
    // play: but denies it while valid is false.
    emit menu.aboutToShow();
    EXPECT_FALSE(action->isEnabled());

    // The menu never opens: the state notification alone enables the item.
    target.valid = true;
    const QStringList selectors{QStringLiteral("play:")};
    const QStringList others{QStringLiteral("stop:")};
    // The notification carries the address of a list of selectors. A list naming just stop: leaves
    // the play: item as it was, though its target would now accept it.
    KPNotificationCenter::defaultCenter().post(KPActionTargetStateCouldHaveBeenChangedNotification, &others);
    EXPECT_FALSE(action->isEnabled());
    KPNotificationCenter::defaultCenter().post(KPActionTargetStateCouldHaveBeenChangedNotification, &selectors);
    EXPECT_TRUE(action->isEnabled());
    ASSERT_FALSE(target.validated.isEmpty());
    EXPECT_EQ(target.validated.last().tag, 7);
    EXPECT_EQ(target.validated.last().title, QStringLiteral("Play"));

    action->trigger();
    EXPECT_EQ(performed, 1);
    // Turned invalid without a notification: the press validates again and sends nothing.
    target.validation = false;
    // The item still looks enabled here, so the trigger gets through to the validation, which then
    // disables it.
    action->trigger();
    EXPECT_EQ(performed, 1);
    EXPECT_FALSE(action->isEnabled());
}

TEST(KPControllers, LayoutsLoadByNameAndANameWithoutBuilderFails)
{
    class Window : public KPWindowController
    {
    public:
        QString windowNibName() const override { return name; }
        void windowDidLoad() override { ++loaded; }
        QString name;
        int loaded = 0;
        QLineEdit* field = nullptr;
    };
    // The builder gets its owner as a KPResponder and casts it to Window to fill in field, so this
    // layout may be loaded by a Window alone.
    KPLayouts::registerLayout(QStringLiteral("KPTestWindow"), [](KPResponder& owner) -> QWidget* {
        auto* window = new QWidget;
        static_cast<Window&>(owner).field = new QLineEdit(window);
        return window;
    });
    Window missing;
    missing.name = QStringLiteral("KPNoSuchWindow");
    // A failed load leaves no window behind and does not call windowDidLoad.
    EXPECT_FALSE(missing.loadWindow());
    EXPECT_EQ(missing.window(), nullptr);
    EXPECT_EQ(missing.loaded, 0);

    Window found;
    found.name = QStringLiteral("KPTestWindow");
    ASSERT_TRUE(found.loadWindow());
    // A second load succeeds without building again: loaded stays at 1.
    EXPECT_TRUE(found.loadWindow());
    EXPECT_EQ(found.loaded, 1);
    ASSERT_NE(found.field, nullptr);
    EXPECT_EQ(KPWindowController::controllerForWindow(found.window()), &found);

    // No layout name was given, so there is nothing to load and loadView reports failure.
    KPViewController view;
    EXPECT_FALSE(view.loadView());
}

TEST(KPWindowController, DelegateCanRefuseTheClose)
{
    struct Delegate : KPWindowDelegate
    {
        bool allow = false;
        int willClose = 0;
        bool windowShouldClose(QWidget*) override { return allow; }
        void windowWillClose(QWidget*) override { ++willClose; }
    } delegate;
    // Declared after the delegate, so the delegate outlives the controller that refers to it.
    KPWindowController controller;
    controller.setWindow(new QWidget);
    controller.setDelegate(&delegate);
    controller.showWindow();
    controller.close();
    EXPECT_TRUE(controller.window()->isVisible());
    // A refused close stops before windowWillClose, which is sent just for a close that goes
    // ahead.
    EXPECT_EQ(delegate.willClose, 0);
    delegate.allow = true;
    controller.close();
    // Closing hides the window but does not delete it: the controller still returns it.
    EXPECT_FALSE(controller.window()->isVisible());
    EXPECT_EQ(delegate.willClose, 1);
}
