#pragma once

#include "jobs/engine/tools/internal/KXArchiveBruInfo.h"
#include "jobs/engine/tools/internal/KXArchiveSliceEvent.h"
#include "jobs/engine/tools/KXTaskController.h"

inline const QString KXKvnTapeArchiveTaskType = QStringLiteral("KvnTapeArchiveTask");
inline const QString KXKvnTapeRestoreTaskType = QStringLiteral("KvnTapeRestoreTask");
inline const QString KXKvnChangerStatusTaskType = QStringLiteral("KvnChangerStatusTask");
inline const QString KXKvnChangerResetTaskType = QStringLiteral("KvnChangerResetTask");
inline const QString KXKvnChangerListTaskType = QStringLiteral("KvnChangerListTask");

inline const QString KXTaskStatusInfoKeyLibraryStatusSlots = QStringLiteral("slots");
inline const QString KXTaskStatusInfoKeyLibraryStatusSlotName = QStringLiteral("slotName");
inline const QString KXTaskStatusInfoKeyLibraryStatusSlotStatus = QStringLiteral("slotStatus");
inline const QString KXTaskStatusInfoKeyLibraryStatusSlotTapeLabel = QStringLiteral("slotTapeLabel");
inline const QString KXTaskStatusInfoKeyChangers = QStringLiteral("changers");
inline const QString KXTaskStatusInfoKeyChangerIdentifier = QStringLiteral("changerIdentifier");
inline const QString KXTaskStatusInfoKeyChangerName = QStringLiteral("changerName");
inline const QString KXTaskStatusInfoSliceEventsKey = QStringLiteral("sliceEvents");
inline const QString KXTaskStatusInfoBruInfoKey = QStringLiteral("bruInfo");
inline const QString KXTaskStatusInfoRelativeDestinationPathKey = QStringLiteral("relativeDestinationPath");

// The exit code of a tape run refused before its start for a missing or inconsistent property
// (the tape tool's "unsupported parameters").
inline constexpr int KXKvnTapeBadPropertiesExitCode = 56;

// The base of the five kvnarchive controllers: the tool's path, the shared changer controller's
// default arguments at the end of every command line, the virtual library in the environment
// while stub mode is on, and the tool's "ERROR: " lines kept for the failure text.
class KXKvnTapeTaskController : public KXTaskController
{
    KP_OBJECT(KXKvnTapeTaskController)

public:
    explicit KXKvnTapeTaskController(KXTaskRef task);

    QString launchPath() const override;
    QStringList arguments() const final;
    QStringList extraEnvironment() const override;
    // A command line that cannot be built ends the run at once with its text and code 56.
    bool launchTask() override;
    void taskWrapperReceivedLine(KXTaskWrapper* wrapper, const QString& line) final;
    void taskWrapperFinishedProcess(KXTaskWrapper* wrapper) override;
    KPError errorForExitCode(int exitCode) const override;

    // The query's arguments without the defaults; an error text when a property is missing.
    virtual QStringList queryArguments(QString* error) const = 0;
    // One line that does not begin with "ERROR:".
    virtual void handleLine(const QString& line) = 0;

protected:
    // The progress step: "Progress:n" counts units of 1000 bytes of "sourceFileSize".
    void progressStep(const QStringList& fields, const QString& activity);
    QVariant property(const QString& key) const;

private:
    QStringList mToolErrorLines;
};

class KXKvnTapeArchiveTaskController : public KXKvnTapeTaskController
{
    KP_OBJECT(KXKvnTapeArchiveTaskController)

public:
    // Null (and a log line "Task is of wrong type") for a task of another type.
    static std::shared_ptr<KXKvnTapeArchiveTaskController> create(const KXTaskRef& task);
    explicit KXKvnTapeArchiveTaskController(KXTaskRef task);

    QStringList queryArguments(QString* error) const override;
    void handleLine(const QString& line) override;

    KXArchiveBruInfo bruInfo() const { return mBruInfo; }
    void setBruInfo(const KXArchiveBruInfo& info) { mBruInfo = info; }
    KXArchiveSliceEvents sliceEvents() const { return mSliceEvents; }
    void setSliceEvents(const KXArchiveSliceEvents& events) { mSliceEvents = events; }

private:
    KXArchiveBruInfo mBruInfo;
    KXArchiveSliceEvents mSliceEvents;
};

class KXKvnTapeRestoreTaskController : public KXKvnTapeTaskController
{
    KP_OBJECT(KXKvnTapeRestoreTaskController)

public:
    static std::shared_ptr<KXKvnTapeRestoreTaskController> create(const KXTaskRef& task);
    explicit KXKvnTapeRestoreTaskController(KXTaskRef task);
    QStringList queryArguments(QString* error) const override;
    void handleLine(const QString& line) override;
};

class KXKvnLibraryStatusTaskController : public KXKvnTapeTaskController
{
    KP_OBJECT(KXKvnLibraryStatusTaskController)

public:
    static std::shared_ptr<KXKvnLibraryStatusTaskController> create(const KXTaskRef& task);
    explicit KXKvnLibraryStatusTaskController(KXTaskRef task);
    QStringList queryArguments(QString* error) const override;
    void handleLine(const QString& line) override;
    QVariantList slotInfos() const { return mSlotInfos; }

private:
    QVariantList mSlotInfos;
};

class KXKvnLibraryResetTaskController : public KXKvnTapeTaskController
{
    KP_OBJECT(KXKvnLibraryResetTaskController)

public:
    static std::shared_ptr<KXKvnLibraryResetTaskController> create(const KXTaskRef& task);
    explicit KXKvnLibraryResetTaskController(KXTaskRef task);
    QStringList queryArguments(QString* error) const override;
    void handleLine(const QString& line) override;
};

class KXKvnLibraryListTaskController : public KXKvnTapeTaskController
{
    KP_OBJECT(KXKvnLibraryListTaskController)

public:
    static std::shared_ptr<KXKvnLibraryListTaskController> create(const KXTaskRef& task);
    explicit KXKvnLibraryListTaskController(KXTaskRef task);
    QStringList queryArguments(QString* error) const override;
    void handleLine(const QString& line) override;
    QVariantList changerInfos() const { return mChangerInfos; }

private:
    QVariantList mChangerInfos;
};
