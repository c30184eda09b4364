#pragma once

#include "app/wizards/KXWizard.h"
#include "extensions/appkit/KUAlertInitializer.h"
#include "model/KXModelForward.h"

#include <QPointer>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

class KPError;
class KUProgressPanel;
class KXSelectionController;
class KXVideoResourceSelectionWizardStep;
class KXWizardPanelController;
class QPushButton;

// Writes a fresh timecode track, the library's timecode of each clip, into the movie files the
// operator chooses, in place and without a copy, after a warning. One step: the clips and their
// files, offered only for the six devices that record QuickTime or ISO movies. The files are
// changed one after another on a worker while a progress sheet with "Stop" shows; each is read
// back after its write, and every file that did not get its track is named in a warning at the
// end. The library is not changed. Main thread, except the file work.
class KXTimecodeTrackWizard : public KXWizard
{
    KP_OBJECT(KXTimecodeTrackWizard)

public:
    static inline const QString dontShowWarningKey = QStringLiteral("dontShowTimeCodeWizardWarning");

    // What one file gets: read from its clip on the main thread before the work starts.
    struct Item
    {
        QString path;
        QString clipName;
        std::optional<double> fps;
        bool drop = false;
        std::optional<qint64> startFrame;
        QString reelName;
        QString comment;
    };
    struct Failure
    {
        QString path;
        QString reason;
    };

    KXTimecodeTrackWizard();
    // Over that selection (tests); the shared selection controller's otherwise.
    explicit KXTimecodeTrackWizard(std::shared_ptr<KXSelectionController> selection);
    ~KXTimecodeTrackWizard() override;

    // Builds the step and shows the panel; returns at once (the panel keeps the wizard).
    void startWizard(QObject* sender = nullptr);
    // What start does before it shows the panel; false when the step or the panel cannot be made.
    bool prepareWizard();

    QStringList suitableInputDeviceIdentifiers() const override;
    // The devices' versions whose clip is a movie file the atom layer reads (".mov", ".mp4",
    // ".m4v", ".qt"): MXF files and image sequences are shown as unsuitable.
    std::shared_ptr<const KPPredicate> timecodeFilterPredicate() const;

    bool respondsToWizardOperation(KXWizardDelegateOperation operation) const override;
    QString wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    QString wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    // Shows the warning (or goes on at once when it is suppressed) and answers false: the work
    // closes the wizard when it is done.
    bool wizardShouldFinish(KXWizardViewController& wizard) override;

    // The warning before the files are changed, its box bound to dontShowWarningKey.
    static KUSuppressibleAlert backupWarningAlert();
    // The report of the files that did not get their track.
    static KPAlert failureAlert(const QList<Failure>& failures, qsizetype total);
    void showBackupWarning();
    void alertDidEnd(int returnCode);
    // Starts the work on the step's chosen files.
    void finish();
    // Asks the worker to stop before its next file.
    void stop();

    // One file: the values checked, the old tracks replaced by the new one in one save, and the
    // file read back. A null error when the movie holds exactly the track written.
    static KPError writeTimecodeTrack(const Item& item);
    static Item itemForResource(const KXVideoResourceRef& resource);

    std::shared_ptr<KXWizardPanelController> wizardPanelController() const { return mPanel; }
    std::shared_ptr<KXVideoResourceSelectionWizardStep> resourceSelectionWizardStepController() const
    {
        return mResourceStep;
    }
    QString binName() const { return mBinName; }
    // While the work runs.
    KUProgressPanel* progressPanel() const { return mProgressPanel; }
    QPushButton* stopButton() const { return mStopButton; }
    bool isRunning() const { return mRunning; }
    // Of the last run.
    QList<Failure> failures() const { return mFailures; }
    // "Timecode tracks were not added to %d of %d files" and the list of files with reasons.
    static QString failureMessage(qsizetype failed, qsizetype total);
    static QString failureList(const QList<Failure>& failures);

private:
    KXSelectionController& selection() const;
    void workDidEnd(qsizetype total);
    void closeWizard();

    std::shared_ptr<KXSelectionController> mSelection;
    std::shared_ptr<KXWizardPanelController> mPanel;
    std::shared_ptr<KXVideoResourceSelectionWizardStep> mResourceStep;
    QString mBinName;
    std::unique_ptr<KUSuppressibleAlert> mWarning;
    QPointer<KUProgressPanel> mProgressPanel;
    QPointer<QPushButton> mStopButton;
    std::thread mWorker;
    std::atomic<bool> mStopRequested = false;
    bool mRunning = false;
    QList<Failure> mFailures;
};
