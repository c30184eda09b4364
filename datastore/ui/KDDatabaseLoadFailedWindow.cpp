/*
 * Shows why the library could not be loaded, offers its backups, and turns each way out into a
 * relaunch response or a request to quit. The layout function supplies the widgets, and
 * windowDidLoad fills them from the model and places a KDBackupsTableView in the empty container.
 * runModal then blocks in the presenter until endModalRun or a close ends it. Two flags tie these
 * together: one says that a run is active, the other that quitting was already asked for.
 */
#include "datastore/ui/KDDatabaseLoadFailedWindow.h"

#include "datastore/KDDatabaseLoadFailedWindowController.h"
#include "datastore/ui/KDBackupViewController.h"
#include "datastore/ui/KDBackupsTableView.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPresenter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

KP_REGISTER_ABSTRACT_CLASS(KDDatabaseLoadFailedWindow, KPWindowController);

namespace {

QWidget* kdBuildDatabaseLoadFailedWindow(KPResponder& owner)
{
    auto* controller = dynamic_cast<KDDatabaseLoadFailedWindow*>(&owner);
    if (!controller)
        return nullptr;
    auto* window = new QWidget;
    window->resize(560, 420);
    auto* layout = new QVBoxLayout(window);
    auto* title = new QLabel(window);
    title->setObjectName(QStringLiteral("errorTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    // Scales the platform's default size instead of fixing one: a 10-point font becomes 12.
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    auto* message = new QLabel(window);
    message->setObjectName(QStringLiteral("errorMessageTextField"));
    message->setWordWrap(true);
    // Plain text keeps characters such as "<" in a message from being read as markup.
    message->setTextFormat(Qt::PlainText);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Stays empty here; windowDidLoad puts the backups list in it.
    auto* backups = new QWidget(window);
    backups->setObjectName(QStringLiteral("backupsView"));
    auto* buttons = new QHBoxLayout;
    auto* quit = new QPushButton(QStringLiteral("Quit"), window);
    quit->setObjectName(QStringLiteral("quitButton"));
    buttons->addStretch();
    buttons->addWidget(quit);
    layout->addWidget(title);
    layout->addWidget(message);
    layout->addWidget(backups, 1);
    layout->addLayout(buttons);
    QObject::connect(quit, &QPushButton::clicked, window, [controller] { controller->quitApplication(); });
    controller->setOutlets(title, message, backups, quit);
    return window;
}

const KPLayoutRegistration kdDatabaseLoadFailedWindowLayout("KDDatabaseLoadFailedWindow", kdBuildDatabaseLoadFailedWindow);

} // namespace

KDDatabaseLoadFailedWindow::KDDatabaseLoadFailedWindow(const QString& errorTitle, const QString& errorMessage,
                                                       KDModelManager* modelManager)
    : mModel(std::make_unique<KDDatabaseLoadFailedWindowController>(errorTitle, errorMessage, modelManager))
{
}

KDDatabaseLoadFailedWindow::~KDDatabaseLoadFailedWindow()
{
    // The list points to a controller held by mModel and deletes its own view, which sits in this
    // window, so it goes while both still exist.
    mBackupsViewController.reset();
}

void KDDatabaseLoadFailedWindow::setOutlets(QLabel* title, QLabel* message, QWidget* backupsView, QPushButton* quit)
{
    mErrorTitleField = title;
    mErrorMessageTextField = message;
    mBackupsView = backupsView;
    mQuitButton = quit;
}

void KDDatabaseLoadFailedWindow::windowDidLoad()
{
    window()->setWindowTitle(mModel->errorTitle());
    if (mErrorTitleField)
        mErrorTitleField->setText(mModel->errorTitle());
    mBackupsViewController = std::make_unique<KDBackupsTableView>(mModel->backupsViewController());
    // A restore or new library in the list ends the modal run with RelaunchResponse, which
    // runModal returns without quitting.
    mBackupsViewController->setWayOutHandler([this] { endModalRun(RelaunchResponse); });
    kdFillContainer(mBackupsView, mBackupsViewController->view());
    if (mErrorMessageTextField) {
        // The text must be set before the height is measured below.
        mErrorMessageTextField->setText(mModel->errorMessage());
        // The field keeps its width and takes the height its text needs at that width.
        const int width =
            window()->width() - window()->layout()->contentsMargins().left() - window()->layout()->contentsMargins().right();
        // With a 560-wide window and margins of 11 on each side, the label is 538 wide. The size
        // is fixed once, so resizing the window later does not wrap the text anew.
        mErrorMessageTextField->setFixedSize(width, mErrorMessageTextField->heightForWidth(width));
    }
}

int KDDatabaseLoadFailedWindow::runModal()
{
    QWidget* shown = window();
    if (!shown)
        return QuitResponse;
    // Set just before the presenter takes over, since endModalRun acts only while this is true.
    // The quit flag is cleared so that an earlier run cannot affect this one.
    mRunning = true;
    mQuitRequested = false;
    const int response = KPPresenter::shared().runModalWindow(shown);
    mRunning = false;
    shown->hide();
    if (response == RelaunchResponse)
        return response;
    // Every other way out (the window's close, the run ended by the application) ends the
    // process as the Quit button does: set-up never goes on with this library.
    if (!mQuitRequested)
        mModel->quitApplication();
    return QuitResponse;
}

// Makes runModalWindow return with this response. Outside a run there is nothing to end, and the
// call does nothing.
void KDDatabaseLoadFailedWindow::endModalRun(int response)
{
    if (mRunning)
        KPPresenter::shared().endSheet(window(), response);
}

void KDDatabaseLoadFailedWindow::quitApplication()
{
    // Set before the run ends, because runModal reads it afterwards. After the Quit button it
    // finds true and does not ask the model again; after a plain close it finds false and asks
    // itself.
    mQuitRequested = true;
    endModalRun(QuitResponse);
    mModel->quitApplication();
}

// Like the other outlets, null until the layout is built and again once Qt has deleted the widget.
QLabel* KDDatabaseLoadFailedWindow::errorTitleField() const
{
    return mErrorTitleField;
}

QLabel* KDDatabaseLoadFailedWindow::errorMessageTextField() const
{
    return mErrorMessageTextField;
}

QWidget* KDDatabaseLoadFailedWindow::backupsView() const
{
    return mBackupsView;
}

QPushButton* KDDatabaseLoadFailedWindow::quitButton() const
{
    return mQuitButton;
}
