/*
 * Turns a list of hash lines into a text file and has the mhl tool build an MHL from it. The
 * hashes and the target path must be set before launchTask(), which checks the lines, writes them
 * to a locked temporary file and then starts the tool. Error lines from the tool are collected
 * while it runs and go into the task's status when it ends. The file lives as long as the run, and
 * its lock tells removeStaleInputFiles() in any process that it is still in use.
 */
#include "jobs/engine/tools/KXMHLFileCreateTaskController.h"

#include "jobs/common/internal/KXJobsLog.h"
#include "jobs/engine/tools/KXKvnTaskController.h"
#include "logging/KULogger.h"
#include "platform/core/KPFileNames.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPFormat.h"
#include "platform/ipc/KPXPCConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

KP_REGISTER_ABSTRACT_CLASS(KXMHLFileCreateTaskController, KXTaskController);

namespace {
// Writes the whole buffer to the descriptor; false on a write error.
bool kxMHLWriteAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // One write may take only part of the buffer: if 4096 of 10000 bytes went out, the next
        // round starts at offset 4096 with 5904 left. A call interrupted by a signal is simply
        // repeated.
        const ssize_t written = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += written;
    }
    return true;
}

KPError kxMHLRefusal(const KXTaskRef& task, const QString& text)
{
    // The text goes both into the status and into the returned error. As callers build this error
    // as an argument, the status holds the text before finishRunWithoutProcess() runs.
    task->setValueForStatusInfoKey(text, KXTaskStatusInfoLastToolError);
    return KPError(KXJobsModuleName, KXMHLFileCreateRefusedExitCode, {{KPLocalizedDescriptionKey, text}});
}
} // namespace

std::shared_ptr<KXMHLFileCreateTaskController> KXMHLFileCreateTaskController::create(const KXTaskRef& task)
{
    if (!task || task->type() != KXMHLFileCreateTaskType) {
        KU_LOG_FUNCTION(0, "error", KXJobsModuleName,
                        kpFormat(QStringLiteral("KXMHLFileCreateTaskController got wrong task %@"),
                                 task ? task->description() : QStringLiteral("(null)")));
        return nullptr;
    }
    return std::make_shared<KXMHLFileCreateTaskController>(task);
}

KXMHLFileCreateTaskController::KXMHLFileCreateTaskController(KXTaskRef task) : KXTaskController(std::move(task))
{
    this->task()->setValueForStatusInfoKey(QStringLiteral("MHL file creation"), KXTaskStatusInfoActivityKey);
}

KXMHLFileCreateTaskController::~KXMHLFileCreateTaskController()
{
    removeInputFile();
}

QString KXMHLFileCreateTaskController::launchPath() const
{
    return KPXPC::toolsFolder() + QStringLiteral("/mhl");
}

QStringList KXMHLFileCreateTaskController::arguments() const
{
    return {QStringLiteral("file"), QStringLiteral("-v"), QStringLiteral("-f"),
            mInputFilePath,         QStringLiteral("-o"), mMhlFilePath};
}

