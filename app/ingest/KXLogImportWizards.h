#pragma once

#include "app/ingest/KXClipMatcher.h"
#include "app/ingest/KXMatchingWizardStepController.h"
#include "app/wizards/KXWizard.h"
#include "model/KXModelForward.h"
#include "platform/store/KPManagedObjectID.h"

#include <QStringList>
#include <QVariantMap>
#include <memory>

class KDManagedObjectContext;
class KXSelectionController;
class KXWizardPanelController;

// The file names (last components of the relative paths) of a clip's video resources, its
// timecode range and shooting date, as the clip matcher wants them; empty for anything but a
// video clip.
KXClipMatchKeys kxClipMatchKeysForResourceOwner(const KXResourceOwnerRef& owner);

// The video clips of the folder for a matching step; with more than the count, the user is
// asked first ("Cancel" is the default): false when the user cancels.
bool kxClipsOfFolderForMatching(const KXFolderRef& folder, qsizetype largeFolderClipCount, QList<KXResourceOwnerRef>* clips);

// The matching step of a log import: the files last chosen, their entries as candidates, and
// the clip matcher under the step's rules for matching and duplicates.
class KXLogMatchingWizardStep : public KXMatchingWizardStepController
{
    KP_OBJECT(KXLogMatchingWizardStep)
public:
    QStringList fileURLs() const { return mFileURLs; }
    void setFileURLs(const QStringList& paths) { mFileURLs = paths; }
    virtual KXClipMatchRules clipMatchRules() const { return {}; }
    virtual KXClipMatchCandidate clipMatchCandidateForObject(const QVariant& candidate) const;
    // The clip's keys, kept for the step's life (the clips do not change while it is shown).
    KXClipMatchKeys clipMatchKeys(const KXResourceOwnerRef& owner) const;

    bool resourceOwnerMatchesObject(const KXResourceOwnerRef& owner, const QVariant& candidate) const override;
    bool resourceOwnerIsDuplicateToResourceOwner(const KXResourceOwnerRef& later,
                                                 const KXResourceOwnerRef& earlier) const override;
    std::vector<std::vector<qsizetype>> matchingCandidateIndices(const QList<KXResourceOwnerRef>& owners) const override;
    std::vector<bool> duplicateFlags(const QList<KXResourceOwnerRef>& rows) const override;

    // The open panel as a sheet on the step's window: several XML files, in the folder stored
    // under the key; on OK the folder of the first file is stored, the files become fileURLs and
    // `chosen` runs.
    void chooseFiles(const QString& title, const QString& folderKey, std::function<void()> chosen);

protected:
    // The common layout of the log matching steps under the step's layout name, with the bar.
    bool loadMatchingLayout(const QString& layoutName, QWidget* optionsBar);

private:
    QStringList mFileURLs;
    mutable QHash<const KXResourceOwner*, KXClipMatchKeys> mKeys;
};

class KXQTakeXMLMatchingVideoClipWizardStep : public KXLogMatchingWizardStep
{
    KP_OBJECT(KXQTakeXMLMatchingVideoClipWizardStep)
public:
    // Null when the layout cannot be loaded.
    static std::shared_ptr<KXQTakeXMLMatchingVideoClipWizardStep> create(const QList<KXResourceOwnerRef>& owners);
    void chooseQTakeXMLs(QObject* sender = nullptr);
    void loadQTakeClips();
    KXClipMatchRules clipMatchRules() const override;
    KXClipMatchCandidate clipMatchCandidateForObject(const QVariant& candidate) const override;
    qsizetype numberOfCandidates() const { return matchCandidates().size(); }
};

// The options steps: check boxes and the overwrite/fill choice over user-defaults keys,
// registered when the step is made; the output holds the stored values under the output keys.
class KXLogImportOptionsWizardStep : public KXWizardStepController
{
    KP_OBJECT(KXLogImportOptionsWizardStep)
public:
    struct Option
    {
        QString defaultsKey;
        QString outputKey;
        QString title;
    };
    QVariantMap output() const override;
    virtual QList<Option> options() const { return {}; }
    virtual QString behaviorKey() const { return {}; }
    // The options layout: a check box per option and the fill/overwrite choice.
    static QWidget* buildOptionsView(KPResponder& owner);

protected:
    bool loadOptionsLayout(const QString& layoutName);
};

