/*
 * Checks the job view, which takes items in batches and shows one at a time through two detail
 * controllers, A and B, or a placeholder when none is left. Changes pass through a background
 * queue and reach the widgets on the main thread, so a batch is followed by a wait that processes
 * events until the expected state holds. Tests that add items first wait for the placeholder; the
 * first accepted item then lands in A, and later ones move to B and back.
 */
#include "app/activity/tests/KXStatusTestSupport.h"
#include "app/activity/KXStatusJobDetailViewController.h"
#include "app/activity/KXStatusJobViewController.h"
#include "app/browser/KXTintedImageView.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The first line carries the identifier, so a label's text tells which item is on show: identifier
// 3 reads Copy 3.
KXStatusJobDetailViewItemRef kxStatusJobItem(const QString& identifier, const QString& thirdLine = QString())
{
    auto item = std::make_shared<KXStatusJobDetailViewItem>();
    item->setIdentifier(identifier);
    item->setFirstLine(QStringLiteral("Copy ") + identifier);
    item->setThirdLine(thirdLine);
    return item;
}

struct KXStatusJobViewTest : public ::testing::Test
{
    // True once the controller's view is in the container, with nothing on its way.
    bool shows(KXStatusJobDetailViewController* controller, const KXStatusJobDetailViewItemRef& item = nullptr)
    {
        // The current controller alone isn't enough: its view must also sit in the container. The
        // item is compared by pointer, so an equal item with the same identifier doesn't pass for
        // the one that was added.
        return jobs.currentViewController() == controller && controller->view()->parentWidget() == jobs.containerView() &&
               (!item || controller->representedItem() == item);
    }
    void batch(const QList<KXStatusJobDetailViewItemRef>& added, const QList<KXStatusJobDetailViewItemRef>& removed = {})
    {
        // Everything up to commitChanges() counts as one change, so a removal and an addition can
        // replace an item in a single step.
        jobs.beginChanges();
        for (const auto& item : removed)
            jobs.removeDetailViewItem(item);
        for (const auto& item : added)
            jobs.addDetailViewItem(item);
        jobs.commitChanges();
    }
    // Shows first and then queues second behind it.
    void acceptTwo(const KXStatusJobDetailViewItemRef& first, const KXStatusJobDetailViewItemRef& second)
    {
        ASSERT_TRUE(kxStatusWaitFor([&] { return shows(jobs.jobPlaceholderViewController()); }));
        batch({first});
        ASSERT_TRUE(kxStatusWaitFor([&] { return shows(jobs.jobDetailViewControllerA(), first); }));
        batch({second});
        // The second item changes nothing on show, so the list's size is the sign that it has been
        // accepted.
        ASSERT_TRUE(kxStatusWaitFor([&] { return jobs.detailViewItems().size() == 2; }));
    }
    KXStatusJobViewController jobs;
};

// Equality is what lets a newly made item remove or duplicate an accepted one, as other tests here
// do with a second item of the same identifier. The differing third lines show that progress text
// plays no part.
TEST(KXStatusJobDetailViewItem, EqualByIdentifierOnly)
{
    const auto a = kxStatusJobItem(QStringLiteral("job-1"), QStringLiteral("Calculating."));
    const auto sameJob = kxStatusJobItem(QStringLiteral("job-1"), QStringLiteral("Completed"));
    const auto other = kxStatusJobItem(QStringLiteral("job-2"));
    const auto anonymous = std::make_shared<KXStatusJobDetailViewItem>();
    EXPECT_TRUE(a->isEqual(sameJob.get()));
    EXPECT_FALSE(a->isEqual(other.get()));
    EXPECT_FALSE(a->isEqual(nullptr));
    EXPECT_FALSE(anonymous->isEqual(anonymous.get())) << "an item without identifier equals no item, itself included";
    EXPECT_FALSE(anonymous->isEqual(a.get()));
}

