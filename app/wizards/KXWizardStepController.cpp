/*
 * Holds the titles, flags and output that a wizard step publishes and announces their changes to
 * observers. The setters and setValueForKey() all end in setField(), which drops values equal to
 * the stored one, so observers are not woken for nothing. Separately, a popover with the step's
 * log is built on first use and then kept.
 */
#include "app/wizards/KXWizardStepController.h"

#include "app/ingest/KXWizardStepLogPopoverViewController.h"
#include "platform/ui/KPPopover.h"

#include <QWidget>

KXWizardStepController::KXWizardStepController()
    : mNextButtonTitle(QStringLiteral("Continue")), mFinishButtonTitle(QStringLiteral("Finish")),
      mPreviousButtonTitle(QStringLiteral("Go Back"))
{
}

// Defined here because the header only declares the popover types, and destroying the owned
// popover needs the complete type.
KXWizardStepController::~KXWizardStepController() = default;

bool KXWizardStepController::respondsToStepOperation(KXWizardStepOperation operation) const
{
    (void)operation;
    // A derived step that implements one of the optional operations must override this as well, or
    // the engine will not send it.
    return false;
}

template <typename T> void KXWizardStepController::setField(const QString& key, T& field, const T& value)
{
    if (field == value)
        return;
    // The assignment runs inside the call, so that the announcement can enclose the change.
    changeValueForKey(key, [&] { field = value; });
}

void KXWizardStepController::setNextButtonTitle(const QString& title)
{
    setField(nextButtonTitleKey, mNextButtonTitle, title);
}

void KXWizardStepController::setFinishButtonTitle(const QString& title)
{
    setField(finishButtonTitleKey, mFinishButtonTitle, title);
}

void KXWizardStepController::setPreviousButtonTitle(const QString& title)
{
    setField(previousButtonTitleKey, mPreviousButtonTitle, title);
}

void KXWizardStepController::setOutput(const QVariantMap& output)
{
    // Compared with the stored map, not with output(). A map already kept through storeOutput() is
    // therefore not announced when it is set again here.
    setField(outputKey, mOutput, output);
}

void KXWizardStepController::setIsSkippable(bool skippable)
{
    setField(isSkippableKey, mIsSkippable, skippable);
}

void KXWizardStepController::setSkip(bool skip)
{
    setField(skipKey, mSkip, skip);
}

void KXWizardStepController::setCanProceedToNextStep(bool canProceed)
{
    setField(canProceedToNextStepKey, mCanProceedToNextStep, canProceed);
}

void KXWizardStepController::showLogPopover(QWidget* sender)
{
    if (!mLogPopover) {
        mLogPopoverContent = std::make_shared<KXWizardStepLogPopoverViewController>();
        mLogPopover = std::make_unique<KPPopover>();
        // The popover gets a raw pointer; the content is declared before it in the class and so
        // outlives it on destruction.
        mLogPopover->setContentViewController(mLogPopoverContent.get());
    }
    if (mLogPopover->isShown()) {
        mLogPopover->performClose();
        return;
    }
    // Fetched at each opening, so the text is as current as detailedLogText() makes it, but it
    // does not follow later changes while shown.
    mLogPopoverContent->setLogText(detailedLogText());
    mLogPopoverContent->setPopover(mLogPopover.get());
    mLogPopover->showRelativeToRect(sender ? sender->rect() : QRect(), sender, KPPopover::Edge::Right);
}

QVariant KXWizardStepController::valueForKey(const QString& key) const
{
    if (key == nextButtonTitleKey)
        return mNextButtonTitle;
    if (key == finishButtonTitleKey)
        return mFinishButtonTitle;
    if (key == previousButtonTitleKey)
        return mPreviousButtonTitle;
    if (key == outputKey)
        return output();
    if (key == isSkippableKey)
        return mIsSkippable;
    if (key == skipKey)
        return mSkip;
    if (key == canProceedToNextStepKey)
        return mCanProceedToNextStep;
    return KPViewController::valueForKey(key);
}

void KXWizardStepController::setValueForKey(const QVariant& value, const QString& key)
{
    // Uses the setters, so writing by key announces changes too. A value that cannot be converted
    // becomes the type's default: an invalid one turns canProceedToNextStep to false and a title
    // to an empty string.
    if (key == nextButtonTitleKey)
        setNextButtonTitle(value.toString());
    else if (key == finishButtonTitleKey)
        setFinishButtonTitle(value.toString());
    else if (key == previousButtonTitleKey)
        setPreviousButtonTitle(value.toString());
    else if (key == outputKey)
        setOutput(value.toMap());
    else if (key == isSkippableKey)
        setIsSkippable(value.toBool());
    else if (key == skipKey)
        setSkip(value.toBool());
    else if (key == canProceedToNextStepKey)
        setCanProceedToNextStep(value.toBool());
    else
        KPViewController::setValueForKey(value, key);
}
