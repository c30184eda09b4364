#pragma once

#include "app/exchange/formats/KXEDLPanelMatching.h"
#include "app/ingest/KXMatchingWizardStepController.h"
#include "app/wizards/KXWizard.h"
#include "inputdevice/formats/edl/KIDEDLFile.h"
#include "jobs/registration/KXRegistrationOperation.h"
#include "model/KXModelForward.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/store/KPManagedObjectID.h"

#include <QHash>
#include <functional>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <optional>

class KDManagedObjectContext;
class KXSelectionController;
class KXWizardPanelController;

// What the EDL matching knows of one clip: its range, reel and its files' names without
// extension in lower case.
struct KXEDLClipKeys
{
    bool isVideoClip = false;
    std::optional<qint64> startFrame;
    std::optional<qint64> endFrameInclusive;
    QString reelName;
    QStringList fileStems;
    QString name;
};

// The EDL matching step: the chosen EDLs' video events as candidates, matched against the
// folder's clips by source timecode, clip name and reel as the user defaults say. An event whose
// timecodes do not scan, or whose inclusive out point lies before its in point, never matches.
class KXEDLMatchingVideoClipWizardStep : public KXMatchingWizardStepController
{
    KP_OBJECT(KXEDLMatchingVideoClipWizardStep)
public:
    static inline const QString matchByTimecodeKey = QStringLiteral("edlMatchByTimecode");
    static inline const QString matchByClipNameKey = QStringLiteral("edlMatchByClipName");
    static inline const QString matchByReelNameKey = QStringLiteral("edlMatchByReelName");
    static inline const QString inOutPointInclusiveKey = QStringLiteral("edlInOutPointInclusive");
    static inline const QString stripExtensionKey = QStringLiteral("edlMatchByClipNameStripExtension");
    static inline const QString fpsIndexKey = QStringLiteral("edlFpsIndex");
    static inline const QString importPathKey = QStringLiteral("importEDLPath");

    // Null when the layout cannot be loaded.
    static std::shared_ptr<KXEDLMatchingVideoClipWizardStep>
    create(const QList<KXResourceOwnerRef>& owners, std::shared_ptr<KXSelectionController> selection = nullptr);
    ~KXEDLMatchingVideoClipWizardStep() override;

    bool respondsToStepOperation(KXWizardStepOperation operation) const override;
    void becomeActive() override;
    void chooseEDLs(QObject* sender = nullptr);
    void loadEDLEvents();

    bool resourceOwnerMatchesObject(const KXResourceOwnerRef& owner, const QVariant& candidate) const override;
    bool resourceOwnerIsDuplicateToResourceOwner(const KXResourceOwnerRef& first,
                                                 const KXResourceOwnerRef& second) const override;
    bool allowsMultipleEnabledChildren() const override { return true; }
    bool allowsDuplicateClips() const override { return true; }
    std::vector<std::vector<qsizetype>> matchingCandidateIndices(const QList<KXResourceOwnerRef>& owners) const override;
    void updateStatus() override;
    QString detailedLogText() const override;
    void markedStateDidChange(const std::shared_ptr<XBPlaceholder>& placeholder) override;

    // The distinct events matched by the listed rows (children of compound rows included).
    QList<KIDEDLEventRef> matchingEDLEvents() const;
    double customEDLFps() const;
    bool customEDLDrop() const;
    void customEDLFps(double* fps, bool* drop) const;
    // The event's rate: its file's, else the custom choice; none when neither is known.
    std::optional<KXEDLRate> rateForEvent(const KIDEDLEvent& event) const;
    // In and inclusive out frame of an event at its rate; none when it cannot be matched.
    std::optional<std::pair<qint64, qint64>> eventRange(const KIDEDLEvent& event) const;

    QStringList fileURLs() const { return mFileURLs; }
    void setFileURLs(const QStringList& paths) { mFileURLs = paths; }
    QLabel* fileStatusLabel() const { return mFileStatusLabel; }
    void setFileStatusLabel(QLabel* label) { mFileStatusLabel = label; }
    QString fileStatusText() const { return mFileStatusText; }
    bool edlNeedsCustomFps() const { return mEdlNeedsCustomFps; }
    void setEdlNeedsCustomFps(bool needs);
    // The widget shown while a list states no rate (the custom-rate pop-up).
    void setCustomFpsControls(QWidget* controls) { mCustomFpsControls = controls; }
    // Runs after each run of the matching (the wizard updates its titles).
    void setMatchingChangedHandler(std::function<void()> handler) { mMatchingChanged = std::move(handler); }
    // The user defaults changed: rematch when one of the six keys did.
    void defaultsDidChange() override;
    KXEDLClipKeys clipKeys(const KXResourceOwnerRef& owner) const;

private:
    QVariantList observedDefaults() const;

