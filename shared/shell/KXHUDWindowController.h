#pragma once

#include "platform/ui/KPWindowController.h"
#include "shared/shell/KXHUDWindow.h"
#include "shared/shell/KXMainWindow.h"

#include <QPointer>
#include <QRectF>
#include <memory>

class KPViewController;
class KXPlaybackViewProtocol;
class QObject;

// The base of every heads-up display over the player. It loads the layout "HUDWindow" (a
// KXHUDWindow with a content placeholder), puts the content controller's view in it, keeps the
// panel's place relative to the parent view across drags, main-window moves and resizes and the
// parent's own resizes (the centre keeps its fraction of the parent's size), shows it with a
// fade and hides it when the player is hidden. Places are in the host window's coordinates, y
// down; relative places in the parent view's. When the parent view has moved into another
// window (full screen and back), the panel follows it there before it is next placed or shown.
class KXHUDWindowController : public KPWindowController,
                              public KXMainWindowIsResizingDelegate,
                              public KXPlaybackViewHUDMouseUpDelegate
{
    KP_OBJECT(KXHUDWindowController)
public:
    // The pointer test's inset at the bottom, the top and the right.
    static constexpr double kPointerInset = 3.0;

    KXHUDWindowController();
    ~KXHUDWindowController() override;

    QString windowNibName() const override { return QStringLiteral("HUDWindow"); }

    // Loads the panel and embeds the content (may be null: the panel is then empty and sized
    // by the subclass); false when the layout cannot be loaded.
    bool initWithParentView(QWidget* parentView, KPViewController* content, KXMainWindow* appWindow,
                            KXPlaybackViewProtocol* player);

    virtual void orderFrontPlaybackViewHUD();
    void orderOutPlaybackViewHUD();
    // True when the last pointer place lies outside the parent view (inset as above).
    bool playbackViewHUDShouldOrderOut() const;

    QPointF relativeOriginOfHUDFromAbsoluteOrigin() const;
    QPointF absoluteOriginOfHUDFromRelativeOrigin() const;
    QPointF relativeOriginOfHUDFromNewAbsoluteOrigin(const QPointF& origin) const;
    void updateAbsoluteDraggingFrame();
    QPointF newHUDWindowOrigin();

    bool mainWindowResizesWithDifference(const QPointF& difference) override;
    bool mainWindowMovedWithDifference(const QPointF& difference) override;
    bool mouseUpByControlHUD(QMouseEvent* event) override;
    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change) override;

    KXHUDWindow* playbackViewHUD() const { return mPanel; }
    void setPlaybackViewHUD(KXHUDWindow* panel) { mPanel = panel; }
    QWidget* playbackViewHUDContentPlaceholder() const { return mPlaceholder; }
    void setPlaybackViewHUDContentPlaceholder(QWidget* placeholder) { mPlaceholder = placeholder; }
    QWidget* parentView() const { return mParentView; }
    // A parent view given after the panel was made (the player's view may come later): the
    // panel follows it and keeps inside it.
    void setParentView(QWidget* parentView);
    KPViewController* hudContentController() const { return mContent; }
    QPointF originOfHUDRelative() const { return mOriginOfHUDRelative; }
    void setOriginOfHUDRelative(const QPointF& origin) { mOriginOfHUDRelative = origin; }
    QRectF currentAllowedDraggingFrameRelative() const { return mAllowedRelative; }
    KXPlaybackViewProtocol* plawBackViewController() const { return mPlayer; }
    KXMainWindow* appWindow() const { return mAppWindow; }
    void forgetAppWindow(KXMainWindow* window);

    // Moves the panel into the parent view's window when it is not there yet.
    void rehostPanel();
    // The parent view's bounds in the host window's coordinates.
    QRectF parentRectInHost() const;
    bool isPanelVisible() const;

protected:
    // The loaded panel's set-up; overrides call the base.
    virtual void awakeFromNib();
    void windowDidLoad() override;

private:
    QPointer<KXHUDWindow> mPanel;
    QPointer<QWidget> mPlaceholder;
    QPointer<QWidget> mParentView;
    KPViewController* mContent = nullptr;
    QPointer<KXMainWindow> mAppWindow;
    KXPlaybackViewProtocol* mPlayer = nullptr;
    std::unique_ptr<QObject> mParentWatcher;
    QPointF mOriginOfHUDRelative;
    QRectF mAllowedRelative;
    bool mObserving = false;
};
