/*
 * Drives the process-wide KULogger through real subscriptions and checks what reaches each
 * appender. A test subscribes one or more appenders, logs through logMessage() or the macros, and
 * then reads back what the appenders kept, either as texts or as whole items. Because the logger
 * is shared, the fixture takes its appenders off again after each test, while registered metadata
 * keys stay for the rest of the run. The later tests cover logging from inside a delivery, an
 * appender that throws, and several threads logging while subscriptions change.
 */
#include "platform/core/KPLog.h"
#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"

#include <QThread>
#include <gtest/gtest.h>
#include <thread>

namespace {

const QString Module = QStringLiteral("KorvaneLoggingTests");

// Keeps the items it receives, whole.
class KLRecordingAppender : public KUAbstractLogAppender
{
public:
    using KUAbstractLogAppender::KUAbstractLogAppender;
    void addLogItem(const KULogItemRef& item) override
    {
        // The concurrency test logs from several threads, so the list is guarded here rather than
        // relying on the logger to serialize its calls.
        std::lock_guard<std::mutex> lock(mutex);
        items.append(item);
    }
    QList<KULogItemRef> received()
    {
        // The copy is made while the lock is held, so the caller can walk its list without the
        // mutex even if more items arrive.
        std::lock_guard<std::mutex> lock(mutex);
        return items;
    }
    std::mutex mutex;
    QList<KULogItemRef> items;
};

// Does not write items: its inherited addLogItem() reports the missing override.
class KLAbstractOnlyAppender : public KUAbstractLogAppender
{
    KP_OBJECT(KLAbstractOnlyAppender)

public:
    using KUAbstractLogAppender::KUAbstractLogAppender;
};

class KLThrowingAppender : public KUAbstractLogAppender
{
public:
    using KUAbstractLogAppender::KUAbstractLogAppender;
    void addLogItem(const KULogItemRef&) override { throw std::runtime_error("disk gone"); }
};

// Subscribes appenders for one test and removes them afterwards.
class KULoggerTest : public ::testing::Test
{
protected:
    // Runs even when an ASSERT_ ends the test body early, so a failing test leaves none of these
    // appenders on the shared logger for the next one.
    void TearDown() override
    {
        for (const auto& appender : subscribed)
            KULogger::sharedLogger().unsubscribe(appender);
    }
    // Appenders are subscribed in the order of the calls, which matters to the tests that put a
    // misbehaving appender ahead of a recording one.
    template <typename T, typename... Args> std::shared_ptr<T> subscribe(Args&&... args)
    {
        auto appender = std::make_shared<T>(std::forward<Args>(args)...);
        KULogger::sharedLogger().subscribe(appender);
        subscribed.append(appender);
        return appender;
    }
    QList<std::shared_ptr<KPObject>> subscribed;
};

void logAt(qint32 level, const QString& message, const QString& tags = QStringLiteral("info"),
           const QString& module = Module)
{
    // logMessage() takes the message before the level, the reverse of this helper.
    KULogger::logMessage(message, level, tags, module);
}

TEST_F(KULoggerTest, LevelsReachAppendersListeningAtThatLevelOrAbove)
{
    // Levels compare unsigned: -1 lies above every listening level but a negative one.
    const qint32 listening[] = {-1, 0, 1, 2, 3};
    QList<std::shared_ptr<KUUnitTestAppender>> appenders;
    for (qint32 level : listening)
        appenders.append(subscribe<KUUnitTestAppender>(level));
    const struct
    {
        qint32 level;
        const char* message;
        // One column for each entry of listening, in the same order. For the item at level 1 only
        // the appender at 0 is left out.
        bool reaches[5];
    } cases[] = {
        {0, "zero", {true, true, true, true, true}},
        {1, "one", {true, false, true, true, true}},
        {2, "two", {true, false, false, true, true}},
        {-1, "minus", {true, false, false, false, false}},
    };
    for (const auto& c : cases) {
        logAt(c.level, QString::fromLatin1(c.message));
        // All five appenders are subscribed at once and keep their earlier messages, so each check
        // looks for this row's own text.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(appenders[i]->receivedLogStatements().contains(QString::fromLatin1(c.message)),
                      c.reaches[i])
                << "item level " << c.level << ", appender level " << listening[i];
    }
}

TEST_F(KULoggerTest, TagAndModuleFilters)
{
    // One matching tag is enough, so "debug:info" passes the info filter, while the untagged item
    // does not.
    const auto info =
        subscribe<KUUnitTestAppender>(3, QStringLiteral("t"), QStringList{QStringLiteral("info")});
    // Empty filter lists let everything through, including the item without tags.
    const auto all = subscribe<KUUnitTestAppender>(3, QStringLiteral("t"), QStringList{});
    const auto module = subscribe<KUUnitTestAppender>(3, QStringLiteral("t"), QStringList{},
                                                      QStringList{QStringLiteral("KorvaneUtilities")});
    logAt(1, QStringLiteral("plain info"), QStringLiteral("info"));
    logAt(1, QStringLiteral("two tags"), QStringLiteral("debug:info"));
    logAt(0, QStringLiteral("an error"), QStringLiteral("error"));
    logAt(1, QStringLiteral("untagged"), QString());
    logAt(1, QStringLiteral("from utilities"), QStringLiteral("x"), QStringLiteral("KorvaneUtilities"));

    EXPECT_EQ(info->receivedLogStatements(),
              (QStringList{QStringLiteral("plain info"), QStringLiteral("two tags")}));
    EXPECT_EQ(all->receivedLogStatements().size(), 5);
    EXPECT_EQ(module->receivedLogStatements(), QStringList{QStringLiteral("from utilities")});
}

