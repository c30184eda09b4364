/*
 * Runs the wizard from the choice of clips to the closing of its panel. The panel's request to
 * finish reaches wizardShouldFinish, which refuses it and puts up the warning; the answer leads
 * through alertDidEnd to finish, which copies the clips' values into items and starts the worker
 * thread. The worker sends progress and its result back through the main event loop, where
 * workDidEnd joins the thread, reports failures and closes the panel. mWarning and mRunning, used
 * on the main thread, keep a second run from starting, and the atomic mStopRequested carries the
 * stop request to the worker.
 */
#include "app/ingest/KXTimecodeTrackWizard.h"

#include "app/ingest/KUProgressPanel.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "app/wizards/KXVideoResourceSelectionWizardStep.h"
#include "app/wizards/KXWizardOutputs.h"
#include "app/wizards/KXWizardPanelController.h"
#include "inputdevice/devices/KIDAlexaInputDevice.h"
#include "inputdevice/devices/KIDAtomosInputDevice.h"
#include "inputdevice/devices/KIDCanonInputDevice.h"
#include "inputdevice/devices/KIDHeroInputDevice.h"
#include "inputdevice/devices/KIDKiProInputDevice.h"
#include "inputdevice/devices/KIDQTakeInputDevice.h"
#include "model/KXFolder.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPError.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/store/predicates/KPExpression.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"
#include "tools/timecode/KVLError.h"
#include "tools/timecode/KVTimecodeTrack.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>
#include <cmath>

KP_REGISTER_CLASS(KXTimecodeTrackWizard, KXWizard);

namespace {
// The initialiser runs while static objects are built, so the start function is registered without
// a call from elsewhere. An object of another class is ignored by the cast.
const bool kxTimecodeTrackWizardStartRegistered = [] {
    KXXandorackActionTarget::registerStartFunction(QStringLiteral("KXTimecodeTrackWizard"), QStringLiteral("startWizard:"),
                                                   [](KPObject& object, QObject* sender) {
                                                       if (auto* wizard = dynamic_cast<KXTimecodeTrackWizard*>(&object))
                                                           wizard->startWizard(sender);
                                                   });
    return true;
}();

// Runs the function on the main thread's event loop.
void kxOnMainThread(std::function<void()> function)
{
    // A queued call returns at once and runs later in the application object's thread. Calls
    // posted by one thread arrive in the order they were posted, so the last progress text is set
    // before the end of the work is handled.
    QMetaObject::invokeMethod(qApp, std::move(function), Qt::QueuedConnection);
}

} // namespace

KXTimecodeTrackWizard::KXTimecodeTrackWizard() : KXTimecodeTrackWizard(nullptr) {}

KXTimecodeTrackWizard::KXTimecodeTrackWizard(std::shared_ptr<KXSelectionController> selection)
    : mSelection(std::move(selection))
{
}

KXTimecodeTrackWizard::~KXTimecodeTrackWizard()
{
    // Destroying a joinable std::thread ends the program, so the worker is told to stop and waited
    // for first. The wait can last as long as the file being written.
    mStopRequested = true;
    if (mWorker.joinable())
        mWorker.join();
    // The panel is shared and may outlive the wizard, so it must not keep it as its delegate.
    if (mPanel)
        mPanel->setDelegate(nullptr);
    delete mProgressPanel;
}

KXSelectionController& KXTimecodeTrackWizard::selection() const
{
    // The shared controller is looked up at each call, not stored, when none was given to the
    // constructor.
    return mSelection ? *mSelection : *KXSelectionController::sharedController();
}

QStringList KXTimecodeTrackWizard::suitableInputDeviceIdentifiers() const
{
    return {KIDQTakeInputDevice::staticIdentifier(), KIDKiProInputDevice::staticIdentifier(),
            KIDHeroInputDevice::staticIdentifier(),  KIDAlexaInputDevice::staticIdentifier(),
            KIDCanonInputDevice::staticIdentifier(), KIDAtomosInputDevice::staticIdentifier()};
}

