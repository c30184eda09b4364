/*
 * Tests the menu button, the recessed button, the gradient box and the dragged panel. A fixture
 * joins a button, a three-item menu and a recorder: the button takes over the items' actions, and
 * what reaches the recorder shows which item ran and who sent it. The chosen index travels through
 * the user defaults, so a test can be affected by what an earlier one stored. Holding is timed by
 * a test clock, while the real window drag needs an X display and starts a second process to get
 * one.
 */
#include "ui/kit/KIMenuButton.h"
#include "ui/kit/KIHUDPanel.h"

#include "extensions/strings/KUStringSequenceCompare.h"
#include "platform/core/KPException.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "platform/ui/KPAction.h"
#include "ui/kit/tests/KITestImages.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Stands in for the target of the menu items. The two lists grow together, so the same index gives
// an action and its sender.
class Recorder : public KPResponder
{
public:
    Recorder()
    {
        // The lambdas keep the bare pointer, which is fine for string literals because they last
        // as long as the program.
        for (const char* action : {"first:", "second:", "third:"})
            setActionHandler(QString::fromLatin1(action), [this, action](QObject* sender) {
                performed.append(QString::fromLatin1(action));
                senders.append(sender);
            });
    }
    QStringList performed;
    QList<QObject*> senders;
};

// The default autosave name begins with the class name, so overriding it is enough to show that a
// subclass stores its choice separately.
class RenamedButton : public KIMenuButton
{
public:
    QString className() const override { return QStringLiteral("KXRenderMenuButton"); }
};

// A shown button with items A, B and C aimed at the recorder.
struct MenuFixture
{
    // The button becomes a child of the window in either case and is deleted with it, so a button
    // passed in must come from new. The window has to stay declared before the button, because the
    // initializer already uses its address.
    explicit MenuFixture(KIMenuButton* made = nullptr) : button(made ? made : new KIMenuButton(&window))
    {
        // A choice an earlier test made from the same menu is stored under its default name: start without it.
        KPUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("KIMenuButton-") +
                                                                  KUStringSequenceCompare::md5(QStringLiteral("ABC")));
        if (made)
            made->setParent(&window);
        window.resize(300, 200);
        button->setGeometry(20, 30, 120, 24);
        const char* titles[] = {"A", "B", "C"};
        const char* actions[] = {"first:", "second:", "third:"};
        for (int i = 0; i < 3; ++i) {
            // The menu is the parent, so the items are freed with it.
            auto* item = new KPAction(QString::fromLatin1(titles[i]), QString::fromLatin1(actions[i]), &menu);
            item->setTarget(&recorder);
            menu.addAction(item);
        }
        button->setButtonMenu(&menu);
    }
    QWidget window;
    QMenu menu;
    Recorder recorder;
    KIMenuButton* button;
};

} // namespace

TEST(KIMenuButton, AutosaveNameAndTheStoredItem)
{
    {
        MenuFixture fixture;
        fixture.button->awakeFromNib();
        EXPECT_EQ(fixture.button->autosaveName(),
                  QStringLiteral("KIMenuButton-") + KUStringSequenceCompare::md5(QStringLiteral("ABC")));
        // "KIMenuButton-" has 13 characters and an MD5 digest written in hexadecimal has 32.
        EXPECT_EQ(fixture.button->autosaveName().size(), 13 + 32);
        EXPECT_EQ(fixture.button->text(), QStringLiteral("A"));
    }
    MenuFixture subclassed(new RenamedButton);
    const QString name = QStringLiteral("KXRenderMenuButton-") + KUStringSequenceCompare::md5(QStringLiteral("ABC"));
    EXPECT_EQ(subclassed.button->defaultAutosaveName(), name);

    struct Case
    {
        qint64 stored;
        int item;
    };
    // With three items the valid indexes are 0 to 2. Both 3 and -1 fall outside and fall back to
    // the first item.
    for (const Case& c : {Case{1, 1}, Case{2, 2}, Case{3, 0}, Case{-1, 0}}) {
        KPUserDefaults::standardUserDefaults().setInteger(c.stored, QStringLiteral("kit.menu.choice"));
        MenuFixture fixture;
        // The name has to be set before awakeFromNib, which is where the stored index is read.
        fixture.button->setAutosaveName(QStringLiteral("kit.menu.choice"));
        fixture.button->awakeFromNib();
        EXPECT_EQ(fixture.button->currentActiveItem(), fixture.menu.actions()[c.item]) << c.stored;
        EXPECT_EQ(fixture.button->text(), fixture.menu.actions()[c.item]->text()) << c.stored;
    }

    // Choosing from the menu performs the item, makes it current and stores its index.
    MenuFixture fixture;
    // The last case above left -1 under this key, so the button starts at item A, and the 2 read
    // later can only come from the choice made here.
    fixture.button->setAutosaveName(QStringLiteral("kit.menu.choice"));
    fixture.button->awakeFromNib();
    fixture.menu.actions()[2]->trigger();
    EXPECT_EQ(fixture.recorder.performed, QStringList{QStringLiteral("third:")});
    // While the button is attached it sends the action in the item's place, so the target sees the
    // button as the sender.
    EXPECT_EQ(fixture.recorder.senders.value(0), fixture.button);
    EXPECT_EQ(fixture.button->currentActiveItem(), fixture.menu.actions()[2]);
    EXPECT_EQ(KPUserDefaults::standardUserDefaults().integerForKey(QStringLiteral("kit.menu.choice")), 2);

    // A menu that outlives its button sends its items' own actions again.
    delete fixture.button;
    fixture.menu.actions()[0]->trigger();
    EXPECT_EQ(fixture.recorder.performed, (QStringList{QStringLiteral("third:"), QStringLiteral("first:")}));
    // With the button gone, the item itself is the sender again.
    EXPECT_EQ(fixture.recorder.senders.value(1), fixture.menu.actions()[0]);
}

