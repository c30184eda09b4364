/*
 * Reserves space at the top of a widget for a menu bar and a painted band. layoutTop() is the one
 * place that positions both, and it turns their total height into the widget's top contents
 * margin, which keeps the widget's own layout clear of them. Changes of band height, menu bar or
 * size all end there. Painting goes from the Band child back to the window, which flips the
 * painter and calls the handler.
 */
#include "platform/ui/KPTitleBandWindow.h"

#include <QEvent>
#include <QMenuBar>
#include <QPainter>

class KPTitleBandWindow::Band : public QWidget
{
public:
    explicit Band(KPTitleBandWindow* window) : QWidget(window), mWindow(window) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        mWindow->paintTitleBand(painter, size(), mWindow->isActiveWindow());
    }

private:
    KPTitleBandWindow* mWindow;
};

KPTitleBandWindow::KPTitleBandWindow(QWidget* parent) : QWidget(parent) {}

KPTitleBandWindow::~KPTitleBandWindow() = default;

void KPTitleBandWindow::setTitleBandHeight(int height)
{
    height = std::max(0, height);
    if (height == mTitleBandHeight)
        return;
    mTitleBandHeight = height;
    // The band is made at the first height above 0 and then kept: going back to 0 only hides it,
    // so widgets placed in its content view survive.
    if (height > 0 && !mBand) {
        mBand = new Band(this);
        mBand->setObjectName(QStringLiteral("titleBand"));
        mBandContent = new QWidget(mBand);
        mBandContent->setObjectName(QStringLiteral("titleBandContentView"));
        mBand->show();
        mBandContent->show();
    }
    layoutTop();
}

void KPTitleBandWindow::setTitleBandDrawingHandler(DrawingHandler handler)
{
    mHandler = std::move(handler);
    if (mBand)
        mBand->update();
}

QWidget* KPTitleBandWindow::titleBandView() const
{
    return mTitleBandHeight > 0 ? mBand.data() : nullptr;
}

QWidget* KPTitleBandWindow::titleBandContentView() const
{
    return mTitleBandHeight > 0 ? mBandContent.data() : nullptr;
}

QMenuBar* KPTitleBandWindow::menuBar() const
{
    return static_cast<QMenuBar*>(mMenuBar.data());
}

void KPTitleBandWindow::setMenuBar(QMenuBar* menuBar)
{
    if (mMenuBar == menuBar)
        return;
    // The old bar is deleted here, so the test for the same pointer has to come first, or the bar
    // being set would be destroyed.
    delete mMenuBar.data();
    mMenuBar = menuBar;
    if (menuBar) {
        menuBar->setParent(this);
        // Moving a widget to a new parent hides it, so it has to be shown again.
        menuBar->show();
    }
    layoutTop();
}

void KPTitleBandWindow::paintTitleBand(QPainter& painter, const QSize& size, bool drawsAsMainWindow) const
{
    paintTitleBand(painter, size, drawsAsMainWindow, mHandler);
}

void KPTitleBandWindow::paintTitleBand(QPainter& painter, const QSize& size, bool drawsAsMainWindow,
                                       const DrawingHandler& handler)
{
    if (!handler || size.isEmpty())
        return;
    const QRectF rect(QPointF(0, 0), QSizeF(size));
    QPainterPath outline;
    outline.addRect(rect);
    painter.save();
    // Maps the handler's y to height - y: in a band of 60, its y = 60 lands on the top row's edge
    // and 0 on the bottom. Text drawn by the handler comes out mirrored unless it flips back.
    painter.translate(0, size.height());
    painter.scale(1, -1);
    handler(painter, drawsAsMainWindow, rect, outline);
    painter.restore();
}

bool KPTitleBandWindow::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // Qt sends LayoutRequest when a child's size hint or visibility changes, so a menu bar that
    // grows or hides moves the band.
    if (event->type() == QEvent::Resize || (event->type() == QEvent::LayoutRequest && mMenuBar))
        layoutTop();
    return handled;
}

void KPTitleBandWindow::layoutTop()
{
    int top = 0;
    // isHidden() is false for a bar whose window is not on screen yet, so the first layout already
    // counts it.
    if (mMenuBar && !mMenuBar->isHidden()) {
        // A narrow window can wrap the bar onto more rows; a result of 0 or less falls back to the
        // size hint.
        const int forWidth = mMenuBar->heightForWidth(width());
        const int height = forWidth > 0 ? forWidth : mMenuBar->sizeHint().height();
        mMenuBar->setGeometry(0, 0, width(), height);
        top = height;
    }
    if (mBand) {
        mBand->setVisible(mTitleBandHeight > 0);
        mBand->setGeometry(0, top, width(), mTitleBandHeight);
        mBandContent->setGeometry(0, 0, width(), mTitleBandHeight);
    }
    top += mTitleBandHeight;
    const QMargins margins = contentsMargins();
    // The top margin belongs to this method and a value set elsewhere is replaced: a bar of 24 and
    // a band of 60 give 84. The other three margins are kept.
    if (margins.top() != top)
        setContentsMargins(margins.left(), top, margins.right(), margins.bottom());
}
