/*
 * Checks the panel factory from two sides: separate calls give separate panels with their own
 * texts, and a layout that builds nothing gives a null panel and one log entry. The second test
 * replaces a shared layout registration, so it puts the original back before its first check.
 */
#include "app/ingest/KUProgressPanel.h"
#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"
#include "platform/ui/KPLayouts.h"

#include <gtest/gtest.h>

#include <memory>

TEST(KUProgressPanel, TextsLiveInTheFieldsAndEveryCallMakesANewPanel)
{
    // The test owns the returned panel and has to delete it.
    std::unique_ptr<KUProgressPanel> first(KUProgressPanel::progressPanel());
    std::unique_ptr<KUProgressPanel> second(KUProgressPanel::progressPanel());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    first->setMessageText(QStringLiteral("Writing timecode tracks"));
    first->setInformativeText(QStringLiteral("A001C003.mov"));
    EXPECT_EQ(first->messageText(), QStringLiteral("Writing timecode tracks"));
    EXPECT_EQ(first->informativeText(), QStringLiteral("A001C003.mov"));
    EXPECT_TRUE(second->messageText().isEmpty());
    EXPECT_EQ(first->indicatorStyle(), 0u);
    first->setIndicatorStyle(1);
    EXPECT_EQ(first->indicatorStyle(), 1u);
    EXPECT_EQ(first->windowModality(), Qt::WindowModal);
}

TEST(KUProgressPanel, AMissingLayoutGivesNoPanelAndOneLogEntry)
{
    const KPLayouts::Builder original = KPLayouts::builder(QStringLiteral("KUProgressPanel"));
    // The layout stays registered but builds no view, which makes the load fail without touching
    // the panel's code.
    KPLayouts::registerLayout(QStringLiteral("KUProgressPanel"), [](KPResponder&) -> QWidget* { return nullptr; });
    auto appender = std::make_shared<KUUnitTestAppender>(0);
    KULogger::sharedLogger().subscribe(appender);
    KUProgressPanel* panel = KUProgressPanel::progressPanel();
    KULogger::sharedLogger().unsubscribe(appender);
    // Restored ahead of the checks, since a failing ASSERT leaves the test at once and would leave
    // the null layout to later tests.
    KPLayouts::registerLayout(QStringLiteral("KUProgressPanel"), original);
    EXPECT_EQ(panel, nullptr);
    const QList<KULogItemRef> items = appender->receivedLogItems();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first()->message(), QStringLiteral("Could not load nib named KUProgressPanel"));
    EXPECT_EQ(items.first()->logLevel(), 0);
    EXPECT_EQ(items.first()->tags(), QStringList(QStringLiteral("error")));
    EXPECT_EQ(items.first()->moduleName(), QStringLiteral("xandorack"));
    EXPECT_EQ(items.first()->metaDataText(QStringLiteral("class")), QStringLiteral("KUProgressPanelLoader"));
    // These two values vary between builds and runs, so it is enough that they are filled in.
    EXPECT_FALSE(items.first()->metaDataText(QStringLiteral("prettyFunctionOutput")).isEmpty());
    EXPECT_FALSE(items.first()->metaDataText(QStringLiteral("pointer")).isEmpty());
}
