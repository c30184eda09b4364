#pragma once

#include "app/wizards/KXWizardProgressPanelDelegate.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPResponder.h"
#include "ui/kit/KIHelpButton.h"

#include <QColor>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

class KXWizardDelegate;
class KXWizardStepController;
class QAbstractButton;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

// The engine every multi-step task runs in: an ordered list of steps, one shown at a time in the
// step container of the layout "KXWizardView", the header (title, subtitle, a tinted title box)
// and the help, skip, back and next/finish buttons, driven by the delegate (the concrete wizard).
// It has no window: the panel and sheet shells derive from it.
//
// Nothing here runs a nested event loop. A shown wizard, its delegate and its engine stay alive
// in the registry of open wizards until its panel has closed and, if it handed over operations,
// the progress sheet has reported their end; the closed handlers run then.
class KXWizardViewController : public QObject, public KPResponder, public KXWizardProgressPanelDelegate
{
    KP_OBJECT(KXWizardViewController)

public:
    static inline const QString skipStepKey = QStringLiteral("skipStep");
    static inline const QString currentStepControllerKey = QStringLiteral("currentStepController");
    static inline const QString currentStepIndexKey = QStringLiteral("currentStepIndex");
    static inline const QString titleKey = QStringLiteral("title");
    static inline const QString subTitleKey = QStringLiteral("subTitle");

    // The layout loaded; none when it cannot be loaded.
    static std::shared_ptr<KXWizardViewController> create();
    KXWizardViewController();
    ~KXWizardViewController() override;

    void addStepController(const std::shared_ptr<KXWizardStepController>& step);
    virtual void previousStep(QObject* sender = nullptr);
    virtual void nextStep(QObject* sender = nullptr);

    virtual void updateTitles();
    virtual void updateView();
    virtual void updateButtons();
    void updateButtonEnablement();
    virtual void finish();
    void modalProgressPanelControllerDidFinish(KXWizardProgressPanelController* panel) override;

    bool skipStep() const;
    void setSkipStep(bool skip);

    virtual void finishWizard();
    virtual void cleanupWizzard();

    // Not owned; cleared by cleanupWizzard(). While the wizard is open the engine keeps it.
    std::shared_ptr<KXWizardDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<KXWizardDelegate>& delegate) { mDelegate = delegate; }

    KXWizardProgressPanelController* progressPanelController() const { return mProgressPanelController.get(); }
    KXWizardStepController* currentStepController() const { return mCurrentStepController.get(); }
    quint64 currentStepIndex() const { return mCurrentStepIndex; }
    const std::vector<std::shared_ptr<KXWizardStepController>>& steps() const { return mSteps; }
    QString title() const { return mTitle; }
    void setTitle(const QString& title);
    QString subTitle() const { return mSubTitle; }
    void setSubTitle(const QString& subTitle);
    QUrl helpButtonURL() const { return mHelpButtonURL; }
    void setHelpButtonURL(const QUrl& url) { mHelpButtonURL = url; }
    // The title box's fill colour.
    QColor titleBoxColor() const;

    QWidget* view() const { return mView; }
    QWidget* headerView() const { return mHeaderView; }
    QWidget* stepView() const { return mStepView; }
    QWidget* footerView() const { return mFooterView; }
    QWidget* titleBox() const { return mTitleBox; }
    QLabel* titleTextField() const { return mTitleTextField; }
    QLabel* subTitleTextField() const { return mSubTitleTextField; }
    KIHelpButton* helpButton() const { return mHelpButton; }
    QAbstractButton* skipButton() const { return mSkipButton; }
    QPushButton* nextButton() const { return mNextButton; }
    QPushButton* previousButton() const { return mPreviousButton; }
    // The footer's busy bar, shown while the wizard works before it can finish (a dry run).
    QProgressBar* busyIndicator() const;
    // Busy: the buttons disabled and the busy bar shown; not busy: both as the step says.
    void setBusy(bool busy);
    bool isBusy() const { return mBusy; }

    // Outlets, set by the layout.
    void setViews(QWidget* view, QWidget* headerView, QWidget* stepView, QWidget* footerView, QWidget* titleBox);
    void setHeaderFields(QLabel* title, QLabel* subTitle);
    void setButtons(KIHelpButton* help, QAbstractButton* skip, QPushButton* previous, QPushButton* next);
    void setBusyIndicator(QProgressBar* indicator);

    // Runs once, when the registry lets the wizard go.
    void addClosedHandler(std::function<void()> handler) { mClosedHandlers.push_back(std::move(handler)); }
    bool isOpen() const { return mRegistered; }
    // The wizards now open (tests and diagnostics).
    static qsizetype openWizardCount();

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

    // The creation steps after construction (create() runs them); false leaves no object.
    virtual bool initialize();

protected:
    template <typename T> static std::shared_ptr<T> createWizard()
    {
        auto wizard = std::make_shared<T>();
        if (!wizard->initialize())
            return nullptr;
        return wizard;
    }
    void sendBecomeActive();
    void sendResignActive();
    // The registry: kept open from show (or from handing over operations) until done.
    void retainWhileOpen();
    void setPanelOpen(bool open);
    void releaseIfDone();

private:
    bool stepToIndex(quint64 index);
    void stepFieldDidChange();

    std::shared_ptr<KXWizardProgressPanelController> mProgressPanelController;
    std::shared_ptr<KXWizardStepController> mCurrentStepController;
    QString mTitle;
    QString mSubTitle;
    QPointer<QWidget> mTitleBox;
    QPointer<QLabel> mTitleTextField;
    QPointer<QLabel> mSubTitleTextField;
    std::vector<std::shared_ptr<KXWizardStepController>> mSteps;
    quint64 mCurrentStepIndex = 0;
    QPointer<QWidget> mView;
    QPointer<QWidget> mHeaderView;
    QPointer<QWidget> mStepView;
    QPointer<QWidget> mFooterView;
    QUrl mHelpButtonURL;
    QPointer<KIHelpButton> mHelpButton;
    QPointer<QAbstractButton> mSkipButton;
    QPointer<QPushButton> mNextButton;
    QPointer<QPushButton> mPreviousButton;
    QPointer<QProgressBar> mBusyIndicator;
    bool mBusy = false;
    std::weak_ptr<KXWizardDelegate> mDelegate;

    std::vector<KPKeyValueObservation> mStepObservations;
    bool mRegistered = false;
    bool mPanelOpen = false;
    std::shared_ptr<KXWizardDelegate> mRetainedDelegate;
    std::vector<std::function<void()>> mClosedHandlers;
};