TEST(KIMenuButton, AMenuWithoutItemsRaises)
{
    KIMenuButton button;
    QMenu empty;
    // Setting either menu is accepted; the exception comes from awakeFromNib. The cast gives both
    // list entries the same type, which the loop needs.
    for (QMenu* menu : {static_cast<QMenu*>(nullptr), &empty}) {
        button.setButtonMenu(menu);
        try {
            button.awakeFromNib();
            ADD_FAILURE() << "no exception";
        } catch (const KPException& exception) {
            EXPECT_EQ(exception.name(), KPInvalidArgumentException);
            EXPECT_EQ(exception.reason(),
                      QStringLiteral("KIMenuButton needs to have a menu with at least one item assinged in nib file"));
        }
    }
}

TEST(KIMenuButton, AShortClickPerformsTheCurrentItemAndAHoldShowsTheMenu)
{
    KPTestClock clock;
    MenuFixture fixture;
    fixture.button->awakeFromNib();
    fixture.window.show();
    // The menu is placed in global coordinates, so the window has to be on screen before positions
    // are compared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fixture.window));
    const QPoint inside(30, 12);

    QTest::mousePress(fixture.button, Qt::LeftButton, {}, inside);
    EXPECT_TRUE(fixture.button->isDown());
    // A release after 0.2 seconds still counts as a click, while 0.4 seconds further down is a
    // hold. The limit lies between them.
    clock.advance(0.2);
    QTest::mouseRelease(fixture.button, Qt::LeftButton, {}, inside);
    EXPECT_EQ(fixture.recorder.performed, QStringList{QStringLiteral("first:")});
    EXPECT_FALSE(fixture.button->isDown());
    EXPECT_FALSE(fixture.menu.isVisible());
    clock.advance(1.0); // the hold was cancelled by the release
    EXPECT_FALSE(fixture.menu.isVisible());

    QTest::mousePress(fixture.button, Qt::LeftButton, {}, inside);
    clock.advance(0.4);
    EXPECT_TRUE(fixture.menu.isVisible());
    EXPECT_FALSE(fixture.button->isDown());
    // The menu opens 6 points below the button's lower left corner; the button is 24 high.
    EXPECT_EQ(fixture.button->menuLocation(), fixture.button->mapToGlobal(QPoint(0, 24 + 6)));
    EXPECT_EQ(fixture.menu.geometry().topLeft(), fixture.button->menuLocation());
    QTest::mouseRelease(fixture.button, Qt::LeftButton, {}, inside);
    // The release that ends a hold performs nothing, so the count stays at the one action from the
    // short click.
    EXPECT_EQ(fixture.recorder.performed.size(), 1);
    fixture.menu.hide();

    // Disabled: nothing at all.
    fixture.button->setEnabled(false);
    QTest::mousePress(fixture.button, Qt::LeftButton, {}, inside);
    clock.advance(0.4);
    QTest::mouseRelease(fixture.button, Qt::LeftButton, {}, inside);
    EXPECT_FALSE(fixture.menu.isVisible());
    EXPECT_EQ(fixture.recorder.performed.size(), 1);
}

