/*
 * Answers a wizard's questions from preset fields and appends the calls to a shared log, so that a
 * test can compare their order with the one it expects. Titles, subtitles and help links carry the
 * wizard's current step index, which shows the step it stood on when it asked. Operations append
 * to the log under a mutex, and kxWizardWaitFor turns the event loop until a test's condition
 * holds.
 */
#include "app/wizards/tests/KXWizardTestSupport.h"

#include "app/wizards/KXWizardViewController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QThread>

QString KXRecordingWizardDelegate::wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController*)
{
    if (logsTitles)
        mLog.add(QStringLiteral("titleForStep"));
    return QStringLiteral("Title %1").arg(wizard.currentStepIndex());
}

QString KXRecordingWizardDelegate::wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController*)
{
    if (logsTitles)
        mLog.add(QStringLiteral("subTitleForStep"));
    return QStringLiteral("Subtitle %1").arg(wizard.currentStepIndex());
}

QString KXRecordingWizardDelegate::wizardSkipButtonTitleForStep(KXWizardViewController&, KXWizardStepController*)
{
    if (logsTitles)
        mLog.add(QStringLiteral("skipButtonTitleForStep"));
    return QStringLiteral("Skip this");
}

QUrl KXRecordingWizardDelegate::wizardHelpButtonUrlForStep(KXWizardViewController& wizard, KXWizardStepController*)
{
    if (logsTitles)
        mLog.add(QStringLiteral("helpButtonUrlForStep"));
    return QUrl(QStringLiteral("https://help.example.invalid/step%1").arg(wizard.currentStepIndex()));
}

bool KXRecordingWizardDelegate::wizardShouldStepToIndex(KXWizardViewController&, quint64& index)
{
    // Logged before the rewrite, so the text holds the index the wizard asked for. With rewrites
    // {2: 3}, a request for 2 logs "shouldStepToIndex:2" and hands back 3 through the reference,
    // even when shouldStep is false.
    mLog.add(QStringLiteral("shouldStepToIndex:%1").arg(index));
    index = rewrites.value(index, index);
    return shouldStep;
}

void KXRecordingWizardDelegate::wizardWillStepToIndex(KXWizardViewController&, quint64 index)
{
    mLog.add(QStringLiteral("willStepToIndex:%1").arg(index));
}

bool KXRecordingWizardDelegate::wizardShouldFinish(KXWizardViewController&)
{
    mLog.add(QStringLiteral("shouldFinish"));
    return shouldFinish;
}

QList<KPOperationRef> KXRecordingWizardDelegate::modalOperations()
{
    mLog.add(QStringLiteral("modalOperations"));
    return operations;
}

void KXRecordingWizardDelegate::wizardDidFinish(KXWizardViewController&)
{
    mLog.add(QStringLiteral("didFinish"));
}

void KXRecordingWizardDelegate::wizardWillClose(KXWizardViewController&)
{
    mLog.add(QStringLiteral("willClose"));
}

bool KXRecordingWizardDelegate::wizardShouldAnimateToJobsOnClose(KXWizardViewController&)
{
    mLog.add(QStringLiteral("shouldAnimateToJobsOnClose"));
    return true;
}

KXRecordingWizardStep::KXRecordingWizardStep(KXWizardCallLog& log, QString name) : mLog(log), mName(std::move(name))
{
    // Reads the member, since the parameter was moved from in the initializer list.
    setView(new QLabel(mName));
}

void KXRecordingOperation::main()
{
    // Runs before the lock is taken: a hook that blocks here doesn't keep other holders of the
    // mutex from logging.
    if (beforeEnd)
        beforeEnd();
    std::lock_guard<std::mutex> lock(*mLogMutex);
    mLog.add(mName + QStringLiteral(".ran"));
}

bool kxWizardWaitFor(const std::function<bool()>& condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // Tested only after the condition has failed, so a condition that already holds succeeds
        // even with a limit of 0.
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}
