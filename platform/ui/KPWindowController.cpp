/*
 * Ties a window to its controller by two things set together in setWindow(): an event filter that
 * passes closing and activation to the delegate, and a dynamic property that leads from the window
 * back to the controller. Both are undone when the window is replaced or the controller destroyed.
 * The window is loaded on first use and held through a QPointer, which turns null if it is deleted
 * elsewhere.
 */
#include "platform/ui/KPWindowController.h"

#include "platform/core/KPUndoManager.h"
#include "platform/ui/KPLayouts.h"

#include <QCloseEvent>
#include <QEvent>
#include <QObject>
#include <QWidget>

namespace {
const char* const kWindowController = "kpWindowController";
}

class KPWindowController::EventFilter : public QObject
{
public:
    explicit EventFilter(KPWindowController& controller) : mController(controller) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<QWidget*>(watched);
        // Fetched for each event, so setDelegate() takes effect at once.
        KPWindowDelegate* delegate = mController.delegate();
        if (!window || !delegate)
            return false;
        switch (event->type()) {
        case QEvent::Close:
            if (!delegate->windowShouldClose(window)) {
                // Ignoring the event makes QWidget::close() report false, and returning true keeps
                // it from the window's own handler.
                event->ignore();
                return true;
            }
            delegate->windowWillClose(window);
            return false;
        case QEvent::WindowActivate:
            delegate->windowDidBecomeKey(window);
            return false;
        case QEvent::WindowDeactivate:
            delegate->windowDidResignKey(window);
            return false;
        default:
            return false;
        }
    }

private:
    KPWindowController& mController;
};

KPWindowController::KPWindowController() : mFilter(std::make_unique<EventFilter>(*this)) {}

KPWindowController::~KPWindowController()
{
    if (mWindow) {
        // Unhooked before the delete, so events sent during destruction do not reach the delegate.
        mWindow->removeEventFilter(mFilter.get());
        mWindow->setProperty(kWindowController, QVariant());
        delete mWindow.data();
    }
}

bool KPWindowController::loadWindow()
{
    if (mWindow)
        return true;
    QWidget* built = KPLayouts::load(windowNibName(), *this);
    if (!built)
        return false;
    setWindow(built);
    windowDidLoad();
    return true;
}

QWidget* KPWindowController::window()
{
    if (!mWindow)
        loadWindow();
    return mWindow;
}

void KPWindowController::setWindow(QWidget* window)
{
    if (mWindow == window)
        return;
    if (mWindow) {
        mWindow->removeEventFilter(mFilter.get());
        mWindow->setProperty(kWindowController, QVariant());
    }
    mWindow = window;
    if (window) {
        // Stored as a KPWindowController pointer, the type controllerForWindow() casts back to,
        // since a void pointer carries no type to adjust by.
        window->setProperty(kWindowController, QVariant::fromValue(static_cast<void*>(this)));
        window->installEventFilter(mFilter.get());
    }
}

void KPWindowController::showWindow()
{
    if (QWidget* shown = window()) {
        shown->show();
        shown->raise();
        shown->activateWindow();
    }
}

void KPWindowController::close()
{
    // Does not load a window merely to close it; the close event passes the filter, so the
    // delegate can refuse.
    if (mWindow)
        mWindow->close();
}

KPUndoManager* KPWindowController::undoManager()
{
    if (!mUndoManager)
        mUndoManager = std::make_unique<KPUndoManager>();
    return mUndoManager.get();
}

KPWindowController* KPWindowController::controllerForWindow(const QWidget* window)
{
    return window ? static_cast<KPWindowController*>(window->property(kWindowController).value<void*>()) : nullptr;
}