TEST(KIMenuButton, KeyEquivalentsMatchTheExactModifiers)
{
    MenuFixture fixture;
    fixture.menu.actions()[1]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    fixture.button->awakeFromNib();
    // With Control held, the event's text is a control character and not "s", so the match has to
    // rest on key and modifiers.
    const QKeyEvent control(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13"));
    const QKeyEvent shifted(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("\x13"));
    const QKeyEvent plain(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, QStringLiteral("s"));
    // The two near misses go first: the list checked below would show an extra entry if either had
    // performed the item.
    EXPECT_FALSE(fixture.button->performKeyEquivalent(&shifted));
    EXPECT_FALSE(fixture.button->performKeyEquivalent(&plain));
    EXPECT_TRUE(fixture.button->performKeyEquivalent(&control));
    EXPECT_EQ(fixture.recorder.performed, QStringList{QStringLiteral("second:")});
    EXPECT_EQ(fixture.button->currentActiveItem(), fixture.menu.actions()[1]);
}

TEST(KIRecessedButton, SelectedDrawsTheDarkenedBackgroundUnderTheButton)
{
    const auto render = [](QPushButton& button) {
        button.resize(80, 22);
        QImage image(80, 22, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        // Leaving out the window background keeps the white fill wherever the button paints
        // nothing, so the images differ only in what the button draws.
        button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    QPushButton plain(QStringLiteral("Grade"));
    KIRecessedButton recessed;
    recessed.setText(QStringLiteral("Grade"));
    // Unselected, the button must match an ordinary QPushButton pixel for pixel, which needs the
    // same text and size.
    EXPECT_EQ(render(recessed), render(plain));
    recessed.setSelected(true);
    const QImage selected = render(recessed);
    EXPECT_NE(selected, render(plain));
    recessed.setBroad(true);
    EXPECT_NE(render(recessed), selected);
    recessed.setTextColor(Qt::red);
    EXPECT_EQ(recessed.textColor(), QColor(Qt::red));
}

TEST(KIGrayGradientBox, GradientAndEdgeLines)
{
    KIGrayGradientBox box;
    box.resize(40, 30);
    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    box.render(&image);
    EXPECT_EQ(box.startingColor(), QColor::fromRgbF(0.429f, 0.429f, 0.429f, 1));
    EXPECT_EQ(qRed(image.pixel(20, 0)), qRound(0.7 * 255));
    // The dark line sits on the last row but one. Row 29, below it, shows the gradient's end
    // again.
    EXPECT_EQ(qRed(image.pixel(20, 28)), qRound(0.1 * 255));
    EXPECT_GT(qRed(image.pixel(20, 3)), qRed(image.pixel(20, 26)));
    // The gradient has already moved on slightly at the middle of a row, hence the tolerance of 3
    // around 0.429 * 255, about 109.
    EXPECT_NEAR(qRed(image.pixel(20, 1)), 0.429 * 255, 3);
    EXPECT_NEAR(qRed(image.pixel(20, 29)), 0.211 * 255, 3);
}

TEST(KIHUDPanel, ADragUpwardsStopsAtTheAvailableTop)
{
    // The origin is the pointer less the press offset: (110, 25) gives (100, 20), and y is raised
    // to the available top of 30. (1700, 36) gives y = 31, just below the top, and its x of 1690
    // may lie beyond the right edge.
    const QRect available(0, 30, 1280, 770);
    struct Case
    {
        QPointF pointer;
        QPoint origin;
    };
    // Pressed 10, 5 into the panel; up is clamped, down, left and right are not.
    for (const Case& c : {Case{QPointF(110, 25), QPoint(100, 30)}, Case{QPointF(110, 400), QPoint(100, 395)},
                          Case{QPointF(-300, 200), QPoint(-310, 195)}, Case{QPointF(1700, 36), QPoint(1690, 31)}})
        EXPECT_EQ(KIHUDPanel::draggedOrigin(c.pointer, QPointF(10, 5), available), c.origin);

    KIHUDPanel panel(QRect(100, 100, 200, 120));
    EXPECT_TRUE(panel.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(panel.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    // Together with the focus flag this lets the panel appear without taking the keyboard from the
    // window in use.
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(panel.canBecomeKeyWindow());
}

// Under X11 the window really moves: this test runs itself again on a virtual X display.
TEST(KIHUDPanel, OnARealDisplayTheDragMovesTheWindowAndKeepsItsTop)
{
    // The second process runs on xcb and so skips this branch, which is what ends the recursion.
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        if (xvfbRun.isEmpty())
            GTEST_SKIP() << "xvfb-run is not installed (package xvfb): no real display to drag on";
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        run.setProcessEnvironment(environment);
        // The filter repeats this test's full name and must be changed with it. The -a option lets
        // xvfb-run pick a free display number.
        run.start(xvfbRun, {QStringLiteral("-a"), QCoreApplication::applicationFilePath(),
                            QStringLiteral("--gtest_filter=KIHUDPanel.OnARealDisplayTheDragMovesTheWindowAndKeepsItsTop")});
        ASSERT_TRUE(run.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(run.readAllStandardOutput() + run.readAllStandardError());
        ASSERT_EQ(run.exitCode(), 0) << output.toStdString();
        // An exit code of 0 is not enough: a run in which the filter matches nothing, or the test
        // is skipped, also returns 0 but reports no passed test.
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
        return;
    }
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    KIHUDPanel panel(QRect(available.x() + 100, available.y() + 100, 200, 120));
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    const QPoint start = panel.pos();
    // Pressed at y = 10 and moved to -290, the pointer travels 300 up. The panel starts 100 below
    // the available top and would end 200 above it without the limit.
    QTest::mousePress(&panel, Qt::LeftButton, {}, QPoint(10, 10));
    // Up by 300 points: the top stops at the available top.
    QMouseEvent move(QEvent::MouseMove, QPointF(10, -290), panel.mapToGlobal(QPointF(10, -290)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(&panel, &move);
    QTest::mouseRelease(&panel, Qt::LeftButton, {}, QPoint(10, -290));
    // The window system applies moves asynchronously, so the position is polled for up to two
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.pos().y() == available.top(); }, 2000)) << panel.pos().y();
    EXPECT_EQ(panel.pos().x(), start.x());
    EXPECT_FALSE(panel.isDragging());
}
