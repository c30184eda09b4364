/*
 * Doubles for testing a wizard: a delegate, steps and operations that write what happens to them
 * into one KXWizardCallLog. A test creates the log first, hands it to each double, sets the
 * delegate's public fields to choose its answers, drives the wizard and then compares the texts
 * from take(). The doubles keep references to the log, so it must outlive them. Operations also
 * share a mutex supplied by the test, which guards their appends.
 */
#pragma once

#include "app/wizards/KXWizardDelegate.h"
#include "app/wizards/KXWizardStepController.h"
#include "platform/core/KPOperation.h"

#include <QSet>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <mutex>

class KXWizardViewController;

// The calls of a wizard's delegate and steps, in order, as texts ("shouldStepToIndex:2",
// "step1.becomeActive").
struct KXWizardCallLog
{
    QStringList calls;
    void add(const QString& call) { calls.append(call); }
    // Empties the log as it returns it, so each check sees only the calls since the previous
    // take().
    QStringList take()
    {
        QStringList taken = calls;
        calls.clear();
        return taken;
    }
};

// A delegate that answers the optional operations it is told to and logs every call.
class KXRecordingWizardDelegate : public KXWizardDelegate
{
public:
    explicit KXRecordingWizardDelegate(KXWizardCallLog& log) : mLog(log) {}

    // Read only by respondsToWizardOperation(). Taking an entry out makes the delegate deny that
    // operation, but the method itself still logs and answers if it is called.
    QSet<KXWizardDelegateOperation> implemented = {KXWizardDelegateOperation::SkipButtonTitleForStep,
                                                   KXWizardDelegateOperation::HelpButtonUrlForStep,
                                                   KXWizardDelegateOperation::ShouldStepToIndex,
                                                   KXWizardDelegateOperation::WillStepToIndex,
                                                   KXWizardDelegateOperation::ShouldFinish,
                                                   KXWizardDelegateOperation::ModalOperations,
                                                   KXWizardDelegateOperation::DidFinish,
                                                   KXWizardDelegateOperation::WillClose,
                                                   KXWizardDelegateOperation::ShouldAnimateToJobsOnClose};
    // False keeps the title, subtitle, skip button and help link queries out of the log; their
    // answers stay the same. Useful where a test looks only at the order of stepping and closing.
    bool logsTitles = true;
    // The answer to wizardShouldStepToIndex(); false refuses the step.
    bool shouldStep = true;
    bool shouldFinish = true;
    // Target index -> rewritten index.
    QHash<quint64, quint64> rewrites;
    // Returned as they are by modalOperations(); empty unless a test fills it.
    QList<KPOperationRef> operations;

    bool respondsToWizardOperation(KXWizardDelegateOperation operation) const override
    {
        return implemented.contains(operation);
    }
    QString wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    QString wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    QString wizardSkipButtonTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    QUrl wizardHelpButtonUrlForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    bool wizardShouldStepToIndex(KXWizardViewController& wizard, quint64& index) override;
    void wizardWillStepToIndex(KXWizardViewController& wizard, quint64 index) override;
    bool wizardShouldFinish(KXWizardViewController& wizard) override;
    QList<KPOperationRef> modalOperations() override;
    void wizardDidFinish(KXWizardViewController& wizard) override;
    void wizardWillClose(KXWizardViewController& wizard) override;
    bool wizardShouldAnimateToJobsOnClose(KXWizardViewController& wizard) override;

private:
    KXWizardCallLog& mLog;
};

// A step that logs its activations under its name, with a plain view of its own.
class KXRecordingWizardStep : public KXWizardStepController
{
    KP_OBJECT(KXRecordingWizardStep)
public:
    KXRecordingWizardStep(KXWizardCallLog& log, QString name);
    // Claims every step operation, so the activation methods below are never left out for want of
    // a positive answer here.
    bool respondsToStepOperation(KXWizardStepOperation) const override { return true; }
    void becomeActive() override { mLog.add(mName + QStringLiteral(".becomeActive")); }
    void resignActive() override { mLog.add(mName + QStringLiteral(".resignActive")); }
    void didBecomeActive() override { mLog.add(mName + QStringLiteral(".didBecomeActive")); }
    // Empty until a test calls setDetailedLogText().
    QString detailedLogText() const override { return mLogText; }
    void setDetailedLogText(const QString& text) { mLogText = text; }

private:
    KXWizardCallLog& mLog;
    QString mName;
    QString mLogText;
};

// An operation that logs its run; it may wait for a release first.
class KXRecordingOperation : public KPOperation
{
public:
    // The mutex is borrowed and main() locks it unconditionally, so it must not be null and must
    // outlive the operation. Operations that write to the same log need the same mutex.
    KXRecordingOperation(KXWizardCallLog& log, QString name, std::mutex* logMutex)
        : mLog(log), mName(std::move(name)), mLogMutex(logMutex)
    {
    }
    void main() override;
    // Called by main() before it logs; an empty function is skipped. Set it before the operation
    // starts, as main() reads it without a lock.
    std::function<void()> beforeEnd;

private:
    KXWizardCallLog& mLog;
    QString mName;
    std::mutex* mLogMutex;
};

// Processes events until the condition holds or the time is up; true when it holds.
bool kxWizardWaitFor(const std::function<bool()>& condition, int milliseconds = 5000);
