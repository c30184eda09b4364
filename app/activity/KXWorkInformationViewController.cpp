/*
 * Turns work-state updates into counts and colours at once, into job items through a restartable
 * timer, and into the container's view through a queued main-thread call. The constructor makes
 * the child controllers and then loads the view; the registered layout builder hands the outlets
 * and the progress controller back before awakeFromNib uses them. Changes of the browser's tab or
 * of the current folder take the same queued path to showWantedView, which pushes the wanted view
 * in. The static helpers pick jobs, texts and colour keys from their arguments. Queued calls and
 * the push's observer check mAlive before they touch the controller.
 */
#include "app/activity/KXWorkInformationViewController.h"

#include "app/activity/KXStatusJobViewController.h"
#include "app/activity/KXStatusProgressViewController.h"
#include "app/activity/KXStatusTimecodeViewController.h"
#include "app/activity/KXWorkInformationBackgroundView.h"
#include "app/browser/KXMainBrowserViewController.h"
#include "extensions/files/KUApplicationExtensions.h"
#include "extensions/foundation/KUDateExtensions.h"
#include "extensions/strings/KUStringDuration.h"
#include "jobs/engine/dispatch/KXWorkStateController.h"
#include "model/KXClock.h"
#include "model/KXFolder.h"
#include "model/KXWorkState.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPTimer.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPSystemColors.h"
#include "platform/ui/KPViewAnimation.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/KXActivityDisplay.h"
#include "shared/library/ui/KXActivityDisplayUI.h"
#include "shared/shell/KXMainBrowserViewProtocol.h"
#include "shared/shell/KXXandorackColorProvider.h"
#include "ui/kit/KIColorizer.h"

#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kKXTabViewIndex = QStringLiteral("tabViewIndex");
// The design-time height of the box, given up once the box is set up.
constexpr int kKXWorkInformationDesignHeight = 72;
// Room for the job's three lines over the strip wherever the box is placed.
constexpr int kKXWorkInformationMinimumHeight = 70;

// The job container: its view fills it, except while a push moves the views through it.
class KXWorkInformationJobContainer : public QWidget
{
public:
    KXWorkInformationJobContainer() { setObjectName(QStringLiteral("jobContainerView")); }
    // Set by showWantedView when a push starts and cleared by the push's observer when it ends.
    bool pushing = false;

protected:
    // Without the check a resize during a push would lay both views over each other at the full
    // rectangle. The size missed meanwhile is caught up when the push ends.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (pushing)
            return;
        for (QObject* child : children())
            if (auto* widget = qobject_cast<QWidget*>(child))
                widget->setGeometry(rect());
    }
};

// Children keep the order in which they were added, so during a push this would be the leaving
// view; showWantedView stops the push before it asks.
QWidget* kxFirstSubview(QWidget* container)
{
    if (!container)
        return nullptr;
    for (QObject* child : container->children())
        if (auto* widget = qobject_cast<QWidget*>(child))
            return widget;
    return nullptr;
}

QToolButton* kxJobButton(const char* name, Qt::ArrowType arrow)
{
    auto* button = new QToolButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(arrow == Qt::LeftArrow ? QStringLiteral("Previous Job") : QStringLiteral("Next Job"));
    button->setArrowType(arrow);
    button->setAutoRaise(true);
    // An explicit hide() keeps the button hidden when its parent is shown, until it is shown
    // itself.
    button->hide();
    return button;
}

// The box: the job row (two buttons around the job container) over the progress container, on
// the striped background; the progress controller's view goes into its container.
QWidget* kxBuildWorkInformationView(KPResponder& owner)
{
    // An owner of another class gets no view, since the outlets would have nowhere to go.
    auto* controller = dynamic_cast<KXWorkInformationViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* root = new KXWorkInformationBackgroundView;
    root->setFixedHeight(kKXWorkInformationDesignHeight);
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(4, 3, 4, 3);
    column->setSpacing(1);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QToolButton* previous = kxJobButton("previousJobButton", Qt::LeftArrow);
    QToolButton* next = kxJobButton("nextJobButton", Qt::RightArrow);
    auto* jobContainer = new KXWorkInformationJobContainer;
    row->addWidget(previous);
    // The stretch gives the container the full width while the buttons are hidden.
    row->addWidget(jobContainer, 1);
    row->addWidget(next);
    auto* progressContainer = new QWidget;
    progressContainer->setObjectName(QStringLiteral("progressContainerView"));
    // The row's widgets become children of root here, when their layout joins root's column. The
    // order of the two additions also fixes the indexes 0 and 1 that awakeFromNib gives its
    // stretches to.
    column->addLayout(row);
    column->addWidget(progressContainer);
    controller->setOutlets(jobContainer, progressContainer, previous, next);
    auto progress = std::make_shared<KXStatusProgressViewController>();
    progress->initSingleton();
    progress->setTargetView(progressContainer);
    progress->awakeFromNib();
    // Must happen during the build: workStateControllerDidUpdate and colorizeViews use the
    // progress controller without a null check.
    controller->setProgressViewController(std::move(progress));
    return root;
}

