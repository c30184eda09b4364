/*
 * Checks how a task becomes the command line of a copy or verify tool, and how output lines and
 * exit codes come back as status values and readable texts. A test builds a task from a property
 * map, creates a controller on it, then compares its arguments or feeds it output lines and looks
 * at the task, where the controller publishes its results. No tool is started: lines are handed
 * over directly, and speed tests drive the clock themselves. The rest covers the error tables and
 * the task's observers and archive.
 */
#include "jobs/engine/tools/KXKvnCopyTaskController.h"
#include "jobs/engine/tools/internal/KVNFileToolsError.h"
#include "jobs/engine/tools/internal/KXKvnVerifyTaskController.h"
#include "jobs/engine/tools/internal/KXTaskControllerFactory.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <QFile>
#include <gtest/gtest.h>
#include <cmath>

namespace {

KXTaskRef taskTextsMakeTask(const QString& type, const QVariantMap& properties)
{
    return std::make_shared<KXTask>(QString(), type, KXTaskCreatorKorvaneJobs, QDateTime::currentDateTime(),
                                    properties);
}

QStringList taskTextsTranscript(const QString& name)
{
    QFile file(QStringLiteral(KORVANE_TEST_SOURCE_DIR "/engine/tests/fixtures/transcripts/") + name);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this helper has to
    // return a list.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // A null QString equals an empty one, so this drops blank lines as well as the piece that
    // split() leaves after a final newline.
    lines.removeAll(QString());
    return lines;
}

// Counts the changes of a task's status information.
struct TaskTextsObserver : KPObject
{
    int changes = 0;
    void observeValueForKeyPath(const QString&, KPObject*, const KPKeyValueChange&) override { ++changes; }
};

// Plays tool output through the controller line by line, then ends the process. Progress has to be
// gathered on the way, since the value left at the end is 1.0 in each case.
TEST(KXKvnTaskController, TranscriptsThroughTheParser)
{
    struct Case
    {
        const char* transcript;
        bool skipVerification;
        // Distinct successive values seen while lines arrive, without the final 1.0. {0.25, 0.525}
        // allows several lines in a row to leave progress at 0.25.
        QList<float> progress;
        QStringList paths;
        QStringList sha1;
        QStringList md5;
        QString toolError;
    };
    const QList<Case> cases{
        {"copy-one-destination.txt", false, {0.25f, 0.525f}, {}, {}, {}, {}},
        {"two-paths.txt", false, {0.625f, 0.875f}, {"/d1/take (2).mov"}, {"da39a3ee5e6b4b0d3255bfef95601890afd80709"},
         {"d41d8cd98f00b204e9800998ecf8427e"}, {}},
        {"skip-verification.txt", true, {0.5f}, {"/d1/take (2).mov"}, {}, {}, {}},
        {"errors.txt", false, {}, {}, {}, {}, "unexpected write error during write: No space left on device; failed writing to "
                                           "/d1/a.mov; destination file #1 (/d1/a.mov) is the source file"},
    };
    for (const Case& c : cases) {
        // The task names /d1/a.mov while two cases expect /d1/take (2).mov, so the successful
        // paths must come from the tool's lines, not from the task.
        const KXTaskRef task = taskTextsMakeTask(
            KXKvnCopyTaskType, {{"sourcePath", "/s/a.mov"}, {"destinationPaths", QStringList{"/d1/a.mov"}},
                                {"hashMode", "sha1"}, {"shouldSkipVerification", c.skipVerification}});
        const auto controller = KXKvnCopyTaskController::create(task);
        ASSERT_TRUE(controller);
        QList<float> progress;
        KXTaskWrapper wrapper(QStringLiteral("/bin/true"), {});
        // Invented time. The lambda below refers to this variable, so advancing it moves the
        // controller's clock.
        auto measured = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
        controller->setClock([&measured] { return measured; });
        for (const QString& line : taskTextsTranscript(QLatin1String(c.transcript))) {
            // Speeds are measured over more than a millisecond.
            measured += std::chrono::milliseconds(3);
            // As the wrapper delivers it: the line's bytes.
            const QByteArray bytes = line.toUtf8();
            controller->taskWrapperReceivedLineBytes(&wrapper, bytes);
            const QVariant value = task->valueOfStatusInfoForKey(KXTaskStatusInfoProgressKey);
            // The status keeps its value when a line says nothing about progress, so a value equal
            // to the last one noted is dropped.
            if (value.isValid() && (progress.isEmpty() || progress.last() != value.toFloat()))
                progress.append(value.toFloat());
        }
        ASSERT_EQ(progress.size(), c.progress.size()) << c.transcript;
        for (qsizetype i = 0; i < progress.size(); ++i)
            EXPECT_NEAR(progress[i], c.progress[i], 1e-6) << c.transcript;
        // Ends the run without an exit code. Progress becomes 1.0 even for errors.txt, where no
        // line reported any; what went wrong shows in the last tool error instead.
        controller->taskWrapperFinishedProcess(&wrapper);
        const QVariantMap status = task->statusInfo();
        EXPECT_EQ(status.value(KXTaskStatusInfoCopySuccesfulDestinationFilePaths).toStringList(), c.paths) << c.transcript;
        EXPECT_EQ(status.value(KXTaskStatusInfoVerifySHA1Hashes).toStringList(), c.sha1) << c.transcript;
        EXPECT_EQ(status.value(KXTaskStatusInfoVerifyMD5Hashes).toStringList(), c.md5) << c.transcript;
        EXPECT_EQ(status.value(KXTaskStatusInfoLastToolError).toString(), c.toolError) << c.transcript;
        EXPECT_EQ(status.value(KXTaskStatusInfoProgressKey).toFloat(), 1.0f);
    }
}

// The copied-bytes lines read from their bytes give what the text scanner gives; the forms the
// byte reader leaves to the scanner go through it.
TEST(KXKvnTaskController, CopiedBytesLinesReadFromBytesAsTheScannerReadsThem)
{
    struct Case
    {
        const char* line;
        // What parseLineBytes must return: true if it handled the line itself, false if it leaves
        // the line to the text scanner, whatever the scanner then makes of it.
        bool readFromBytes;
    };
    // The byte reader wants the exact wording and letter case, single spaces and plain digits.
    // Leading zeros, a zero total, a carriage return or further words after "bytes" are accepted.
    // A sign, an exponent or a missing unit makes it decline, and so do 22 digits, which exceed a
    // 64-bit integer, while 18 fit.
    const Case cases[] = {
        {"INFO: copied 50 of 200 bytes", true},
        {"INFO: copied 0 of 0 bytes", true},
        {"INFO: copied 007 of 100 bytes and more", true},
        {"INFO: copied 123456789012345678 of 999999999999999999 bytes", true},
        {"INFO: copied 30 of 40 bytes\r", true},
        {"info: COPIED 25 of 100 BYTES", false},
        {"INFO: copied  25 of 100 bytes", false},
        {" INFO: copied 25 of 100 bytes", false},
        {"INFO: copied 25of 100 bytes", false},
        {"INFO: copied +25 of 100 bytes", false},
        {"INFO: copied -25 of 100 bytes", false},
        {"INFO: copied 1234567890123456789012 of 10 bytes", false},
        {"INFO: copied 25 of 100", false},
        {"INFO: copied lots of 100 bytes", false},
        {"INFO: copied 25 of 1e3 bytes", false},
        {"ERROR: INFO: copied 25 of 100 bytes", false},
    };
    for (const Case& c : cases) {
        const QVariantMap properties{{"sourcePath", "/s/a.mov"}, {"destinationPaths", QStringList{"/d1/a.mov"}},
                                     {"hashMode", "sha1"}};
        const KXTaskRef fromBytes = taskTextsMakeTask(KXKvnCopyTaskType, properties);
        const KXTaskRef fromText = taskTextsMakeTask(KXKvnCopyTaskType, properties);
        const auto bytesController = KXKvnCopyTaskController::create(fromBytes);
        const auto textController = KXKvnCopyTaskController::create(fromText);
        const QByteArray line(c.line);
        EXPECT_EQ(bytesController->parseLineBytes(line), c.readFromBytes) << c.line;
        // A declined line goes in again through the normal entry point, which must fall back to
        // the scanner. An accepted line is not repeated, as it has already been applied.
        if (!c.readFromBytes)
            bytesController->taskWrapperReceivedLineBytes(nullptr, line);
        textController->parseLine(QString::fromUtf8(line));
        // Where neither path sets a value, both sides are invalid QVariants, which compare equal,
        // so lines without effect are covered too.
        for (const QString& key : {KXTaskStatusInfoProgressKey, KXTaskStatusInfoActivityKey})
            EXPECT_EQ(fromBytes->valueOfStatusInfoForKey(key), fromText->valueOfStatusInfoForKey(key))
                << c.line << " " << key.toStdString();
        // No clock is set in this test, so the measured speeds may differ; just the presence of a
        // value is compared.
        EXPECT_EQ(fromBytes->valueOfStatusInfoForKey(KXTaskStatusInfoSpeedKey).isValid(),
                  fromText->valueOfStatusInfoForKey(KXTaskStatusInfoSpeedKey).isValid())
            << c.line;
    }
}

TEST(KXKvnTaskController, SpeedIsTheSourceRateTimesTheDestinations)
{
    const KXTaskRef task = taskTextsMakeTask(
        KXKvnCopyTaskType, {{"sourcePath", "/s/a.mov"}, {"destinationPaths", QStringList{"/d1/a.mov", "/d2/a.mov"}}, {"hashMode", "sha1"}});
    const auto controller = KXKvnCopyTaskController::create(task);
    auto measured = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    // Set before the first line, so both lines are timed by the invented clock. It moves only
    // between them, which makes the interval exactly 100 ms.
    controller->setClock([&measured] { return measured; });
    controller->parseLine(QStringLiteral("INFO: copying /s..."));
    measured += std::chrono::milliseconds(100);
    controller->parseLine(QStringLiteral("INFO: copied 1000000 of 4000000 bytes"));
    const float speed = task->valueOfStatusInfoForKey(KXTaskStatusInfoSpeedKey).toFloat();
    // 1,000,000 bytes of source in 0.1 s to two destinations: 20,000,000 bytes/s.
    EXPECT_FLOAT_EQ(speed, 20e6f);
    // A quarter of the source is copied, but overall progress counts it as half of that, 0.125.
    EXPECT_EQ(task->valueOfStatusInfoForKey(KXTaskStatusInfoProgressKey).toFloat(), 0.125f);
    EXPECT_EQ(controller->verifyProgressDividor(), 3.0f);
}

TEST(KXKvnTaskController, CommandLines)
{
    const QVariantMap copy{{"sourcePath", "/s/a.mov"}, {"destinationPaths", QStringList{"/d1/b/a.mov", "/d2/b/a.mov"}},
                           {"sequenceFlag", false}, {"preservePathLevels", 0}, {"forceOverwrite", true},
                           {"shouldSkipVerification", false}, {"hashMode", "sha1"}};
    // Takes the map by value, so the base stays unchanged for the next case. An invalid QVariant
    // removes its key, which makes a property missing rather than false or 0.
    const auto with = [](QVariantMap properties, const QVariantMap& changes) {
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            if (it.value().isValid())
                properties.insert(it.key(), it.value());
            else
                properties.remove(it.key());
        return properties;
    };
    // A preservePathLevels of 0 still yields "-p 0"; just leaving out the key drops the option.
    // The hash choice takes one of three forms: -t with the algorithm, "-o 0" for mhl, or -n when
    // verification is skipped, which wins over the hashMode still present.
    const QList<std::pair<QVariantMap, QStringList>> copies{
        {copy, {"-v", "-p", "0", "-f", "-t", "sha1", "/s/a.mov", "/d1/b/a.mov", "/d2/b/a.mov"}},
        {with(copy, {{"hashMode", "mhl"}}), {"-v", "-p", "0", "-f", "-o", "0", "/s/a.mov", "/d1/b/a.mov", "/d2/b/a.mov"}},
        {with(copy, {{"shouldSkipVerification", true}}), {"-v", "-p", "0", "-f", "-n", "/s/a.mov", "/d1/b/a.mov", "/d2/b/a.mov"}},
        {with(copy, {{"preservePathLevels", QVariant()}, {"sequenceFlag", true}, {"forceOverwrite", false}}),
         {"-v", "-s", "-t", "sha1", "/s/a.mov", "/d1/b/a.mov", "/d2/b/a.mov"}},
    };
    for (const auto& [properties, arguments] : copies) {
        const auto controller = KXKvnCopyTaskController::create(taskTextsMakeTask(KXKvnCopyTaskType, properties));
        EXPECT_EQ(controller->arguments(), arguments);
        EXPECT_TRUE(controller->launchPath().endsWith(QStringLiteral("/kvncopy")));
        EXPECT_EQ(controller->task()->valueOfStatusInfoForKey(KXTaskStatusInfoActivityKey).toString(), QStringLiteral("copy"));
    }
    // Mode 1 checks against a known hash, passed behind a "SHA1:" prefix; mode 0 below passes -c
    // and no hash.
    const auto verify = KXKvnVerifyTaskController::create(taskTextsMakeTask(
        KXKvnVerifyTaskType, {{"verifyTaskMode", 1}, {"verifyingResourcePath", "/v/a.mov"}, {"originalHashValue", "abc"}}));
    EXPECT_EQ(verify->arguments(), (QStringList{"-vv", "/v/a.mov", "SHA1:abc"}));
    EXPECT_EQ(verify->verifyProgressDividor(), 2.0f);
    const auto generate = KXKvnVerifyTaskController::create(
        taskTextsMakeTask(KXKvnVerifyTaskType, {{"verifyTaskMode", 0}, {"verifyingResourcePath", "/v/a.mov"}}));
    EXPECT_EQ(generate->arguments(), (QStringList{"-vv", "-c", "/v/a.mov"}));

    // The factory's table and the controllers' type checks.
    EXPECT_TRUE(std::dynamic_pointer_cast<KXKvnCopyTaskController>(
        KXTaskControllerFactory::controllerForTask(taskTextsMakeTask(KXKvnCopyTaskType, {}))));
    EXPECT_TRUE(std::dynamic_pointer_cast<KXKvnVerifyTaskController>(
        KXTaskControllerFactory::controllerForTask(taskTextsMakeTask(KXKvnVerifyTaskType, {}))));
    // Differs from the copy type, KvnCopyTask, in letter case alone: the lookup is case-sensitive
    // and answers an unknown type with null.
    EXPECT_FALSE(KXTaskControllerFactory::controllerForTask(taskTextsMakeTask(QStringLiteral("kvncopytask"), {})));
    EXPECT_FALSE(KXKvnCopyTaskController::create(taskTextsMakeTask(KXKvnVerifyTaskType, {})));
    EXPECT_FALSE(KXKvnVerifyTaskController::create(taskTextsMakeTask(KXKvnCopyTaskType, {})));
    EXPECT_EQ(verify->errorForExitCode(3).localizedDescription(), QStringLiteral("kvnfiletool exited with error code 3."));
    EXPECT_TRUE(verify->errorForExitCode(0).isNull());
}

TEST(KVNFileToolsError, TextsByCode)
{
    struct Case
    {
        // The same exit code can mean different things to the two tools: 105 is a missing
        // destination for a copy but a malformed hash for a verify. Others, such as 109 and 127,
        // share their texts, and 112 shows the fallback.
        qint64 code;
        QString copyLong, copyShort, verifyLong, verifyShort;
    };
    const QList<Case> cases{
        {105, "Destination path does not exist or is not a directory.", "Missing destination", "Malformed or missing hash value.", "Wrong arguments"},
        {106, "Wrong arguments for preserving prefix.", "Wrong arguments", "Unknown hash algorithm.", "Wrong arguments"},
        {107, "Destination filename already exists.", "Destination exists", "Hash value has the wrong length.", "Wrong arguments"},
        {115, "Can't write hash file.", "Destination failed.", "No hash file found beside the file.", "Missing hash"},
        {116, "Copy of destination file is missing or incomplete.", "Copy missing", "Filesize of source and destination doesn't match", "Filesize mismatch"},
        {109, "Verify of destination file failed, wrong hash.", "Verify failed", "Verify of destination file failed, wrong hash.", "Verify failed"},
        {211, "Unexpected abort during write.", "Unexcpected abort", "Unexpected abort during write.", "Unexcpected abort"},
        {220, "Unexpected abort during read.", "Unexcpected abort", "Unexpected abort during read.", "Unexcpected abort"},
        {127, "The tool could not be started.", "Tool missing", "The tool could not be started.", "Tool missing"},
        {112, "Unknown Error", "Unknown Error", "Unknown Error", "Unknown Error"},
    };
    for (const Case& c : cases) {
        const auto copy = KVNCopyError::errorWithDomain(QStringLiteral("kvncopy"), c.code);
        const auto verify = KVNVerifyError::errorWithDomain(QStringLiteral("kvnverify"), c.code);
        ASSERT_TRUE(copy && verify);
        EXPECT_EQ(copy->localizedDescription(), c.copyLong) << c.code;
        EXPECT_EQ(copy->shortDescription(), c.copyShort) << c.code;
        EXPECT_EQ(verify->localizedDescription(), c.verifyLong) << c.code;
        EXPECT_EQ(verify->shortDescription(), c.verifyShort) << c.code;
        EXPECT_EQ(copy->error().localizedDescription(), c.copyLong);
    }
    // Both tools know 109, so it is the domain that is refused here: each class returns null for
    // the other's.
    EXPECT_FALSE(KVNCopyError::errorWithDomain(QStringLiteral("kvnverify"), 109));
    EXPECT_FALSE(KVNVerifyError::errorWithDomain(QStringLiteral("kvncopy"), 109));

    const QList<std::pair<qint64, QString>> archive{
        {51, "All changer drives and slots are occupied. No possibility to change tapes."}, {52, "Device is unavailable."},
        {53, "Not enough tapes in tape set."}, {54, "All tapes from tape set are full."}, {55, "Source path invalid"},
        {56, "Initialization failed, unsupported parameters?"}, {57, "Destination path invalid"},
        {58, "Provided archive slices invalid."}, {200, "Unknown query."}, {201, "Tapes full, insert new empty tapes."},
        {202, "Next slice needed."}, {59, "Unknown Error"}};
    for (const auto& [code, text] : archive)
        EXPECT_EQ(KVNErrorDescription(KPError(KVErrorDomainKorvaneArchive, code)), text) << code;
    // Reuses code 201, known in the archive domain, to show that the domain decides first: a
    // foreign error keeps its own description.
    const KPError other(QStringLiteral("other"), 201, {{KPLocalizedDescriptionKey, QStringLiteral("its own")}});
    EXPECT_EQ(KVNErrorDescription(other), QStringLiteral("its own"));

    const auto full = KVNCopyError::errorWithDomain(QStringLiteral("kvncopy"), 212);
    // The exit code follows the text in brackets. Tool output is added after a colon, and an empty
    // string leaves out the colon too.
    EXPECT_EQ(KVNToolRunErrorDescription(*full, QString()),
              QStringLiteral("No space left on device or file too large for file system. (212)"));
    EXPECT_EQ(KVNToolRunErrorDescription(*full, QStringLiteral("No space left on device; failed writing to /d/a.mov")),
              QStringLiteral("No space left on device or file too large for file system. (212): No space left on device; "
                             "failed writing to /d/a.mov"));
}

TEST(KXTask, StatusChangesArchivingAndIdentity)
{
    // A whole-second date, so the comparison after archiving does not depend on how finely time is
    // stored.
    const QDateTime created = QDateTime::fromSecsSinceEpoch(1700000000);
    auto task = std::make_shared<KXTask>(QString(), KXKvnCopyTaskType, KXTaskCreatorKorvaneJobs, created,
                                         QVariantMap{{"sourcePath", "/s/a.mov"}});
    EXPECT_EQ(task->UUID().size(), 36);
    EXPECT_NE(CreateUUID(), CreateUUID());
    auto observer = std::make_shared<TaskTextsObserver>();
    task->addObserver(observer.get(), QStringLiteral("statusInfo"));
    task->setValueForStatusInfoKey(0.5f, KXTaskStatusInfoProgressKey);
    // Two keys in one call notify once. With the single value set before, that makes 2; the
    // type-specific property set next is outside the observed key path and adds nothing.
    task->setStatusInfo({{"progress", 0.75f}, {"activity", "copy"}});
    task->setValueForTypeSpecificPropertiesKey(true, QStringLiteral("forceOverwrite"));
    EXPECT_EQ(observer->changes, 2);
    task->removeObserver(observer.get(), QStringLiteral("statusInfo"));

    // The error object must be left out of the archive, while the activity set earlier has to
    // survive the round trip.
    task->setValueForStatusInfoKey(QVariant::fromValue(KPError(QStringLiteral("d"), 1)), KXTaskStatusInfoErrorKey);
    const KXTask copy(task->archivedData());
    EXPECT_EQ(copy.UUID(), task->UUID());
    EXPECT_EQ(copy.type(), KXKvnCopyTaskType);
    EXPECT_EQ(copy.creator(), QStringLiteral("KorvaneJobs"));
    EXPECT_EQ(copy.creationDate(), created);
    EXPECT_EQ(copy.typeSpecificProperties(), (QVariantMap{{"sourcePath", "/s/a.mov"}, {"forceOverwrite", true}}));
    EXPECT_EQ(copy.statusInfo().value("activity").toString(), QStringLiteral("copy"));
    EXPECT_FALSE(copy.statusInfo().contains(KXTaskStatusInfoErrorKey));
    // Unreadable data leaves the identifier empty, whereas a null identifier passed to the other
    // constructor is replaced by a generated one.
    EXPECT_TRUE(KXTask(QByteArray("not an archive")).UUID().isEmpty());
    EXPECT_TRUE(task->description().contains(QStringLiteral("\ntype: KvnCopyTask,\ncreator: KorvaneJobs,")));
}

} // namespace
