/*
 * Checks what assistive technology reads from Qt widgets once KPAccessibility::install has run:
 * the role of a window, the name of a button without text, and the name a popover takes from the
 * button that opened it. The last test follows focus and activation of a window shown during a
 * menu. The tests show real windows and turn the event loop by hand before reading the results.
 */
#include "platform/ui/KPAccessibility.h"
#include "platform/ui/KPPopover.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QWindow>
#include <QToolButton>
#include <gtest/gtest.h>

TEST(KPAccessibility, PlainWindowsAreFramesAndIconOnlyButtonsGetNames)
{
    // The menu test below installs again, so a second installation in one process has to be
    // harmless.
    KPAccessibility::install();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Xandorack"));
    auto* iconOnly = new QToolButton(&window);
    iconOnly->setObjectName(QStringLiteral("previousJobButton"));
    auto* tipped = new QToolButton(&window);
    tipped->setToolTip(QStringLiteral("Toggle Left Sidebar"));
    auto* titled = new QToolButton(&window);
    titled->setText(QStringLiteral("Offload"));
    window.show();
    QApplication::processEvents();

    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(&window);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->role(), QAccessible::Window);
    // A plain QWidget with the Qt::Dialog flag: the window type decides the role here, not the
    // class.
    QWidget panel(&window, Qt::Dialog);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&panel)->role(), QAccessible::Dialog);
    QDialog dialog;
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&dialog)->role(), QAccessible::Dialog);
    // A child stays what Qt makes of it.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(iconOnly)->role(), QAccessible::Button);

    // previousJobButton is split at its capitals, its first letter is raised and the trailing
    // Button is dropped, which leaves "Previous Job".
    EXPECT_EQ(iconOnly->accessibleName(), QStringLiteral("Previous Job"));
    EXPECT_EQ(tipped->accessibleName(), QStringLiteral("Toggle Left Sidebar"));
    // A button with text keeps an empty accessibleName, because Qt's own interface already reports
    // the text as the name.
    EXPECT_TRUE(titled->accessibleName().isEmpty());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(titled)->text(QAccessible::Name), QStringLiteral("Offload"));

    // Words break at capitals as well as underscores; the ending Button goes, while View in
    // folder_view stays.
    EXPECT_EQ(KPAccessibility::wordsOfIdentifier(QStringLiteral("leftSideTabCollapseButton")),
              QStringLiteral("Left Side Tab Collapse"));
    EXPECT_EQ(KPAccessibility::wordsOfIdentifier(QStringLiteral("folder_view")), QStringLiteral("Folder View"));
}

TEST(KPAccessibility, APopoverIsNamedAfterWhatOpenedIt)
{
    KPPopover popover;
    QToolButton offload;
    offload.setText(QStringLiteral("Offload"));
    popover.showRelativeToRect(QRect(0, 0, 10, 10), &offload, KPPopover::Edge::Bottom);
    ASSERT_NE(popover.window(), nullptr);
    EXPECT_EQ(popover.window()->accessibleName(), QStringLiteral("Offload"));
    popover.performClose();
}

// An item pressed through its accessible action runs while its menu shows: a window shown then
// takes Qt's focus window, but Qt leaves the active window as it was while a popup is up, so the
// new window took no keys. Once the menu closes, the window with the focus is the active one.
TEST(KPAccessibility, AWindowShownWhileAMenuShowsIsActiveOnceTheMenuCloses)
{
    KPAccessibility::install();
    QWidget main;
    main.setWindowTitle(QStringLiteral("Xandorack"));
    main.resize(300, 200);
    main.show();
    main.activateWindow();
    QApplication::processEvents();
    // The main window has to be active first, or the change of active window at the end would
    // prove nothing.
    ASSERT_EQ(QApplication::activeWindow(), &main);

    QMenu menu(&main);
    menu.addAction(QStringLiteral("Restore from Tape…"));
    menu.popup(main.mapToGlobal(QPoint(10, 10)));
    QApplication::processEvents();
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);

    QWidget wizard(nullptr, Qt::Window | Qt::Tool);
    wizard.setWindowModality(Qt::ApplicationModal);
    wizard.resize(200, 100);
    wizard.show();
    wizard.activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(QGuiApplication::focusWindow(), wizard.windowHandle());

    menu.close();
    // Several turns, so that events queued during one turn are still handled in a later one.
    for (int turn = 0; turn < 5; ++turn)
        QApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(QApplication::activeWindow(), &wizard);
}