// Registers the builder during static initialization. The name must equal what nibName() returns,
// or the controller's layout is not found.
const KPLayoutRegistration kKXWorkInformationViewLayout("KXWorkInformationView", kxBuildWorkInformationView);

// An identifier without a colour gives an invalid QColor; callers that care must test isValid().
QColor kxThemeColor(const QString& identifier)
{
    return KIColorizer::colorForIdentifier(identifier).value<QColor>();
}

} // namespace

KXWorkInformationViewController::KXWorkInformationViewController() : KXWorkInformationViewController(Services{}) {}

// Fills in the selection and the browser only; the player may stay null, and a null work state is
// resolved in workState().
KXWorkInformationViewController::KXWorkInformationViewController(Services services) : mServices(std::move(services))
{
    if (!mServices.selection)
        mServices.selection = KXSelectionController::sharedController();
    if (!mServices.browser)
        mServices.browser = &KXMainBrowserViewController::sharedController();
    // Null when the browser does not implement the protocol; wantedView then stays with the job
    // view.
    mBrowser = dynamic_cast<KXMainBrowserViewProtocol*>(mServices.browser);
    mTimecodeViewController = std::make_unique<KXStatusTimecodeViewController>(mServices.player, mServices.selection);
    mJobViewController = std::make_unique<KXStatusJobViewController>();
    // Comes last because the setup that follows loading uses the two controllers made above.
    // Within a constructor virtual calls stop at this class, so a subclass's overrides do not take
    // part.
    view();
}

// The flag goes false first, so that a callback running during the destructor sees it while the
// shared flag still exists. The timer and the observations captured a plain this and have no such
// check, so they are ended explicitly.
KXWorkInformationViewController::~KXWorkInformationViewController()
{
    *mAlive = false;
    if (mItemRefreshTimer)
        mItemRefreshTimer->invalidate();
    // If stopping reports the end, the observer still tidies the container through its guarded
    // pointers but leaves mTransition alone, as the flag is already false.
    if (mTransition)
        mTransition->stop();
    mTabObservation.reset();
    mFolderObservation.reset();
    mProjectNameObservation.reset();
    mWorkStateObservation.reset();
}

// Stores guarded pointers and takes no ownership. The job container must be a
// KXWorkInformationJobContainer, because showWantedView casts to it unchecked.
void KXWorkInformationViewController::setOutlets(QWidget* jobContainer, QWidget* progressContainer,
                                                 QAbstractButton* previous, QAbstractButton* next)
{
    mJobContainerView = jobContainer;
    mProgressContainerView = progressContainer;
    mPreviousJobButton = previous;
    mNextJobButton = next;
}

void KXWorkInformationViewController::setProgressViewController(std::shared_ptr<KXStatusProgressViewController> controller)
{
    mProgressViewController = std::move(controller);
}

QAbstractButton* KXWorkInformationViewController::previousJobButton() const
{
    return mPreviousJobButton;
}

QAbstractButton* KXWorkInformationViewController::nextJobButton() const
{
    return mNextJobButton;
}

KXWorkInformationBackgroundView* KXWorkInformationViewController::backgroundView() const
{
    return dynamic_cast<KXWorkInformationBackgroundView*>(const_cast<KXWorkInformationViewController*>(this)->view());
}

KXWorkStateController& KXWorkInformationViewController::workState() const
{
    // Looked up at each call instead of being stored, so the shared controller is not asked for
    // before it is needed.
    return mServices.workState ? *mServices.workState : KXWorkStateController::sharedController();
}