TEST_F(KXStatusJobViewTest, FirstUpdatePutsThePlaceholderIntoTheContainer)
{
    // Construction leaves the job view without a current controller; the placeholder comes during
    // the event processing of the wait below.
    EXPECT_EQ(jobs.currentViewController(), nullptr);
    auto placeholder = std::make_shared<KXStatusJobDetailViewItem>();
    placeholder->setFirstLine(QStringLiteral("Xandorack"));
    placeholder->setThirdLine(QStringLiteral("No unread or running jobs"));
    jobs.setPlaceholderDetailViewItem(placeholder);
    ASSERT_TRUE(kxStatusWaitFor([&] { return shows(jobs.jobPlaceholderViewController()); }));
    EXPECT_EQ(jobs.jobPlaceholderViewController()->thirdLineTextField()->text(),
              QStringLiteral("No unread or running jobs"));
    EXPECT_TRUE(jobs.detailViewItems().isEmpty());
}

TEST_F(KXStatusJobViewTest, OneBatchAcceptsOnlyItsLastNewItem)
{
    const auto one = kxStatusJobItem(QStringLiteral("1"));
    const auto two = kxStatusJobItem(QStringLiteral("2"));
    const auto three = kxStatusJobItem(QStringLiteral("3"));
    ASSERT_TRUE(kxStatusWaitFor([&] { return shows(jobs.jobPlaceholderViewController()); }));
    // Of the three, the last one added is taken. One and two are dropped rather than queued, so
    // they have to be offered again.
    batch({one, two, three});
    ASSERT_TRUE(kxStatusWaitFor([&] { return shows(jobs.jobDetailViewControllerA(), three); }));
    EXPECT_EQ(jobs.detailViewItems(), QList<KXStatusJobDetailViewItemRef>{three});
    EXPECT_EQ(jobs.jobDetailViewControllerA()->firstLineTextField()->text(), QStringLiteral("Copy 3"));

    // The owner offers the others again: one more is accepted and waits behind the shown one.
    batch({one, two});
    ASSERT_TRUE(kxStatusWaitFor([&] { return jobs.detailViewItems().size() == 2; }));
    EXPECT_EQ(jobs.detailViewItems(), (QList<KXStatusJobDetailViewItemRef>{three, two}));
    EXPECT_TRUE(shows(jobs.jobDetailViewControllerA(), three));

    // A batch whose last insertion equals an accepted item accepts nothing.
    batch({one, kxStatusJobItem(QStringLiteral("2"))});
    // Removing three brings the queued two into view B and leaves a single entry. Had the batch
    // before accepted item 1, the list would hold two entries; the pointer compare also shows that
    // the original two was kept, not its equal copy.
    batch({}, {three});
    ASSERT_TRUE(kxStatusWaitFor([&] { return shows(jobs.jobDetailViewControllerB(), two); }));
    EXPECT_EQ(jobs.detailViewItems(), QList<KXStatusJobDetailViewItemRef>{two});
}

TEST_F(KXStatusJobViewTest, DroppingItemsMovesOnAndBackToThePlaceholder)
{
    const auto first = kxStatusJobItem(QStringLiteral("1"));
    const auto second = kxStatusJobItem(QStringLiteral("2"));
    acceptTwo(first, second);
    QWidget* viewA = jobs.jobDetailViewControllerA()->view();

    // The removed item is a fresh object with identifier 1; it matches the shown one by equality.
    batch({}, {kxStatusJobItem(QStringLiteral("1"))});
    ASSERT_TRUE(kxStatusWaitFor([&] { return shows(jobs.jobDetailViewControllerB(), second); }));
    EXPECT_EQ(viewA->parentWidget(), nullptr) << "the old view left the container";
    EXPECT_EQ(jobs.containerView()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);

    // An identifier that was never accepted removes nothing and must not hold up the batch that
    // follows.
    batch({}, {kxStatusJobItem(QStringLiteral("unknown"))});
    batch({}, {second});
    ASSERT_TRUE(kxStatusWaitFor([&] { return shows(jobs.jobPlaceholderViewController()); }));
    EXPECT_TRUE(jobs.detailViewItems().isEmpty());
}

