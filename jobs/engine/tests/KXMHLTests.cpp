/*
 * Runs the controller that turns a list of hash lines into an ASC MHL history by way of the
 * external mhl tool. In each launch the lines go into a private, locked input file in the
 * temporary folder, the tool reads that file, and the exit code appears in the task's status info,
 * which the tests poll. A list that cannot be written one entry per line is refused before any
 * file is made. Input files left behind by earlier runs are swept by age and by lock. The tests
 * share one temporary folder, so each has to leave it without mhl-* files.
 */
#include "jobs/engine/tools/KXMHLFileCreateTaskController.h"
#include "jobs/engine/tools/internal/KXTaskControllerFactory.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPFolders.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "platform/core/tests/main/KorvaneTestWait.h"
#include "tools/mhl/tests/KXMHLTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/file.h>
#include <utime.h>
#include <gtest/gtest.h>

TEST(KXMHLFileCreateTaskController, WritesItsInputRunsTheToolAndRemovesTheInput)
{
    KXMHLCard card;
    auto task = std::make_shared<KXTask>(QString(), KXMHLFileCreateTaskType, KXTaskCreatorKorvaneJobs,
                                         QDateTime::currentDateTime(), QVariantMap());
    auto controller = std::dynamic_pointer_cast<KXMHLFileCreateTaskController>(KXTaskControllerFactory::controllerForTask(task));
    ASSERT_TRUE(controller);
    // The activity is already set by creating the controller, before anything is launched.
    EXPECT_EQ(task->valueOfStatusInfoForKey(KXTaskStatusInfoActivityKey).toString(), QStringLiteral("MHL file creation"));
    // The first line is given twice on purpose: the manifest must list 3 entries, so duplicates
    // are passed on and not merged.
    const QStringList lines{card.lines[0], card.lines[1], card.lines[0]};
    controller->setHashesInNestedSytax(lines);
    controller->setMhlFilePath(card.card);
    ASSERT_TRUE(controller->launchTask());
    const QString input = controller->inputFilePath();
    EXPECT_TRUE(input.startsWith(KPFolders::temporaryDirectory() + QStringLiteral("/mhl-")));
    EXPECT_TRUE(input.endsWith(QStringLiteral(".txt")));
    EXPECT_EQ(controller->arguments(), (QStringList{"file", "-v", "-f", input, "-o", card.card}));
    EXPECT_TRUE(controller->launchPath().endsWith(QStringLiteral("/mhl")));
    {
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        EXPECT_EQ(QFileInfo(input).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
        // flock locks belong to the open file description, so this second open of the same file
        // conflicts with the controller's lock even inside one process. A shared request fails
        // only against an exclusive lock.
        EXPECT_NE(::flock(file.handle(), LOCK_SH | LOCK_NB), 0) << "the controller holds its input while it runs";
    }
    // The input must be gone as soon as the exit code shows, since nothing waits between this line
    // and the check that the file no longer exists.
    ASSERT_TRUE(korvaneSpinUntil([&] { return task->statusInfo().contains(KXTaskStatusInfoExitCodeKey); }));
    EXPECT_EQ(task->valueOfStatusInfoForKey(KXTaskStatusInfoExitCodeKey).toInt(), 0);
    EXPECT_FALSE(QFile::exists(input));
    EXPECT_EQ(KXMHLTestSupport::manifestEntries(KXMHLTestSupport::manifests(card.card).value(0)).size(), 3);

    // The wrong type gives no controller.
    auto other = std::make_shared<KXTask>(QString(), QStringLiteral("KvnVerifyTask"), KXTaskCreatorKorvaneJobs,
                                          QDateTime::currentDateTime(), QVariantMap());
    EXPECT_FALSE(KXMHLFileCreateTaskController::create(other));
}

TEST(KXMHLFileCreateTaskController, AnEntryWithALineFeedNeverReachesTheToolAndAnEmptyListStillRuns)
{
    KXMHLCard card;
    auto log = std::make_shared<KXCollectingAppender>();
    log->start();
    // The line feed would split this one entry in two: the second half, "MD5(<card>/x.mov)=
    // 00...", reads as a complete entry for a file that was never listed.
    const QString forged = card.card + QStringLiteral("/evil\nMD5(") + card.card + QStringLiteral("/x.mov");
    auto task = std::make_shared<KXTask>(QString(), KXMHLFileCreateTaskType, KXTaskCreatorKorvaneJobs,
                                         QDateTime::currentDateTime(), QVariantMap());
    auto controller = KXMHLFileCreateTaskController::create(task);
    controller->setHashesInNestedSytax({card.lines[0], QStringLiteral("MD5(%1)= %2").arg(forged, QString(32, '0'))});
    controller->setMhlFilePath(card.card);
    // A refused launch returns false but still ends the task with an exit code and a termination
    // date, so code that waits for the exit code does not hang.
    EXPECT_FALSE(controller->launchTask());
    EXPECT_EQ(task->valueOfStatusInfoForKey(KXTaskStatusInfoExitCodeKey).toInt(), KXMHLFileCreateRefusedExitCode);
    EXPECT_TRUE(task->statusInfo().contains(KXTaskStatusInfoTerminationDateKey));
    EXPECT_TRUE(KXMHLTestSupport::manifests(card.card).isEmpty());
    // The pattern covers the whole temporary folder, so an input file left by another test fails
    // here too.
    EXPECT_TRUE(QDir(KPFolders::temporaryDirectory()).entryList({QStringLiteral("mhl-*")}).isEmpty());
    log->stop();
    EXPECT_TRUE(log->containsMessage(QStringLiteral("MHL file not created in %1: a file name holds a line break: MD5(%2)= %3")
                                         .arg(card.card, forged, QString(32, '0'))));

    // An empty list is logged and the tool writes a history without hashes.
    auto emptyLog = std::make_shared<KXCollectingAppender>();
    emptyLog->start();
    auto emptyTask = std::make_shared<KXTask>(QString(), KXMHLFileCreateTaskType, KXTaskCreatorKorvaneJobs,
                                              QDateTime::currentDateTime(), QVariantMap());
    auto empty = KXMHLFileCreateTaskController::create(emptyTask);
    empty->setMhlFilePath(card.card);
    ASSERT_TRUE(empty->launchTask());
    ASSERT_TRUE(korvaneSpinUntil([&] { return emptyTask->statusInfo().contains(KXTaskStatusInfoExitCodeKey); }));
    EXPECT_EQ(emptyTask->valueOfStatusInfoForKey(KXTaskStatusInfoExitCodeKey).toInt(), 0);
    emptyLog->stop();
    EXPECT_TRUE(emptyLog->containsMessage(QStringLiteral("The array 'hashesInNestedSyntax' may neither be nil nor empty")));
    KXMHLTestSupport::expectValidHistory(card.card, 1);
}

TEST(KXMHLFileCreateTaskController, RemovesOnlyTheInputFilesThatNoRunHoldsAndThatAreOlderThanAMinute)
{
    const QString folder = KPFolders::temporaryDirectory();
    // The file is closed before its times are set back, because flushing the buffered write
    // afterwards would make it new again.
    const auto plant = [&](const QString& name, qint64 ageSeconds) {
        const QString path = folder + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("d41d8cd98f00b204e9800998ecf8427e  CLIPS/A001C001.mov\n");
        file.close();
        const time_t then = time(nullptr) - ageSeconds;
        const struct utimbuf times = {then, then};
        EXPECT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
        return path;
    };
    const QString stale = plant(QStringLiteral("mhl-stale.txt"), 7200);
    const QString held = plant(QStringLiteral("mhl-held.txt"), 7200);
    const QString fresh = plant(QStringLiteral("mhl-fresh.txt"), 5);
    const QString other = plant(QStringLiteral("notes-mhl.txt"), 7200);
    // The lock lives as long as this descriptor. O_CLOEXEC keeps it out of started programs, which
    // would otherwise hold the lock on after the close below.
    const int holder = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    // Of the four files only mhl-stale.txt goes: mhl-held.txt is locked, mhl-fresh.txt is 5
    // seconds old and notes-mhl.txt does not begin with "mhl-".
    EXPECT_EQ(KXMHLFileCreateTaskController::removeStaleInputFiles(), 1);
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(held)) << "a run that still holds its input keeps it";
    EXPECT_TRUE(QFile::exists(fresh)) << "a file just made may not be locked yet";
    EXPECT_TRUE(QFile::exists(other));
    ::close(holder);
    // Closing the descriptor released the lock, so the held file, two hours old, is now the one
    // removed.
    EXPECT_EQ(KXMHLFileCreateTaskController::removeStaleInputFiles(), 1);
    EXPECT_FALSE(QFile::exists(held));
    for (const QString& path : {fresh, other})
        QFile::remove(path);
}
