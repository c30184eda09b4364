/*
 * Drives a wizard from its first step to its release. initialize() loads a layout whose builder
 * makes the widgets and hands them back through the setters; the buttons then call nextStep() and
 * previousStep(), which both go through stepToIndex(). Changes in a step's observed fields come
 * back as a redraw of buttons and titles. At the last step finish() queues the delegate's
 * operations and a progress panel follows them; its report, or the lack of operations, leads to
 * finishWizard() and releaseIfDone(). The controller must be held by a shared_ptr, because the
 * registry of open wizards takes a share of it.
 */
#include "app/wizards/KXWizardViewController.h"

#include "app/wizards/KXWizardDelegate.h"
#include "app/wizards/KXWizardProgressPanelController.h"
#include "app/wizards/KXWizardStepController.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPOperation.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/KPPerform.h"
#include "platform/ui/KPLayouts.h"
#include "ui/kit/KIHelpButton.h"

#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// updateTitles() picks between these two by skipStep(), so the header tint follows the current
// step's skip flag.
const QColor kKXSkippedTitleBoxColor = QColor::fromRgbF(1.0f, 0.658f, 0.648f, 1.0f);
const QColor kKXTitleBoxColor = QColor::fromRgbF(0.933f, 0.961f, 0.961f, 1.0f);

// Strong references: an entry keeps its wizard alive with no other owner. retainWhileOpen()
// appends and releaseIfDone() takes out. The list is a function-local static, so it is made at
// first use and does not depend on the initialization order of other files.
QList<std::shared_ptr<KXWizardViewController>>& kxOpenWizards()
{
    static QList<std::shared_ptr<KXWizardViewController>> wizards;
    return wizards;
}

// The wizard view: the tinted header with title and subtitle, the step container and the
// footer with help, skip, back and next/finish.
QWidget* kxBuildWizardView(KPResponder& owner)
{
    // A layout builder gets just a responder, so an owner of another class yields no view, which
    // initialize() reports as a failure.
    auto* wizard = dynamic_cast<KXWizardViewController*>(&owner);
    if (!wizard)
        return nullptr;
    // Without a parent, the view belongs to the controller, whose destructor deletes it unless a
    // window has done so first.
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("KXWizardView"));
    view->resize(720, 520);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(view);
    header->setObjectName(QStringLiteral("headerView"));
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    auto* titleBox = new QWidget(header);
    titleBox->setObjectName(QStringLiteral("titleBox"));
    titleBox->setAutoFillBackground(true);
    auto* titleLayout = new QVBoxLayout(titleBox);
    titleLayout->setContentsMargins(20, 12, 20, 12);
    auto* title = new QLabel(titleBox);
    title->setObjectName(QStringLiteral("titleTextField"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    // Scaled from the platform's own label font: 10 points become 13.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    title->setFont(titleFont);
    auto* subTitle = new QLabel(titleBox);
    subTitle->setObjectName(QStringLiteral("subTitleTextField"));
    subTitle->setWordWrap(true);
    titleLayout->addWidget(title);
    titleLayout->addWidget(subTitle);
    headerLayout->addWidget(titleBox);
    layout->addWidget(header);

    auto* stepView = new QWidget(view);
    stepView->setObjectName(QStringLiteral("stepView"));
    auto* stepLayout = new QVBoxLayout(stepView);
    stepLayout->setContentsMargins(0, 0, 0, 0);
    // Stretch 1 gives the step container the spare height; header and footer keep their own.
    layout->addWidget(stepView, 1);

    auto* footer = new QWidget(view);
    footer->setObjectName(QStringLiteral("footerView"));
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(16, 10, 16, 12);
    auto* help = new KIHelpButton(footer);
    help->setObjectName(QStringLiteral("helpButton"));
    auto* skip = new QCheckBox(QStringLiteral("Skip"), footer);
    skip->setObjectName(QStringLiteral("skipButton"));
    auto* previous = new QPushButton(footer);
    previous->setObjectName(QStringLiteral("previousButton"));
    // In a dialog a push button is auto-default, so Return would press Back whenever it had the
    // focus. With this off, Return stays with the next button.
    previous->setAutoDefault(false);
    auto* next = new QPushButton(footer);
    next->setObjectName(QStringLiteral("nextButton"));
    next->setDefault(true);
    footerLayout->addWidget(help);
    footerLayout->addWidget(skip);
    auto* busy = new QProgressBar(footer);
    busy->setObjectName(QStringLiteral("busyIndicator"));
    // An empty range makes Qt draw an endless busy animation instead of a percentage. The bar
    // stays hidden until setBusy(true).
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setMaximumWidth(120);
    busy->hide();
    footerLayout->addWidget(busy);
    footerLayout->addStretch(1);
    footerLayout->addWidget(previous);
    footerLayout->addWidget(next);
    layout->addWidget(footer);

    // The setters store what later code works on, mView above all: initialize() fails if it is
    // still null after loading.
    wizard->setViews(view, header, stepView, footer, titleBox);
    wizard->setHeaderFields(title, subTitle);
    wizard->setButtons(help, skip, previous, next);
    wizard->setBusyIndicator(busy);
    // The wizard is the context object of these connections, so they end with it and the captured
    // raw pointer is not used afterwards. The calls are virtual and reach a shell's override. The
    // skip box is connected by clicked, which setChecked() does not emit, so updateButtons() can
    // set it without a loop.
    QObject::connect(previous, &QPushButton::clicked, wizard, [wizard] { wizard->previousStep(); });
    QObject::connect(next, &QPushButton::clicked, wizard, [wizard] { wizard->nextStep(); });
    // The skip button shows and sets skipStep; the engine never sets it itself.
    QObject::connect(skip, &QCheckBox::clicked, wizard, [wizard](bool checked) { wizard->setSkipStep(checked); });
    return view;
}

// Registers the builder at program start, under the name initialize() asks for; the two strings
// must stay equal.
const KPLayoutRegistration kKXWizardViewLayout("KXWizardView", kxBuildWizardView);

// True also means the delegate is not null, so callers may use it without a further check. No
// delegate counts as one that implements nothing.
bool kxResponds(const std::shared_ptr<KXWizardDelegate>& delegate, KXWizardDelegateOperation operation)
{
    return delegate && delegate->respondsToWizardOperation(operation);
}
} // namespace