std::shared_ptr<const KPPredicate> KXTimecodeTrackWizard::timecodeFilterPredicate() const
{
    QList<KPPredicateRef> types;
    const KPExpressionRef keyPath = KPExpression::expressionForKeyPath(QStringLiteral("version.videoClip.fileType"));
    // The patterns hold no wildcards, so the whole file type has to match apart from case: "MOV"
    // passes, "mxf" does not. One match is enough, but the inherited version filter must hold as
    // well.
    for (const char* type : {"mov", "mp4", "m4v", "qt"})
        types.append(KPComparisonPredicate::create(
            keyPath, KPExpression::expressionForConstantValue(QString::fromLatin1(type)),
            KPComparisonPredicateModifier::Direct, KPPredicateOperatorType::Like, KPCaseInsensitivePredicateOption));
    return KPCompoundPredicate::andPredicateWithSubpredicates(
        {videoVersionFilterPredicate(), KPCompoundPredicate::orPredicateWithSubpredicates(types)});
}

void KXTimecodeTrackWizard::startWizard(QObject* sender)
{
    (void)sender;
    if (prepareWizard())
        mPanel->showPanel();
}

bool KXTimecodeTrackWizard::prepareWizard()
{
    KXSelectionController& source = selection();
    // Without a main context there is no library to read, and the wizard stops before it has built
    // a panel or a step.
    KDManagedObjectContext* context = source.mainContext();
    if (!context)
        return false;
    const KXFolderRef folder = source.currentFolderOrMediaBinForContext(context);
    mBinName = folder ? folder->name() : QString();
    QList<KXVersionRef> versions;
    QList<KXVersionRef> selected;
    for (const KXVideoVersionRef& version : source.videoVersions().value_or(QList<KXVideoVersionRef>()))
        versions.append(version);
    for (const KXVideoVersionRef& version : source.selectedVideoVersions().value_or(QList<KXVideoVersionRef>()))
        selected.append(version);

    mPanel = KXWizardPanelController::create();
    mResourceStep = KXVideoResourceSelectionWizardStep::create();
    if (!mPanel || !mResourceStep)
        return false;
    mPanel->setDelegate(std::static_pointer_cast<KXTimecodeTrackWizard>(shared_from_this()));
    mResourceStep->setFilterPredicate(timecodeFilterPredicate());
    mResourceStep->setStatusMessageSuffix(QStringLiteral("suitable for timecode tracks"));
    // A file that cannot be reached is named in the report with its reason.
    mResourceStep->setCanSelectOfflineResources(true);
    mResourceStep->setVideoVersions(versions);
    mPanel->addStepController(mResourceStep);
    // With no version selected, all listed versions are enabled. With 2 of 10 selected, 10 are
    // listed and those 2 are enabled.
    mResourceStep->enableVideoVersions(selected.isEmpty() ? versions : selected);
    return true;
}

bool KXTimecodeTrackWizard::respondsToWizardOperation(KXWizardDelegateOperation operation) const
{
    // The panel is to ask before it finishes, so this operation is added to those the base class
    // answers. Without it wizardShouldFinish, and with it the warning, could be passed over.
    return operation == KXWizardDelegateOperation::ShouldFinish || KXWizard::respondsToWizardOperation(operation);
}

QString KXTimecodeTrackWizard::wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step)
{
    (void)wizard;
    if (step && step == mResourceStep.get())
        return QStringLiteral("Choose clips for adding timecode");
    return QString();
}

QString KXTimecodeTrackWizard::wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step)
{
    (void)wizard;
    if (!step || step != mResourceStep.get())
        return QString();
    // The count is read from the step's current output at each call. One clip has its own wording;
    // zero gives "0 Clips selected".
    const qsizetype count = step->output().value(KXVideoResourceSelectionWizardStep::videoResourcesKey).toList().size();
    if (count == 1)
        return QStringLiteral("1 Clip selected");
    return QStringLiteral("%1 Clips selected").arg(count);
}

bool KXTimecodeTrackWizard::wizardShouldFinish(KXWizardViewController& wizard)
{
    (void)wizard;
    // A repeated request while the warning is open or the worker runs starts nothing new. The
    // answer stays false in every case, because the panel has to remain until closeWizard.
    if (!mRunning && !mWarning)
        showBackupWarning();
    return false;
}

KUSuppressibleAlert KXTimecodeTrackWizard::backupWarningAlert()
{
    KUSuppressibleAlert alert = KUAlertInitializer::alertWithMessageText(
        QStringLiteral("Warning"), QStringLiteral("OK"), QString(), QStringLiteral("Cancel"), dontShowWarningKey,
        QStringLiteral("You are about to change files in place. This wizard will not copy your files before modifying "
                       "them.\n\nPlease make sure you have backups of your files."));
    alert.alert.style = KPAlertStyle::Warning;
    return alert;
}

