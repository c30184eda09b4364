#pragma once

#include "platform/ui/KPViewController.h"

#include <QPointer>
#include <memory>

class KDBackupDestinationsViewController;
class KDModelManager;
class KPArrayController;
class QPushButton;
class QTableView;

// The backup destinations (layout "KDBackupDestinationsView"): the manager's records through the
// array controller backupDestinationsController, and add existing, create, remove and reveal.
// Remove and reveal are enabled while records are selected.
class KDBackupDestinationsView : public KPViewController
{
    KP_OBJECT(KDBackupDestinationsView)
public:
    explicit KDBackupDestinationsView(KDModelManager* modelManager);
    ~KDBackupDestinationsView() override;

    QString nibName() const override { return QStringLiteral("KDBackupDestinationsView"); }
    KDBackupDestinationsViewController* model() const { return mModel.get(); }
    KPArrayController* backupDestinationsController() const { return mController.get(); }
    QTableView* tableView() const;
    QPushButton* removeButton() const;
    QPushButton* revealButton() const;

    void selectRows(const QList<int>& rows);

    void addExistingBackupDestination();
    void createBackupDestination();
    void removeBackupDestination();
    void revealInFinder();
    // The manager's list again (it changes behind the controller's back), keeping the selection.
    void saveChanges();

    void setOutlets(QTableView* table, QPushButton* remove, QPushButton* reveal);

protected:
    void viewDidLoad() override;

private:
    void rearrange();
    void selectionDidChange();
    QWidget* sheetWindow();

    std::unique_ptr<KDBackupDestinationsViewController> mModel;
    std::unique_ptr<KPArrayController> mController;
    QPointer<QTableView> mTable;
    QPointer<QPushButton> mRemoveButton;
    QPointer<QPushButton> mRevealButton;
    bool mSelecting = false;
};
