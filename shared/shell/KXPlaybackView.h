#pragma once

#include "platform/rendering/ui/KRPlaybackView.h"

#include <QCursor>
#include <optional>

class KPTimer;
class KXPlaybackView;
class QMimeData;
class QMouseEvent;

// Drag operations as masks: none, copy and move (Qt's ignore, copy and move actions).
inline constexpr unsigned kKXDragOperationNone = 0;
inline constexpr unsigned kKXDragOperationCopy = 1;
inline constexpr unsigned kKXDragOperationMove = 16;
Qt::DropAction kxDropActionForOperation(unsigned operation);

// Decides on drops and is told of zooming. Optional operations answer none (or false) unless
// overridden.
class KXPlaybackViewDragDelegate
{
public:
    virtual ~KXPlaybackViewDragDelegate() = default;
    virtual std::optional<unsigned> playbackViewValidateDrop(KXPlaybackView&, const QMimeData*) { return {}; }
    virtual std::optional<bool> playbackViewAcceptDrop(KXPlaybackView&, const QMimeData*) { return {}; }
    virtual void playbackViewDraggingExited(KXPlaybackView&, const QMimeData*) {}
    virtual void playbackViewDraggingEnded(KXPlaybackView&, const QMimeData*) {}
    virtual void startedZoomingPlaybackView(KXPlaybackView&) {}
    virtual void endedZoomingPlaybackView(KXPlaybackView&) {}
};

class KXPlaybackViewMouseTrackingDelegate
{
public:
    virtual ~KXPlaybackViewMouseTrackingDelegate() = default;
    virtual void playbackViewMouseEntered(KXPlaybackView&, QEvent*) {}
    virtual void playbackViewMouseExited(KXPlaybackView&, QEvent*) {}
    virtual void playbackViewMouseMoved(KXPlaybackView&, QMouseEvent*) {}
};

class KXPlaybackViewDelegate
{
public:
    virtual ~KXPlaybackViewDelegate() = default;
    virtual void playbackViewWillExitFullscreen(KXPlaybackView& view) = 0;
    virtual void playbackViewDidExitFullscreen(KXPlaybackView& view) = 0;
};

// The player's view: a drop destination whose decisions are its drag delegate's, reporting
// the mouse entering, moving over and leaving it and the start and end of a zoom, leaving full
// screen on Escape, showing the loupe (the open hand while Alt is held) and offering a long
// press (1.0 s) or a Ctrl-press to startDrag().
class KXPlaybackView : public KRPlaybackView
{
    KP_OBJECT(KXPlaybackView)
public:
    static constexpr double kLongPressDelay = 1.0;

    explicit KXPlaybackView(QWidget* parent = nullptr, std::shared_ptr<KRPlaybackClock> clock = nullptr);
    ~KXPlaybackView() override;

    unsigned currentDragOperation() const { return mCurrentDragOperation; }
    void setCurrentDragOperation(unsigned operation) { mCurrentDragOperation = operation; }
    KXPlaybackViewDragDelegate* dragDelegate() const { return mDragDelegate; }
    void setDragDelegate(KXPlaybackViewDragDelegate* delegate) { mDragDelegate = delegate; }
    KXPlaybackViewMouseTrackingDelegate* mouseTrackingDelegate() const { return mTrackingDelegate; }
    void setMouseTrackingDelegate(KXPlaybackViewMouseTrackingDelegate* delegate) { mTrackingDelegate = delegate; }
    KXPlaybackViewDelegate* delegate() const { return mDelegate; }
    void setDelegate(KXPlaybackViewDelegate* delegate) { mDelegate = delegate; }
    std::shared_ptr<KPTimer> draggingLongMouseDownTimer() const { return mLongPressTimer; }
    bool isPan() const { return mIsPan; }
    // The cursor shown over a timeline now.
    QCursor currentCursor() const { return cursor(); }

    // The destination's steps, as the drag events run them.
    unsigned draggingEntered(const QMimeData* data);
    bool performDragOperation(const QMimeData* data);
    void draggingExited(const QMimeData* data);
    void draggingEnded(const QMimeData* data);
    void concludeDragOperation() { mCurrentDragOperation = 0; }

    void invalidateTimer();
    // The long-press hook: the view starts no drag of its own.
    virtual void startDrag(const QMouseEvent& event);

    static QCursor magnifyCursor();

protected:
    void resetCursorRects() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void checkFlags(Qt::KeyboardModifiers modifiers);

    KXPlaybackViewDragDelegate* mDragDelegate = nullptr;
    KXPlaybackViewMouseTrackingDelegate* mTrackingDelegate = nullptr;
    KXPlaybackViewDelegate* mDelegate = nullptr;
    std::shared_ptr<KPTimer> mLongPressTimer;
    std::unique_ptr<QMouseEvent> mLongPressEvent;
    unsigned mCurrentDragOperation = 0;
    bool mIsPan = false;
};

// The MIME type dragged grades (KXGradesDragType) travel as: KPPasteboard's for that type.
QString kxGradesDragMimeType();
