#include "jobs/engine/KXMHLFileCreateTaskController.h"
#include "jobs/engine/KXTaskControllerFactory.h"
#include "jobs/engine/tests/KXMHLTestSupport.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPFolders.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "platform/core/tests/main/KorvaneTestWait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/file.h>
#include <utime.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
void mhlTestWrite(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QString mhlTestLine(const QString& path)
{
    return QStringLiteral("MD5(%1)= %2").arg(path, KXMHLTestSupport::opensslMD5(path));
}

QString mhlTestInput(const QString& folder, const QStringList& lines)
{
    const QString path = folder + QStringLiteral("/input.txt");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    for (const QString& line : lines)
        file.write(line.toUtf8() + '\n');
    return path;
}

// A card folder of two files, one in a sub-folder and one with blanks and brackets.
struct KXMHLCard
{
    KXMHLCard()
    {
        base = KPFolders::makeTemporaryFolder(QStringLiteral("mhl"));
        card = base + QStringLiteral("/A001");
        mhlTestWrite(card + QStringLiteral("/Clips/A001C001.mov"), QByteArray(5000, 'a'));
        mhlTestWrite(card + QStringLiteral("/take (2).mov"), QByteArray("take two"));
        mhlTestWrite(card + QStringLiteral("/Notes/a&b <c>.txt"), QByteArray("markup"));
        lines = {mhlTestLine(card + QStringLiteral("/Clips/A001C001.mov")), mhlTestLine(card + QStringLiteral("/take (2).mov")),
                 mhlTestLine(card + QStringLiteral("/Notes/a&b <c>.txt"))};
    }
    ~KXMHLCard() { QDir(base).removeRecursively(); }
    QString base;
    QString card;
    QStringList lines;
};

void mhlTestExpectValidHistory(const QString& folder, int generations)
{
    const QStringList manifests = KXMHLTestSupport::manifests(folder);
    ASSERT_EQ(manifests.size(), generations);
    const QStringList chain = KXMHLTestSupport::chainEntries(folder);
    ASSERT_EQ(chain.size(), generations);
    for (int i = 0; i < generations; ++i) {
        EXPECT_EQ(KXMHLTestSupport::schemaErrors(KXMHLTestSupport::manifestSchema(), manifests[i]), QString());
        const QString name = QFileInfo(manifests[i]).fileName();
        EXPECT_TRUE(name.startsWith(QStringLiteral("%1_%2_").arg(i + 1, 4, 10, QLatin1Char('0')).arg(QFileInfo(folder).fileName())))
            << name.toStdString();
        EXPECT_TRUE(name.endsWith(QStringLiteral("Z.mhl"))) << name.toStdString();
        EXPECT_EQ(chain[i], QStringLiteral("%1 %2 %3").arg(i + 1).arg(name, KXMHLTestSupport::pythonC4(manifests[i])));
    }
    EXPECT_EQ(KXMHLTestSupport::schemaErrors(KXMHLTestSupport::chainSchema(), folder + QStringLiteral("/ascmhl/ascmhl_chain.xml")),
              QString());
}
} // namespace

