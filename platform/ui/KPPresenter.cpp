/*
 * Puts alerts, sheets and file panels on screen through one replaceable presenter, or answers them
 * from a script. Each request carries a completion, and the modal calls wrap the same asynchronous
 * methods in a local event loop that the completion ends. The widgets presenter runs completions
 * from the dialogs' finished signals, or from endSheet() for sheets, which it lists until they
 * end. The scripted presenter records each request first and then takes a prepared answer, usually
 * completing before the presenting call returns. Answers must therefore be queued before the code
 * that asks for them runs.
 */
#include "platform/ui/KPPresenter.h"

#include <QAbstractButton>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <stdexcept>

namespace {
// The one slot that shared() and install() both work on. As a function-local static it is made on
// first use, so it does not depend on the order in which other globals are initialised.
std::unique_ptr<KPPresenter>& installedPresenter()
{
    static std::unique_ptr<KPPresenter> presenter;
    return presenter;
}

// Builds a single filter for all the types together: {"png", "jpg"} gives "*.png *.jpg". An empty
// list gives an empty filter, which restricts nothing.
QString nameFilters(const QStringList& types)
{
    if (types.isEmpty())
        return {};
    QStringList patterns;
    for (const QString& type : types)
        patterns << QStringLiteral("*.") + type;
    return patterns.join(QLatin1Char(' '));
}

// The file dialog of an open panel. Where packages are files, a folder whose extension is an
// allowed type is chosen by Open as a file, as a package is, instead of being entered.
class KPOpenFileDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

    // Extensions without the dot, matched in any letter case. While the list is empty, accept()
    // behaves as in a plain file dialog.
    QStringList packageTypes;
    // Set only when accept() took package folders; openPanelDialog() then prefers it to
    // selectedFiles().
    QStringList chosenPackages;

    // Looks at the selection before Qt does, because QFileDialog::accept() in a file mode enters a
    // selected folder instead of returning it.
    void accept() override
    {
        if (!packageTypes.isEmpty()) {
            const QStringList selected = selectedFiles();
            QStringList packages;
            for (const QString& path : selected) {
                const QFileInfo info(path);
                // suffix() is the part after the last dot, so with "bundle" allowed, a folder
                // "A.b.bundle" counts as a package and a folder "bundle" does not.
                if (info.isDir() && packageTypes.contains(info.suffix(), Qt::CaseInsensitive))
                    packages << info.absoluteFilePath();
            }
            // The shortcut needs every selected item to be a package. One package and one plain
            // file give 1 against 2, and the whole selection goes through Qt's own checks.
            if (!packages.isEmpty() && packages.size() == selected.size()) {
                // Must be set before QDialog::accept(), which emits finished() and so runs the
                // handler that reads it. Calling the QDialog version skips QFileDialog's handling
                // of folders.
                chosenPackages = packages;
                QDialog::accept();
                return;
            }
        }
        QFileDialog::accept();
    }
};

// Common end of the open and save panels: turns the dialog's finish code into a KPPanelResult and
// shows the dialog without blocking. The dialog is also the connection's context, so the handler
// cannot run once the dialog is gone.
void openPanelDialog(QFileDialog* dialog, std::function<void(const KPPanelResult&)> completion)
{
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion](int code) {
        KPPanelResult result;
        result.response = code == QDialog::Accepted ? KPModalResponseOK : KPModalResponseCancel;
        // A save panel is a plain QFileDialog, so the cast gives null there and the paths come
        // from selectedFiles(). After a cancel the paths stay empty.
        const auto* open = dynamic_cast<const KPOpenFileDialog*>(dialog);
        if (code == QDialog::Accepted)
            result.paths = open && !open->chosenPackages.isEmpty() ? open->chosenPackages : dialog->selectedFiles();
        if (completion)
            completion(result);
    });
    dialog->open();
}

// Turns an asynchronous presentation into a call that returns its answer. The callable receives a
// completion that stores the answer and quits the loop; if the loop ends without one, the
// cancelled value set beforehand is returned.
template <typename Result, typename Present> Result runModal(Present present, Result cancelled)
{
    // Shared with the completion: an answer that comes after the run ended unanswered (the
    // application's exit quits every loop) finds the run over instead of a dead frame.
    struct Run
    {
        bool answered = false;
        bool waiting = true;
        Result result;
        QEventLoop loop;
    };
    auto run = std::make_shared<Run>();
    run->result = cancelled;
    present([run](const Result& answer) {
        if (!run->waiting)
            return;
        run->result = answer;
        run->answered = true;
        run->loop.quit();
    });
    // A presenter that answers at once (a scripted one) needs no loop.
    if (!run->answered)
        run->loop.exec(QEventLoop::DialogExec);
    // From here on a late completion returns at once; its shared pointer keeps the Run alive until
    // the completion itself is destroyed.
    run->waiting = false;
    return run->result;
}
} // namespace