void KXWorkInformationViewController::viewDidLoad()
{
    KUViewController::viewDidLoad();
    awakeFromNib();
}

void KXWorkInformationViewController::awakeFromNib()
{
    KUViewController::awakeFromNib();
    if (mDidAwakeFromNib)
        return;
    // The design-time height goes; the job row then takes twice the progress strip's height.
    if (QWidget* box = view()) {
        // The builder's setFixedHeight set both limits to 72, so both have to be replaced before
        // the box can grow or shrink.
        box->setMinimumHeight(kKXWorkInformationMinimumHeight);
        box->setMaximumHeight(QWIDGETSIZE_MAX);
        if (auto* column = qobject_cast<QVBoxLayout*>(box->layout())) {
            // At a height of 70 the margins take 6 and the spacing 1; the remaining 63 split into
            // 42 for the job row and 21 for the strip, as far as the widgets' own limits allow.
            column->setStretch(0, 2);
            column->setStretch(1, 1);
        }
    }
    // The folder observation calls back at once, but updateView just queues its work, so the
    // placeholder item need not exist yet.
    registerForNotifications();
    mPlaceholderItem = std::make_shared<KXStatusJobDetailViewItem>();
    mPlaceholderItem->setFirstLine(KUApplicationExtensions::name());
    mPlaceholderItem->setThirdLine(QStringLiteral("No unread or running jobs"));
    const std::weak_ptr<KXStatusJobDetailViewItem> placeholder = mPlaceholderItem;
    // The key path covers a change of project as well as a new name for the same one, and the
    // initial call fills the line right away. The weak pointer keeps the observation from holding
    // the item alive.
    mProjectNameObservation = kpObserve(mServices.selection.get(), QStringLiteral("currentProject.name"),
                                        KPKeyValueObservingOptionInitial, [this, placeholder](auto&&...) {
                                            if (const auto item = placeholder.lock()) {
                                                const KXFolderRef project = mServices.selection->currentProject();
                                                item->setSecondLine(project ? project->name() : QString());
                                            }
                                        });
    mJobViewController->setPlaceholderDetailViewItem(mPlaceholderItem);
    // Called directly so that the first items do not wait for the timer; the update after it sets
    // counts and colours and schedules one more refresh.
    updateJobDetailViewItems();
    workStateControllerDidUpdate();
    // Set at the end, so didAwakeFromNib() answers false until the whole setup is done.
    mDidAwakeFromNib = true;
}

void KXWorkInformationViewController::registerForNotifications()
{
    // Needs no initial call: the folder observation below makes one, and both lead to the same
    // updateView.
    if (mServices.browser)
        mTabObservation = kpObserve(mServices.browser, kKXTabViewIndex, 0, [this](auto&&...) { updateView(); });
    mFolderObservation = kpObserve(mServices.selection.get(), KXSelectionControllerCurrentFolder,
                                   KPKeyValueObservingOptionInitial, [this](auto&&...) { updateView(); });
    mWorkStateObservation = KPNotificationObservation(KXWorkStateControllerDidUpdateNotification, nullptr,
                                                      [this](const KPNotification&) { workStateControllerDidUpdate(); });
}

void KXWorkInformationViewController::workStateControllerDidUpdate()
{
    KXWorkStateController& state = workState();
    const QList<KXActivityJobRef> running = state.runningJobs();
    // The finished kinds are only counted here: the counts equal the lists' sizes (both leave the
    // jobs read in the activity views out) without making an object of each unread job.
    const quint64 failed = state.unreadFailedJobsCount();
    const quint64 successful = state.unreadSuccessfulJobsCount();
    // A sum, not an average: two jobs at 0.4 and 0.3 give 0.7 beside a running count of 2. A job
    // without a progress adds nothing.
    float progress = 0;
    for (const KXActivityJobRef& job : running)
        progress += float(job->progress().value_or(0.0));
    KXStatusProgressViewController& bars = *mProgressViewController;
    bars.setScheduledJobsCount(quint32(state.queuedJobsCount()));
    bars.setRunningJobsCount(quint32(running.size()));
    bars.setFailedJobsCount(quint32(failed));
    bars.setSuccessfulJobsCount(quint32(successful));
    bars.setRunningJobProgress(progress);
    // Has to follow the setters above, since it reads the counts back from the progress
    // controller.
    colorizeViews();
    // A burst of updates refreshes the items once, 0.1 s after its last update.
    if (mItemRefreshTimer)
        mItemRefreshTimer->invalidate();
    // Updates at 0, 0.05 and 0.12 s lead to one refresh at about 0.22 s. Updates that keep coming
    // less than 0.1 s apart keep putting it off.
    mItemRefreshTimer = KPTimer::scheduledTimerOnMainLoop(kItemRefreshDelay, [this](KPTimer&) {
        mItemRefreshTimer.reset();
        updateJobDetailViewItems();
    });
    updateView();
}

