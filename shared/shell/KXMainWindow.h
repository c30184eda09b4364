#pragma once

#include "platform/ui/KPTitleBandWindow.h"

#include <QList>
#include <QPointF>
#include <functional>

class QKeyEvent;

// Told that the main window moved or was resized. Both optional: answer false when not handled.
class KXMainWindowIsResizingDelegate
{
public:
    virtual ~KXMainWindowIsResizingDelegate() = default;
    virtual bool mainWindowResizesWithDifference(const QPointF& difference)
    {
        (void)difference;
        return false;
    }
    virtual bool mainWindowMovedWithDifference(const QPointF& difference)
    {
        (void)difference;
        return false;
    }
};

class KXHUDWindowController;

// The base of the application's main window. The heads-up panels are children of the window, so
// they move with it; the registered controllers are told of every move and resize, and their
// panels are hidden when the window closes. Updates can be held back until the next flush, the
// window can be kept from becoming active, and keys that no menu shortcut took go to the
// key-equivalent handlers, the first that handles one stopping the walk, then to the window. It
// may carry a title band (none unless its height is set).
class KXMainWindow : public KPTitleBandWindow
{
public:
    explicit KXMainWindow(QWidget* parent = nullptr);
    ~KXMainWindow() override;

    // Registered once however often added; a controller leaves when it is freed.
    void addChildWindowController(KXHUDWindowController* controller);
    void removeChildWindowController(KXHUDWindowController* controller);
    QList<KXHUDWindowController*> childWindowControllers() const { return mChildren; }

    KXMainWindowIsResizingDelegate* mainWindowIsResizingDelegate() const { return mResizingDelegate; }
    void setMainWindowIsResizingDelegate(KXMainWindowIsResizingDelegate* delegate) { mResizingDelegate = delegate; }

    // Whether the panels follow the window; they move with it as its children either way.
    virtual bool shouldUpdateChildWindowPositions() const { return true; }
    QPointF currentDifference() const { return mCurrentDifference; }

    void disableUpdatesUntilFlush();
    void flushWindow();

    bool keyWindowSupression() const { return mKeyWindowSupression; }
    void setKeyWindowSupression(bool suppress);
    bool canBecomeKeyWindow() const { return !mKeyWindowSupression; }
    void becomeKeyWindow();

    using KeyEquivalentHandler = std::function<bool(QKeyEvent& event)>;
    void addKeyEquivalentHandler(KeyEquivalentHandler handler) { mKeyHandlers.append(std::move(handler)); }

protected:
    // The screen-update switch (a seam for tests).
    virtual void setScreenUpdatesSuspended(bool suspended) { setUpdatesEnabled(!suspended); }

    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QList<KXHUDWindowController*> mChildren;
    QList<KeyEquivalentHandler> mKeyHandlers;
    KXMainWindowIsResizingDelegate* mResizingDelegate = nullptr;
    QPointF mCurrentDifference;
    bool mNeedsEnableUpdate = false;
    bool mKeyWindowSupression = false;
};
