#pragma once

#include "utilities/operations/ui/KUActionTarget.h"

#include <functional>

class KDManagedObjectContext;
class KPObject;
class KXPlaybackViewProtocol;
class QObject;
class QWidget;

// What the window holding the keyboard focus is, for the commands' enabling.
enum class KXKeyWindowKind {
    None,         // no window of the application holds the focus
    MainWindow,   // the library window
    PlayerWindow, // a top-level window holding the full-screen player
    HUD,          // a HUD overlay with the focus inside it
    Other,        // a sheet, the preferences or any other window
};

// The application's command targets' base: a target answers its gated actions while valid, and
// a menu item of them is enabled only by the key-window rule. It replaces the field-editor rule
// of KUActionTarget.
class KXXandorackActionTarget : public KUActionTarget
{
    KP_OBJECT(KXXandorackActionTarget)

public:
    // The key-window rule: in a HUD all but the frame steps, in the library window and the
    // player's window everything, elsewhere nothing.
    static bool keyWindowRuleAllows(KXKeyWindowKind kind, const QString& action);
    // The kind of the window of the focus widget (a HUD overlay counting when the focus is
    // inside it).
    static KXKeyWindowKind keyWindowKind();
    // A kind answered in place of the focus's (a gallery page or benchmark without a focused
    // window); none again follows the focus.
    static void setKeyWindowKindOverride(std::optional<KXKeyWindowKind> kind);
    // The library window the rule compares with: the shared library window controller's once
    // loaded, unless a test sets another (none again restores it).
    static void setMainWindowProvider(std::function<QWidget*()> provider);
    // The centre browser the targets observe at "tabViewIndex" (a KXMainBrowserViewProtocol):
    // the shared one, unless a test sets another (none again restores it).
    static KPObject* centreBrowser();
    static void setCentreBrowserProvider(std::function<KPObject*()> provider);
    // The centre browser's pane, -1 without a browser.
    static int centreBrowserTabViewIndex();
    // The player the targets act on and observe at "isShown": the shared player controller,
    // unless a test sets another (none again restores it).
    static KXPlaybackViewProtocol* player();
    static void setPlayerProvider(std::function<KXPlaybackViewProtocol*()> provider);
    static bool isPlayerShown();
    // The centre browser's hidePlayer:.
    static void hideCentreBrowserPlayer();
    // The library window the rule compares with; null before it is loaded.
    static QWidget* mainWindow();

    // Creates a new object of the class from the class registry and sends it the start action;
    // without such a class, or when the object does not answer the action, one error entry
    // names the class and nothing else happens. A class whose initialiser refuses (a null
    // object, after an alert of its own) ends the command silently. The object keeps itself
    // alive while its panel is open; the answer is for callers that hold it nonetheless.
    static std::shared_ptr<KPObject> startObjectOfClass(const QString& className, const QString& startAction,
                                                        QObject* sender = nullptr);
    // How an object that is no responder is sent its start action: registered per class name
    // and action, for the wizards whose start messages are plain methods.
    using StartFunction = std::function<void(KPObject& object, QObject* sender)>;
    static void registerStartFunction(const QString& className, const QString& startAction, StartFunction start);
    // A new object of the class (null after a refusal); none, after one error entry naming the
    // class, when there is no such class.
    static std::optional<std::shared_ptr<KPObject>> createObjectOfClass(const QString& className);
    // Makes the objects startObjectOfClass() starts: the class registry unless a test sets
    // another (none again restores it). No answer stands for a class the registry lacks.
    using ObjectFactory = std::function<std::optional<std::shared_ptr<KPObject>>(const QString& className)>;
    static void setObjectFactory(ObjectFactory factory);

    std::optional<bool> validateMenuItem(const KPValidatedItem& item) override;

    // Runs the writes of a menu command inside one unnamed transaction of the context (saved
    // when it ends) with undo registration off; nothing without a context.
    static void writeInTransaction(KDManagedObjectContext* context, const std::function<void()>& writes);
};
