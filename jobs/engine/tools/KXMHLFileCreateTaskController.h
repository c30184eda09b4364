#pragma once

#include "jobs/engine/tools/KXTaskController.h"

inline const QString KXMHLFileCreateTaskType = QStringLiteral("KvnMHLFileCreateTask");
// The exit code of a run refused before the tool starts (an entry that would forge a line, or
// an input file that cannot be written).
inline constexpr int KXMHLFileCreateRefusedExitCode = 2;

// Runs the mhl tool once: writes the "MD5(%@)= %@" lines to an input file of its own in the
// private temporary folder (created exclusively), starts "mhl file -v -f INPUT -o FOLDER" and
// removes the input file when the run has ended. An entry holding a line feed or a zero byte
// (a file name that would forge an entry) ends the run before the tool starts, logged with the
// entry. The tool's "ERROR:" lines are kept, joined by "; ", under KXTaskStatusInfoLastToolError
// (the refusal's own text for a run that never started).
class KXMHLFileCreateTaskController : public KXTaskController
{
    KP_OBJECT(KXMHLFileCreateTaskController)

public:
    // Nothing (and a log line) for a task of another type.
    static std::shared_ptr<KXMHLFileCreateTaskController> create(const KXTaskRef& task);
    explicit KXMHLFileCreateTaskController(KXTaskRef task);
    ~KXMHLFileCreateTaskController() override;

    QString launchPath() const override;
    QStringList arguments() const override;
    bool launchTask() override;
    void taskWrapperReceivedLine(KXTaskWrapper* wrapper, const QString& line) override;
    void taskWrapperFinishedProcess(KXTaskWrapper* wrapper) override;

    QStringList hashesInNestedSytax() const { return mHashesInNestedSytax; }
    void setHashesInNestedSytax(const QStringList& hashes) { mHashesInNestedSytax = hashes; }
    QString mhlFilePath() const { return mMhlFilePath; }
    void setMhlFilePath(const QString& path) { mMhlFilePath = path; }
    QString inputFilePath() const { return mInputFilePath; }

    // Removes the MHL input files of the temporary folder that no controller holds any more
    // (each holds a lock on its file until it removes it) and that are older than a minute: those
    // of a program that ended before it could remove them. Returns how many were removed.
    static int removeStaleInputFiles();

private:
    void removeInputFile();

    QStringList mHashesInNestedSytax;
    QString mMhlFilePath;
    QString mInputFilePath;
    QStringList mToolErrorLines;
    int mInputFileLock = -1; // the open input file, locked while this controller uses it
};