// Makes the widgets presenter when the slot is empty, both on first use and after
// install(nullptr). The reference is good only until the next install(), which destroys the
// presenter it replaces.
KPPresenter& KPPresenter::shared()
{
    std::unique_ptr<KPPresenter>& presenter = installedPresenter();
    if (!presenter)
        presenter = std::make_unique<KPWidgetPresenter>();
    return *presenter;
}

void KPPresenter::install(std::unique_ptr<KPPresenter> presenter)
{
    installedPresenter() = std::move(presenter);
}

int kpAlertCancelResponse(const KPAlert& alert)
{
    // Counts the buttons that makeAlertBox() really shows: none given means one "OK", and more
    // than three are cut to three, so the answer never names a button that is not there.
    const qsizetype count = alert.buttons.isEmpty() ? 1 : std::min<qsizetype>(alert.buttons.size(), 3);
    if (count == 1)
        return KPAlertFirstButtonReturn;
    // An escape button outside the shown range, such as -1 or 3, is passed over and the search
    // goes on by title.
    if (alert.escapeButton >= 0 && alert.escapeButton < count)
        return KPAlertFirstButtonReturn + alert.escapeButton;
    // The title must be exactly "Cancel". {"Save", "Cancel", "Discard"} gives 1001 by its title,
    // while {"Delete", "Keep"} has no match and gives 1001 as the last button.
    for (qsizetype i = 0; i < count; ++i) {
        if (alert.buttons[i] == QLatin1String("Cancel"))
            return KPAlertFirstButtonReturn + int(i);
    }
    return KPAlertFirstButtonReturn + int(count - 1);
}

int KPPresenter::runModalAlert(const KPAlert& alert, QWidget* window)
{
    // The lambda may capture by reference because runModal() calls it before returning; only the
    // completion, which is held by value, can outlive this call.
    return runModal<int>([&](auto done) { presentAlert(alert, window, [done](int r) { done(r); }); },
                         kpAlertCancelResponse(alert));
}

KPPanelResult KPPresenter::runModalOpenPanel(const KPOpenPanelOptions& options, QWidget* window)
{
    return runModal<KPPanelResult>(
        [&](auto done) { presentOpenPanel(options, window, [done](const KPPanelResult& r) { done(r); }); }, {});
}

KPPanelResult KPPresenter::runModalSavePanel(const KPSavePanelOptions& options, QWidget* window)
{
    return runModal<KPPanelResult>(
        [&](auto done) { presentSavePanel(options, window, [done](const KPPanelResult& r) { done(r); }); }, {});
}

int KPPresenter::runModalWindow(QWidget* window)
{
    // With no parent window the widgets presenter makes the window application-modal. The window
    // is hidden at the end, not deleted, so the caller can still read its controls.
    return runModal<int>([&](auto done) { beginSheet(window, nullptr, [done](int r) { done(r); }); }, KPModalResponseCancel);
}