// Null when initialize() fails; callers must check.
std::shared_ptr<KXWizardViewController> KXWizardViewController::create()
{
    return createWizard<KXWizardViewController>();
}

// Leaves a controller without widgets until initialize() has run. That call is virtual, and from a
// constructor it would not reach a derived class.
KXWizardViewController::KXWizardViewController() = default;

// The observations go first, since their callbacks capture this and a step may outlive the wizard.
// The view pointer is a QPointer: if a parent has already deleted the view it reads null, and
// deleting null does nothing.
KXWizardViewController::~KXWizardViewController()
{
    mStepObservations.clear();
    delete mView.data();
}

bool KXWizardViewController::initialize()
{
    return KPLayouts::load(QStringLiteral("KXWizardView"), *this) != nullptr && mView;
}

// All outlets are kept as QPointers, so they turn null when the widgets die with their window;
// that is why the update methods test each one before use.
void KXWizardViewController::setViews(QWidget* view, QWidget* headerView, QWidget* stepView, QWidget* footerView,
                                      QWidget* titleBox)
{
    mView = view;
    mHeaderView = headerView;
    mStepView = stepView;
    mFooterView = footerView;
    mTitleBox = titleBox;
}

void KXWizardViewController::setHeaderFields(QLabel* title, QLabel* subTitle)
{
    mTitleTextField = title;
    mSubTitleTextField = subTitle;
}

void KXWizardViewController::setButtons(KIHelpButton* help, QAbstractButton* skip, QPushButton* previous, QPushButton* next)
{
    mHelpButton = help;
    mSkipButton = skip;
    mPreviousButton = previous;
    mNextButton = next;
}

