/*
 * Gives access to one cursor per process: the installed one, or a static platform cursor while
 * none is installed. Hiding pushes a blank override cursor onto Qt's stack, so hide and show must
 * be paired. Detaching stores a point, and the pointer is held only by calling returnToDetachPoint
 * after each move.
 */
#include "platform/ui/KPCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWheelEvent>
#include <utility>

namespace {

KPCursor*& installedCursor()
{
    static KPCursor* cursor = nullptr;
    return cursor;
}

} // namespace

KPCursor::~KPCursor() = default;

KPCursor& KPCursor::current()
{
    if (KPCursor* installed = installedCursor())
        return *installed;
    static KPCursor platform;
    return platform;
}

KPCursor* KPCursor::install(KPCursor* cursor)
{
    return std::exchange(installedCursor(), cursor);
}

bool KPCursor::isDetachSupported() const
{
    // Only X11 lets a client move the pointer; Wayland and offscreen cannot warp.
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

int KPCursor::hide()
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    ++mHidden;
    return 0;
}

int KPCursor::show()
{
    // A show without an earlier hide does nothing, so an override cursor set elsewhere stays.
    if (mHidden > 0) {
        --mHidden;
        QGuiApplication::restoreOverrideCursor();
    }
    return 0;
}

int KPCursor::detach(const QPoint& global)
{
    if (!isDetachSupported())
        return 1;
    mDetachPoint = global;
    mDetached = true;
    return 0;
}

int KPCursor::attach()
{
    mDetached = false;
    return 0;
}

int KPCursor::warp(const QPoint& global)
{
    if (!isDetachSupported())
        return 1;
    QCursor::setPos(global);
    return 0;
}

void KPCursor::returnToDetachPoint()
{
    if (mDetached && QCursor::pos() != mDetachPoint)
        QCursor::setPos(mDetachPoint);
}

double kpScrollDeltaY(const QWheelEvent& event)
{
    if (!event.pixelDelta().isNull())
        return event.pixelDelta().y();
    // Angles come in eighths of a degree: a usual wheel notch of 120 gives 15.
    return event.angleDelta().y() / 8.0;
}