QMessageBox* KPWidgetPresenter::makeAlertBox(const KPAlert& alert, QWidget* parent)
{
    auto* box = new QMessageBox(parent);
    box->setText(alert.messageText);
    box->setInformativeText(alert.informativeText);
    // Plain text keeps a file name or message containing something like "<b>" from being
    // interpreted as markup.
    box->setTextFormat(Qt::PlainText);
    switch (alert.style) {
    case KPAlertStyle::Warning:
        break;
    case KPAlertStyle::Informational:
        box->setIcon(QMessageBox::Information);
        break;
    case KPAlertStyle::Critical:
        box->setIcon(QMessageBox::Critical);
        break;
    }
    // Comes after the switch so that the alert's own icon replaces the one chosen by its style.
    if (!alert.icon.isNull())
        box->setIconPixmap(alert.icon.pixmap(64, 64));
    const QStringList titles = alert.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : alert.buttons.mid(0, 3);
    // Escape and the window's close press the cancel answer's button, so Qt records it.
    const int cancelIndex = kpAlertCancelResponse(alert) - KPAlertFirstButtonReturn;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        QPushButton* button = box->addButton(titles[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        // Return presses the default button only, never the one that has the focus.
        button->setAutoDefault(false);
        // The platform may lay out buttons in another order according to their roles, so each one
        // carries its position in the alert's list for presentAlert() to read back.
        button->setProperty("kpAlertButtonIndex", int(i));
        if (i == alert.defaultButton)
            box->setDefaultButton(button);
        if (i == cancelIndex)
            box->setEscapeButton(button);
    }
    return box;
}

void KPWidgetPresenter::presentAlert(const KPAlert& alert, QWidget* window, std::function<void(int)> completion)
{
    QMessageBox* box = makeAlertBox(alert, window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Guarded, since the caller owns the view and may destroy it while the alert is up.
    QPointer<QWidget> accessory = alert.accessoryView;
    if (accessory) {
        // Adds a new last row that starts at column 1 and leaves column 0 to the icon. In a grid
        // of three columns the view spans the remaining two.
        if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
            grid->addWidget(accessory, grid->rowCount(), 1, 1, grid->columnCount() - 1);
    }
    // Worked out now and captured by value, because the alert reference may no longer be valid
    // when the box finishes.
    const int cancelled = kpAlertCancelResponse(alert);
    QObject::connect(box, &QMessageBox::finished, box, [box, accessory, completion, cancelled] {
        // The accessory view belongs to the caller: it leaves the box before the box is deleted.
        if (accessory)
            accessory->setParent(nullptr);
        const QAbstractButton* clicked = box->clickedButton();
        // The third button has index 2 and answers 1002. With no clicked button recorded, the
        // cancel answer stands in.
        const int response = clicked ? KPAlertFirstButtonReturn + clicked->property("kpAlertButtonIndex").toInt() : cancelled;
        if (completion)
            completion(response);
    });
    if (window) {
        box->open();
    } else {
        // No window to be modal to: the alert blocks every window of the application.
        box->setWindowModality(Qt::ApplicationModal);
        box->show();
    }
}

namespace {
// Ends a sheet whose window was closed (title bar, Alt+F4) once the close has taken effect: a
// window that refuses its close stays open and its run goes on.
class KPSheetCloseWatcher : public QObject
{
public:
    // The sheet is the parent, so the watcher is destroyed with it if endSheet() has not deleted
    // it before.
    KPSheetCloseWatcher(QWidget* sheet, std::function<void(QWidget*)> closed)
        : QObject(sheet), mSheet(sheet), mClosed(std::move(closed))
    {
        sheet->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sees the close event before the sheet does and cannot yet know whether it
        // will be accepted. The zero timer checks visibility once the event has been handled. With
        // the watcher as its context, the check is dropped if endSheet() deletes the watcher
        // first.
        if (watched == mSheet && event->type() == QEvent::Close) {
            QPointer<QWidget> sheet = mSheet;
            QTimer::singleShot(0, this, [this, sheet] {
                // This call leads to endSheet(), which deletes the watcher, so nothing may use its
                // members afterwards.
                if (sheet && !sheet->isVisible())
                    mClosed(sheet);
            });
        }
        // The event is only observed; returning true would keep it from the sheet.
        return false;
    }

private:
    QPointer<QWidget> mSheet;
    std::function<void(QWidget*)> mClosed;
};
} // namespace

void KPWidgetPresenter::sheetWasClosed(QWidget* sheet)
{
    endSheet(sheet, KPModalResponseCancel);
}

void KPWidgetPresenter::beginSheet(QWidget* sheet, QWidget* window, std::function<void(int)> completion)
{
    // A null sheet is ignored and its completion never runs, so a caller that waits for the answer
    // must pass a widget.
    if (!sheet)
        return;
    // Reparenting hides a widget and replaces its window flags, so it has to come before the
    // modality and show(). The window then owns the sheet.
    if (window && sheet->parentWidget() != window)
        sheet->setParent(window, Qt::Sheet);
    // Without a window the sheet is application-modal (a modal window run).
    sheet->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    auto* watcher = new KPSheetCloseWatcher(sheet, [this](QWidget* closed) { sheetWasClosed(closed); });
    // Listed before it is shown, so that an endSheet() called while it appears already finds it.
    mSheets.append({sheet, std::move(completion), watcher});
    sheet->show();
}

// Ends the sheet once: a sheet that is not listed, or was already ended, is ignored and no
// completion runs.
void KPWidgetPresenter::endSheet(QWidget* sheet, int response)
{
    for (qsizetype i = 0; i < mSheets.size(); ++i) {
        if (mSheets[i].sheet == sheet) {
            // Taken out of the list before the completion runs, so that hasOpenSheet() no longer
            // counts it and the completion may begin or end other sheets.
            const Sheet ended = mSheets.takeAt(i);
            delete ended.closeWatcher.data();
            if (sheet)
                sheet->hide();
            if (ended.completion)
                ended.completion(response);
            // The completion may have changed mSheets, so the index must not be used any further.
            return;
        }
    }
}

void KPWidgetPresenter::presentOpenPanel(const KPOpenPanelOptions& options, QWidget* window,
                                         std::function<void(const KPPanelResult&)> completion)
{
    auto* dialog = new KPOpenFileDialog(window, options.title, options.directory, nameFilters(options.allowedFileTypes));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Package folders count as files only if files may be chosen at all; otherwise the list stays
    // empty and the dialog's accept() leaves everything to Qt.
    if (options.canChooseFiles && !options.treatsFilePackagesAsDirectories)
        dialog->packageTypes = options.allowedFileTypes;
    if (options.canChooseDirectories && !options.canChooseFiles)
        dialog->setFileMode(QFileDialog::Directory);
    else
        dialog->setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::ShowDirsOnly, options.canChooseDirectories && !options.canChooseFiles);
    if (!options.prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, options.prompt);
    // Qt's ReadOnly option takes away creating folders, and with it renaming and deleting inside
    // the dialog.
    dialog->setOption(QFileDialog::ReadOnly, !options.canCreateDirectories);
    openPanelDialog(dialog, std::move(completion));
}

void KPWidgetPresenter::presentSavePanel(const KPSavePanelOptions& options, QWidget* window,
                                         std::function<void(const KPPanelResult&)> completion)
{
    auto* dialog = new QFileDialog(window, options.title, options.directory, nameFilters(options.allowedFileTypes));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::ReadOnly, !options.canCreateDirectories);
    if (!options.nameFieldStringValue.isEmpty())
        dialog->selectFile(options.nameFieldStringValue);
    // Qt adds the suffix only to a name typed without one: with {"txt", "md"}, "notes" becomes
    // "notes.txt" and "notes.md" stays as it is.
    if (!options.allowedFileTypes.isEmpty())
        dialog->setDefaultSuffix(options.allowedFileTypes.front());
    openPanelDialog(dialog, std::move(completion));
}

