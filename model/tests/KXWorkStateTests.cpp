/*
 * Checks that work states are shared objects in one registry keyed by identifier, and that the
 * task status keys equal their own names. A lookup and the matching accessor must give the same
 * object, which lets states be compared by pointer. The registry outlives a single test, so the
 * threaded test registers under identifiers of its own and leaves the built-in states alone.
 */
#include "model/KXWorkState.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(KXWorkState, RegistryAnswersTheSharedStates)
{
    struct Case
    {
        const char* identifier;
        const char* name;
        // Null where the table has no accessor to compare; the loop then checks the lookup alone.
        KXWorkStateRef accessor;
    };
    // Names are compared exactly, including case, so "started" is expected in lower case.
    const Case cases[] = {
        {"com.korvane.workState.unscheduled", "Unscheduled", KXWorkState::unscheduledWorkState()},
        {"com.korvane.workState.scheduled", "Scheduled", KXWorkState::scheduledWorkState()},
        {"com.korvane.workState.started", "started", KXWorkState::startedWorkState()},
        {"com.korvane.workState.paused", "Paused", nullptr},
        {"com.korvane.workState.finishedSuccessfully", "Finished", KXWorkState::finishedSuccessfullyWorkState()},
        {"com.korvane.workState.finishedUnsuccessfully", "Failed", KXWorkState::finishedUnsuccessfullyWorkState()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        KXWorkStateRef state = KXWorkState::workStateWithIdentifier(QString::fromLatin1(c.identifier));
        ASSERT_TRUE(state);
        EXPECT_EQ(state->humanReadableName(), QLatin1String(c.name));
        // Compares pointers: a second lookup must return the same object, not an equal copy.
        EXPECT_EQ(state, KXWorkState::workStateWithIdentifier(QString::fromLatin1(c.identifier)));
        if (c.accessor) {
            EXPECT_EQ(state, c.accessor);
        }
    }
    EXPECT_FALSE(KXWorkState::workStateWithIdentifier(QStringLiteral("com.korvane.workState.nothing")));
    // Unknown and null identifiers both answer null, so callers have to test the result before
    // they use it.
    EXPECT_FALSE(KXWorkState::workStateWithIdentifier(QString()));
}

TEST(KXWorkState, StatusKeysAreTheirOwnNames)
{
    // The names are spelled out as literals, so a changed key value fails here even if the code
    // that uses the constant still compiles.
    const std::pair<QString, const char*> keys[] = {
        {KXActivityTaskStatusUUID, "KXActivityTaskStatusUUID"},
        {KXActivityTaskStatusIsStarted, "KXActivityTaskStatusIsStarted"},
        {KXActivityTaskStatusStartDate, "KXActivityTaskStatusStartDate"},
        {KXActivityTaskStatusProgress, "KXActivityTaskStatusProgress"},
        {KXActivityTaskStatusSpeed, "KXActivityTaskStatusSpeed"},
        {KXActivityTaskStatusStatus, "KXActivityTaskStatusStatus"},
        {KXActivityTaskStatusIsFinished, "KXActivityTaskStatusIsFinished"},
        {KXActivityTaskStatusFinishDate, "KXActivityTaskStatusFinishDate"},
        {KXActivityTaskStatusIsFailed, "KXActivityTaskStatusIsFailed"},
        {KXActivityTaskStatusError, "KXActivityTaskStatusError"},
        {KXActivityTaskStatusShortError, "KXActivityTaskStatusShortError"},
        {KXActivityTaskStatusSize, "KXActivityTaskStatusSize"},
    };
    for (const auto& [key, name] : keys)
        EXPECT_EQ(key, QLatin1String(name));
}

// Registering states while others look states up: the registry is guarded.
TEST(KXWorkState, RegistrationWhileLookingUpIsSafe)
{
    std::vector<std::thread> threads;
    // Threads 1 and 3 register while 0 and 2 look up. With i % 50, each writer goes through the
    // same 50 identifiers 40 times, so registrations also collide with each other.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 2000; ++i) {
                if (t % 2)
                    KXWorkState::initWithIdentifier(QStringLiteral("com.korvane.test.state%1").arg(i % 50), QStringLiteral("Test"));
                else
                    EXPECT_TRUE(KXWorkState::workStateWithIdentifier(QStringLiteral("com.korvane.workState.started")));
            }
        });
    // All threads must be joined before the vector goes, since destroying a joinable std::thread
    // ends the program.
    for (std::thread& thread : threads)
        thread.join();
    // The identifier was registered many times above. The latest registration wins, and lookups
    // then return that object.
    KXWorkStateRef replaced = KXWorkState::initWithIdentifier(QStringLiteral("com.korvane.test.state1"), QStringLiteral("Again"));
    EXPECT_EQ(KXWorkState::workStateWithIdentifier(QStringLiteral("com.korvane.test.state1")), replaced);
}