    std::shared_ptr<KXSelectionController> mSelection;
    QStringList mFileURLs;
    // The lists of the candidates (their events refer to them weakly).
    QList<KIDEDLFileRef> mFiles;
    QString mFileStatusText;
    QPointer<QLabel> mFileStatusLabel;
    QPointer<QWidget> mCustomFpsControls;
    bool mEdlNeedsCustomFps = false;
    QVariantList mObservedDefaults;
    std::function<void()> mMatchingChanged;
    mutable QHash<const KXResourceOwner*, KXEDLClipKeys> mKeys;
};

// One version to make: the original version, its in and inclusive out point and its caption.
struct KXEDLVersionOrder
{
    KPManagedObjectID originalVersionID;
    qint64 inPoint = 0;
    qint64 outPointInclusive = 0;
    QString caption;
};

// Copies the original versions into the new bin with the events' points and captions, in one
// background context and one transaction, which is deregistered when the work ends; then asks
// the selection to show the bin.
class KXEDLImportOperation : public KXRegistrationOperation
{
    KP_OBJECT(KXEDLImportOperation)
public:
    KXEDLImportOperation(const KPManagedObjectID& binID, QList<KXEDLVersionOrder> orders,
                         std::shared_ptr<KXSelectionController> selection = nullptr);
    void main() override;
    KXObjectIDList createdVersionIDs() const;

private:
    KPManagedObjectID mBinID;
    QList<KXEDLVersionOrder> mOrders;
    std::shared_ptr<KXSelectionController> mSelection;
    KXObjectIDList mCreated;
};

// Turns EDLs into a clip list: the matching step over the browser's folder, then on finish a bin
// in the project's "Imported Clip Lists" folder filled in the background with one version per
// matched event.
class KXEDLImportWizard : public KXWizard
{
    KP_OBJECT(KXEDLImportWizard)
public:
    static inline const QString clipListsFolderName = QStringLiteral("Imported Clip Lists");
    static constexpr qint64 clipListsSortIndex = 1200000;
    static constexpr qsizetype largeFolderClipCount = 1000;

    explicit KXEDLImportWizard(std::shared_ptr<KXSelectionController> selection = nullptr);
    ~KXEDLImportWizard() override;

    void startWizard(QObject* sender = nullptr);
    // The panel and step over the browser's folder; false without a folder, when the user
    // cancels the large-folder question or the step cannot be made.
    bool prepareWizard();
    bool prepareWizardWithClips(const QList<KXResourceOwnerRef>& clips);
    bool respondsToWizardOperation(KXWizardDelegateOperation operation) const override;
    QString wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    QString wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    void wizardDidFinish(KXWizardViewController& wizard) override;

    KXFolderRef createImportedClipListsRootFolderOfProject(const KXFolderRef& project);
    // "From EDL: <file without extension> - <event>".
    static QString captionForEDLEvent(const KIDEDLEvent& event);
    // In and inclusive out point of the event on the clip, clamped to the clip.
    std::pair<qint64, qint64> inOutPointsForEDLEvent(const KIDEDLEvent& event, const KXVideoClipRef& clip) const;
    KXVersionRef originalVersionForPlaceholder(const KXMatchingPlaceholderRef& placeholder) const;
    // The bin name: the chosen files without extension, joined by ", ".
    QString binNameForFiles() const;
    // The orders of the output rows; the last row of an event wins.
    QList<KXEDLVersionOrder> versionOrders() const;
    std::shared_ptr<KXEDLImportOperation> lastOperation() const { return mLastOperation; }

    QString binName() const { return mBinName; }
    KPManagedObjectID mediaBinObjectID() const { return mMediaBinObjectID; }
    KXWizardPanelController* wizardPanelController() const { return mPanel.get(); }
    KXEDLMatchingVideoClipWizardStep* matchingWizardStepController() const { return mStep.get(); }

private:
    KXSelectionController& selection() const;

    std::shared_ptr<KXSelectionController> mSelection;
    std::shared_ptr<KXWizardPanelController> mPanel;
    std::shared_ptr<KXEDLMatchingVideoClipWizardStep> mStep;
    std::shared_ptr<KXEDLImportOperation> mLastOperation;
    QString mBinName;
    KPManagedObjectID mMediaBinObjectID;
};
