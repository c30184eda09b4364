#pragma once

#include "platform/ui/KPResponder.h"

#include <QPointer>
#include <memory>

class KPUndoManager;
class QWidget;

// Told of a window's life by its controller.
class KPWindowDelegate
{
public:
    virtual ~KPWindowDelegate() = default;
    // False keeps the window open.
    virtual bool windowShouldClose(QWidget* window) { (void)window; return true; }
    virtual void windowWillClose(QWidget* window) { (void)window; }
    virtual void windowDidBecomeKey(QWidget* window) { (void)window; }
    virtual void windowDidResignKey(QWidget* window) { (void)window; }
};

// Owns a window built from the layout named by windowNibName(), stands in the action chain
// after the window, and gives the window its undo manager.
class KPWindowController : public KPResponder
{
    KP_OBJECT(KPWindowController)

public:
    KPWindowController();
    ~KPWindowController() override;

    // The layout's name; the class name unless a subclass names another.
    virtual QString windowNibName() const { return className(); }

    // Builds the window from the layout (once); false when the name has no builder or the
    // builder made nothing. windowDidLoad() follows a successful load.
    bool loadWindow();
    bool isWindowLoaded() const { return mWindow != nullptr; }
    // The window, loaded on first use; null when it cannot be loaded.
    QWidget* window();
    // A window made elsewhere; the controller owns it from now on.
    void setWindow(QWidget* window);
    void showWindow();
    void close();

    KPWindowDelegate* delegate() const { return mDelegate; }
    void setDelegate(KPWindowDelegate* delegate) { mDelegate = delegate; }

    KPUndoManager* undoManager();

    static KPWindowController* controllerForWindow(const QWidget* window);

protected:
    virtual void windowDidLoad() {}

private:
    class EventFilter;
    QPointer<QWidget> mWindow;
    std::unique_ptr<EventFilter> mFilter;
    KPWindowDelegate* mDelegate = nullptr;
    std::unique_ptr<KPUndoManager> mUndoManager;
};
