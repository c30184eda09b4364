#pragma once

#include "app/ingest/KXMatchingWizardStepController.h"
#include "app/ingest/KXRelinkFileScanner.h"
#include "app/wizards/KXWizard.h"
#include "mediafiles/XBPlaceholder.h"
#include "model/KXModelForward.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/store/KPManagedObjectID.h"

#include <QHash>
#include <QLabel>
#include <QPointer>
#include <atomic>
#include <memory>
#include <optional>

class KXSelectionController;
class KXWizardPanelController;
class QPushButton;

// A file found in the relink folder, as a match candidate: shown by its path below the folder.
class KXRelinkCandidatePlaceholder : public XBFilePlaceholder
{
    KP_OBJECT(KXRelinkCandidatePlaceholder)
public:
    static std::shared_ptr<KXRelinkCandidatePlaceholder> placeholderWithEntry(const KXRelinkScanEntry& entry);
    QVariant valueForKey(const QString& key) const override;
};

// What the relink rules read of a clip, taken once per step.
struct KXRelinkClipKeys
{
    struct Video
    {
        std::optional<qint64> size;
        QString name; // the last component of the relative path
        QString absolutePath;
    };
    QList<Video> videos;
    QList<qint64> fileSizes; // of every file resource that has one
    bool everyHashHasSHA1 = false;
};

// The relink rules over plain values: size and file name of every video file, never its own
// current path, SHA-1 on every hash, and with the folder test the last N + 2 components of the
// candidate's path as a plain suffix of one of the clip's paths.
namespace KXRelinkRules {
struct Settings
{
    bool matchByFoldersAbove = false;
    qint64 foldersAboveNumber = 1;
};
KXRelinkClipKeys keysForResourceOwner(const KXResourceOwnerRef& owner);
bool matches(const KXRelinkClipKeys& clip, const KXRelinkScanEntry& candidate, const Settings& settings);
bool areDuplicates(const KXRelinkClipKeys& a, const KXRelinkClipKeys& b);
// The candidates by (size, last path component), each list in candidate order.
using CandidateIndex = QHash<std::pair<qint64, QString>, std::vector<qsizetype>>;
CandidateIndex candidateIndex(const std::vector<KXRelinkScanEntry>& candidates);
// Per clip the indices of its candidates, in candidate order, through the (size, name) map.
std::vector<std::vector<qsizetype>> matchingIndices(const std::vector<KXRelinkClipKeys>& clips,
                                                    const std::vector<KXRelinkScanEntry>& candidates,
                                                    const Settings& settings);
std::vector<std::vector<qsizetype>> matchingIndices(const std::vector<KXRelinkClipKeys>& clips,
                                                    const std::vector<KXRelinkScanEntry>& candidates,
                                                    const CandidateIndex& index, const Settings& settings);
std::vector<bool> duplicates(const std::vector<KXRelinkClipKeys>& clips);
} // namespace KXRelinkRules

// The relink wizard's one step: the clips with checksums (no sequences), the folder chosen and
// scanned on a worker, each clip's files of the same size and name (optionally the same folders
// above) as its matches, several of which may stay ticked. Main thread, but for the walk.
class KXRelinkMatchingWizardStep : public KXMatchingWizardStepController
{
    KP_OBJECT(KXRelinkMatchingWizardStep)
public:
    static inline const QString matchByFoldersAboveKey = QStringLiteral("relinkMatchByFoldersAbove");
    static inline const QString matchByFoldersAboveNumberKey = QStringLiteral("relinkMatchByFoldersAboveNumber");
    static inline const QString modeKey = QStringLiteral("relinkMode");
    static inline const QString replaceMissingResourcesKey = QStringLiteral("relinkReplaceMissingResources");
    static inline const QString pathKey = QStringLiteral("relinkPath");

    // Registers the four defaults on first use.
    static void registerDefaults();
    // Null when the layout cannot be loaded.
    static std::shared_ptr<KXRelinkMatchingWizardStep> create(const QList<KXResourceOwnerRef>& owners);
    ~KXRelinkMatchingWizardStep() override;

    QString folderURL() const { return mFolderURL; }
    void setFolderURL(const QString& path);
    bool someOwnersHaveNoChecksum() const { return mSomeOwnersHaveNoChecksum; }
    bool someOwnersAreSequences() const { return mSomeOwnersAreSequences; }