// Asks for a list only when the kinds before it are empty, in the same order as listedJobs, so the
// choice is unchanged and lists that would not be shown are never fetched.
void KXWorkInformationViewController::updateJobDetailViewItems()
{
    KXWorkStateController& state = workState();
    const QList<KXActivityJobRef> failed = state.unreadFailedJobs();
    const QList<KXActivityJobRef> running = failed.isEmpty() ? state.runningJobs() : QList<KXActivityJobRef>();
    const QList<KXActivityJobRef> successful =
        failed.isEmpty() && running.isEmpty() ? state.unreadSuccessfulJobs() : QList<KXActivityJobRef>();
    updateJobDetailViewItems(*mJobViewController, listedJobs(failed, running, successful),
                             KXClock::currentDateTimeUtc().toLocalTime());
}

// Works from the counts last given to the progress controller. Going from two failed jobs to three
// leaves the keys equal and returns early; the first call always goes through, because no keys
// have been applied yet, even when both are empty.
void KXWorkInformationViewController::colorizeViews()
{
    const KXStatusProgressViewController& bars = *mProgressViewController;
    const StateColorKeys keys = stateColorKeys(bars.failedJobsCount(), bars.runningJobsCount(), bars.successfulJobsCount());
    // The theme's colours stay as they were loaded: the same state gives the same colours again.
    if (mAppliedColorKeys && mAppliedColorKeys->background == keys.background && mAppliedColorKeys->jobView == keys.jobView)
        return;
    mAppliedColorKeys = keys;
    // Stays in use when no job is failed, running or successful; scheduled jobs alone do not
    // change it.
    QColor background = KPSystemColors::lightGrayColor();
    if (!keys.background.isEmpty()) {
        background = kxThemeColor(keys.background);
        const QColor jobViewColor = kxThemeColor(keys.jobView);
        mJobViewController->setImageColor(jobViewColor);
        mJobViewController->setTextColor(jobViewColor);
    }
    // A colour the theme lacks is left unset: the bars show it as magenta.
    for (const char* kind : {"successful", "failed", "scheduled", "running"}) {
        const QString bar = QString::fromLatin1(kind) + QStringLiteral(".bar");
        if (const QColor color = kxThemeColor(bar); color.isValid())
            mProgressViewController->setColorForIdentifier(color, bar);
    }
    // The bar labels are drawn in the background colour.
    for (const char* kind : {"successful", "failed", "scheduled", "running"})
        mProgressViewController->setColorForIdentifier(background, QString::fromLatin1(kind) + QStringLiteral(".text"));
    if (KXWorkInformationBackgroundView* box = backgroundView())
        box->setBackgroundColor(background);
}

void KXWorkInformationViewController::updateView()
{
    // The queued call may run after the controller is gone. A weak pointer that no longer locks
    // covers that, and the flag's value covers the time inside the destructor.
    const std::weak_ptr<bool> alive = mAlive;
    KPMainThread::perform([this, alive] {
        if (const auto stillAlive = alive.lock(); stillAlive && *stillAlive)
            showWantedView();
    });
}

// The folder is tested before the tab: in a jobs or volume folder the job view stays even while
// the player tab is in front. Without a current folder the tab alone decides.
QWidget* KXWorkInformationViewController::wantedView() const
{
    const KXFolderRef folder = mServices.selection->currentFolder();
    if (folder && (folder->isJobsFolder() || folder->isVolumeFolder() || folder->isVolumesRootFolder()))
        return mJobViewController->view();
    if (mBrowser && mBrowser->tabViewIndex() == KXMainBrowserViewProtocol::kPlayerTabIndex)
        return mTimecodeViewController->view();
    return mJobViewController->view();
}

