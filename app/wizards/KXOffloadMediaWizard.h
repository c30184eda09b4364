#pragma once

#include "app/browser/KXMainActionServices.h"
#include "app/wizards/KXCopyWizard.h"
#include "extensions/appkit/KUAlertInitializer.h"
#include "model/KXModelForward.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPSystemLog.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class KIDClipImportItem;
class KXCopyItem;
class KXGeneralCopyOptions;
class KIDFileImportItem;
class KXDestinationPathSelectionWizardStep;
class KXInputDeviceOptionsWizardStep;
class KXOffloadMediaFileSelectionWizardStep;
class KXSelectionController;
class KXWizardPanelController;
class KPObject;
class KPOperationQueue;

// The offload of a card or folder: step 0 scans and reviews the media, step 1 (never shown)
// holds the input device's import and copy options, step 2 chooses the destinations and copy
// options. On finish (after the copy wizard's dry run) the chain registers the media bin,
// camera roll, clips and documents, thumbnails and copy options, and submits the copy job.
// The start operations return at once; the panel keeps the wizard while it is open.
class KXOffloadMediaWizard : public KXCopyWizard, public KXOffloadWizardStarting
{
    KP_OBJECT(KXOffloadMediaWizard)

public:
    static inline const QString genericPluginIdentifier = QStringLiteral("com.korvane.importPlugin.generic");

    // Null, after the refusal's alert, while a volume label is mounted twice or the main
    // operation queue holds an operation. Over the shared selection controller unless one is given.
    static std::shared_ptr<KXOffloadMediaWizard> create(std::shared_ptr<KXSelectionController> selection = nullptr);
    explicit KXOffloadMediaWizard(std::shared_ptr<KXSelectionController> selection = nullptr);
    ~KXOffloadMediaWizard() override;

    // Reads the library selection and builds the panel with its steps; false (after the
    // no-project alert) without a project.
    bool prepareWizard();
    void startWizardWithFilePath(const QString& path) override;
    void startWizard(QObject* sender = nullptr);
    void showOpenPanel();
    // The Codex warning where it applies, then the panel.
    void showWizardPanel();

    bool respondsToWizardOperation(KXWizardDelegateOperation operation) const override;
    void wizardWillStepToIndex(KXWizardViewController& wizard, quint64 index) override;
    bool wizardShouldStepToIndex(KXWizardViewController& wizard, quint64& index) override;
    QString wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    QString wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    QUrl wizardHelpButtonUrlForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    QString wizardSkipButtonTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    void wizardWillClose(KXWizardViewController& wizard) override;
    bool wizardShouldAnimateToJobsOnClose(KXWizardViewController& wizard) override;

    // The preview items the destination step checks its naming patterns against, made off the
    // main thread: the scratch context is rolled back and the scanned items registered into it
    // on the preview queue, after any earlier preview (of any wizard) has ended; `done` gets the
    // items on the main thread, unless a newer preview, a step change or closing came first.
    // False, and no call, without a scratch context.
    bool createDummyCopyItems(std::function<void(const QList<std::shared_ptr<KXCopyItem>>&)> done);
    // The factory's registrations of the scanned items are made here and run on the preview queue
    // into the context, `beforeRegistering` first; `done` gets the versions read back on the main
    // thread: clip versions, then document versions.
    void createDummyVersionsInContext(const std::shared_ptr<KDManagedObjectContext>& context,
                                      std::function<void(const QList<KXVersionRef>&)> done,
                                      std::function<void()> beforeRegistering = {});
    // One copy item per version, each with the video versions' items as fallbacks.
    QList<std::shared_ptr<KXCopyItem>> copyItemsForVersions(const QList<KXVersionRef>& versions) const;
    // A preview is queued or running and its result still awaited.
    bool isPreviewing() const { return bool(mPreviewOperation); }
    // The queue every wizard's previews run on, one at a time.
    static KPOperationQueue& previewQueue();

