#include "ui/kit/KIControlEnablement.h"

#include "platform/core/KPNotFound.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/ui/KPApplication.h"
#include "utilities/operations/ui/KUActionTarget.h"

#include <QApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>
#include <thread>

namespace {

const QString kRender = QStringLiteral("renderSelection:");

// An action target that records the items it validates and the thread it validates on.
class RecordingTarget : public KUActionTarget
{
public:
    RecordingTarget()
    {
        setSelectors({QStringLiteral("other:"), kRender});
        setActionHandler(kRender, [this](QObject*) { ++performed; });
    }
    std::optional<bool> validateMenuItem(const KPValidatedItem& item) override
    {
        items.append(item);
        threads.append(QThread::currentThread());
        return KUActionTarget::validateMenuItem(item);
    }
    QList<KPValidatedItem> items;
    QList<QThread*> threads;
    int performed = 0;
};

// The target sits behind the application object, where the action dispatch puts the targets.
struct ControlEnablement : ::testing::Test
{
    void SetUp() override
    {
        previous = KPApplication::shared().nextResponder();
        KPApplication::shared().setNextResponder(&target);
        button.setAction(kRender);
        button.setTag(7);
    }
    void TearDown() override { KPApplication::shared().setNextResponder(previous); }

    void post(const QStringList& selectors)
    {
        KPNotificationCenter::defaultCenter().post(KUActionTargetStateCouldHaveBeenChangedNotification, &selectors);
    }

    KPResponder* previous = nullptr;
    RecordingTarget target;
    KIActionTargetButton button{QStringLiteral("Render")};
};

} // namespace

TEST_F(ControlEnablement, ValidityOfTheTargetEnablesAndDisablesTheButton)
{
    // Nothing validates at creation; a list without the action leaves the button.
    EXPECT_TRUE(button.isEnabled());
    post({QStringLiteral("other:")});
    EXPECT_TRUE(button.isEnabled());
    EXPECT_TRUE(target.items.isEmpty());

    // The target is invalid: it does not answer its action, so nobody does.
    post(target.selectors());
    EXPECT_FALSE(button.isEnabled());
    EXPECT_TRUE(target.items.isEmpty());

    target.setValid(true); // posts
    EXPECT_TRUE(button.isEnabled());
    ASSERT_EQ(target.items.size(), 1);
    EXPECT_EQ(target.items[0].action, kRender);
    EXPECT_EQ(target.items[0].tag, 7);
    EXPECT_EQ(target.items[0].title, QStringLiteral("Render"));

    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(target.performed, 1);
    target.setValid(false);
    EXPECT_FALSE(button.isEnabled());
}

TEST_F(ControlEnablement, ATargetWithoutMenuValidationEnablesAndAFixedTargetIsAskedAlone)
{
    KPResponder plain;
    plain.setActionHandler(kRender, [](QObject*) {});
    KIActionTargetUnanchoredButton unanchored(QStringLiteral("Go"));
    EXPECT_TRUE(unanchored.isFlat());
    unanchored.setAction(kRender);
    unanchored.setTarget(&plain);
    button.setTarget(&plain);
    button.setEnabled(false);
    post({kRender});
    EXPECT_TRUE(button.isEnabled());
    EXPECT_TRUE(unanchored.isEnabled());
    // The chain is not searched past a fixed target that does not answer.
    KPResponder silent;
    button.setTarget(&silent);
    target.setValid(true);
    EXPECT_FALSE(button.isEnabled());
}

TEST_F(ControlEnablement, TheItemCarriesTheTagOrTheNotFoundValue)
{
    target.setValid(true);
    target.items.clear();
    button.setKeyEquivalent(QStringLiteral("Ctrl+R"));
    EXPECT_TRUE(button.controlEnablementManager()->validate());
    ASSERT_EQ(target.items.size(), 1);
    EXPECT_EQ(target.items[0].keyEquivalent, QStringLiteral("Ctrl+R"));

    // A delegate that answers only the action.
    struct ActionOnly : KIControlEnablementManagerDelegate
    {
        std::optional<QString> actionForControlEnablementManager(const KIControlEnablementManager&) override
        {
            return kRender;
        }
        void controlEnablementManagerValidatedControl(KIControlEnablementManager&, bool valid) override
        {
            results.append(valid);
        }
        QList<bool> results;
    } delegate;
    KIControlEnablementManager manager;
    manager.setDelegate(&delegate);
    EXPECT_EQ(manager.tag(), KPNotFound);
    EXPECT_EQ(manager.tag(), 9223372036854775807LL);
    post({kRender});
    EXPECT_EQ(delegate.results, QList<bool>({true}));
    // The fixture's button validated too, with its own tag.
    ASSERT_EQ(target.items.size(), 3);
    const auto untagged =
        std::find_if(target.items.begin(), target.items.end(), [](const KPValidatedItem& item) { return item.tag != 7; });
    ASSERT_NE(untagged, target.items.end());
    EXPECT_EQ(untagged->tag, KPNotFound);
    EXPECT_TRUE(untagged->title.isEmpty());

    // Without a delegate nothing is asked or changed.
    KIControlEnablementManager lonely;
    post({kRender});
    EXPECT_FALSE(lonely.validate());
}

TEST_F(ControlEnablement, APostFromAWorkerIsValidatedAndAppliedOnTheMainThread)
{
    target.setValid(true);
    button.setEnabled(false);
    target.items.clear();
    target.threads.clear();
    const QStringList selectors = target.selectors();
    std::thread worker([&] { post(selectors); });
    worker.join();
    // Nothing happened on the worker.
    EXPECT_FALSE(button.isEnabled());
    EXPECT_TRUE(target.threads.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(button.isEnabled());
    ASSERT_EQ(target.threads.size(), 1);
    EXPECT_EQ(target.threads[0], QCoreApplication::instance()->thread());

    // A manager gone before the hop is not called.
    auto late = std::make_unique<KIActionTargetButton>();
    late->setAction(kRender);
    std::thread second([&] { post(selectors); });
    second.join();
    late.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(target.threads.size(), 2); // the fixture's button only
}
