/*
 * Tests how action targets are made at launch, linked into the responder chain and asked whether
 * an action is valid. Posting the launch notification makes a KUActionDispatch create the
 * registered targets and place itself behind the application or its delegate. The tests then
 * change a target's validity, selectors or observers and check the chain, the menu item and the
 * posted notifications. The application, notification centre and logger are shared between tests,
 * so each test must leave them as it found them.
 */
#include "extensions/appkit/tests/KUFieldWindowFixture.h"
#include "logging/KUAbstractLogAppender.h"
#include "logging/KULogger.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/ui/KPAction.h"
#include "platform/ui/KPApplication.h"
#include "utilities/operations/ui/KUActionDispatch.h"
#include "utilities/operations/ui/KUActionTarget.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <mutex>

namespace {
// The application's targets as the dispatch finds them: two concrete ones and an abstract base.
class KXAbstractActionTargetSelectedVersions : public KUActionTarget
{
    KP_OBJECT(KXAbstractActionTargetSelectedVersions)
};

// Starts out invalid, as the constructor never calls setValid(); the tests use this to see an
// action refused first and performed later.
class KXActionTargetOpen : public KUActionTarget
{
    KP_OBJECT(KXActionTargetOpen)
public:
    KXActionTargetOpen()
    {
        setSelectors({QStringLiteral("newFolder:")});
        setActionHandler(QStringLiteral("newFolder:"), [this](QObject*) { ++performed; });
    }
    // Counts handler runs, which tells an action that was sent from one that was held back.
    int performed = 0;
};

class KXActionTargetPlay : public KXAbstractActionTargetSelectedVersions
{
    KP_OBJECT(KXActionTargetPlay)
public:
    KXActionTargetPlay()
    {
        setSelectors({QStringLiteral("play:")});
        // Valid from the start, so its tests need no extra step before it answers.
        setValid(true);
    }
};

// Registered as abstract so that launch makes no object of it; the first test expects the two
// concrete targets alone.
KP_REGISTER_ABSTRACT_CLASS(KXAbstractActionTargetSelectedVersions, KUActionTarget);
KP_REGISTER_CLASS(KXActionTargetOpen, KXAbstractActionTargetSelectedVersions);
KP_REGISTER_CLASS(KXActionTargetPlay, KXAbstractActionTargetSelectedVersions);

// A model object with one observable number; bump() writes through setStoredValue() so that
// observers of "count" are told.
class Watched : public KPObject
{
public:
    Watched() { declareStoredKey(QStringLiteral("count"), 0); }
    void bump() { setStoredValue(QStringLiteral("count"), storedValue(QStringLiteral("count")).toInt() + 1); }
};

// Keeps log items for a test to read. The mutex guards the list in both methods, so items may be
// added on another thread than the one that takes them.
class ItemAppender : public KUAbstractLogAppender
{
public:
    ItemAppender() : KUAbstractLogAppender(3) {}
    void addLogItem(const KULogItemRef& item) override
    {
        std::lock_guard lock(mutex);
        items << item;
    }
    // Hands over the items and leaves the list empty, so the next call returns just what was
    // logged in between.
    QList<KULogItemRef> taken()
    {
        std::lock_guard lock(mutex);
        return std::exchange(items, {});
    }
    std::mutex mutex;
    QList<KULogItemRef> items;
};

struct StateNotifications
{
    StateNotifications()
        : observation(KUActionTargetStateCouldHaveBeenChangedNotification, nullptr, [this](const KPNotification& n) {
              // The notification's object is a pointer to the list of selectors; the list is
              // copied here, as the pointer need not outlive the post.
              posted << *static_cast<const QStringList*>(n.object);
          })
    {
    }
    // Declared before the observation, so it exists before the first callback can append to it and
    // is destroyed after the observation has ended.
    QList<QStringList> posted;
    KPNotificationObservation observation;
};

// The pointer returned is not an owner: it is good only while the dispatch still holds the target.
// Null when no target has the class.
template <typename T> T* targetOfClass(const KUActionDispatch& dispatch)
{
    for (const auto& target : dispatch.allResponders()) {
        if (auto* found = dynamic_cast<T*>(target.get()))
            return found;
    }
    return nullptr;
}
} // namespace

