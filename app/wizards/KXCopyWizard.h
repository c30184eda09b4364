#pragma once

#include "app/wizards/KXWizard.h"
#include "model/KXModelForward.h"
#include "platform/core/KPOperation.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

class KDManagedObjectContext;
class KPOperationQueue;
class KXModalOperationFactory;
class QWidget;

// One destination file the dry run planned: its absolute path, whether a wildcard of it could
// not be resolved from the clip's metadata, and whether its file system ignores case.
struct KXPlannedDestination
{
    QString absolutePath;
    bool containsNullPlaceholder = false;
    bool caseInsensitive = false;
};

// What the finish check needs of a plan, in one pass: the first entry planned more than once
// (paths compared case-folded where the file system ignores case), the first entry with a
// placeholder, and the texts of the two logs.
class KXPlannedDestinationCheck
{
public:
    explicit KXPlannedDestinationCheck(const QList<KXPlannedDestination>& planned);

    // -1 when none.
    qsizetype firstDuplicateIndex() const { return mFirstDuplicate; }
    qsizetype firstPlaceholderIndex() const { return mFirstPlaceholder; }
    // "path - N times\n" per path planned more than once, sorted by path (as first planned).
    QString duplicateLogText() const;
    // The header, then every planned path with a placeholder, in plan order.
    QString placeholderLogText() const;

private:
    struct Count
    {
        qsizetype firstIndex = -1;
        int count = 0;
    };
    const QList<KXPlannedDestination>& mPlanned;
    QHash<QString, Count> mCounts;
    qsizetype mFirstDuplicate = -1;
    qsizetype mFirstPlaceholder = -1;
};

// Runs operations one after another on a worker of the queue it is added to (as the factory's
// chain expects; one that can never become ready is dropped, so the wait ends), then hands
// `done` (when given) to the main thread. `before` runs first, on the same worker. A cancel reaches the
// operations not yet done, so that the run ends soon.
class KXSerialRunOperation : public KPOperation
{
public:
    KXSerialRunOperation(QList<KPOperationRef> operations, std::function<void()> done, std::function<void()> before = {});
    void main() override;
    void cancel() override;

private:
    std::mutex mMutex;
    QList<KPOperationRef> mOperations; // guarded by mMutex
    std::function<void()> mDone;
    std::function<void()> mBefore;
};

// The base of the wizards that copy clips to destination paths. Before the engine may finish it
// plans the copy (a dry run of the factory's registration into the scratch copy-task context,
// on a private queue while the panel shows its busy bar), refuses while two planned files would
// have one path and asks when some names hold placeholders for missing metadata; when the
// check passes it finishes the engine itself. The logs go to the private temporary folder.
class KXCopyWizard : public KXWizard
{
    KP_OBJECT(KXCopyWizard)

public:
    static inline const QString duplicatePathsLogName = QStringLiteral("duplicatePaths.log");
    static inline const QString metadataPlaceholdersLogName = QStringLiteral("metadataPlaceholders.log");

    KXCopyWizard();
    ~KXCopyWizard() override;

    // None in the base; the copying wizards give a new configured factory on every call.
    virtual std::shared_ptr<KXModalOperationFactory> modalOperationFactory();

    bool respondsToWizardOperation(KXWizardDelegateOperation operation) const override;
    // Without a factory YES; else NO, and the dry run starts (unless one runs): the engine is
    // finished when the plan passes the check.
    bool wizardShouldFinish(KXWizardViewController& wizard) override;
    bool isCheckingDestinations() const { return mChecking; }

    // The dry run on the calling (main) thread, waiting: the planned destination paths of the
    // copy job in task order; empty without a factory or a job.
    QList<KXDestinationPathRef> createDummyResolvedDestinationPaths();
    // The plan's entries, each path's file system asked once per volume.
    static QList<KXPlannedDestination> plannedDestinations(const QList<KXDestinationPathRef>& paths);
    // "exfat", "msdos", "ntfs", "smbfs" and "hfs".
    static bool isCaseInsensitiveFileSystemType(const QString& type);
    // The alerts of the check over a plan, on the window; YES lets the wizard finish.
    bool checkPlannedDestinations(const QList<KXPlannedDestination>& planned, QWidget* window);
    // Writes a log atomically into the private temporary folder and opens it in the default
    // application; a failure is shown instead ("The log file could not be written").
    static bool writeLog(const QString& fileName, const QString& text, QWidget* window);

    // The scratch context the dry run plans into: the model manager's copy-task context unless
    // one is given (a library of its own).
    std::shared_ptr<KDManagedObjectContext> dummyCopyTasksContext() const;
    void setDummyCopyTasksContext(const std::shared_ptr<KDManagedObjectContext>& context) { mDummyContext = context; }

private:
    void dryRunDidEnd(const std::weak_ptr<KPObject>& wizard, const std::shared_ptr<KXModalOperationFactory>& factory);
    static QList<KXDestinationPathRef> resolvedDestinationPaths(KXModalOperationFactory& factory);
    // Each chosen file's path on each destination, resolved one by one without the
    // registration's refusal of shared paths (its folder structure not placed).
    static QList<KXDestinationPathRef> unrefusedDestinationPaths(KXModalOperationFactory& factory);

    std::shared_ptr<KPOperationQueue> mDryRunQueue;
    std::shared_ptr<KDManagedObjectContext> mDummyContext;
    bool mChecking = false;
};