void KXWorkInformationViewController::showWantedView()
{
    // The cast relies on the layout builder having passed its own container class to setOutlets.
    auto* container = static_cast<KXWorkInformationJobContainer*>(mJobContainerView.data());
    if (!container)
        return;
    // A push under way ends where it is going before the next one starts.
    if (mTransition)
        mTransition->stop();
    // With the earlier push stopped, the first child widget is the view on show, or null before
    // the first placement.
    QWidget* current = kxFirstSubview(container);
    QWidget* wanted = wantedView();
    if (!wanted || wanted == current)
        return;
    const QRect bounds = container->rect();
    // Changing the parent hides a widget, hence the show() on both paths below.
    wanted->setParent(container);
    if (!current) {
        // Nothing to push against: the first view is placed at once.
        wanted->setGeometry(bounds);
        wanted->show();
        return;
    }
    // Pushed in from the top: the new view comes down over the container, the old one leaves at
    // the bottom.
    const QRect above = bounds.translated(0, -bounds.height());
    // In a container 42 high the new view travels from y -42 to 0 while the old one goes from 0 to
    // 42, so their edges stay together.
    const QRect below = bounds.translated(0, bounds.height());
    // Placed before it is shown, so it does not flash up at its former position.
    wanted->setGeometry(above);
    wanted->show();
    container->pushing = true;
    mTransition = KPViewAnimation::viewAnimation(
        {{wanted, above, bounds, KPViewAnimation::Effect::None}, {current, bounds, below, KPViewAnimation::Effect::None}});
    mTransition->setDuration(kPushDuration);
    // Guarded pointers, because the views or the container may be destroyed before the push ends.
    const QPointer<QWidget> leaving = current;
    const QPointer<QWidget> arriving = wanted;
    const QPointer<KXWorkInformationJobContainer> pushed = container;
    const std::weak_ptr<bool> alive = mAlive;
    // Set before start(), so that no report of the animation is missed. It runs for other reports
    // too and acts only on the end.
    mTransition->setObserver([this, alive, leaving, arriving, pushed](KPAnimation&, bool ended) {
        if (!ended)
            return;
        if (pushed)
            pushed->pushing = false;
        // A view that has meanwhile moved to another parent is left alone. Otherwise it is hidden
        // and detached, so that it no longer counts as the container's first view.
        if (leaving && leaving->parentWidget() == pushed) {
            leaving->hide();
            leaving->setParent(nullptr);
        }
        // Takes the container's size of now, which may differ from the end rectangle fixed when
        // the push began.
        if (arriving && pushed)
            arriving->setGeometry(pushed->rect());
        // Releases the finished animation, after which runningTransition() is null; skipped once
        // the controller is being destroyed.
        if (const auto stillAlive = alive.lock(); stillAlive && *stillAlive)
            mTransition.reset();
    });
    mTransition->start();
}

// The longest ending is tested first, because a text with three dots also ends with two and with
// one. "Calculating." gives "Calculating..", that gives "Calculating...", and that gives
// "Calculating." again; an empty or different text starts at one dot.
QString KXWorkInformationViewController::durationPlaceholderStringForCurrentString(const QString& current)
{
    const QString base = QStringLiteral("Calculating.");
    if (current.endsWith(QStringLiteral("...")))
        return base;
    if (current.endsWith(QStringLiteral("..")))
        return base + QStringLiteral("..");
    if (current.endsWith(QLatin1Char('.')))
        return base + QStringLiteral(".");
    return base;
}

QString KXWorkInformationViewController::thirdLineForJob(const KXActivityJob& job, const QString& currentThirdLine,
                                                         const QDateTime& now)
{
    const KXWorkStateKind kind = job.stateKind();
    // Kinds other than started and scheduled count as ended, and of those whatever is not a
    // success is worded as failed.
    if (kind != KXWorkStateKind::Started && kind != KXWorkStateKind::Scheduled) {
        const QString finished = KUDateExtensions::humanReadableString(job.finishDate(), now);
        return kind == KXWorkStateKind::FinishedSuccessfully ? QStringLiteral("Completed %1").arg(finished)
                                                             : QStringLiteral("Failed %1").arg(finished);
    }
    const double remaining = job.remainingTime();
    // An infinite or NaN remaining time means there is no estimate yet, so the dots advance one
    // step per refresh instead.
    if (!std::isfinite(remaining))
        return durationPlaceholderStringForCurrentString(currentThirdLine);
    return QStringLiteral("Finished in %1").arg(KUStringDuration::humanReadableStringForTimeInterval(remaining));
}