TEST_F(KXStatusJobViewTest, DropAndAddInOneBatchKeepsTheViewAndShowsTheNewItem)
{
    const auto old = kxStatusJobItem(QStringLiteral("old"));
    ASSERT_TRUE(kxStatusWaitFor([&] { return shows(jobs.jobPlaceholderViewController()); }));
    batch({old});
    ASSERT_TRUE(kxStatusWaitFor([&] { return shows(jobs.jobDetailViewControllerA(), old); }));
    const auto fresh = kxStatusJobItem(QStringLiteral("new"));
    batch({fresh}, {old});
    // With no other item queued, the new one takes over view A in place, unlike the move to B when
    // another item waits. The item is awaited first, its view's place in the container second.
    ASSERT_TRUE(kxStatusWaitFor([&] { return jobs.jobDetailViewControllerA()->representedItem() == fresh; }));
    ASSERT_TRUE(kxStatusWaitFor([&] { return shows(jobs.jobDetailViewControllerA(), fresh); }));
    EXPECT_EQ(jobs.detailViewItems(), QList<KXStatusJobDetailViewItemRef>{fresh});
    EXPECT_EQ(jobs.jobDetailViewControllerA()->firstLineTextField()->text(), QStringLiteral("Copy new"));
}

TEST_F(KXStatusJobViewTest, InPlaceChangesShowWithoutViewChange)
{
    const auto job = kxStatusJobItem(QStringLiteral("1"), QStringLiteral("Calculating."));
    ASSERT_TRUE(kxStatusWaitFor([&] { return shows(jobs.jobPlaceholderViewController()); }));
    batch({job});
    ASSERT_TRUE(kxStatusWaitFor([&] { return shows(jobs.jobDetailViewControllerA(), job); }));
    job->setThirdLine(QStringLiteral("Calculating.."));
    // No batch and no event processing lies between the setter and this check: the shown view
    // follows its item at once.
    EXPECT_EQ(jobs.jobDetailViewControllerA()->thirdLineTextField()->text(), QStringLiteral("Calculating.."));
    EXPECT_TRUE(shows(jobs.jobDetailViewControllerA(), job));
}

TEST_F(KXStatusJobViewTest, BatchesWithinOneViewChangeAreAppliedTogether)
{
    const auto first = kxStatusJobItem(QStringLiteral("1"));
    const auto second = kxStatusJobItem(QStringLiteral("2"));
    acceptTwo(first, second);
    const auto third = kxStatusJobItem(QStringLiteral("3"));
    // A change on its way to the main thread (nothing processes events here), then two more
    // batches: the first of them waits and is cancelled by the second, which carries all changes.
    batch({}, {first});
    // Gives the background queue time to take up the batch while this thread handles no events, so
    // the view change it asks for stays pending.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    batch({third});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Removes nothing itself, but its commit has to carry the waiting addition of third; losing
    // that would leave second alone in the list.
    batch({}, {kxStatusJobItem(QStringLiteral("none"))});
    ASSERT_TRUE(kxStatusWaitFor(
        [&] { return shows(jobs.jobDetailViewControllerB(), second) && jobs.detailViewItems().size() == 2; }));
    EXPECT_EQ(jobs.detailViewItems(), (QList<KXStatusJobDetailViewItemRef>{second, third}));
    // The queue is free again: a later batch is applied too.
    batch({}, {second});
    // The views take turns: first was in A, second in B, and third is back in A.
    ASSERT_TRUE(kxStatusWaitFor([&] { return shows(jobs.jobDetailViewControllerA(), third); }));
}

TEST_F(KXStatusJobViewTest, ColoursReachBothDetailViewsButNotThePlaceholder)
{
    auto* a = jobs.jobDetailViewControllerA();
    auto* b = jobs.jobDetailViewControllerB();
    EXPECT_FALSE(a->imageView()->tintColor().isValid()) << "the icon is untinted until a colour arrives";
    EXPECT_EQ(a->firstLineTextField()->palette().color(QPalette::WindowText), QColor(Qt::black));
    jobs.setImageColor(QColor(Qt::red));
    jobs.setTextColor(QColor(Qt::green));
    for (auto* detail : {a, b}) {
        EXPECT_EQ(detail->imageView()->tintColor(), QColor(Qt::red));
        EXPECT_EQ(detail->thirdLineTextField()->palette().color(QPalette::WindowText), QColor(Qt::green));
    }
    EXPECT_EQ(jobs.jobPlaceholderViewController()->textColor(), QColor(Qt::black));
    EXPECT_EQ(jobs.jobPlaceholderViewController()->imageColor(), QColor(Qt::black));
}

} // namespace