KPAlert KXTimecodeTrackWizard::failureAlert(const QList<Failure>& failures, qsizetype total)
{
    KPAlert alert;
    alert.messageText = failureMessage(failures.size(), total);
    alert.informativeText = failureList(failures);
    alert.buttons = {QStringLiteral("OK")};
    alert.style = KPAlertStyle::Warning;
    return alert;
}

void KXTimecodeTrackWizard::showBackupWarning()
{
    // The operator's earlier choice to hide the warning counts as "OK", so the work starts
    // straight away and mWarning stays empty.
    if (KPUserDefaults::standardUserDefaults().boolForKey(dontShowWarningKey)) {
        finish();
        return;
    }
    mWarning = std::make_unique<KUSuppressibleAlert>(backupWarningAlert());
    // The callback holds a strong reference, so the wizard is still there when the alert is
    // answered.
    const auto self = std::static_pointer_cast<KXTimecodeTrackWizard>(shared_from_this());
    KPPresenter::shared().presentAlert(mWarning->alert, mPanel ? mPanel->panel() : nullptr,
                                       [self](int response) { self->alertDidEnd(response); });
}

void KXTimecodeTrackWizard::alertDidEnd(int returnCode)
{
    // The check box's binding has stored its state; the alert is done with.
    mWarning.reset();
    // "OK" is the first button. After any other answer the panel stays open with its step, and
    // since mWarning is empty again the operator can change the choice and finish once more.
    if (returnCode == KPAlertFirstButtonReturn)
        finish();
}

KXTimecodeTrackWizard::Item KXTimecodeTrackWizard::itemForResource(const KXVideoResourceRef& resource)
{
    // Runs before the worker starts, so the worker handles plain values and no library objects.
    // Whatever is missing stays unset in the item and is turned into a reason by
    // writeTimecodeTrack; a null resource, for example, leaves the path empty.
    Item item;
    if (!resource)
        return item;
    item.path = resource->absolutePath();
    const auto clip = std::dynamic_pointer_cast<KXVideoClip>(resource->owner());
    if (!clip)
        return item;
    item.clipName = clip->name();
    item.comment = clip->comment();
    if (const KXTimecodeRangeRef range = clip->timecodeRange()) {
        // The library's rate as the track's 32-bit rate.
        if (range->fps())
            item.fps = double(float(*range->fps()));
        item.drop = range->dropFlag().value_or(false);
        item.startFrame = range->startFrame();
        item.reelName = range->reelName();
    }
    return item;
}

KPError KXTimecodeTrackWizard::writeTimecodeTrack(const Item& item)
{
    if (item.path.isEmpty())
        return KVLError::errorWithCode(11, QStringLiteral("The clip has no media file"));
    // A rate or start frame that is unset is an error, but a start frame of 0 is a valid value,
    // since the test asks whether the optional holds something.
    if (!item.fps || !item.startFrame)
        return KVLError::errorWithCode(12, QStringLiteral("The clip has no timecode"));
    // Each stage runs only if the one before gave no error. Values that fail the check therefore
    // leave the file untouched, and the first error is the one returned.
    KPError error = KVTimecodeTrack::checkValues(*item.fps, item.drop, *item.startFrame);
    if (!error)
        error = KVTimecodeTrack::addTimecodeTrack(item.path, *item.fps, item.drop, *item.startFrame, item.reelName, true,
                                                  item.comment, true);
    if (!error)
        error = KVTimecodeTrack::verifyTimecodeTrack(item.path, *item.fps, item.drop, *item.startFrame, item.reelName);
    return error;
}

