#pragma once

#include "platform/ui/KPViewController.h"

#include <QVariantMap>
#include <memory>

class KPPopover;
class KXWizardStepLogPopoverViewController;

// The optional operations of a step; a step answers through respondsToStepOperation() which it
// implements, and the engine sends only those.
enum class KXWizardStepOperation { BecomeActive, ResignActive, DidBecomeActive };

// The base of every wizard step: its view (the layout named by nibName()), the output it
// publishes for the wizard and the fields the engine follows. "nextButtonTitle",
// "finishButtonTitle", "previousButtonTitle", "output", "isSkippable", "skip" and
// "canProceedToNextStep" announce their changes (only real changes).
class KXWizardStepController : public KPViewController
{
    KP_OBJECT(KXWizardStepController)

public:
    static inline const QString nextButtonTitleKey = QStringLiteral("nextButtonTitle");
    static inline const QString finishButtonTitleKey = QStringLiteral("finishButtonTitle");
    static inline const QString previousButtonTitleKey = QStringLiteral("previousButtonTitle");
    static inline const QString outputKey = QStringLiteral("output");
    static inline const QString isSkippableKey = QStringLiteral("isSkippable");
    static inline const QString skipKey = QStringLiteral("skip");
    static inline const QString canProceedToNextStepKey = QStringLiteral("canProceedToNextStep");

    KXWizardStepController();
    ~KXWizardStepController() override;

    virtual bool respondsToStepOperation(KXWizardStepOperation operation) const;
    virtual void becomeActive() {}
    virtual void resignActive() {}
    virtual void didBecomeActive() {}

    QString nextButtonTitle() const { return mNextButtonTitle; }
    void setNextButtonTitle(const QString& title);
    QString finishButtonTitle() const { return mFinishButtonTitle; }
    void setFinishButtonTitle(const QString& title);
    QString previousButtonTitle() const { return mPreviousButtonTitle; }
    void setPreviousButtonTitle(const QString& title);
    // Virtual: a step may compute its output when it is read.
    virtual QVariantMap output() const { return mOutput; }
    void setOutput(const QVariantMap& output);

    bool isSkippable() const { return mIsSkippable; }
    void setIsSkippable(bool skippable);
    bool skip() const { return mSkip; }
    void setSkip(bool skip);
    bool canProceedToNextStep() const { return mCanProceedToNextStep; }
    void setCanProceedToNextStep(bool canProceed);

    // Opens the log popover at the sender's right-hand edge, or closes it when it is shown.
    void showLogPopover(QWidget* sender);
    // The popover's text; empty in the base.
    virtual QString detailedLogText() const { return QString(); }
    KPPopover* logPopover() const { return mLogPopover.get(); }

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

protected:
    // Keeps the output without announcing it, for a step that announces its changes itself.
    void storeOutput(const QVariantMap& output) const { mOutput = output; }

private:
    template <typename T> void setField(const QString& key, T& field, const T& value);

    QString mNextButtonTitle;
    QString mFinishButtonTitle;
    QString mPreviousButtonTitle;
    mutable QVariantMap mOutput;
    bool mIsSkippable = false;
    bool mSkip = false;
    bool mCanProceedToNextStep = true;
    std::shared_ptr<KXWizardStepLogPopoverViewController> mLogPopoverContent;
    std::unique_ptr<KPPopover> mLogPopover;
};

using KXWizardStepControllerRef = std::shared_ptr<KXWizardStepController>;
