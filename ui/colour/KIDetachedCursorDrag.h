#pragma once

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

// The drag of the colour controls with the cursor hidden and detached from the mouse. A press
// begins it (the cursor is detached, then hidden, and the press runs as a step of no movement),
// every move is one step with its movement in device-independent pixels (y down), and the
// release ends it: the cursor is warped to the return point when the cell gives one, then shown
// and attached. Failing cursor calls are logged with the cell's names and the drag goes on.
// Where the platform cannot detach, no cursor call is made: the cursor stays visible and the
// movement is measured between events. A lost mouse grab, the window's deactivation, the
// control's focus loss, hiding or end end the drag too: the cursor is shown and attached, nothing
// is logged and no step follows. Main thread only.
class KIDetachedCursorDrag : public QObject
{
public:
    // The names of the cell's log lines and its detach failure text (with %d for the error).
    struct Messages
    {
        QString className;
        QString method;
        const void* cell = nullptr;
        QString detachFailed;
    };
    using Step = std::function<void(const QPointF& movement)>;

    explicit KIDetachedCursorDrag(Messages messages);
    ~KIDetachedCursorDrag() override;

    bool isActive() const { return mActive; }
    // The press at the global point in the control view.
    void begin(QWidget* view, const QPointF& globalPress, Step step);
    void move(const QPointF& global);
    // The release; the return point is in the control view's coordinates (y down).
    void finish(const std::optional<QPointF>& returnPoint);
    // Any other way out of the drag.
    void cancel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void leave();
    void log(const QString& format, int error) const;

    Messages mMessages;
    QPointer<QWidget> mView;
    QPointer<QWidget> mWindow;
    Step mStep;
    QPointF mLast;
    QPoint mDetachPoint;
    bool mActive = false;
    bool mDetached = false;
};