class KXQTakeXMLImportOptionsWizardStep : public KXLogImportOptionsWizardStep
{
    KP_OBJECT(KXQTakeXMLImportOptionsWizardStep)
public:
    static std::shared_ptr<KXQTakeXMLImportOptionsWizardStep> create();
    QList<Option> options() const override;
    QString behaviorKey() const override { return QStringLiteral("qTakeImportBehavior"); }
};

// The wizards' common part: the folder or bin of the browser, the large-folder question, the
// panel with the matching and options steps, and the transfer of the output rows into the main
// context inside one named transaction that is one step of undo.
class KXLogImportWizard : public KXWizard
{
    KP_OBJECT(KXLogImportWizard)
public:
    explicit KXLogImportWizard(std::shared_ptr<KXSelectionController> selection = nullptr);
    ~KXLogImportWizard() override;

    void startWizard(QObject* sender = nullptr);
    // Builds the panel and its steps over the browser's folder; false (and no panel) without a
    // folder, when the user cancels the large-folder question or a step cannot be made.
    bool prepareWizard();
    // The panel and its steps over the clips (prepareWizard's second half).
    bool prepareWizardWithClips(const QList<KXResourceOwnerRef>& clips);
    bool respondsToWizardOperation(KXWizardDelegateOperation operation) const override;
    void wizardDidFinish(KXWizardViewController& wizard) override;
    // The transfer of one output row.
    void processPlaceholder(const KXMatchingPlaceholderRef& row, const QVariantMap& options);
    virtual void transferEntry(const QVariant& entry, const KXVideoClipRef& clip, const QVariantMap& options) = 0;

    // The folder or bin the wizard works on (prepareWizard takes the browser's).
    void setMediaBinFolder(const KXFolderRef& folder);
    QString binName() const { return mBinName; }
    KPManagedObjectID mediaBinObjectID() const { return mMediaBinObjectID; }
    KXWizardPanelController* wizardPanelController() const { return mPanel.get(); }
    KXLogMatchingWizardStep* matchingWizardStepController() const { return mMatchingStep.get(); }
    KXLogImportOptionsWizardStep* importOptionsWizardStepController() const { return mOptionsStep.get(); }

protected:
    virtual qsizetype largeFolderClipCount() const = 0;
    virtual QString transactionName() const = 0;
    virtual std::shared_ptr<KXLogMatchingWizardStep> makeMatchingStep(const QList<KXResourceOwnerRef>& clips) = 0;
    virtual std::shared_ptr<KXLogImportOptionsWizardStep> makeOptionsStep() = 0;
    virtual void wizardPrepared() {}
    KXSelectionController& selection() const;
    KDManagedObjectContext* context() const;

private:
    std::shared_ptr<KXSelectionController> mSelection;
    std::shared_ptr<KXWizardPanelController> mPanel;
    std::shared_ptr<KXLogMatchingWizardStep> mMatchingStep;
    std::shared_ptr<KXLogImportOptionsWizardStep> mOptionsStep;
    QString mBinName;
    KPManagedObjectID mMediaBinObjectID;
};

class KXQTakeXMLImportWizard : public KXLogImportWizard
{
    KP_OBJECT(KXQTakeXMLImportWizard)
public:
    using KXLogImportWizard::KXLogImportWizard;
    QString wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    QString wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    void transferEntry(const QVariant& entry, const KXVideoClipRef& clip, const QVariantMap& options) override;

protected:
    qsizetype largeFolderClipCount() const override { return 2000; }
    QString transactionName() const override { return QStringLiteral("Import QTake XML"); }
    std::shared_ptr<KXLogMatchingWizardStep> makeMatchingStep(const QList<KXResourceOwnerRef>& clips) override;
    std::shared_ptr<KXLogImportOptionsWizardStep> makeOptionsStep() override;
};
