/*
 * Sits between the code that reports job counts and the strip that draws them. A setter only
 * changes a member and announces the change for its key; the view is touched later, when the
 * transaction observer calls observeTransactionWithName(), which copies all five members to it.
 * Colours skip this path and go to the view at once. Observation starts with initSingleton() and
 * ends in the destructor.
 */
#include "app/activity/KXStatusProgressViewController.h"

#include "app/activity/KXStatusProgressView.h"
#include "platform/ui/KPLayouts.h"

namespace {
QWidget* kxBuildStatusProgressView(KPResponder& owner)
{
    if (!dynamic_cast<KXStatusProgressViewController*>(&owner))
        return nullptr;
    auto* view = new KXStatusProgressView;
    view->setMinimumHeight(18);
    return view;
}

// Registers the builder under the same name that nibName() returns; the two strings must stay
// equal.
const KPLayoutRegistration kKXStatusProgressViewLayout("KXStatusProgressView", kxBuildStatusProgressView);
} // namespace

KXStatusProgressViewController::KXStatusProgressViewController()
{
    // Asks for the view in this constructor's body because virtual calls and dynamic_cast see this
    // class only once the base constructors are done; the builder's type check depends on that.
    view();
}

KXStatusProgressViewController::~KXStatusProgressViewController()
{
    if (mRegistered)
        KUTransactionObservableMediation::removeTransactionObserver(this, this, KXStatusJobUpdatesTransactionName);
}

void KXStatusProgressViewController::initSingleton()
{
    // The flag keeps a second call from adding another observer, and tells the destructor whether
    // there is one to remove.
    if (mRegistered)
        return;
    mRegistered = true;
    KUTransactionObservableMediation::addTransactionObserver(this, this, KXStatusJobUpdatesTransactionName,
                                                             transactionObservableKeyPaths(), 0.1);
}

KXStatusProgressView* KXStatusProgressViewController::progressView() const
{
    return dynamic_cast<KXStatusProgressView*>(const_cast<KXStatusProgressViewController*>(this)->view());
}

QSet<QString> KXStatusProgressViewController::transactionObservableKeyPaths() const
{
    return {QStringLiteral("scheduledJobsCount"), QStringLiteral("failedJobsCount"), QStringLiteral("successfulJobsCount"),
            QStringLiteral("runningJobsCount"), QStringLiteral("runningJobProgress")};
}

// The assignment must stay between the two notifications, and the key must be spelled as in
// transactionObservableKeyPaths() and valueForKey(). An unchanged value is announced too, as
// nothing is compared.
template <typename T> void KXStatusProgressViewController::setCount(T& member, T value, const char* key)
{
    const QString name = QString::fromLatin1(key);
    willChangeValueForKey(name);
    member = value;
    didChangeValueForKey(name);
}

void KXStatusProgressViewController::setScheduledJobsCount(quint32 count)
{
    setCount(mScheduled, count, "scheduledJobsCount");
}

void KXStatusProgressViewController::setFailedJobsCount(quint32 count)
{
    setCount(mFailed, count, "failedJobsCount");
}

void KXStatusProgressViewController::setSuccessfulJobsCount(quint32 count)
{
    setCount(mSuccessful, count, "successfulJobsCount");
}

void KXStatusProgressViewController::setRunningJobsCount(quint32 count)
{
    setCount(mRunning, count, "runningJobsCount");
}

void KXStatusProgressViewController::setRunningJobProgress(float progress)
{
    setCount(mProgress, progress, "runningJobProgress");
}

QVariant KXStatusProgressViewController::valueForKey(const QString& key) const
{
    if (key == QLatin1String("scheduledJobsCount"))
        return mScheduled;
    if (key == QLatin1String("failedJobsCount"))
        return mFailed;
    if (key == QLatin1String("successfulJobsCount"))
        return mSuccessful;
    if (key == QLatin1String("runningJobsCount"))
        return mRunning;
    if (key == QLatin1String("runningJobProgress"))
        return mProgress;
    return KUViewController::valueForKey(key);
}

void KXStatusProgressViewController::setColorForIdentifier(const QColor& color, const QString& identifier)
{
    if (KXStatusProgressView* view = progressView())
        view->setColorForIdentifier(color, identifier);
}

// Ignores which keys changed and passes on all five values, so values set earlier are included.
// The running count causes no layout itself; the failed count set after it is the first to lay the
// strip out with it.
void KXStatusProgressViewController::observeTransactionWithName(const QString&, KPObject*, const QSet<QString>&)
{
    KXStatusProgressView* view = progressView();
    if (!view)
        return;
    view->setSuccessfulJobsCount(mSuccessful);
    view->setRunningJobsCount(mRunning);
    view->setFailedJobsCount(mFailed);
    view->setScheduledJobsCount(mScheduled);
    view->setRunningJobProgress(mProgress);
}
