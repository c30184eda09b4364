#pragma once

#include "utilities/operations/KUTransactionMediator.h"
#include "utilities/operations/ui/KUViewController.h"

#include <QColor>

class KXStatusProgressView;

// Hands the job counts to the status strip at most every 0.1 s: the five values are gathered by
// the transaction mediator under the name "jobUpdates" and set on the view together, in the order
// successful, running, failed, scheduled, progress. Main thread only.
class KXStatusProgressViewController : public KUViewController, public KUTransactionObservable, public KUTransactionListener
{
    KP_OBJECT(KXStatusProgressViewController)
public:
    static inline const QString KXStatusJobUpdatesTransactionName = QStringLiteral("jobUpdates");

    KXStatusProgressViewController();
    ~KXStatusProgressViewController() override;
    // Registers the transaction observer; call once the controller is owned by a shared pointer.
    void initSingleton();

    QString nibName() const override { return QStringLiteral("KXStatusProgressView"); }
    KXStatusProgressView* progressView() const;

    quint32 scheduledJobsCount() const { return mScheduled; }
    void setScheduledJobsCount(quint32 count);
    quint32 failedJobsCount() const { return mFailed; }
    void setFailedJobsCount(quint32 count);
    quint32 successfulJobsCount() const { return mSuccessful; }
    void setSuccessfulJobsCount(quint32 count);
    quint32 runningJobsCount() const { return mRunning; }
    void setRunningJobsCount(quint32 count);
    float runningJobProgress() const { return mProgress; }
    void setRunningJobProgress(float progress);

    void setColorForIdentifier(const QColor& color, const QString& identifier);

    QSet<QString> transactionObservableKeyPaths() const override;
    void observeTransactionWithName(const QString& name, KPObject* object, const QSet<QString>& keyPaths) override;
    QVariant valueForKey(const QString& key) const override;

private:
    template <typename T> void setCount(T& member, T value, const char* key);

    quint32 mScheduled = 0;
    quint32 mFailed = 0;
    quint32 mSuccessful = 0;
    quint32 mRunning = 0;
    float mProgress = 0;
    bool mRegistered = false;
};
