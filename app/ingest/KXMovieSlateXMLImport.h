#pragma once

#include "app/ingest/KXLogImportWizards.h"
#include "platform/core/KPNotificationCenter.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPointer>

// The MovieSlate matching step: timecode, file name (ignoring letter case) and creation date
// criteria from the user defaults, all enabled ones required; a change of a criterion or of the
// date window while the step lives rematches once per turn of the event loop. Duplicate rows
// always block proceeding. Entering the step warns of duplicates (unless suppressed) or else
// opens the file chooser.
class KXMovieSlateXMLMatchingVideoClipWizardStep : public KXLogMatchingWizardStep
{
    KP_OBJECT(KXMovieSlateXMLMatchingVideoClipWizardStep)
public:
    static inline const QString matchByTimecodeKey = QStringLiteral("movieSlateMatchByTimecode");
    static inline const QString matchByFileNameKey = QStringLiteral("movieSlateMatchByFileName");
    static inline const QString matchByCreationDateKey = QStringLiteral("movieSlateMatchByCreationDate");
    static inline const QString matchDateSecondsKey = QStringLiteral("movieSlateMatchDateSeconds");
    static inline const QString dontWarnDuplicatesKey = QStringLiteral("dontwarDuplicatesWhenMatchingMovieSlate");

    static std::shared_ptr<KXMovieSlateXMLMatchingVideoClipWizardStep> create(const QList<KXResourceOwnerRef>& owners);
    ~KXMovieSlateXMLMatchingVideoClipWizardStep() override;

    bool respondsToStepOperation(KXWizardStepOperation operation) const override;
    void becomeActive() override;
    void chooseMovieSlateXMLs(QObject* sender = nullptr);
    void loadMovieSlateClips();
    KXClipMatchRules clipMatchRules() const override;
    KXClipMatchCandidate clipMatchCandidateForObject(const QVariant& candidate) const override;
    void markedStateDidChange(const std::shared_ptr<XBPlaceholder>& placeholder) override;

    QString matchDateTime() const { return mMatchDateTime; }
    QString fileStatusText() const { return mFileStatusText; }
    void setFileStatusLabel(QLabel* label) { mFileStatusLabel = label; }
    void setMatchDateTimeLabel(QLabel* label) { mMatchDateTimeLabel = label; }
    // The date window's field, kept to the user default as the label is.
    void setMatchDateSecondsField(QDoubleSpinBox* field) { mMatchDateSecondsField = field; }
    // The user defaults changed: rematch when a matching key did.
    void defaultsDidChange() override;

private:
    QVariantList matchingDefaults() const;

    QString mMatchDateTime;
    QString mFileStatusText;
    QPointer<QLabel> mFileStatusLabel;
    QPointer<QLabel> mMatchDateTimeLabel;
    QPointer<QDoubleSpinBox> mMatchDateSecondsField;
    QVariantList mObservedDefaults;
};

class KXMovieSlateXMLImportOptionsWizardStep : public KXLogImportOptionsWizardStep
{
    KP_OBJECT(KXMovieSlateXMLImportOptionsWizardStep)
public:
    static std::shared_ptr<KXMovieSlateXMLImportOptionsWizardStep> create();
    QList<Option> options() const override;
    QString behaviorKey() const override { return QStringLiteral("movieSlateImportBehavior"); }
};

class KXMovieSlateXMLImportWizard : public KXLogImportWizard
{
    KP_OBJECT(KXMovieSlateXMLImportWizard)
public:
    using KXLogImportWizard::KXLogImportWizard;
    QString wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    QString wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    void transferEntry(const QVariant& entry, const KXVideoClipRef& clip, const QVariantMap& options) override;
    // Whether the transfer writes in and out points into the version: a version in the folder or
    // bin the wizard was started on (or a bin below it), never one under "Imported Clip Lists".
    bool isVersionInImportBin(const KXVersionRef& version) const;

protected:
    qsizetype largeFolderClipCount() const override { return 1000; }
    QString transactionName() const override { return QStringLiteral("Import MovieSlate XML"); }
    std::shared_ptr<KXLogMatchingWizardStep> makeMatchingStep(const QList<KXResourceOwnerRef>& clips) override;
    std::shared_ptr<KXLogImportOptionsWizardStep> makeOptionsStep() override;
    void wizardPrepared() override;
};