TEST(KUActionDispatch, LaunchCreatesTheActionTargetsBehindTheApplication)
{
    // The dispatch must exist before the notification is posted, since it makes its targets in
    // answer to it; until then it has none.
    KUActionDispatch dispatch;
    EXPECT_TRUE(dispatch.allResponders().isEmpty());
    KPNotificationCenter::defaultCenter().post(KPApplicationDidFinishLaunchingNotification);

    QStringList created;
    for (const auto& target : dispatch.allResponders())
        created << target->className();
    EXPECT_EQ(created, (QStringList{QStringLiteral("KXActionTargetOpen"), QStringLiteral("KXActionTargetPlay")}));

    // No delegate is set here, so the dispatch comes directly after the application, and the
    // targets follow in the order of allResponders().
    EXPECT_EQ(KPApplication::shared().nextResponder(), &dispatch);
    QList<KPResponder*> chain;
    for (KPResponder* r = dispatch.nextResponder(); r; r = r->nextResponder())
        chain << r;
    ASSERT_EQ(chain.size(), 2);
    EXPECT_EQ(chain[0], dispatch.allResponders()[0].get());
    EXPECT_EQ(chain[1], dispatch.allResponders()[1].get());
    EXPECT_TRUE(KPApplication::shared().responderChain().contains(chain[1]));

    // With the targets gone and the links brought up to date, nothing follows the dispatch.
    dispatch.setAllResponders({});
    dispatch.updateResponders();
    EXPECT_EQ(dispatch.nextResponder(), nullptr);
}

TEST(KUActionDispatch, LaunchInsertsTheDispatchBehindTheApplicationsDelegate)
{
    // Declared outside the inner block so that it outlives the dispatch, which unlinks itself from
    // it when it ends.
    KPResponder delegate;
    delegate.setActionHandler(QStringLiteral("showPreferencesDialog:"), [](QObject*) {});
    KPApplication::shared().setNextResponder(&delegate);
    {
        KUActionDispatch dispatch;
        KPNotificationCenter::defaultCenter().post(KPApplicationDidFinishLaunchingNotification);
        // A second notification leaves the chain as it is.
        KPNotificationCenter::defaultCenter().post(KPApplicationDidFinishLaunchingNotification);
        EXPECT_EQ(KPApplication::shared().nextResponder(), &delegate);
        EXPECT_EQ(delegate.nextResponder(), &dispatch);
        ASSERT_FALSE(dispatch.allResponders().isEmpty());
        // The delegate comes before the dispatch, so an action it handles itself stops there and
        // never reaches the targets.
        EXPECT_EQ(KPApplication::shared().targetForAction(QStringLiteral("showPreferencesDialog:")), &delegate);
        const QList<KPResponder*> chain = KPApplication::shared().responderChain();
        EXPECT_LT(chain.indexOf(&delegate), chain.indexOf(&dispatch));
        EXPECT_TRUE(chain.contains(dispatch.allResponders().back().get()));
    }
    // The dispatch's end unlinks it from the delegate.
    EXPECT_EQ(delegate.nextResponder(), nullptr);
    // The application outlives this test but the delegate does not, so a pointer left here would
    // dangle in later tests.
    KPApplication::shared().setNextResponder(nullptr);
}

TEST(KUActionTarget, ValidityDecidesResponseMenuItemAndNotifications)
{
    KUActionDispatch dispatch;
    KPNotificationCenter::defaultCenter().post(KPApplicationDidFinishLaunchingNotification);
    KXActionTargetOpen* open = targetOfClass<KXActionTargetOpen>(dispatch);
    ASSERT_NE(open, nullptr);
    // Made after launch, so the counts below cover only what this test causes.
    StateNotifications notifications;

    QMenu menu;
    auto* item = new KPAction(QStringLiteral("New Folder"), QStringLiteral("newFolder:"), &menu);
    menu.addAction(item);
    item->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+N")));
    // The target has a handler for the selector, yet does not respond to it while it is invalid.
    EXPECT_FALSE(open->respondsToAction(QStringLiteral("newFolder:")));
    EXPECT_FALSE(KPApplication::shared().sendAction(QStringLiteral("newFolder:")));
    KPAction::validateMenu(&menu);
    EXPECT_FALSE(item->isEnabled());

    // The menu never opened since: the notification alone makes the shortcut work.
    KUFieldWindowFixture fixture;
    // Adding the item to the window lets its shortcut work there without opening the menu.
    fixture.window.addAction(item);
    fixture.focus(fixture.button);
    QTest::keySequence(&fixture.window, item->shortcut());
    // The item was disabled by the validation above, so the key press sends nothing.
    EXPECT_EQ(open->performed, 0);
    open->setValid(true);
    // Becoming valid posts once, with the target's selectors as the list.
    EXPECT_EQ(notifications.posted, QList<QStringList>{QStringList{QStringLiteral("newFolder:")}});
    EXPECT_TRUE(item->isEnabled());
    QTest::keySequence(&fixture.window, item->shortcut());
    EXPECT_EQ(open->performed, 1);
    // Pressed while a field is edited: validated at the press, so nothing is sent.
    fixture.focus(fixture.field);
    QTest::keySequence(&fixture.window, item->shortcut());
    EXPECT_EQ(open->performed, 1);
    fixture.focus(fixture.button);

    // Setting the value it already has is no change, so the count stays at 1.
    open->setValid(true);
    EXPECT_EQ(notifications.posted.size(), 1);
    // Any other selector gets the ordinary answer.
    EXPECT_FALSE(open->respondsToAction(QStringLiteral("play:")));

    // The chain sees new selectors at once.
    open->setSelectors({QStringLiteral("revealClip:")});
    // No handler was ever set for this selector: being listed is enough for a valid target to be
    // found.
    EXPECT_EQ(KPApplication::shared().targetForAction(QStringLiteral("revealClip:")), open);
    EXPECT_EQ(KPApplication::shared().targetForAction(QStringLiteral("newFolder:")), open); // its handler stays
    // An empty handler removes the old one. The selector is then neither listed nor handled, so no
    // target is found.
    open->setActionHandler(QStringLiteral("newFolder:"), {});
    EXPECT_EQ(KPApplication::shared().targetForAction(QStringLiteral("newFolder:")), nullptr);
}