// Null is ignored. The first step added becomes current at once, without the delegate being asked
// and without becomeActive() being sent from here.
void KXWizardViewController::addStepController(const std::shared_ptr<KXWizardStepController>& step)
{
    if (!step)
        return;
    mSteps.push_back(step);
    // Each step is observed from the moment it is added, current or not. A change in a step that
    // is not shown merely redraws the current one.
    for (const QString& key : {KXWizardStepController::finishButtonTitleKey, KXWizardStepController::nextButtonTitleKey,
                               KXWizardStepController::canProceedToNextStepKey, KXWizardStepController::skipKey,
                               KXWizardStepController::outputKey}) {
        mStepObservations.push_back(kpObserve(
            step.get(), key, 0, [this](const QString&, KPObject*, const KPKeyValueChange&) { stepFieldDidChange(); }));
    }
    // The index is already 0, so the view and the current controller are all that has to be set.
    if (mSteps.size() == 1) {
        if (mStepView) {
            if (QWidget* stepWidget = step->view()) {
                stepWidget->setGeometry(QRect(QPoint(0, 0), mStepView->size()));
                mStepView->layout()->addWidget(stepWidget);
                stepWidget->show();
            }
        }
        changeValueForKey(currentStepControllerKey, [&] { mCurrentStepController = step; });
    }
    // Needed after each addition, because the button title depends on the count: a lone step shows
    // its finish title, and once a second is added the first shows its next title.
    updateButtons();
    updateTitles();
}

// One handler for all observed keys: skip alters both the check box and the header tint, so both
// halves are redrawn whatever changed.
void KXWizardViewController::stepFieldDidChange()
{
    updateButtons();
    updateTitles();
}

// Acts on mCurrentStepController, so stepToIndex() must call it after the switch and
// sendResignActive() before it.
void KXWizardViewController::sendBecomeActive()
{
    if (mCurrentStepController && mCurrentStepController->respondsToStepOperation(KXWizardStepOperation::BecomeActive))
        mCurrentStepController->becomeActive();
}

void KXWizardViewController::sendResignActive()
{
    if (mCurrentStepController && mCurrentStepController->respondsToStepOperation(KXWizardStepOperation::ResignActive))
        mCurrentStepController->resignActive();
}

// Returns false with nothing changed if the delegate refuses or the index is out of range. The
// range is tested after the delegate's answer, since the delegate may rewrite the index.
bool KXWizardViewController::stepToIndex(quint64 index)
{
    std::shared_ptr<KXWizardDelegate> delegate = this->delegate();
    if (kxResponds(delegate, KXWizardDelegateOperation::ShouldStepToIndex) && !delegate->wizardShouldStepToIndex(*this, index))
        return false;
    // A rewritten index that names no step is refused like a NO: nothing changes.
    if (index >= mSteps.size())
        return false;
    // Sent once no refusal is possible any more, so a delegate may rely on the step following.
    if (kxResponds(delegate, KXWizardDelegateOperation::WillStepToIndex))
        delegate->wizardWillStepToIndex(*this, index);
    sendResignActive();
    // Index and controller are announced as two separate changes, the index first. An observer
    // told of the index may therefore still find the old step controller.
    willChangeValueForKey(currentStepIndexKey);
    mCurrentStepIndex = index;
    didChangeValueForKey(currentStepIndexKey);
    changeValueForKey(currentStepControllerKey, [&] { mCurrentStepController = mSteps[index]; });
    // becomeActive() runs before the step's widget is in the container. Work that needs the widget
    // in place belongs in didBecomeActive(), which nextStep() sends later.
    sendBecomeActive();
    updateView();
    updateTitles();
    updateButtons();
    return true;
}

// Does nothing on the first step or while busy. The index is unsigned, so 0 minus 1 would wrap to
// a huge number; the test keeps that away from the delegate. Going back sends no
// didBecomeActive().
void KXWizardViewController::previousStep(QObject* sender)
{
    (void)sender;
    if (mCurrentStepIndex == 0 || mSteps.empty() || mBusy)
        return;
    stepToIndex(mCurrentStepIndex - 1);
}

