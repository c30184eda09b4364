#pragma once

#include "app/info/KXStatisticsViewController.h"

// The backups pane: the clips with no, one, two and three or more backups, the bars from the
// most backups down.
class KXBackupStatisticsViewController : public KXStatisticsViewController
{
    KP_OBJECT(KXBackupStatisticsViewController)
public:
    KXBackupStatisticsViewController();
    ~KXBackupStatisticsViewController() override;

    QString nibName() const override { return QStringLiteral("KXBackupStatisticsView"); }
    void updateView() override;

    qint64 countOfNoBackup() const { return mFigures.counts.value(0); }
    qint64 countOfOneBackup() const { return mFigures.counts.value(1); }
    qint64 countOfTwoBackups() const { return mFigures.counts.value(2); }
    qint64 countOfManyBackups() const { return mFigures.counts.value(3); }

    KXBarView* backupBarView() const { return mBarView; }
    void setBackupBarView(KXBarView* view) { mBarView = view; }

private:
    KXStatisticsCounts mFigures;
    QPointer<KXBarView> mBarView;
};