TEST_F(KULoggerTest, SubscribingTwiceDeliversTwiceAndOneUnsubscribeRemovesBoth)
{
    // The fixture's subscribe() is avoided because this test removes the appender itself and
    // counts on exactly two subscriptions.
    const auto appender = std::make_shared<KUUnitTestAppender>(3);
    KULogger::sharedLogger().subscribe(appender);
    KULogger::sharedLogger().subscribe(appender);
    // A log item is no appender; subscribing one must not disturb the delivery that follows.
    KULogger::sharedLogger().subscribe(std::make_shared<KULogItem>());
    logAt(1, QStringLiteral("twice"));
    KULogger::sharedLogger().unsubscribe(appender);
    // The first call already removed both subscriptions, so this one finds nothing and must do no
    // harm.
    KULogger::sharedLogger().unsubscribe(appender);
    logAt(1, QStringLiteral("gone"));
    EXPECT_EQ(appender->receivedLogStatements(),
              (QStringList{QStringLiteral("twice"), QStringLiteral("twice")}));
    for (const auto& a : KULogger::sharedLogger().appenders())
        EXPECT_NE(a.get(), static_cast<KUAbstractLogAppender*>(appender.get()));
}

TEST_F(KULoggerTest, MergedMetaDataAndStackTrace)
{
    const auto recorder = subscribe<KLRecordingAppender>(3);
    // Later maps win over earlier ones, so class ends as Second. The final true asks for a stack
    // trace, which replaces even a stackTrace given by the caller.
    KULogger::logMessage(QStringLiteral("merged"), 1, QStringLiteral("info"), Module,
                         QList<QVariantMap>{{{QStringLiteral("class"), QStringLiteral("First")},
                                             {QStringLiteral("stackTrace"), QStringLiteral("caller's")}},
                                            {{QStringLiteral("class"), QStringLiteral("Second")}}},
                         true);
    // Without that request the caller's own stackTrace is kept.
    KULogger::logMessage(QStringLiteral("no trace"), 1, QStringLiteral("info"), Module,
                         {{QStringLiteral("stackTrace"), QStringLiteral("caller's")}});
    const auto items = recorder->received();
    ASSERT_EQ(items.size(), 2);
    const QVariantMap metaData = items[0]->metaData();
    EXPECT_EQ(metaData.value(QStringLiteral("class")).toString(), QStringLiteral("Second"));
    const QString trace = metaData.value(QStringLiteral("stackTrace")).toString();
    EXPECT_NE(trace, QStringLiteral("caller's"));
    EXPECT_TRUE(trace.endsWith(QLatin1Char('\n')));
    // The trace has to contain resolved function names, not just addresses; on failure it is
    // printed in full.
    EXPECT_TRUE(trace.contains(QStringLiteral("KULogger::logMessage"))) << trace.toStdString();
    EXPECT_EQ(items[1]->metaData().value(QStringLiteral("stackTrace")).toString(),
              QStringLiteral("caller's"));
    EXPECT_EQ(items[0]->moduleName(), Module);
}

TEST_F(KULoggerTest, MetaDataKeysAreRegisteredOnceInOrder)
{
    KULogger& logger = KULogger::sharedLogger();
    const QStringList standard{QStringLiteral("frameIndex"), QStringLiteral("function"),
                               QStringLiteral("class"),      QStringLiteral("line"),
                               QStringLiteral("file"),       QStringLiteral("pointer"),
                               QStringLiteral("stackTrace")};
    ASSERT_EQ(logger.customMetaDataKeys().mid(0, 7), standard);
    // Other tests register keys too, so the expectation is built on the current list rather than
    // on the seven standard keys alone.
    const QStringList before = logger.customMetaDataKeys();
    // Keys of their own for each run, since registrations last for the process.
    static int run = 0;
    const QString reel = QStringLiteral("reel%1").arg(++run);
    const QString take = QStringLiteral("take%1").arg(run);
    // class is known already and reel appears twice, so only two keys are added; in the first run
    // these are reel1 and take1.
    logger.registerMetaDataKeys({QStringLiteral("class"), reel, take, reel});
    const QStringList expected = before + QStringList{reel, take};
    EXPECT_EQ(logger.customMetaDataKeys(), expected);
    logger.registerMetaDataKeys(standard);
    EXPECT_EQ(logger.customMetaDataKeys(), expected);
}

