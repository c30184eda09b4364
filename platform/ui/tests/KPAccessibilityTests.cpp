#include "platform/ui/KPAccessibility.h"
#include "platform/ui/KPPopover.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QToolButton>
#include <gtest/gtest.h>

TEST(KPAccessibility, PlainWindowsAreFramesAndIconOnlyButtonsGetNames)
{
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
    QWidget panel(&window, Qt::Dialog);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&panel)->role(), QAccessible::Dialog);
    QDialog dialog;
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&dialog)->role(), QAccessible::Dialog);
    // A child stays what Qt makes of it.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(iconOnly)->role(), QAccessible::Button);

    EXPECT_EQ(iconOnly->accessibleName(), QStringLiteral("Previous Job"));
    EXPECT_EQ(tipped->accessibleName(), QStringLiteral("Toggle Left Sidebar"));
    EXPECT_TRUE(titled->accessibleName().isEmpty());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(titled)->text(QAccessible::Name), QStringLiteral("Offload"));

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
