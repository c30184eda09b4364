#pragma once

#include "platform/ui/KPViewController.h"

#include <QPointer>
#include <functional>
#include <memory>

class KDBackupsTableViewController;
class KDModelManager;
class KPArrayController;
class QPushButton;
class QTableView;

// The backups list (layout "KDBackupsTableView"): a table bound through an array controller to
// the backups, newest first, with restore, create, delete, refresh and new-library buttons. The
// restore button is enabled only for a restorable selection and the selection's buttons only
// while backups are selected. Outside the application "com.korvane.Tarnwick" the delete button
// is removed.
class KDBackupsTableView : public KPViewController
{
    KP_OBJECT(KDBackupsTableView)
public:
    // Shows the model's list; the model is not owned.
    explicit KDBackupsTableView(KDBackupsTableViewController* model);
    // Shows a list of its own for the model manager.
    explicit KDBackupsTableView(KDModelManager* modelManager);
    ~KDBackupsTableView() override;

    QString nibName() const override { return QStringLiteral("KDBackupsTableView"); }
    KDBackupsTableViewController* model() const { return mModel; }
    KPArrayController* backupsArrayController() const { return mArrayController.get(); }
    QTableView* backupsTableView() const;
    QPushButton* restoreButton() const;
    QPushButton* deleteButton() const;
    QPushButton* createButton() const;

    // Selects rows of the table, as a click would.
    void selectRows(const QList<int>& rows);
    void loadBackups();

    void restoreFromBackupClicked();
    void deleteBackupClicked();
    void createNewBackup();
    void refreshContents();
    void createNewLibrary();

    // Called after a restore or a new library asked for the relaunch (the window ends its run).
    void setWayOutHandler(std::function<void()> handler) { mWayOut = std::move(handler); }

    // The layout's outlets.
    void setOutlets(QTableView* table, QPushButton* restore, QPushButton* create, QPushButton* remove);

protected:
    void viewDidLoad() override;

private:
    void selectionDidChange();
    void updateButtons();

    std::unique_ptr<KDBackupsTableViewController> mOwnedModel;
    KDBackupsTableViewController* mModel = nullptr;
    std::unique_ptr<KPArrayController> mArrayController;
    QPointer<QTableView> mTable;
    QPointer<QPushButton> mRestoreButton;
    QPointer<QPushButton> mCreateButton;
    QPointer<QPushButton> mDeleteButton;
    std::function<void()> mWayOut;
};
