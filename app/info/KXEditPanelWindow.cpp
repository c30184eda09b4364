/*
 * Draws and moves the floating edit panel, and paints two smaller parts used with it: a section
 * header and a text field with coloured runs. The panel keeps its drag state between events: the
 * first move with the left button held fixes the grab point, the screen frame and whether this
 * drag moves the window; later moves reuse them until a release re-arms the set-up. The content
 * view fills the same outline that bubblePath() gives its callers, so the drawn shape and the
 * reported shape agree. The two free functions hold the drag arithmetic and depend on their
 * arguments alone.
 */
#include "app/info/KXEditPanelWindow.h"

#include "platform/core/KPAttributedString.h"
#include "extensions/appkit/KUImageExtensions.h"
#include "ui/kit/KIArtworkImage.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QTextCharFormat>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

namespace {

// The application's "editbackground" artwork: a dark slate fill, lighter at the top, with a
// fine highlight line under the top edge. Registered once under its name, so that a bundle
// image of that name would take its place.
QPixmap editBackground()
{
    const QString name = QStringLiteral("editbackground");
    // An image already known under the name wins, and the drawing below runs only when the lookup
    // gives a null pixmap.
    QPixmap image = KIArtworkImage::imageNamed(name);
    if (!image.isNull())
        return image;
    QImage art(400, 300, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&art);
    QLinearGradient fill(0, 0, 0, 300);
    fill.setColorAt(0, QColor(72, 76, 84, 242));
    fill.setColorAt(0.35, QColor(52, 55, 61, 242));
    fill.setColorAt(1, QColor(36, 38, 42, 242));
    painter.fillRect(art.rect(), fill);
    painter.setPen(QColor(255, 255, 255, 40));
    painter.drawLine(0, 1, 400, 1);
    // The painter is ended before the image is handed on, so that nothing is still painting on it
    // when it is registered and converted.
    painter.end();
    KUImageExtensions::setRegisteredImage(name, art);
    return QPixmap::fromImage(art);
}

} // namespace

bool kxEditPanelDragMoves(QPointF locationInWindow, QSizeF windowSize)
{
    // Both tests must hold to refuse the drag, so only the corner is excluded, not the whole
    // edges. In a 300 by 200 window a start at (270, 190) does not move it, while (270, 100) and
    // (100, 190) do. The comparisons are strict: x = 260 still moves it.
    return !(locationInWindow.x() > windowSize.width() - 40 && locationInWindow.y() > windowSize.height() - 20);
}

QPointF kxEditPanelDragOrigin(QPointF globalPosition, QPointF initialLocation, const QRectF& screenFrame)
{
    // With the pointer at (500, 10) and a grab point of (30, 40) the origin is (470, -30); on a
    // screen whose top is 0 it becomes (470, 0).
    QPointF origin = globalPosition - initialLocation;
    if (origin.y() < screenFrame.top())
        origin.setY(screenFrame.top());
    return origin;
}

EditPanel::EditPanel(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    // EditPanelContentView::paintEvent() looks for this attribute on its window to decide whether
    // to clear its pixels first.
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void EditPanel::mousePressEvent(QMouseEvent* event)
{
    // Accepting keeps the press from passing on to a parent widget. The grab point is not taken
    // here but at the first move.
    event->accept();
}

void EditPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if (mShouldRedoInitials) {
        mInitialLocation = event->position();
        const QScreen* screen = QGuiApplication::primaryScreen();
        // With no screen the empty rectangle has its top at 0, so the upper limit is then y = 0.
        mScreenFrame = screen ? QRectF(screen->geometry()) : QRectF();
        mShouldRedoInitials = false;
        mShouldDrag = kxEditPanelDragMoves(mInitialLocation, size());
        // Where the window system places windows itself, it moves the panel.
        if (mShouldDrag && QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
            // The handle is null until the widget has a native window. In either case mShouldDrag
            // is cleared afterwards, so that the rest of this drag does not call move() as well.
            if (QWindow* handle = windowHandle())
                handle->startSystemMove();
            mShouldDrag = false;
        }
    }
    // Each position is worked out afresh from the global pointer position and the fixed grab
    // point, so rounding to whole pixels does not add up during a long drag.
    if (mShouldDrag)
        move(kxEditPanelDragOrigin(event->globalPosition(), mInitialLocation, mScreenFrame).toPoint());
    event->accept();
}