TEST(KXMHLTool, WritesAValidHistoryAndAddsAGenerationPerRun)
{
    KXMHLCard card;
    const QString input = mhlTestInput(card.base, card.lines);
    QString output;
    ASSERT_EQ(KXMHLTestSupport::runTool({"file", "-v", "-f", input, "-o", card.card + "/"}, &output), 0)
        << output.toStdString();
    mhlTestExpectValidHistory(card.card, 1);
    const QList<KXMHLManifestEntry> entries = KXMHLTestSupport::manifestEntries(KXMHLTestSupport::manifests(card.card)[0]);
    ASSERT_EQ(entries.size(), 3);
    for (const KXMHLManifestEntry& entry : entries) {
        const QString copy = card.card + QLatin1Char('/') + entry.path;
        EXPECT_EQ(entry.md5, KXMHLTestSupport::opensslMD5(copy)) << entry.path.toStdString();
        EXPECT_EQ(entry.size, QFileInfo(copy).size()) << entry.path.toStdString();
    }
    EXPECT_EQ(entries[0].path, QStringLiteral("Clips/A001C001.mov"));
    EXPECT_EQ(entries[1].path, QStringLiteral("take (2).mov"));
    EXPECT_EQ(entries[2].path, QStringLiteral("Notes/a&b <c>.txt"));

    ASSERT_EQ(KXMHLTestSupport::runTool({"file", "-v", "-f", input, "-o", card.card}, &output), 0) << output.toStdString();
    mhlTestExpectValidHistory(card.card, 2);
    // Nothing but the history is left behind.
    EXPECT_EQ(QDir(card.card + "/ascmhl").entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST(KXMHLTool, EachFailureHasItsStatusAnErrorLineAndLeavesTheHistoryAsItWas)
{
    KXMHLCard card;
    const QString good = mhlTestInput(card.base, card.lines);
    ASSERT_EQ(KXMHLTestSupport::runTool({"file", "-v", "-f", good, "-o", card.card}), 0);
    const QString chainPath = card.card + QStringLiteral("/ascmhl/ascmhl_chain.xml");
    QFile chainFile(chainPath);
    ASSERT_TRUE(chainFile.open(QIODevice::ReadOnly));
    const QByteArray chainBefore = chainFile.readAll();
    chainFile.close();

    QDir().mkpath(card.card + "/Folder");
    QDir().mkpath(card.base + "/outside");
    mhlTestWrite(card.base + "/outside/x.mov", "x");
    QFile::link(card.base + "/outside/x.mov", card.card + "/link.mov");
    QFile::link(card.base + "/outside", card.card + "/linkedFolder");
    mhlTestWrite(card.base + "/plainFile", "not a folder");
    mhlTestWrite(card.card + "/bad\x01.mov", "control");

    const QString digest = QStringLiteral("0123456789abcdef0123456789ABCDEF");
    const QString clip = card.card + "/Clips/A001C001.mov";
    struct Case
    {
        const char* name;
        QStringList arguments; // empty: file -v -f <input of lines> -o <card>
        QStringList lines;
        int status;
    };
    const QList<Case> cases{
        {"too few arguments", {"file", "-v", "-f", good}, {}, 1},
        {"one argument too many", {"file", "-v", "-f", good, "-o", card.card, "-x"}, {}, 1},
        {"wrong switch", {"file", "-v", "-i", good, "-o", card.card}, {}, 1},
        {"relative folder", {"file", "-v", "-f", good, "-o", "A001"}, {}, 1},
        {"input missing", {"file", "-v", "-f", card.base + "/none.txt", "-o", card.card}, {}, 2},
        {"no prefix", {}, {card.lines[0], "MDX(" + clip + ")= " + digest}, 2},
        {"31 digits", {}, {"MD5(" + clip + ")= " + digest.left(31)}, 2},
        {"not hexadecimal", {}, {"MD5(" + clip + ")= " + digest.left(31) + "g"}, 2},
        {"trailing blank", {}, {"MD5(" + clip + ")= " + digest + " "}, 2},
        {"missing file", {}, {card.lines[0], "MD5(" + card.card + "/gone.mov)= " + digest}, 3},
        {"a folder", {}, {"MD5(" + card.card + "/Folder)= " + digest}, 3},
        {"a link", {}, {"MD5(" + card.card + "/link.mov)= " + digest}, 3},
        {"through a linked folder", {}, {"MD5(" + card.card + "/linkedFolder/x.mov)= " + digest}, 3},
        {"dot-dot", {}, {"MD5(" + card.card + "/../outside/x.mov)= " + digest}, 3},
        {"another folder", {}, {"MD5(" + card.base + "/outside/x.mov)= " + digest}, 3},
        {"a control character", {}, {"MD5(" + card.card + "/bad\x01.mov)= " + digest}, 3},
        {"folder missing", {"file", "-v", "-f", good, "-o", card.base + "/nothing"}, {}, 4},
        {"history folder is a file", {"file", "-v", "-f", good, "-o", card.base + "/plainFile"}, {}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList arguments =
            c.arguments.isEmpty() ? QStringList{"file", "-v", "-f", mhlTestInput(card.base, c.lines), "-o", card.card}
                                  : c.arguments;
        QString output;
        EXPECT_EQ(KXMHLTestSupport::runTool(arguments, &output), c.status);
        EXPECT_TRUE(output.startsWith(QStringLiteral("ERROR: "))) << output.toStdString();
        EXPECT_EQ(KXMHLTestSupport::manifests(card.card).size(), 1);
        ASSERT_TRUE(chainFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(chainFile.readAll(), chainBefore);
        chainFile.close();
        EXPECT_EQ(QDir(card.card + "/ascmhl").entryList(QDir::Files | QDir::Hidden).size(), 2);
    }
    {
        // A name that is no UTF-8 (a Latin-1 "é"), written and listed as raw bytes.
        SCOPED_TRACE("not UTF-8");
        const QByteArray latin = QFile::encodeName(card.card) + "/bad\xe9.mov";
        ::close(::open(latin.constData(), O_WRONLY | O_CREAT, 0644));
        const QString input = card.base + QStringLiteral("/latin.txt");
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("MD5(" + latin + ")= " + digest.toLatin1() + "\n");
        file.close();
        EXPECT_EQ(KXMHLTestSupport::runTool({"file", "-v", "-f", input, "-o", card.card}), 3);
        EXPECT_EQ(KXMHLTestSupport::manifests(card.card).size(), 1);
    }
    // A damaged chain is never overwritten.
    ASSERT_TRUE(chainFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    chainFile.write("<ascmhldirectory xmlns=\"urn:ASC:MHL:DIRECTORY:v2.0\"><hashlist");
    chainFile.close();
    EXPECT_EQ(KXMHLTestSupport::runTool({"file", "-v", "-f", good, "-o", card.card}), 4);
    EXPECT_EQ(KXMHLTestSupport::manifests(card.card).size(), 1);
}

TEST(KXMHLFileCreateTaskController, WritesItsInputRunsTheToolAndRemovesTheInput)
{
    KXMHLCard card;
    auto task = std::make_shared<KXTask>(QString(), KXMHLFileCreateTaskType, KXTaskCreatorKorvaneJobs,
                                         QDateTime::currentDateTime(), QVariantMap());
    auto controller = std::dynamic_pointer_cast<KXMHLFileCreateTaskController>(KXTaskControllerFactory::controllerForTask(task));
    ASSERT_TRUE(controller);
    EXPECT_EQ(task->valueOfStatusInfoForKey(KXTaskStatusInfoActivityKey).toString(), QStringLiteral("MHL file creation"));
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
        EXPECT_NE(::flock(file.handle(), LOCK_SH | LOCK_NB), 0) << "the controller holds its input while it runs";
    }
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
    const QString forged = card.card + QStringLiteral("/evil\nMD5(") + card.card + QStringLiteral("/x.mov");
    auto task = std::make_shared<KXTask>(QString(), KXMHLFileCreateTaskType, KXTaskCreatorKorvaneJobs,
                                         QDateTime::currentDateTime(), QVariantMap());
    auto controller = KXMHLFileCreateTaskController::create(task);
    controller->setHashesInNestedSytax({card.lines[0], QStringLiteral("MD5(%1)= %2").arg(forged, QString(32, '0'))});
    controller->setMhlFilePath(card.card);
    EXPECT_FALSE(controller->launchTask());
    EXPECT_EQ(task->valueOfStatusInfoForKey(KXTaskStatusInfoExitCodeKey).toInt(), KXMHLFileCreateRefusedExitCode);
    EXPECT_TRUE(task->statusInfo().contains(KXTaskStatusInfoTerminationDateKey));
    EXPECT_TRUE(KXMHLTestSupport::manifests(card.card).isEmpty());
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
    mhlTestExpectValidHistory(card.card, 1);
}

TEST(KXMHLFileCreateTaskController, RemovesOnlyTheInputFilesThatNoRunHoldsAndThatAreOlderThanAMinute)
{
    const QString folder = KPFolders::temporaryDirectory();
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
    const int holder = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ(KXMHLFileCreateTaskController::removeStaleInputFiles(), 1);
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(held)) << "a run that still holds its input keeps it";
    EXPECT_TRUE(QFile::exists(fresh)) << "a file just made may not be locked yet";
    EXPECT_TRUE(QFile::exists(other));
    ::close(holder);
    EXPECT_EQ(KXMHLFileCreateTaskController::removeStaleInputFiles(), 1);
    EXPECT_FALSE(QFile::exists(held));
    for (const QString& path : {fresh, other})
        QFile::remove(path);
}
