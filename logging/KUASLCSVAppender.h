#pragma once

#include "logging/KUAbstractLogAppender.h"

#include <QByteArray>
#include <QStringList>

// The run-log file of the current run: a CSV file "<appName>-<run>.kvnLog" in the log folder,
// made at the first item, with a header of the standard columns and one column per registered
// metadata key, then one line per item: the system-log style prefix (time, host, sender, pid,
// level name) followed by the row.
class KUASLCSVAppender : public KUAbstractLogAppender
{
    KP_OBJECT(KUASLCSVAppender)

public:
    KUASLCSVAppender();
    explicit KUASLCSVAppender(qint32 listeningLogLevel,
                              const QString& applicationName = QStringLiteral("unknown"),
                              const QStringList& onlyForTags = {}, const QStringList& onlyForModules = {});
    ~KUASLCSVAppender() override;

    void addLogItem(const KULogItemRef& item) override;

    // ",message,tags,time" and ",value" for each column of the file, then a newline.
    QByteArray csvEntryForLogItem(const KULogItem& item) const;
    // The prefix of a line: "Dec 15 05:40:00 host sender[pid] <Error>: ", without commas.
    static QByteArray aslHeader(qint64 millisecondsSinceEpoch, qint32 logLevel);
    // Newlines become backslash-n and commas are removed, so that a value stays one column.
    static QString escapedColumn(const QString& text);

    // Makes the run-log file and writes its header; false when the folder or file cannot be made.
    bool createNewLogFile();
    // The path of the next file, empty on failure; creates the folder when it is missing.
    QString nextLogFilePath();
    // One above the largest run number among the folder entries named "<appName>-<number>…"
    // (name compared without regard to case), 0 when there is none.
    static qint64 nextRunNumber(const QStringList& entryNames, const QString& appName);

    QString logDirectoryPath() const { return mLogDirectoryPath; }
    void setLogDirectoryPath(const QString& path) { mLogDirectoryPath = path; }
    // The file being written, empty until the first item.
    QString logFilePath() const { return mLogFilePath; }
    // The metadata keys that have a column in the current file.
    QStringList fileMetaDataKeys() const { return mFileKeys; }
    void closeConnection();

private:
    QString mLogDirectoryPath;
    QString mLogFilePath;
    QStringList mFileKeys;
    int mFile = -1;
};