void KPPresenter::revealFoldersInFileManager(const QStringList& folders)
{
    if (folders.isEmpty())
        return;
    QStringList uris;
    for (const QString& folder : folders)
        uris << QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()).toString(QUrl::FullyEncoded);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowFolders"));
    // The second argument is the startup notification id, left empty here; the method's signature
    // still requires it.
    call << uris << QString();
    // Blocks the calling thread without processing events, for five seconds at most. An error or a
    // timeout is not a ReplyMessage and falls through to opening the folders one by one.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return;
    for (const QString& folder : folders)
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void KPWidgetPresenter::revealInFileManager(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    // The desktop's file manager selects the items; without one on the session bus, each
    // distinct folder that holds a path is opened instead.
    QStringList uris;
    for (const QString& path : paths)
        uris << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return;
    // Paths /a/x, /a/y and /b/z open /a and /b once each, in the order of their first appearance.
    QStringList folders;
    for (const QString& path : paths) {
        const QString folder = QFileInfo(path).absolutePath();
        if (!folders.contains(folder))
            folders << folder;
    }
    for (const QString& folder : folders)
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

// Answers are matched by the exact message text. Several for the same text are used up in the
// order they were added.
void KPScriptedPresenter::answerAlert(const QString& messageText, int response, Prepare prepare)
{
    mAlerts.append({messageText, response, std::move(prepare)});
}

// Panel answers are not matched by title: the next open panel takes the oldest one. Save panels
// have a queue of their own.
void KPScriptedPresenter::answerOpenPanel(const KPPanelResult& result)
{
    mOpen.append(result);
}

void KPScriptedPresenter::answerSavePanel(const KPPanelResult& result)
{
    mSave.append(result);
}

void KPScriptedPresenter::answerSheet(const QString& windowTitle, std::function<void(QWidget*)> step)
{
    mSheetSteps.append({windowTitle, std::move(step)});
}

// Without a handler this throws, so the presenting call is left before its completion runs. With a
// handler that returns, the caller goes on to give the cancel answer.
void KPScriptedPresenter::fail(const QString& message)
{
    if (mFailure)
        mFailure(message);
    else
        throw std::logic_error(message.toStdString());
}

void KPScriptedPresenter::answerPanel(const Call& call, QList<KPPanelResult>& answers,
                                      const std::function<void(const KPPanelResult&)>& completion)
{
    // Recorded before the answer is looked up, so that calls() also shows a panel whose missing
    // answer made fail() throw.
    mCalls.append(call);
    KPPanelResult result;
    if (answers.isEmpty())
        fail(QStringLiteral("Unanswered %1 panel: \"%2\"").arg(call.kind, call.text));
    else
        result = answers.takeFirst();
    if (completion)
        completion(result);
}

void KPScriptedPresenter::presentAlert(const KPAlert& alert, QWidget*, std::function<void(int)> completion)
{
    Call call;
    call.kind = QStringLiteral("alert");
    call.text = alert.messageText;
    call.alert = alert;
    mCalls.append(call);
    for (qsizetype i = 0; i < mAlerts.size(); ++i) {
        if (mAlerts[i].messageText == alert.messageText) {
            // Removed before prepare and completion run, as either may present another alert with
            // the same text, which then takes the next answer.
            const AlertAnswer answer = mAlerts.takeAt(i);
            // Comes before the completion, so that a box ticked here is already set when the
            // caller reads its accessory view.
            if (answer.prepare)
                answer.prepare(alert.accessoryView);
            if (completion)
                completion(answer.response);
            return;
        }
    }
    fail(QStringLiteral("Unanswered alert: \"%1\"").arg(alert.messageText));
    if (completion)
        completion(kpAlertCancelResponse(alert));
}

void KPScriptedPresenter::beginSheet(QWidget* sheet, QWidget*, std::function<void(int)> completion)
{
    Call call;
    call.kind = QStringLiteral("sheet");
    call.text = sheet ? sheet->windowTitle() : QString();
    mCalls.append(call);
    // Listed before the step runs, because the step may call endSheet() directly or through the
    // sheet's controls.
    mSheets.append({sheet, std::move(completion)});
    // A sheet with no matching step is not a failure: it stays open, without being shown, until
    // endSheet() is called for it.
    for (qsizetype i = 0; i < mSheetSteps.size(); ++i) {
        if (mSheetSteps[i].first == call.text) {
            const auto step = mSheetSteps.takeAt(i).second;
            step(sheet);
            return;
        }
    }
}

void KPScriptedPresenter::endSheet(QWidget* sheet, int response)
{
    for (qsizetype i = 0; i < mSheets.size(); ++i) {
        if (mSheets[i].first == sheet) {
            // Only the completion is run; unlike the widgets presenter, this one leaves the
            // sheet's visibility alone because it never showed it.
            const auto ended = mSheets.takeAt(i);
            if (ended.second)
                ended.second(response);
            return;
        }
    }
}

void KPScriptedPresenter::presentOpenPanel(const KPOpenPanelOptions& options, QWidget*,
                                           std::function<void(const KPPanelResult&)> completion)
{
    Call call;
    call.kind = QStringLiteral("open");
    call.text = options.title;
    call.openOptions = options;
    answerPanel(call, mOpen, completion);
}

void KPScriptedPresenter::presentSavePanel(const KPSavePanelOptions& options, QWidget*,
                                           std::function<void(const KPPanelResult&)> completion)
{
    Call call;
    call.kind = QStringLiteral("save");
    call.text = options.title;
    call.saveOptions = options;
    answerPanel(call, mSave, completion);
}

// Only records the paths: no file manager is contacted and no scripted answer is needed.
void KPScriptedPresenter::revealInFileManager(const QStringList& paths)
{
    Call call;
    call.kind = QStringLiteral("reveal");
    call.paths = paths;
    mCalls.append(call);
}

void KPScriptedPresenter::revealFoldersInFileManager(const QStringList& folders)
{
    Call call;
    call.kind = QStringLiteral("revealFolder");
    call.paths = folders;
    mCalls.append(call);
}