bool KXMHLFileCreateTaskController::launchTask()
{
    if (mHashesInNestedSytax.isEmpty())
        KU_LOG_FUNCTION(0, "error", KXJobsModuleName,
                        QStringLiteral("The array 'hashesInNestedSyntax' may neither be nil nor empty"));
    // The lines are checked and gathered in memory first, so a refused entry leaves no file
    // behind.
    QByteArray bytes;
    for (const QString& entry : std::as_const(mHashesInNestedSytax)) {
        // One entry is one line: a line feed in a file name would add an entry of its choosing.
        if (entry.contains(QLatin1Char('\n')) || entry.contains(QChar(0))) {
            KU_LOG_FUNCTION(0, "error", KXJobsModuleName,
                            kpFormat(QStringLiteral("MHL file not created in %@: a file name holds a line break: %@"),
                                     mMhlFilePath, entry));
            finishRunWithoutProcess(kxMHLRefusal(task(), QStringLiteral("A file name holds a line break.")),
                                    KXMHLFileCreateRefusedExitCode);
            return false;
        }
        // A name's bytes that are no UTF-8 go as they are on the disk (KPFileNames): the tool
        // finds the file and says why it cannot list it, if it cannot.
        bytes += KPFileNames::encode(entry);
        bytes += '\n';
    }

    // Set before the base class launches, since arguments() names this path to the tool.
    mInputFilePath = KPFolders::temporaryDirectory() + kpFormat(QStringLiteral("/mhl-%@.txt"), CreateUUID());
    // O_EXCL and O_NOFOLLOW make the call fail if anything, even a link, already has this name.
    // O_CLOEXEC keeps the descriptor out of the started tool, which would otherwise share the lock
    // and could hold it after this controller has closed its own copy.
    const int fd =
        ::open(QFile::encodeName(mInputFilePath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0)
        ::flock(fd, LOCK_EX | LOCK_NB);
    const bool written = fd >= 0 && kxMHLWriteAll(fd, bytes);
    if (fd >= 0)
        mInputFileLock = fd;
    if (!written) {
        // Taken first, because logging and removing the file can overwrite errno.
        const QString reason = QString::fromLocal8Bit(strerror(errno));
        KU_LOG_FUNCTION(0, "error", KXJobsModuleName,
                        kpFormat(QStringLiteral("Can't write the MHL input file %@: %@"), mInputFilePath, reason));
        // Without a descriptor this controller created no file, so whatever has that name is left
        // alone. Clearing the path below keeps the destructor from unlinking it later.
        if (fd >= 0)
            removeInputFile();
        mInputFilePath.clear();
        finishRunWithoutProcess(kxMHLRefusal(task(), QStringLiteral("The MHL input file cannot be written.")),
                                KXMHLFileCreateRefusedExitCode);
        return false;
    }
    if (KXTaskController::launchTask())
        return true;
    // No process will report its end after a failed launch, so the file is removed here.
    removeInputFile();
    return false;
}

void KXMHLFileCreateTaskController::taskWrapperReceivedLine(KXTaskWrapper* wrapper, const QString& line)
{
    if (wrapper)
        wrapper->closeStandardInput();
    if (line.startsWith(QLatin1String("ERROR:"))) {
        // Skips the six characters of "ERROR:", so "ERROR: no such file" is kept as "no such
        // file". A line with nothing after the prefix is not collected, but still goes to the base
        // class.
        const QString text = line.mid(6).trimmed();
        if (!text.isEmpty())
            mToolErrorLines.append(text);
    }
    KXTaskController::taskWrapperReceivedLine(wrapper, line);
}

void KXMHLFileCreateTaskController::taskWrapperFinishedProcess(KXTaskWrapper* wrapper)
{
    removeInputFile();
    // Stored before the base class handles the end of the run, so that the text is already there
    // when it does.
    if (!mToolErrorLines.isEmpty())
        task()->setValueForStatusInfoKey(mToolErrorLines.join(QStringLiteral("; ")), KXTaskStatusInfoLastToolError);
    KXTaskController::taskWrapperFinishedProcess(wrapper);
}

void KXMHLFileCreateTaskController::removeInputFile()
{
    // Unlinked while the lock is still held, so a sweep cannot take the file for a stale one in
    // between. The method may run again, from the destructor for example: the second unlink finds
    // nothing, and the -1 below prevents closing a descriptor number that may belong to another
    // file by then.
    if (!mInputFilePath.isEmpty())
        ::unlink(QFile::encodeName(mInputFilePath).constData());
    if (mInputFileLock >= 0)
        ::close(mInputFileLock);
    mInputFileLock = -1;
}

int KXMHLFileCreateTaskController::removeStaleInputFiles()
{
    // A new file exists for a moment before its lock is taken; the minute keeps the sweep away
    // from it.
    const QDateTime minuteAgo = QDateTime::currentDateTime().addSecs(-60);
    int removed = 0;
    const QDir folder(KPFolders::temporaryDirectory());
    for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("mhl-*.txt")}, QDir::Files | QDir::Hidden)) {
        if (file.lastModified() > minuteAgo)
            continue;
        const QByteArray path = QFile::encodeName(file.absoluteFilePath());
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // The system drops a lock when the process holding it ends, so getting it means that no
        // controller uses the file. A failed attempt does not wait, it leaves the file for a later
        // sweep.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.constData()) == 0) {
            ++removed;
            KU_LOG_FUNCTION(0, "info", KXJobsModuleName,
                            kpFormat(QStringLiteral("Removed the stale MHL input file %@"), file.absoluteFilePath()));
        }
        ::close(fd);
    }
    return removed;
}
