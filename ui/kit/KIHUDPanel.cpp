/*
 * Moves a frameless panel with the mouse and fills its background. A left press either gives the
 * whole move to the compositor or records the pointer's offset inside the panel; later moves turn
 * that offset into a new window origin through draggedOrigin, until a release clears mDragging.
 */
#include "ui/kit/KIHUDPanel.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <cmath>

namespace {

bool compositorPlacesWindows()
{
    return QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

} // namespace

KIHUDPanel::KIHUDPanel(const QRect& contentRect, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    // The shadow is the window system's: a frameless tool window keeps it.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setWindowOpacity(1.0);
    if (contentRect.isValid())
        setGeometry(contentRect);
}

QPoint KIHUDPanel::draggedOrigin(const QPointF& globalPosition, const QPointF& initialLocation, const QRect& available)
{
    // A panel at (100, 200) pressed at (130, 210) has the offset (30, 10); a pointer at (150, 5)
    // then gives (120, -5), which an available top of 25 lowers to (120, 25).
    QPointF origin = globalPosition - initialLocation;
    if (origin.y() < available.top())
        origin.setY(available.top());
    return QPoint(int(std::lround(origin.x())), int(std::lround(origin.y())));
}

void KIHUDPanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // mDragging stays false on this path, so later move events go to the base class. Without a
    // window handle the drag is done by hand below.
    if (compositorPlacesWindows() && windowHandle()) {
        windowHandle()->startSystemMove();
        return;
    }
    mDragging = true;
    mInitialLocation = event->globalPosition() - QPointF(pos());
}

void KIHUDPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (!mDragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the fallback's top is -100000, so the limit has no practical effect.
    const QRect available = screen ? screen->availableGeometry() : QRect(-100000, -100000, 200000, 200000);
    move(draggedOrigin(event->globalPosition(), mInitialLocation, available));
}

void KIHUDPanel::mouseReleaseEvent(QMouseEvent* event)
{
    mDragging = false;
    event->accept();
}

void KIHUDPanel::setBottomBackgroundColor(const QColor& color)
{
    mBottomBackgroundColor = color;
    update();
}

void KIHUDPanel::paintEvent(QPaintEvent*)
{
    // A clear background unless a colour is set: what shows is the content's own drawing.
    QPainter painter(this);
    // Source mode replaces the pixels, alpha included; a transparent fill blended over them would
    // change nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), mBottomBackgroundColor.isValid() ? mBottomBackgroundColor : QColor(Qt::transparent));
}
