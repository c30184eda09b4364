#pragma once

#include "platform/core/KPObject.h"

#include <QDateTime>
#include <QStringList>
#include <mutex>
#include <optional>

inline const QString kKUSentCrashLogFilePaths = QStringLiteral("SentCrashLogFilePaths");

// Finds the log files that a report should carry, tells which were not sent yet, returns the
// text of the most recent one and remembers what was sent (in the program's user defaults).
// The user's Library folder of the platform is $XDG_STATE_HOME here; there are no local or
// system domains for logs.
class KULogReader : public KPObject
{
    KP_OBJECT(KULogReader)
public:
    KULogReader(const QString& applicationName, const QDateTime& earliestReportDate);

    virtual QStringList searchPaths() const;
    virtual QString filePathPrefix() const { return applicationName(); }
    // Empty: any extension.
    virtual QString filePathExtension() const { return QString(); }
    // Empty: nothing is remembered.
    virtual QString userDefaultsKey() const { return QString(); }
    virtual QString applicationName() const;
    void setApplicationName(const QString& name);
    QDateTime earliestReportDate() const;
    void setEarliestReportDate(const QDateTime& date);

    QStringList allLogFilePaths() const;
    QStringList unsentLogFilePaths() const;
    std::optional<QStringList> sentLogFilePaths() const;
    void markUnsentLogsAsSent() const;
    // The text of the most recent unsent file, read as UTF-8.
    virtual std::optional<QString> recentLogString() const;

protected:
    // Orders paths oldest first; the base compares whole paths.
    virtual bool isOlder(const QString& a, const QString& b) const { return a < b; }

private:
    mutable std::mutex mMutex;
    QString mApplicationName;       // guarded by mMutex
    QDateTime mEarliestReportDate;  // guarded by mMutex
};

// Run logs "<app>-<run>.kvnLog" in $XDG_STATE_HOME/Korvane, newest by run number.
class KURunLogReader : public KULogReader
{
    KP_OBJECT(KURunLogReader)
public:
    using KULogReader::KULogReader;
    QStringList searchPaths() const override;
    QString filePathExtension() const override { return QStringLiteral("kvnLog"); }
    QString userDefaultsKey() const override { return QStringLiteral("SentRunLogFilePaths"); }

protected:
    bool isOlder(const QString& a, const QString& b) const override;
};

// Files in /var/log whose names start with "system".
class KUSystemLogReader : public KULogReader
{
    KP_OBJECT(KUSystemLogReader)
public:
    explicit KUSystemLogReader(const QDateTime& earliestReportDate);
    KUSystemLogReader(const QString& ignoredName, const QDateTime& earliestReportDate);
    QStringList searchPaths() const override { return {QStringLiteral("/var/log")}; }
    QString applicationName() const override { return QStringLiteral("system"); }
    QString userDefaultsKey() const override { return QStringLiteral("SentSystemLogFilePaths"); }
};

// Crash reports in $XDG_STATE_HOME/Korvane/DiagnosticReports, newest by the time stamp in the name.
class KUCrashLogReader : public KULogReader
{
    KP_OBJECT(KUCrashLogReader)
public:
    KUCrashLogReader(const QString& applicationName, const QDateTime& earliestReportDate,
                     bool stripBinaryImagesDescription);
    QStringList searchPaths() const override;
    QString userDefaultsKey() const override { return kKUSentCrashLogFilePaths; }
    std::optional<QString> recentLogString() const override;
    bool stripBinaryImagesDescription() const { return mStrip; }
    void setStripBinaryImagesDescription(bool strip) { mStrip = strip; }
    static std::optional<QString> stripBinaryImages(const std::optional<QString>& text);

protected:
    bool isOlder(const QString& a, const QString& b) const override;

private:
    bool mStrip = false;
};

// Joins all unsent crash and hang reports of one program into one tagged text.
class KUCrashReportReader : public KPObject
{
    KP_OBJECT(KUCrashReportReader)
public:
    KUCrashReportReader(const QString& applicationName, const QDateTime& earliestReportDate,
                        bool stripBinaryImagesDescription);

    std::optional<QString> combinedCrashLogString();
    QStringList unsentCrashLogFilePathsInDirectory(const QString& folder) const;
    void markCrashLogsAsSent() const;
    static std::optional<QString> stripBinaryImages(const std::optional<QString>& text)
    {
        return KUCrashLogReader::stripBinaryImages(text);
    }

    QStringList crashLogFilePaths() const;
    QString applicationName() const;
    QDateTime earliestReportDate() const;
    bool stripBinaryImagesDescription() const;

private:
    mutable std::mutex mMutex;
    QStringList mCrashLogFilePaths;  // guarded by mMutex
    QString mApplicationName;        // guarded by mMutex
    QDateTime mEarliestReportDate;   // guarded by mMutex
    bool mStrip = false;             // guarded by mMutex
};