void KXTimecodeTrackWizard::finish()
{
    // A running worker must not be replaced: assigning to a std::thread that is still joinable
    // ends the program. workDidEnd joins it before it clears mRunning.
    if (mRunning || !mResourceStep)
        return;
    QList<Item> items;
    for (const auto& resource :
         kxObjectsOfOutput<KXVideoResource>(mResourceStep->output(), KXVideoResourceSelectionWizardStep::videoResourcesKey))
        items.append(itemForResource(resource));
    // The total counts the chosen files, including those without a usable path or timecode, and
    // those left over after a stop.
    const qsizetype total = items.size();

    mFailures.clear();
    // Cleared before the thread starts, or a stop from an earlier run would end this one before
    // its first file.
    mStopRequested = false;
    mRunning = true;
    QWidget* window = mPanel ? mPanel->panel() : nullptr;
    mProgressPanel = KUProgressPanel::progressPanel(window);
    if (mProgressPanel) {
        mProgressPanel->setMessageText(QStringLiteral("Adding timecode tracks"));
        mProgressPanel->setInformativeText(QStringLiteral("Processing 0 of %1 files").arg(total));
        mStopButton = mProgressPanel->addButton(QStringLiteral("Stop"));
        // The button's connection holds a weak reference, so it does not keep the wizard alive; a
        // click after the wizard has gone does nothing.
        const auto weak =
            std::weak_ptr<KXTimecodeTrackWizard>(std::static_pointer_cast<KXTimecodeTrackWizard>(shared_from_this()));
        QObject::connect(mStopButton, &QPushButton::clicked, mStopButton, [weak] {
            if (const auto self = weak.lock())
                self->stop();
        });
        KPPresenter::shared().beginSheet(mProgressPanel, window, [](int) {});
    }

    const auto self = std::static_pointer_cast<KXTimecodeTrackWizard>(shared_from_this());
    // The worker owns copies of the items and a strong reference to the wizard. It collects
    // failures in its own list and leaves mFailures and the widgets to the main thread, so these
    // need no lock.
    mWorker = std::thread([self, items, total] {
        QList<Failure> failures;
        qsizetype index = 0;
        for (const Item& item : items) {
            // A file is never stopped half-way: the request is looked at between files.
            if (self->mStopRequested)
                break;
            ++index;
            // The index goes up before the post, so the first of 4 files shows "Processing 1 of 4
            // files" while it is being written. The panel is tested on the main thread, as it may
            // be gone by then.
            kxOnMainThread([self, index, total] {
                if (self->mProgressPanel)
                    self->mProgressPanel->setInformativeText(QStringLiteral("Processing %1 of %2 files").arg(index).arg(total));
            });
            const KPError error = writeTimecodeTrack(item);
            // A failed file does not end the loop. The failure reason is preferred for the report,
            // with the general description in its place when the reason is empty.
            if (error)
                failures.append({item.path, error.localizedFailureReason().isEmpty() ? error.localizedDescription()
                                                                                     : error.localizedFailureReason()});
        }
        kxOnMainThread([self, failures, total] {
            self->mFailures = failures;
            self->workDidEnd(total);
        });
    });
}

void KXTimecodeTrackWizard::stop()
{
    mStopRequested = true;
    // The button is greyed at once, although the file in progress is still written and read back.
    if (mStopButton)
        mStopButton->setEnabled(false);
}

void KXTimecodeTrackWizard::workDidEnd(qsizetype total)
{
    // The worker posted this call as its last step, so the join is short.
    if (mWorker.joinable())
        mWorker.join();
    mRunning = false;
    if (mProgressPanel) {
        KPPresenter::shared().endSheet(mProgressPanel, KPModalResponseOK);
        mProgressPanel->hide();
        mProgressPanel->deleteLater();
    }
    // The pointers are emptied now because deleteLater removes the panel only later; until then
    // they would still point to a panel that is done with.
    mProgressPanel.clear();
    mStopButton.clear();
    const auto self = std::static_pointer_cast<KXTimecodeTrackWizard>(shared_from_this());
    if (mFailures.isEmpty()) {
        // With no failures, also after a stop or with no files chosen, the panel closes without a
        // report. The timer lets this call return first and keeps the wizard alive until then.
        QTimer::singleShot(30, qApp, [self] { self->closeWizard(); });
        return;
    }
    // The panel closes once the alert, which it holds, has ended.
    KPPresenter::shared().presentAlert(failureAlert(mFailures, total), mPanel ? mPanel->panel() : nullptr,
                                       [self](int) { QTimer::singleShot(0, qApp, [self] { self->closeWizard(); }); });
}

void KXTimecodeTrackWizard::closeWizard()
{
    if (mPanel)
        mPanel->finish();
}

QString KXTimecodeTrackWizard::failureMessage(qsizetype failed, qsizetype total)
{
    return QStringLiteral("Timecode tracks were not added to %1 of %2 files").arg(failed).arg(total);
}

QString KXTimecodeTrackWizard::failureList(const QList<Failure>& failures)
{
    QStringList lines;
    for (const Failure& failure : failures)
        lines.append(QStringLiteral("%1: %2").arg(failure.path, failure.reason));
    return lines.join(QLatin1Char('\n'));
}
