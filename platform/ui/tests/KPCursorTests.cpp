/*
 * Checks the process-wide cursor object on Qt's offscreen platform, and the conversion of wheel
 * events into scroll units.
 */
#include "platform/ui/KPCursor.h"

#include <QGuiApplication>
#include <QWheelEvent>

#include <gtest/gtest.h>

TEST(KPCursor, OffscreenCannotDetachOrWarpAndInstallingReplacesTheCursor)
{
    KPCursor& platform = KPCursor::current();
    // The non-zero results of detach and warp below hold for this platform, so the test stops here
    // on another one.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    EXPECT_FALSE(platform.isDetachSupported());
    EXPECT_NE(platform.detach(QPoint(5, 5)), 0);
    EXPECT_NE(platform.warp(QPoint(5, 5)), 0);
    // Hiding is an override cursor; showing takes it off again, and once only.
    EXPECT_EQ(platform.hide(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
    EXPECT_EQ(platform.show(), 0);
    EXPECT_EQ(platform.show(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    KPCursor other;
    EXPECT_EQ(KPCursor::install(&other), nullptr);
    EXPECT_EQ(&KPCursor::current(), &other);
    // Installing null brings the built-in cursor back; it has to happen before `other`, a local,
    // is destroyed while still installed.
    EXPECT_EQ(KPCursor::install(nullptr), &other);
    EXPECT_EQ(&KPCursor::current(), &platform);
}

TEST(KPCursor, ScrollUnitsArePixelsOrAnEighthOfTheAngle)
{
    const auto units = [](const QPoint& pixels, const QPoint& angle) {
        const QWheelEvent event(QPointF(), QPointF(), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        return kpScrollDeltaY(event);
    };
    EXPECT_EQ(units({}, QPoint(0, 800)), 100);
    EXPECT_EQ(units({}, QPoint(0, -12)), -1.5);
    // With both deltas present the pixel delta wins: 7, not 800 / 8 = 100.
    EXPECT_EQ(units(QPoint(0, 7), QPoint(0, 800)), 7);
}