    // Step 0's items, each call giving them their commands again.
    QList<std::shared_ptr<KIDClipImportItem>> clipImportItems();
    QList<std::shared_ptr<KIDFileImportItem>> residualImportItems();
    QList<KXDestinationPathRef> destinationPaths() const;
    // From the user defaults.
    static std::shared_ptr<KPObject> generalCopyOptionsCommand();
    static std::shared_ptr<KXGeneralCopyOptions> generalCopyOptions();
    KXFolderRef destinationFolder() const;
    std::shared_ptr<KXModalOperationFactory> modalOperationFactory() override;
    QList<std::shared_ptr<KPOperation>> modalOperations() override;

    // "<short date> <short time> <name>" at the clock's moment.
    QString cameraRollNameWithName(const QString& name) const;
    // The moment camera roll names take (null: now).
    static void setCurrentDateForTesting(std::function<QDateTime()> now);
    // Where the Codex entry goes (null: the system log).
    static void setSystemLogForTesting(std::function<void(const KPSystemLog::Entry&)> sender);

    // The usage keys an offload of that many clips to that many destinations counts, in order.
    static QStringList usageKeys(const QString& pluginIdentifier, qsizetype clipCount, qsizetype destinationCount);
    // "N files, size - N clips (duration), N sidecars, N documents" over step-0 items.
    static QString fileSummary(const QList<std::shared_ptr<KIDClipImportItem>>& clips,
                               const QList<std::shared_ptr<KIDFileImportItem>>& residuals);
    // Step 0's summary, computed once per output of the step.
    QString cachedFileSummary();
    // The Codex warning applies: the mount's last component is "codexvfs", its type is FUSE
    // ("fuse" or "fuse.*", the type the warning is about) and it is not suppressed.
    static bool codexWarningApplies(const QString& mountPath, const QString& fileSystemType, bool suppressed);
    // "Offloading from Codex VFS" with its suppression box.
    static KUSuppressibleAlert codexWarningAlert();
    static QString helpURL();

    std::shared_ptr<KXWizardPanelController> wizardPanelController() const { return mPanel; }
    std::shared_ptr<KXOffloadMediaFileSelectionWizardStep> mediaFileWizardStepController() const { return mMediaStep; }
    std::shared_ptr<KXInputDeviceOptionsWizardStep> importOptionsWizardStepController() const { return mOptionsStep; }
    std::shared_ptr<KXDestinationPathSelectionWizardStep> clipsCopyWizardStepController() const { return mCopyStep; }
    KXFolderRef project() const { return mProject; }
    KXFolderRef folder() const { return mFolder; }
    void setFolder(const KXFolderRef& folder) { mFolder = folder; }
    void setProject(const KXFolderRef& project) { mProject = project; }
    QString scanDirectory() const { return mScanDirectory; }
    // The folder to offload, on the wizard and on step 0 (which scans it when it becomes active).
    void setScanDirectory(const QString& path);
    // The scratch context of the preview: the model manager's unless one is given.
    std::shared_ptr<KDManagedObjectContext> dummyCopyItemsContext() const;
    void setDummyCopyItemsContext(const std::shared_ptr<KDManagedObjectContext>& context) { mDummyItemsContext = context; }

private:
    KXSelectionController& selection() const;
    void invalidateFileSummary() { mSummary.reset(); }
    void startPreview();
    // Drops the awaited preview: its result is not handed over, its work cancelled.
    void cancelPreview();
    // Leaving the destinations or closing: the step lets go of the preview items and the scratch
    // context is rolled back on the preview queue, so that the next preview starts from little.
    void forgetPreview();

    std::shared_ptr<KXWizardPanelController> mPanel;
    std::shared_ptr<KXOffloadMediaFileSelectionWizardStep> mMediaStep;
    std::shared_ptr<KXInputDeviceOptionsWizardStep> mOptionsStep;
    std::shared_ptr<KXDestinationPathSelectionWizardStep> mCopyStep;
    KXFolderRef mProject;
    KXFolderRef mFolder;
    QString mScanDirectory;
    std::shared_ptr<KXSelectionController> mSelection;
    std::optional<QString> mSummary;
    std::shared_ptr<KDManagedObjectContext> mDummyItemsContext;
    KPKeyValueObservation mOutputObservation;
    KPOperationRef mPreviewOperation;
    quint64 mPreviewGeneration = 0;
};
