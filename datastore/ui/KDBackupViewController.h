#pragma once

#include "platform/ui/KPViewController.h"

#include <QPointer>
#include <memory>

class KDBackupDestinationsView;
class KDBackupsTableView;
class KDModelManager;

// The backup preferences (layout "KDBackupView"): the backups list above the backup
// destinations, each filling its container view.
class KDBackupViewController : public KPViewController
{
    KP_OBJECT(KDBackupViewController)
public:
    explicit KDBackupViewController(KDModelManager* modelManager);
    ~KDBackupViewController() override;

    QString nibName() const override { return QStringLiteral("KDBackupView"); }
    KDModelManager* modelManager() const { return mModelManager; }
    QWidget* backupsView() const;
    QWidget* backupDestinationsView() const;
    KDBackupsTableView* backupsViewController() const { return mBackupsViewController.get(); }
    KDBackupDestinationsView* backupDestinationsViewController() const { return mBackupDestinationsViewController.get(); }

    void setOutlets(QWidget* backupsView, QWidget* backupDestinationsView);

protected:
    void viewDidLoad() override;

private:
    KDModelManager* mModelManager = nullptr;
    QPointer<QWidget> mBackupsView;
    QPointer<QWidget> mBackupDestinationsView;
    std::unique_ptr<KDBackupsTableView> mBackupsViewController;
    std::unique_ptr<KDBackupDestinationsView> mBackupDestinationsViewController;
};

class QTableView;

// Empties the container and puts the view in it, filling it.
void kdFillContainer(QWidget* container, QWidget* view);
// The lists' tables: whole rows selected, several at a time, not editable.
QTableView* kdMakeListTable(QWidget* parent, const QString& objectName);
// The rows selected, ascending; selecting rows replaces the selection.
QList<qsizetype> kdSelectedTableRows(const QTableView* table);
void kdSelectTableRows(QTableView* table, const QList<int>& rows);
