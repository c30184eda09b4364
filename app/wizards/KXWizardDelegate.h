#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <memory>

class KPOperation;
class KXWizardStepController;
class KXWizardViewController;

// The optional operations of the wizard delegate. A delegate answers through
// respondsToWizardOperation() which of them it implements; the engine calls only those.
enum class KXWizardDelegateOperation {
    SkipButtonTitleForStep,
    HelpButtonUrlForStep,
    ShouldStepToIndex,
    WillStepToIndex,
    ShouldFinish,
    ModalOperations,
    DidFinish,
    WillClose,
    ShouldAnimateToJobsOnClose,
};

// The concrete wizard, as its engine sees it: titles, vetoes and redirections of step changes,
// the veto of finishing and the operations that run when the wizard finishes.
class KXWizardDelegate
{
public:
    virtual ~KXWizardDelegate() = default;

    virtual bool respondsToWizardOperation(KXWizardDelegateOperation operation) const
    {
        (void)operation;
        return false;
    }

    virtual QString wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) = 0;
    virtual QString wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) = 0;

    virtual QString wizardSkipButtonTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step)
    {
        (void)wizard;
        (void)step;
        return {};
    }
    virtual QUrl wizardHelpButtonUrlForStep(KXWizardViewController& wizard, KXWizardStepController* step)
    {
        (void)wizard;
        (void)step;
        return {};
    }
    // May rewrite the index (to pass over a step in the direction of travel); false cancels.
    virtual bool wizardShouldStepToIndex(KXWizardViewController& wizard, quint64& index)
    {
        (void)wizard;
        (void)index;
        return true;
    }
    virtual void wizardWillStepToIndex(KXWizardViewController& wizard, quint64 index)
    {
        (void)wizard;
        (void)index;
    }
    virtual bool wizardShouldFinish(KXWizardViewController& wizard)
    {
        (void)wizard;
        return true;
    }
    virtual QList<std::shared_ptr<KPOperation>> modalOperations() { return {}; }
    virtual void wizardDidFinish(KXWizardViewController& wizard) { (void)wizard; }
    virtual void wizardWillClose(KXWizardViewController& wizard) { (void)wizard; }
    virtual bool wizardShouldAnimateToJobsOnClose(KXWizardViewController& wizard)
    {
        (void)wizard;
        return false;
    }
};