// Does not ask canProceedToNextStep(); that state is shown through the next button alone, so code
// calling this directly moves on whatever the step answers.
void KXWizardViewController::nextStep(QObject* sender)
{
    (void)sender;
    if (mSteps.empty() || mBusy)
        return;
    // With three steps, index 1 gives 2 >= 3 and steps on, while index 2 gives 3 >= 3 and
    // finishes. A delegate that does not implement ShouldFinish counts as agreeing.
    if (mCurrentStepIndex + 1 >= mSteps.size()) {
        std::shared_ptr<KXWizardDelegate> delegate = this->delegate();
        if (!kxResponds(delegate, KXWizardDelegateOperation::ShouldFinish) || delegate->wizardShouldFinish(*this))
            finish();
        return;
    }
    if (!stepToIndex(mCurrentStepIndex + 1))
        return;
    // The step is now the new one and its widget is shown. A refused move has returned above, so
    // the old step does not get this message again.
    if (mCurrentStepController && mCurrentStepController->respondsToStepOperation(KXWizardStepOperation::DidBecomeActive))
        mCurrentStepController->didBecomeActive();
}

// Swaps the container's content for the current step's widget. A step without a view leaves it
// empty.
void KXWizardViewController::updateView()
{
    if (!mStepView)
        return;
    // Direct children only, so that the inner widgets of a step stay together. findChildren()
    // returns its own list, which makes it possible to reparent while looping.
    for (QWidget* child : mStepView->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        mStepView->layout()->removeWidget(child);
        child->hide();
        // Unparented rather than deleted: the same widget is put back when the user returns to its
        // step.
        child->setParent(nullptr);
    }
    if (mCurrentStepIndex >= mSteps.size())
        return;
    if (QWidget* stepWidget = mSteps[mCurrentStepIndex]->view()) {
        mStepView->layout()->addWidget(stepWidget);
        stepWidget->show();
    }
}

// The tint is set even without a delegate. The texts need one, so after cleanupWizzard() the last
// title and subtitle stay in place.
void KXWizardViewController::updateTitles()
{
    if (mTitleBox) {
        QPalette palette = mTitleBox->palette();
        palette.setColor(QPalette::Window, skipStep() ? kKXSkippedTitleBoxColor : kKXTitleBoxColor);
        mTitleBox->setPalette(palette);
    }
    std::shared_ptr<KXWizardDelegate> delegate = this->delegate();
    if (!delegate)
        return;
    // Null while no step has been added; the delegate then receives a null step.
    KXWizardStepController* step = mCurrentStepController.get();
    setTitle(delegate->wizardTitleForStep(*this, step));
    setSubTitle(delegate->wizardSubTitleForStep(*this, step));
    if (delegate->respondsToWizardOperation(KXWizardDelegateOperation::SkipButtonTitleForStep) && mSkipButton)
        mSkipButton->setText(delegate->wizardSkipButtonTitleForStep(*this, step));
}

// Reads everything from the step at the current index and does nothing before the first step is
// added.
void KXWizardViewController::updateButtons()
{
    if (mCurrentStepIndex >= mSteps.size())
        return;
    KXWizardStepController& step = *mSteps[mCurrentStepIndex];
    if (mPreviousButton) {
        mPreviousButton->setHidden(mCurrentStepIndex == 0);
        mPreviousButton->setText(step.previousButtonTitle());
    }
    if (mSkipButton) {
        mSkipButton->setHidden(!step.isSkippable());
        mSkipButton->setChecked(step.skip());
    }
    // For two steps, index 0 shows the next title (1 is not 2) and index 1 the finish title.
    if (mNextButton)
        mNextButton->setText(mCurrentStepIndex + 1 == mSteps.size() ? step.finishButtonTitle() : step.nextButtonTitle());
    std::shared_ptr<KXWizardDelegate> delegate = this->delegate();
    // Without an answer from the delegate the URL becomes empty, and an empty URL hides the help
    // button, so no link is carried over from the step before.
    setHelpButtonURL(kxResponds(delegate, KXWizardDelegateOperation::HelpButtonUrlForStep)
                         ? delegate->wizardHelpButtonUrlForStep(*this, mCurrentStepController.get())
                         : QUrl());
    if (mHelpButton) {
        mHelpButton->setHidden(mHelpButtonURL.isEmpty());
        mHelpButton->setUrl(mHelpButtonURL);
    }
    updateButtonEnablement();
}

// Next needs both conditions: not busy and the step's consent. Kept apart from updateButtons() so
// that setBusy() can refresh it without asking the delegate again.
void KXWizardViewController::updateButtonEnablement()
{
    if (mNextButton && mCurrentStepController)
        mNextButton->setEnabled(!mBusy && mCurrentStepController->canProceedToNextStep());
}

