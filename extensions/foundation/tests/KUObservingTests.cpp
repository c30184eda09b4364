/*
 * Tests registration of one observer for several key paths, and cancelling of delayed requests
 * whose target may be held by nothing else. The observing test counts what a listener recorded
 * while registrations are added and taken away. The perform tests queue a request that is not due
 * for 60 seconds, cancel it, and then check lifetimes through weak pointers. They also expect
 * pendingRequestCount() to be 0, and that call names no target, so a request left queued by
 * another test would upset them.
 */
#include "platform/core/KPException.h"
#include "extensions/foundation/KUObservingPerform.h"
#include "extensions/foundation/KUObservingSimple.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <gtest/gtest.h>

namespace {

class Model : public KPObject
{
public:
    Model()
    {
        declareStoredKey(QStringLiteral("a"), 0);
        declareStoredKey(QStringLiteral("b"), 0);
    }
    using KPObject::setStoredValue;
};

// Stores the path and the sender of each notification at the same index of two lists. The
// expectations inside run on each notification, so a registration that delivered old or new values
// would fail the test from here.
class Listener : public KPObject
{
public:
    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change) override
    {
        seen << keyPath;
        objects.push_back(object);
        EXPECT_FALSE(change.newValue.isValid());
        EXPECT_FALSE(change.oldValue.isValid());
    }
    QStringList seen;
    std::vector<KPObject*> objects;
};

TEST(KUSimpleObserving, ManyKeyPathsRegisterAndRemoveTogether)
{
    Model model;
    Listener listener;
    KUSimpleObserving::addObserver(&model, &listener, {QStringLiteral("a"), QStringLiteral("b")});
    model.setStoredValue(QStringLiteral("a"), 1);
    model.setStoredValue(QStringLiteral("b"), 1);
    EXPECT_EQ(listener.seen, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(listener.objects, (std::vector<KPObject*>{&model, &model}));

    // Twice through two calls: each change twice, one removal removes one registration.
    KUSimpleObserving::addObserverForKeyPathsInArray(&model, &listener, {QStringLiteral("a")});
    // Only the paths are cleared; objects keeps its earlier entries, so the two lists no longer
    // line up after this.
    listener.seen.clear();
    model.setStoredValue(QStringLiteral("a"), 2);
    EXPECT_EQ(listener.seen.size(), 2);

    // The registrations stand at two for "a" and one for "b". This call takes one of each, which
    // leaves "a" observed once until the next removal.
    KUSimpleObserving::removeObserverForKeyPathsInArray(&model, &listener, {QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_TRUE(model.hasObservers(QStringLiteral("a")));
    KUSimpleObserving::removeObserver(&model, &listener, QStringLiteral("a"));
    EXPECT_FALSE(model.hasObservers(QStringLiteral("a")));
    EXPECT_FALSE(model.hasObservers(QStringLiteral("b")));
    // Nothing is registered for "b" any more, and removing a registration that does not exist must
    // raise.
    EXPECT_THROW(KUSimpleObserving::removeObserver(&model, &listener, {QStringLiteral("b")}), KPException);
}

class SelfCancelling : public KPObject
{
public:
    // Cancels the requests that keep this object alive and goes on using its members.
    void cancelAndContinue(bool keepAlive)
    {
        if (keepAlive)
            KUPerformExtensions::cancelAndAutoreleasePreviousPerformRequestsWithTarget(this);
        else
            KPPerform::cancelPreviousPerformRequests(this);
        aliveAfterCancel = !(*weakSelf).expired();
        if (aliveAfterCancel)
            name = QStringLiteral("still usable");
    }
    // Points at a weak pointer owned by the test, and must be set before cancelAndContinue, which
    // dereferences it without a check.
    std::weak_ptr<KPObject>* weakSelf = nullptr;
    bool aliveAfterCancel = false;
    QString name;
};

TEST(KUPerformExtensions, CancellingFromInsideTheTargetKeepsItAliveUntilTheLoopTurns)
{
    auto target = std::make_shared<SelfCancelling>();
    std::weak_ptr<KPObject> weak = target;
    target->weakSelf = &weak;
    KPPerform::performAfterDelay(target, QStringLiteral("later"), {}, 60.0, [] {});
    // The raw pointer has to be taken before the reset, since afterwards the test holds no strong
    // reference to call through.
    SelfCancelling* raw = target.get();
    target.reset();
    ASSERT_FALSE(weak.expired()) << "only the pending request holds it";

    raw->cancelAndContinue(true);
    EXPECT_TRUE(raw->aliveAfterCancel);
    EXPECT_EQ(raw->name, QStringLiteral("still usable"));
    EXPECT_EQ(KPPerform::pendingRequestCount(), 0);
    // The wait ends as soon as the target is gone. The five seconds only bound a failing run,
    // which would otherwise loop forever.
    QDeadlineTimer deadline(5000);
    while (!weak.expired() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(weak.expired()) << "released when the event loop turned";
}

TEST(KUPerformExtensions, ArgumentSurvivesTheCancelToo)
{
    auto target = std::make_shared<KPObject>();
    auto argument = std::make_shared<KPObject>();
    std::weak_ptr<KPObject> weakArgument = argument;
    KPPerform::performAfterDelay(target, QStringLiteral("use:"), kpObjectValue(argument), 60.0, [] {});
    const QVariant key = kpObjectValue(argument);
    argument.reset();
    KUPerformExtensions::cancelAndAutoreleasePreviousPerformRequestsWithTarget(target.get(), QStringLiteral("use:"),
                                                                               key);
    EXPECT_EQ(KPPerform::pendingRequestCount(), 0);
    EXPECT_FALSE(weakArgument.expired());
}

} // namespace