// Kinds are never mixed: with one failed and four successful jobs the list holds the failed one.
// Three empty lists give an empty result.
QList<KXActivityJobRef> KXWorkInformationViewController::listedJobs(const QList<KXActivityJobRef>& unreadFailed,
                                                                    const QList<KXActivityJobRef>& running,
                                                                    const QList<KXActivityJobRef>& unreadSuccessful)
{
    if (!unreadFailed.isEmpty())
        return unreadFailed;
    if (!running.isEmpty())
        return running;
    return unreadSuccessful;
}

void KXWorkInformationViewController::updateJobDetailViewItems(KXStatusJobViewController& jobView,
                                                               const QList<KXActivityJobRef>& listed, const QDateTime& now)
{
    const QList<KXStatusJobDetailViewItemRef> current = jobView.detailViewItems();
    // The current items by identifier, each found once; the job view holds no two equal items.
    QHash<QString, qsizetype> unclaimed;
    unclaimed.reserve(current.size());
    for (qsizetype i = 0; i < current.size(); ++i)
        unclaimed.insert(current[i]->identifier(), i);
    // Runs parallel to current by index; entries still false after the loop are the items to
    // remove.
    QList<bool> kept(current.size(), false);
    QList<KXStatusJobDetailViewItemRef> added;
    for (const KXActivityJobRef& job : listed) {
        const QString uid = job->uid();
        KXStatusJobDetailViewItemRef item;
        // Claiming an item takes it out of the hash, so a second listed job with the same uid
        // cannot take the same item.
        if (const auto found = unclaimed.constFind(uid); found != unclaimed.constEnd()) {
            item = current[*found];
            kept[*found] = true;
            unclaimed.erase(found);
        } else {
            // The name, work type and icon are set here once; an item that is kept gets just its
            // third line updated.
            item = std::make_shared<KXStatusJobDetailViewItem>();
            item->setFirstLine(KXJobDisplay::workTypeText(*job));
            item->setSecondLine(job->name());
            item->setIcon(KXActivityDisplayUI::sourceIcon(*job).pixmap(32, 32).toImage());
            item->setIdentifier(uid);
            added.append(item);
        }
        // An unchanged line is left alone: its bound view has nothing to show again.
        const QString current = item->thirdLine();
        // A new item's third line is empty, so a job without an estimate starts at "Calculating."
        // and moves on from the shown text later.
        if (QString line = thirdLineForJob(*job, current, now); line != current)
            item->setThirdLine(line);
    }
    // With items A and B and listed jobs B and C, B is kept, C is added and A lands here.
    QList<KXStatusJobDetailViewItemRef> toRemove;
    for (qsizetype i = 0; i < current.size(); ++i)
        if (!kept[i])
            toRemove.append(current[i]);
    // Removals and additions go in as one batch, removals first, so the job view need not act on a
    // half-changed list.
    jobView.beginChanges();
    for (const KXStatusJobDetailViewItemRef& item : std::as_const(toRemove))
        jobView.removeDetailViewItem(item);
    for (const KXStatusJobDetailViewItemRef& item : std::as_const(added))
        jobView.addDetailViewItem(item);
    jobView.commitChanges();
}

// One failed and two running jobs give the failed pair. The job view's key is the identifier of
// the matching bar, so its text and icon take that bar's colour.
KXWorkInformationViewController::StateColorKeys KXWorkInformationViewController::stateColorKeys(quint32 failedJobsCount,
                                                                                                quint32 runningJobsCount,
                                                                                                quint32 successfulJobsCount)
{
    if (failedJobsCount != 0)
        return {KXColorKeyJobStatusBackgroundFailed, QStringLiteral("failed.bar")};
    if (runningJobsCount != 0)
        return {KXColorKeyJobStatusBackgroundRunning, QStringLiteral("running.bar")};
    if (successfulJobsCount != 0)
        return {KXColorKeyJobStatusBackgroundSucceeded, QStringLiteral("successful.bar")};
    // An empty background key is what colorizeViews tests to keep the light grey and leave the job
    // view's colours alone.
    return {};
}