    void chooseFolder(QObject* sender = nullptr);
    // Replaces the candidates with the folder's files, walked on a worker; the rows are matched
    // once the walk ends. A walk already running is stopped first.
    void startFileScanner();
    void stopFileScanner();
    bool isScanning() const { return bool(mScan); }
    // The walk on the calling thread (what the worker does), for the folder given.
    void addFilesFromFolderURL(const QString& path);
    void addObjectToMatchCandidates(const KXRelinkScanEntry& entry);
    // Appends the files at the end of the candidates at once (the caller then rematches).
    void addEntriesToMatchCandidates(const std::vector<KXRelinkScanEntry>& entries);
    // Called when a walk has ended and its rows are matched.
    void setScanFinishedHandler(std::function<void()> handler) { mScanFinished = std::move(handler); }
    QString scanStatusText() const { return mScanStatusText; }

    void updateFilterPredicate();
    void updateDefaultSettings();
    KXRelinkRules::Settings settings() const;

    bool shouldCreatePlaceholderForResourceOwner(const KXResourceOwnerRef& owner) const override;
    bool resourceOwnerMatchesObject(const KXResourceOwnerRef& owner, const QVariant& candidate) const override;
    bool resourceOwnerIsDuplicateToResourceOwner(const KXResourceOwnerRef& later,
                                                 const KXResourceOwnerRef& earlier) const override;
    bool allowsMultipleEnabledChildren() const override { return true; }
    std::vector<std::vector<qsizetype>> matchingCandidateIndices(const QList<KXResourceOwnerRef>& owners) const override;
    std::vector<bool> duplicateFlags(const QList<KXResourceOwnerRef>& rows) const override;

    qint64 numberOfPlaceholders() const { return placeholders().size(); }
    qint64 numberOfSelectedPlaceholdersWithMissingResources() const;
    void markOnlySelected();
    void unmarkOnlySelected();

    // The user defaults changed: rematch, filter and re-register as the changed keys ask.
    void defaultsDidChange() override;
    void setScanViews(QLabel* folder, QLabel* status, QPushButton* stop);

private:
    struct Scan;
    KXRelinkClipKeys keys(const KXResourceOwnerRef& owner) const;
    void scanDidFinish(std::vector<KXRelinkScanEntry> entries);
    void setScanStatusText(const QString& text);
    QVariantList observedDefaults() const;
    void announceOutput();

    QString mFolderURL;
    mutable bool mSomeOwnersHaveNoChecksum = false;
    mutable bool mSomeOwnersAreSequences = false;
    std::vector<KXRelinkScanEntry> mEntries;
    // Built once for the entries (a walk's candidates), on first use.
    mutable std::optional<KXRelinkRules::CandidateIndex> mIndex;
    mutable QHash<const KXResourceOwner*, KXRelinkClipKeys> mKeys;
    std::shared_ptr<Scan> mScan;
    std::function<void()> mScanFinished;
    QString mScanStatusText;
    QPointer<QLabel> mFolderLabel;
    QPointer<QLabel> mScanStatusLabel;
    QPointer<QPushButton> mStopButton;
    QVariantList mObservedDefaults;
};

// The relink wizard: the browser's folder or bin, its clips in the matching step, and on finish a
// relink job with a task per ticked match, registered and submitted.
class KXRelinkWizard : public KXWizard
{
    KP_OBJECT(KXRelinkWizard)
public:
    static constexpr qsizetype largeFolderOwnerCount = 1500;

    explicit KXRelinkWizard(std::shared_ptr<KXSelectionController> selection = nullptr);
    ~KXRelinkWizard() override;

    void startWizard(QObject* sender = nullptr);
    // Everything start does before the panel shows: false (and no panel) without a folder, when
    // the large-folder question is cancelled or the step cannot be made.
    bool prepareWizard();
    bool prepareWizardWithOwners(const QList<KXResourceOwnerRef>& owners);

    bool respondsToWizardOperation(KXWizardDelegateOperation operation) const override;
    QString wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    QString wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    QList<std::shared_ptr<KPOperation>> modalOperations() override;

    std::shared_ptr<KXRelinkMatchingWizardStep> matchingWizardStep() const { return mMatchingStep; }
    std::shared_ptr<KXWizardPanelController> wizardPanelController() const { return mPanel; }
    QString binName() const { return mBinName; }
    void setBinName(const QString& name) { mBinName = name; }
    KPManagedObjectID mediaBinObjectID() const { return mMediaBinObjectID; }
    KPManagedObjectID projectObjectID() const { return mProjectObjectID; }
    void setObjectIDs(const KPManagedObjectID& mediaBin, const KPManagedObjectID& project)
    {
        mMediaBinObjectID = mediaBin;
        mProjectObjectID = project;
    }

private:
    KXSelectionController& selection() const;

    std::shared_ptr<KXSelectionController> mSelection;
    std::shared_ptr<KXRelinkMatchingWizardStep> mMatchingStep;
    std::shared_ptr<KXWizardPanelController> mPanel;
    QString mBinName;
    KPManagedObjectID mMediaBinObjectID;
    KPManagedObjectID mProjectObjectID;
};