void EditPanel::mouseReleaseEvent(QMouseEvent* event)
{
    // The release of any button re-arms the set-up. mShouldDrag keeps its last value until the
    // next drag decides it again, so shouldDrag() may still be true after the release.
    mShouldRedoInitials = true;
    event->accept();
}

EditPanelContentView::EditPanelContentView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void EditPanelContentView::setArrowRight(bool flag)
{
    if (flag == mArrowRight)
        return;
    mArrowRight = flag;
    // Counts the changes of side, not the paint events, which Qt may merge.
    ++mRepaintRequests;
    update();
}

QPainterPath EditPanelContentView::bubblePath() const
{
    const double w = width();
    const double h = height();
    const double r = 6;
    QPainterPath body;
    // A view narrower than 40 gets a body of zero width instead of a negative one. At a width of
    // 300 the body spans x 20 to 280, and a right arrow has its base at 280 and its tip at 300.
    body.addRoundedRect(QRectF(20, 0, std::max(0.0, w - 40), h), r, r);
    // The arrow's tip 53 below the top edge, 20 deep and 20 high.
    QPainterPath arrow;
    if (mArrowRight) {
        arrow.moveTo(w - 20, 43);
        arrow.lineTo(w, 53);
        arrow.lineTo(w - 20, 63);
    } else {
        arrow.moveTo(20, 43);
        arrow.lineTo(0, 53);
        arrow.lineTo(20, 63);
    }
    arrow.closeSubpath();
    // Uniting the shapes gives a single outline, so the arrow's base leaves no inner edge.
    return body.united(arrow);
}

void EditPanelContentView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A translucent window starts clear; inside another widget what lies below shows.
    if (window()->testAttribute(Qt::WA_TranslucentBackground)) {
        // Source mode replaces the pixels; painting transparent in the default mode would change
        // nothing. The default mode must be back before the artwork is blended in.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = bubblePath();
    // The clip gives the bubble its shape: the tiles below cover the whole rectangle, and a view
    // larger than the artwork repeats it.
    painter.setClipPath(path);
    const QPixmap background = editBackground();
    if (!background.isNull())
        painter.drawTiledPixmap(rect(), background);
}

KXInfoSeparatorBox::KXInfoSeparatorBox(const QString& title, QWidget* parent) : QFrame(parent), mTitle(title) {}

void KXInfoSeparatorBox::setTitle(const QString& title)
{
    mTitle = title;
    update();
}

void KXInfoSeparatorBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The lowest 3 pixels are kept for the shadow. At a height of 30 the body runs from 0 to 27
    // and the band from 27 to 30; a height under 3 gives an empty body.
    const QRectF body(0, 0, width(), std::max(0, height() - 3));
    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    fill.setColorAt(0, QColor::fromRgbF(0.399f, 0.399f, 0.399f));
    fill.setColorAt(1, QColor::fromRgbF(0.304f, 0.304f, 0.304f));
    painter.fillRect(body, fill);
    painter.setPen(QColor::fromRgbF(0.385f, 0.494f, 0.692f));
    painter.drawLine(QPointF(0, body.bottom()), QPointF(width(), body.bottom()));
    const QRectF band(0, body.bottom(), width(), 3);
    QLinearGradient shadow(band.topLeft(), band.bottomLeft());
    shadow.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.5f));
    shadow.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0));
    painter.fillRect(band, shadow);
    QFont font = painter.font();
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(4, 4, width() - 4, body.height() - 4), Qt::AlignLeft | Qt::AlignTop, mTitle);
}

void TimecodeTextField::showColouredText(const KPAttributedString& text)
{
    // The line edit draws formats given as input-method attributes relative to the cursor.
    QList<QInputMethodEvent::Attribute> attributes;
    for (const KPAttributedString::Run& run : text.runs()) {
        // A run without a colour adds no attribute and so asks for no change to its part of the
        // text.
        if (!run.attributes.foregroundColor)
            continue;
        const KPColor& c = *run.attributes.foregroundColor;
        QTextCharFormat format;
        format.setForeground(QColor::fromRgbF(c.red, c.green, c.blue, c.alpha));
        // The start is counted from the cursor and may be negative: with the cursor at 8, a run at
        // location 3 starts at -5.
        attributes.append(QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, int(run.location - cursorPosition()),
                                                       int(run.length), format));
    }
    // The event has neither preedit nor commit text, so it inserts nothing and carries formats
    // alone. sendEvent() delivers it before returning, which lets it live on the stack.
    QInputMethodEvent event(QString(), attributes);
    QCoreApplication::sendEvent(this, &event);
}