TEST(KUActionTarget, NoMenuItemIsValidWhileATextFieldIsEdited)
{
    KUActionDispatch dispatch;
    KPNotificationCenter::defaultCenter().post(KPApplicationDidFinishLaunchingNotification);
    KUFieldWindowFixture fixture;
    fixture.focus(fixture.button);
    // Both targets are asked about play:, which just one of them lists, and both agree, so the
    // answer here turns on the focus and not on the selector.
    for (const auto& target : dispatch.allResponders())
        EXPECT_EQ(target->validateMenuItem({QStringLiteral("play:")}), true);
    fixture.focus(fixture.field);
    for (const auto& target : dispatch.allResponders())
        EXPECT_EQ(target->validateMenuItem({QStringLiteral("play:")}), false) << target->className().toStdString();
    EXPECT_FALSE(KPApplication::shared().validateItem({QStringLiteral("play:")}));
}

TEST(KUActionTarget, ReplacedObserversEndBeforeNewOnesAndUnaskedCallbacksAreLogged)
{
    auto appender = std::make_shared<ItemAppender>();
    KULogger::sharedLogger().subscribe(appender);
    // Used without a dispatch, as observing and posting do not depend on the responder chain.
    KXActionTargetPlay target;
    StateNotifications notifications;
    auto oldObject = std::make_shared<Watched>();
    auto newObject = std::make_shared<Watched>();

    target.setInvokeControlValidationObservers(KUActionTarget::ControlValidationObservers{{QStringLiteral("count"), oldObject}});
    oldObject->bump();
    EXPECT_EQ(notifications.posted.size(), 1);

    target.setInvokeControlValidationObservers(KUActionTarget::ControlValidationObservers{{QStringLiteral("count"), newObject}});
    oldObject->bump();
    EXPECT_EQ(notifications.posted.size(), 1);
    // The old object's change reached no callback at all; a callback for an unlisted pair would
    // have left a log item, as the direct call below shows.
    EXPECT_TRUE(appender->taken().isEmpty());
    newObject->bump();
    EXPECT_EQ(notifications.posted.size(), 2);
    EXPECT_EQ(notifications.posted.last(), QStringList{QStringLiteral("play:")});

    // A callback for a pair that is not listed, called directly.
    target.observeValueForKeyPath(QStringLiteral("count"), oldObject.get(), {});
    // Still 2: the unlisted callback is logged and posts nothing.
    EXPECT_EQ(notifications.posted.size(), 2);
    const QList<KULogItemRef> items = appender->taken();
    // Unsubscribed before the ASSERT, which leaves the test when it fails and would otherwise keep
    // the appender on the shared logger.
    KULogger::sharedLogger().unsubscribe(appender);
    ASSERT_EQ(items.size(), 1);
    const KULogItemRef& item = items.front();
    EXPECT_EQ(item->message(), QStringLiteral("No observer found for keyPath count of object ") + oldObject->description());
    EXPECT_EQ(item->logLevel(), 0);
    EXPECT_EQ(item->tags(), QStringList{QStringLiteral("error")});
    EXPECT_EQ(item->moduleName(), QStringLiteral("KorvaneUtilities"));
    EXPECT_EQ(item->metaData().value(QStringLiteral("class")).toString(), QStringLiteral("KXActionTargetPlay"));
    // The function is given under the base class that has the method, while "class" above is the
    // object's own class.
    EXPECT_EQ(item->metaData().value(QStringLiteral("prettyFunctionOutput")).toString(),
              QStringLiteral("-[KUActionTarget observeValueForKeyPath:ofObject:change:context:]"));
    EXPECT_EQ(item->metaData().value(QStringLiteral("pointer")).toString(),
              QStringLiteral("0x") + QString::number(quintptr(&target), 16));

    // No value at all ends the observing, so another bump leaves the count at 2.
    target.setInvokeControlValidationObservers(std::nullopt);
    newObject->bump();
    EXPECT_EQ(notifications.posted.size(), 2);
}
