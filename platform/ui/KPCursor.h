#pragma once

#include <QPoint>

// The mouse cursor as the drag controls use it: hidden and shown (an override cursor), detached
// from the mouse and attached again, moved to a global point (virtual-desktop coordinates, as
// QCursor::setPos takes them). Each call answers an error number, 0 for success. Detaching keeps
// the pointer still where the platform lets a client move it (xcb): after each move the pointer
// goes back onto the point it was detached at, and whoever drags measures movement from there.
// Elsewhere (Wayland, offscreen) detaching is not supported and nothing is moved. Tests install
// a recording cursor of their own. Main thread only.
class KPCursor
{
public:
    virtual ~KPCursor();

    // The installed cursor, else the platform's.
    static KPCursor& current();
    // Installs a cursor (not owned; null restores the platform's); answers the one it replaces.
    static KPCursor* install(KPCursor* cursor);

    virtual bool isDetachSupported() const;
    virtual int hide();
    virtual int show();
    // Detaches the cursor from the mouse with the pointer held at the global point.
    virtual int detach(const QPoint& global);
    virtual int attach();
    virtual int warp(const QPoint& global);
    // Puts a detached pointer back onto its detach point after a move (no error to report).
    virtual void returnToDetachPoint();

private:
    QPoint mDetachPoint;
    bool mDetached = false;
    int mHidden = 0;
};

class QWheelEvent;
// The vertical scroll of a wheel event in scroll units: its pixel delta when it has one, else
// its angle delta / 8.
double kpScrollDeltaY(const QWheelEvent& event);
