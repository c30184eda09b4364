#pragma once

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

// The answers of an alert's buttons, first to third.
inline constexpr int KPAlertFirstButtonReturn = 1000;
inline constexpr int KPAlertSecondButtonReturn = 1001;
inline constexpr int KPAlertThirdButtonReturn = 1002;
// The answers of panels and sheets.
inline constexpr int KPModalResponseCancel = 0;
inline constexpr int KPModalResponseOK = 1;

// The alert's kind: the icon shown when it names none (a warning shows none).
enum class KPAlertStyle { Warning, Informational, Critical };

struct KPAlert
{
    QString messageText;
    QString informativeText;
    QStringList buttons; // up to three; none shows one "OK" button
    QPointer<QWidget> accessoryView; // not owned
    KPAlertStyle style = KPAlertStyle::Warning;
    QIcon icon; // null: the style's icon
    // The button Return presses, and the one Escape presses (-1: none answers Escape but the
    // window's close).
    int defaultButton = 0;
    int escapeButton = -1;
};

// The answer of an alert ended by no button of its own (Escape, the window's close, the
// application's exit while it is shown): its only button; else its escape button; else the
// button titled "Cancel"; else its last. Never the first of several buttons, which may act.
int kpAlertCancelResponse(const KPAlert& alert);

struct KPOpenPanelOptions
{
    QString title;
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;
    QStringList allowedFileTypes; // extensions without the dot; empty allows every type
    bool treatsFilePackagesAsDirectories = false; // otherwise a package folder is chosen as a file
    QString directory;           // the start folder
    bool canCreateDirectories = false;
    QString prompt; // the accepting button's title; empty: the toolkit's own
};

struct KPSavePanelOptions
{
    QString title;
    QStringList allowedFileTypes;
    QString directory;
    QString nameFieldStringValue; // the proposed name
    bool canCreateDirectories = true;
};

struct KPPanelResult
{
    int response = KPModalResponseCancel;
    QStringList paths;
};

// Every alert, sheet and file panel of the interface goes through the installed presenter, so
// that tests answer them in advance and no modal loop ever blocks. Presenting is asynchronous:
// the completion runs once with the answer. The modal forms wait for the answer in a local
// event loop, for the callers that cannot go on without it.
class KPPresenter
{
public:
    virtual ~KPPresenter() = default;

    static KPPresenter& shared();
    // Installs a presenter (tests install a KPScriptedPresenter); null puts back the widgets one.
    static void install(std::unique_ptr<KPPresenter> presenter);

    // The window may be null (an application-modal alert).
    virtual void presentAlert(const KPAlert& alert, QWidget* window, std::function<void(int response)> completion) = 0;
    // A sheet widget shown on the window until endSheet() is called for it; closing its window
    // ends it with KPModalResponseCancel.
    virtual void beginSheet(QWidget* sheet, QWidget* window, std::function<void(int response)> completion) = 0;
    virtual void endSheet(QWidget* sheet, int response) = 0;
    // True while a sheet begun here has not ended.
    virtual bool hasOpenSheet() const { return false; }
    virtual void presentOpenPanel(const KPOpenPanelOptions& options, QWidget* window,
                                  std::function<void(const KPPanelResult&)> completion) = 0;
    virtual void presentSavePanel(const KPSavePanelOptions& options, QWidget* window,
                                  std::function<void(const KPPanelResult&)> completion) = 0;
    // Shows the files selected in the desktop's file manager (FileManager1 on the session bus).
    virtual void revealInFileManager(const QStringList& paths) = 0;
    // Opens the folders themselves in the desktop's file manager (FileManager1's ShowFolders),
    // selecting nothing; without the service each folder is opened by the desktop.
    virtual void revealFoldersInFileManager(const QStringList& folders);

    // Answers kpAlertCancelResponse() when the loop ends unanswered.
    int runModalAlert(const KPAlert& alert, QWidget* window = nullptr);
    KPPanelResult runModalOpenPanel(const KPOpenPanelOptions& options, QWidget* window = nullptr);
    KPPanelResult runModalSavePanel(const KPSavePanelOptions& options, QWidget* window = nullptr);
    // Shows a window application-modally (as a sheet on no window) and waits in a local event
    // loop until endSheet() is called for it; answers the response given there, or
    // KPModalResponseCancel when the window is closed or the loop ends otherwise.
    int runModalWindow(QWidget* window);
};