QProgressBar* KXWizardViewController::busyIndicator() const
{
    return mBusyIndicator;
}

void KXWizardViewController::setBusyIndicator(QProgressBar* indicator)
{
    mBusyIndicator = indicator;
}

// Back, skip and help follow the busy flag alone. The flag is stored first because
// updateButtonEnablement() reads it, and when work ends the next button returns only if the step
// allows it.
void KXWizardViewController::setBusy(bool busy)
{
    mBusy = busy;
    for (QWidget* button : {static_cast<QWidget*>(mPreviousButton.data()), static_cast<QWidget*>(mSkipButton.data()),
                            static_cast<QWidget*>(mHelpButton.data())})
        if (button)
            button->setEnabled(!busy);
    if (mBusyIndicator)
        mBusyIndicator->setVisible(busy);
    updateButtonEnablement();
}

// Tells the last step it is resigning, then asks the delegate for its operations once. An empty
// list ends the wizard within this call; otherwise the end comes later through the panel's report.
void KXWizardViewController::finish()
{
    sendResignActive();
    std::shared_ptr<KXWizardDelegate> delegate = this->delegate();
    const QList<KPOperationRef> operations = kxResponds(delegate, KXWizardDelegateOperation::ModalOperations)
                                                 ? delegate->modalOperations()
                                                 : QList<KPOperationRef>();
    if (operations.isEmpty()) {
        modalProgressPanelControllerDidFinish(nullptr);
        return;
    }
    if (!mProgressPanelController)
        mProgressPanelController = KXWizardProgressPanelController::create();
    // The registry takes the wizard before any operation can end, since the panel holds just a
    // plain pointer to it. The sheet is shown before the queue is filled, so that it follows the
    // operations from their start.
    if (mProgressPanelController) {
        retainWhileOpen();
        mProgressPanelController->setDelegate(this);
        mProgressPanelController->showProgressForOperations(operations);
    }
    KPOperationQueue& queue = KXOperationManager::sharedManager().mainOperationQueue();
    for (const KPOperationRef& operation : operations)
        queue.addOperation(operation);
    // Without a sheet to follow them the operations still run; the wizard is done at once.
    if (!mProgressPanelController)
        modalProgressPanelControllerDidFinish(nullptr);
}

void KXWizardViewController::modalProgressPanelControllerDidFinish(KXWizardProgressPanelController* panel)
{
    (void)panel;
    // The panel may be the caller: it goes at the next turn of the event loop.
    if (mProgressPanelController) {
        // Detached first, so that the panel cannot report here again while it waits for its
        // release. The move also empties the member, which releaseIfDone() tests to see whether
        // operations are still pending.
        mProgressPanelController->setDelegate(nullptr);
        KPPerform::releaseLater(std::shared_ptr<const void>(std::move(mProgressPanelController)));
    }
    // In this order, because finishWizard() still needs the delegate that releaseIfDone() lets go.
    // If the wizard's own panel is still open the release waits for setPanelOpen(false).
    finishWizard();
    releaseIfDone();
}

// The delegate hears didFinish, then willClose through cleanupWizzard().
void KXWizardViewController::finishWizard()
{
    std::shared_ptr<KXWizardDelegate> delegate = this->delegate();
    if (kxResponds(delegate, KXWizardDelegateOperation::DidFinish))
        delegate->wizardDidFinish(*this);
    cleanupWizzard();
}

// The local pointer keeps the delegate alive across its own callback. After the reset a second
// call finds no delegate and sends nothing.
void KXWizardViewController::cleanupWizzard()
{
    std::shared_ptr<KXWizardDelegate> delegate = this->delegate();
    if (kxResponds(delegate, KXWizardDelegateOperation::WillClose))
        delegate->wizardWillClose(*this);
    mDelegate.reset();
}

// The flag lives in the step, not in the wizard; without a step it reads false.
bool KXWizardViewController::skipStep() const
{
    return mCurrentStepController && mCurrentStepController->skip();
}

// Nothing is redrawn here: the step's change of skip comes back through its observation to
// stepFieldDidChange(). Without a current step the value is dropped.
void KXWizardViewController::setSkipStep(bool skip)
{
    if (mCurrentStepController)
        mCurrentStepController->setSkip(skip);
}