TEST_F(KULoggerTest, AnAppenderThatLogsDoesNotDeadlock)
{
    // Its inherited addLogItem() logs an error of its own while the first item is still being
    // delivered. A logger that held a plain lock during delivery would hang here.
    const auto abstract = subscribe<KLAbstractOnlyAppender>(3);
    const auto recorder = subscribe<KLRecordingAppender>(3);
    logAt(1, QStringLiteral("through an abstract appender"));
    const auto items = recorder->received();
    // Exactly two items: the report must not set off a further report about itself. It also
    // reaches the recorder before the item that caused it.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->message(), QStringLiteral("called abstract method"));
    EXPECT_EQ(items[0]->logLevel(), 0);
    EXPECT_EQ(items[0]->moduleName(), QStringLiteral("KorvaneLogging"));
    const QVariantMap metaData = items[0]->metaData();
    EXPECT_EQ(metaData.value(QStringLiteral("class")).toString(), QStringLiteral("KLAbstractOnlyAppender"));
    EXPECT_EQ(metaData.value(QStringLiteral("function")).toString(), QStringLiteral("addLogItem:"));
    EXPECT_EQ(metaData.value(QStringLiteral("pointer")).toString(),
              QString::asprintf("%p", static_cast<const void*>(abstract.get())));
    EXPECT_EQ(items[1]->message(), QStringLiteral("through an abstract appender"));
}

TEST_F(KULoggerTest, AFailingAppenderDoesNotStopDelivery)
{
    // Subscribed first, so that its exception comes up ahead of the memory appender. The second
    // message shows that delivery goes on after a failure too.
    subscribe<KLThrowingAppender>(3);
    const auto memory = subscribe<KUUnitTestAppender>(3);
    logAt(1, QStringLiteral("first"));
    logAt(1, QStringLiteral("second"));
    EXPECT_EQ(memory->receivedLogStatements(),
              (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

TEST_F(KULoggerTest, ConcurrentCallersAreDeliveredCompleteAndInOrder)
{
    const auto recorder = subscribe<KLRecordingAppender>(3);
    // Subscribed and unsubscribed only by the thread below, which ends each round with
    // unsubscribe(), so the fixture need not know it.
    const auto changing = std::make_shared<KUUnitTestAppender>(3);
    constexpr int Threads = 4;
    constexpr int PerThread = 200;
    std::vector<std::thread> threads;
    // t is captured by value because the loop variable changes while the threads run.
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < PerThread; ++i)
                logAt(1, QStringLiteral("%1:%2").arg(t).arg(i));
        });
    // Subscription changes interleave with deliveries without disturbing them.
    threads.emplace_back([&] {
        for (int i = 0; i < 50; ++i) {
            KULogger::sharedLogger().subscribe(changing);
            // The 50 rounds use only three names, so nearly all of these calls repeat a known key.
            KULogger::sharedLogger().registerMetaDataKeys({QStringLiteral("concurrent%1").arg(i % 3)});
            KULogger::sharedLogger().unsubscribe(changing);
        }
    });
    // The threads use locals of this test by reference and must end before it does; joining also
    // makes the recorded list complete.
    for (auto& thread : threads)
        thread.join();
    const auto items = recorder->received();
    ASSERT_EQ(items.size(), Threads * PerThread);
    // The next number expected from each thread. Threads may interleave freely, so 0:0, 2:0, 0:1
    // is fine, but 0:1 ahead of 0:0 fails.
    int next[Threads] = {};
    for (const auto& item : items) {
        const QStringList parts = item->message().split(QLatin1Char(':'));
        const int t = parts[0].toInt();
        EXPECT_EQ(parts[1].toInt(), next[t]++);
    }
}

TEST_F(KULoggerTest, ConvenienceMacrosCarryCallerMetaData)
{
    const auto recorder = subscribe<KLRecordingAppender>(3);
    struct Caller
    {
        void run() { KU_LOG_ERROR(Module, QStringLiteral("from a member")); }
    } caller;
    caller.run();
    // The body of a TEST_F is itself a member function, so the missing pointer checked below is
    // the macro's choice and not for want of an object. Level 3 just reaches the recorder
    // listening at 3.
    KU_LOG_FUNCTION(3, "debug", Module, QStringLiteral("from a function"));
    const auto items = recorder->received();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->logLevel(), 0);
    EXPECT_EQ(items[0]->tags(), QStringList{QStringLiteral("error")});
    EXPECT_EQ(items[0]->metaData().value(QStringLiteral("function")).toString(), QStringLiteral("run"));
    EXPECT_EQ(items[0]->metaData().value(QStringLiteral("pointer")).toString(),
              QString::asprintf("%p", static_cast<const void*>(&caller)));
    EXPECT_EQ(items[1]->tags(), QStringList{QStringLiteral("debug")});
    EXPECT_FALSE(items[1]->metaData().contains(QStringLiteral("pointer")));
}

} // namespace
