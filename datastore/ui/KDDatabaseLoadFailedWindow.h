#pragma once

#include "platform/ui/KPWindowController.h"

#include <QPointer>
#include <memory>

class KDBackupsTableView;
class KDDatabaseLoadFailedWindowController;
class KDModelManager;
class QLabel;
class QPushButton;

// The window shown when the library database cannot be loaded (layout
// "KDDatabaseLoadFailedWindow"): the title, the message in errorMessageTextField sized to its
// text, the backups list in backupsView and Quit. It runs application-modally through the
// presenter; every way out (restore, new library, quit) ends its run, and the process.
class KDDatabaseLoadFailedWindow : public KPWindowController
{
    KP_OBJECT(KDDatabaseLoadFailedWindow)
public:
    KDDatabaseLoadFailedWindow(const QString& errorTitle, const QString& errorMessage, KDModelManager* modelManager);
    ~KDDatabaseLoadFailedWindow() override;

    QString windowNibName() const override { return QStringLiteral("KDDatabaseLoadFailedWindow"); }
    KDDatabaseLoadFailedWindowController* model() const { return mModel.get(); }
    KDBackupsTableView* backupsViewController() const { return mBackupsViewController.get(); }
    QLabel* errorTitleField() const;
    QLabel* errorMessageTextField() const;
    QWidget* backupsView() const;
    QPushButton* quitButton() const;

    // How the modal run ended.
    enum ModalResponse { QuitResponse = 0, RelaunchResponse = 1 };
    // The presenter's modal run.
    int runModal();
    void quitApplication();

    void setOutlets(QLabel* title, QLabel* message, QWidget* backupsView, QPushButton* quit);

protected:
    void windowDidLoad() override;

private:
    void endModalRun(int response);

    std::unique_ptr<KDDatabaseLoadFailedWindowController> mModel;
    std::unique_ptr<KDBackupsTableView> mBackupsViewController;
    QPointer<QLabel> mErrorTitleField;
    QPointer<QLabel> mErrorMessageTextField;
    QPointer<QWidget> mBackupsView;
    QPointer<QPushButton> mQuitButton;
    bool mRunning = false;
    bool mQuitRequested = false;
};