// Observers hear of real changes only, but the label is written each time, so one attached after
// the title was set catches up at the next call.
void KXWizardViewController::setTitle(const QString& title)
{
    if (title != mTitle)
        changeValueForKey(titleKey, [&] { mTitle = title; });
    if (mTitleTextField)
        mTitleTextField->setText(mTitle);
}

void KXWizardViewController::setSubTitle(const QString& subTitle)
{
    if (subTitle != mSubTitle)
        changeValueForKey(subTitleKey, [&] { mSubTitle = subTitle; });
    if (mSubTitleTextField)
        mSubTitleTextField->setText(mSubTitle);
}

// Read back from the palette updateTitles() wrote; an invalid colour when the box is gone.
QColor KXWizardViewController::titleBoxColor() const
{
    return mTitleBox ? mTitleBox->palette().color(QPalette::Window) : QColor();
}

// May be called twice, by the panel and then by finish(); the second call does nothing. The
// delegate, otherwise held weakly, is kept strongly from here on.
void KXWizardViewController::retainWhileOpen()
{
    if (mRegistered)
        return;
    mRegistered = true;
    mRetainedDelegate = delegate();
    kxOpenWizards().append(std::static_pointer_cast<KXWizardViewController>(shared_from_this()));
}

// The flag must change before releaseIfDone() reads it. Closing the panel while operations run
// releases nothing yet; the progress report does that later.
void KXWizardViewController::setPanelOpen(bool open)
{
    mPanelOpen = open;
    if (open)
        retainWhileOpen();
    else
        releaseIfDone();
}

// Both ways out call this, the closing panel and the finished operations, and whichever comes last
// does the release.
void KXWizardViewController::releaseIfDone()
{
    if (!mRegistered || mPanelOpen || mProgressPanelController)
        return;
    // Cleared first, so that a closed handler which gets back here does not start a second
    // release.
    mRegistered = false;
    // Takes over the registry's share, so the wizard outlives the handlers below.
    std::shared_ptr<KXWizardViewController> self;
    auto& wizards = kxOpenWizards();
    for (qsizetype i = 0; i < wizards.size(); ++i) {
        if (wizards[i].get() == this) {
            self = wizards.takeAt(i);
            break;
        }
    }
    // Whoever called may be the delegate or run inside this engine: both go after this turn.
    KPPerform::releaseLater(std::shared_ptr<const void>(std::move(mRetainedDelegate)));
    // Swapped out before the loop: each handler runs once, and one that adds another handler does
    // not disturb the vector being walked.
    std::vector<std::function<void()>> handlers;
    handlers.swap(mClosedHandlers);
    for (const auto& handler : handlers)
        handler();
    KPPerform::releaseLater(std::shared_ptr<const void>(std::move(self)));
}

qsizetype KXWizardViewController::openWizardCount()
{
    return kxOpenWizards().size();
}

// skipStep is computed from the current step at each read; unknown keys go to the base class.
QVariant KXWizardViewController::valueForKey(const QString& key) const
{
    if (key == skipStepKey)
        return skipStep();
    if (key == currentStepControllerKey)
        return kpObjectValue(mCurrentStepController);
    if (key == currentStepIndexKey)
        return mCurrentStepIndex;
    if (key == titleKey)
        return mTitle;
    if (key == subTitleKey)
        return mSubTitle;
    return KPResponder::valueForKey(key);
}

// The current step and its index have no branch here and go to the base class; stepping is done
// through the navigation methods.
void KXWizardViewController::setValueForKey(const QVariant& value, const QString& key)
{
    if (key == skipStepKey)
        setSkipStep(value.toBool());
    else if (key == titleKey)
        setTitle(value.toString());
    else if (key == subTitleKey)
        setSubTitle(value.toString());
    else
        KPResponder::setValueForKey(value, key);
}

// Gives "currentStepController.skip", so observers of skipStep hear both of a switch to another
// step and of a changed flag in the current one.
QStringList KXWizardViewController::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    if (key == skipStepKey)
        return {currentStepControllerKey + QStringLiteral(".") + KXWizardStepController::skipKey};
    return KPResponder::keyPathsForValuesAffectingValueForKey(key);
}