// The presenter over Qt's message boxes and file dialogs, installed by default; reveal asks the
// file manager's FileManager1 service to show the items, else opens their folders.
class KPWidgetPresenter : public KPPresenter
{
public:
    // The message box of an alert, not yet shown: its buttons in order, the default and the
    // escape button set (the gallery shows alerts through it).
    static QMessageBox* makeAlertBox(const KPAlert& alert, QWidget* parent);
    void presentAlert(const KPAlert& alert, QWidget* window, std::function<void(int)> completion) override;
    void beginSheet(QWidget* sheet, QWidget* window, std::function<void(int)> completion) override;
    void endSheet(QWidget* sheet, int response) override;
    bool hasOpenSheet() const override { return !mSheets.isEmpty(); }
    void presentOpenPanel(const KPOpenPanelOptions& options, QWidget* window,
                          std::function<void(const KPPanelResult&)> completion) override;
    void presentSavePanel(const KPSavePanelOptions& options, QWidget* window,
                          std::function<void(const KPPanelResult&)> completion) override;
    void revealInFileManager(const QStringList& paths) override;

private:
    struct Sheet
    {
        QPointer<QWidget> sheet;
        std::function<void(int)> completion;
        QPointer<QObject> closeWatcher;
    };
    void sheetWasClosed(QWidget* sheet);
    QList<Sheet> mSheets;
};

// The tests' presenter: answers from a script, in order, and records every call. An alert or
// panel with no scripted answer is reported to the failure handler with its text (by default a
// std::logic_error) and answered with cancel or kpAlertCancelResponse().
class KPScriptedPresenter : public KPPresenter
{
public:
    struct Call
    {
        QString kind; // "alert", "sheet", "open", "save", "reveal", "revealFolder"
        QString text; // the alert's message text, the panel's title
        KPAlert alert;
        KPOpenPanelOptions openOptions;
        KPSavePanelOptions saveOptions;
        QStringList paths;
    };
    // Runs before the answer is given, with the alert's accessory view (to tick a box).
    using Prepare = std::function<void(QWidget* accessoryView)>;

    void answerAlert(const QString& messageText, int response, Prepare prepare = {});
    void answerOpenPanel(const KPPanelResult& result);
    void answerSavePanel(const KPPanelResult& result);
    // Runs the step with the sheet (or modal window) whose window title is given when it begins;
    // the step answers it by using its controls or by calling endSheet().
    void answerSheet(const QString& windowTitle, std::function<void(QWidget* sheet)> step);
    void setFailureHandler(std::function<void(const QString& message)> handler) { mFailure = std::move(handler); }

    const QList<Call>& calls() const { return mCalls; }
    bool hasUnusedAnswers() const
    {
        return !mAlerts.isEmpty() || !mOpen.isEmpty() || !mSave.isEmpty() || !mSheetSteps.isEmpty();
    }

    void presentAlert(const KPAlert& alert, QWidget* window, std::function<void(int)> completion) override;
    void beginSheet(QWidget* sheet, QWidget* window, std::function<void(int)> completion) override;
    void endSheet(QWidget* sheet, int response) override;
    bool hasOpenSheet() const override { return !mSheets.isEmpty(); }
    void presentOpenPanel(const KPOpenPanelOptions& options, QWidget* window,
                          std::function<void(const KPPanelResult&)> completion) override;
    void presentSavePanel(const KPSavePanelOptions& options, QWidget* window,
                          std::function<void(const KPPanelResult&)> completion) override;
    void revealInFileManager(const QStringList& paths) override;
    void revealFoldersInFileManager(const QStringList& folders) override;

private:
    void fail(const QString& message);
    void answerPanel(const Call& call, QList<KPPanelResult>& answers,
                     const std::function<void(const KPPanelResult&)>& completion);

    struct AlertAnswer
    {
        QString messageText;
        int response;
        Prepare prepare;
    };
    QList<AlertAnswer> mAlerts;
    QList<KPPanelResult> mOpen;
    QList<KPPanelResult> mSave;
    QList<Call> mCalls;
    QList<std::pair<QPointer<QWidget>, std::function<void(int)>>> mSheets;
    QList<std::pair<QString, std::function<void(QWidget*)>>> mSheetSteps;
    std::function<void(const QString&)> mFailure;
};
