/*
 * Paints an image with a line of text and acts as a button when an action is set. Nothing of the
 * geometry is stored: it is worked out from the widget's size, the text's size and the image's
 * height whenever it is needed. mMouseEntered links the parts: pointer events set it through
 * followPointer(), painting reads it for the frame, and a release needs it to send the action. An
 * event filter on the parent keeps the widget at the parent's size.
 */
#include "app/browser/KXEmptyViewPlaceholderView.h"

#include "extensions/appkit/KUMenuExtensions.h"
#include "extensions/appkit/KUStringDrawing.h"
#include "platform/ui/KPApplication.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr qreal kPlaceholderMargin = 25.0;
constexpr qreal kPlaceholderCornerRadius = 5.0;
constexpr qreal kPlaceholderFrameWidth = 10.0;
const QColor kPlaceholderFrameColor = QColor::fromRgbF(0.112f, 0.29f, 0.641f, 1.0f);
} // namespace

KXEmptyViewPlaceholderView::KXEmptyViewPlaceholderView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyViewPlaceholder"));
    // Without tracking, Qt reports moves only while a button is held, and the frame would not
    // follow a hovering pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

KXEmptyViewPlaceholderView::~KXEmptyViewPlaceholderView() = default;

void KXEmptyViewPlaceholderView::setImage(const QImage& image)
{
    mImage = image;
    update();
}

void KXEmptyViewPlaceholderView::setSubText(const QString& text)
{
    mSubText = text;
    update();
}

void KXEmptyViewPlaceholderView::setMouseEntered(bool entered)
{
    if (entered == mMouseEntered)
        return;
    mMouseEntered = entered;
    update();
}

QVariantMap KXEmptyViewPlaceholderView::stringAttributes() const
{
    return {{KUFontAttributeName, QVariant::fromValue(KUFontExtensions::defaultEmbossedFont())}};
}

QSizeF KXEmptyViewPlaceholderView::textSize() const
{
    if (mSubText.isEmpty())
        return QSizeF(0, 0);
    return QFontMetricsF(KUFontExtensions::defaultEmbossedFont()).size(Qt::TextSingleLine, mSubText);
}

// The text starts at the lower edge of the centred image. For a view of 400 x 300, a text of 100 x
// 20 and an image height of 100 this gives (150, 200).
QPointF KXEmptyViewPlaceholderView::stringStartingPointFor(const QSizeF& view, const QSizeF& text, qreal imageHeight)
{
    return {(view.width() - text.width()) / 2, (view.height() + imageHeight) / 2};
}

// The width follows the text, not the image. With a view of 400 x 300, a text of 100 x 20 and an
// image height of 100, x is 125, y from the bottom 55, the width 150 and the height 170. Turned
// over, the top is 300 - 225 = 75, which is 25 above the image's top at 100.
QRectF KXEmptyViewPlaceholderView::buttonRectFor(const QSizeF& view, const QSizeF& text, qreal imageHeight)
{
    // The block measured from the bottom (x, y up), then turned to top-left coordinates.
    const qreal x = (view.width() - text.width()) / 2 - kPlaceholderMargin;
    const qreal y = (view.height() - imageHeight) / 2 - text.height() - kPlaceholderMargin;
    const qreal width = text.width() + 2 * kPlaceholderMargin;
    const qreal height = imageHeight + text.height() + 2 * kPlaceholderMargin;
    return {x, view.height() - (y + height), width, height};
}

QPointF KXEmptyViewPlaceholderView::stringStartingPoint() const
{
    return stringStartingPointFor(size(), textSize(), mImage.height());
}

QRectF KXEmptyViewPlaceholderView::buttonRect() const
{
    return buttonRectFor(size(), textSize(), mImage.height());
}

QPainterPath KXEmptyViewPlaceholderView::buttonBezierPath() const
{
    QPainterPath path;
    path.addRoundedRect(buttonRect(), kPlaceholderCornerRadius, kPlaceholderCornerRadius);
    return path;
}

void KXEmptyViewPlaceholderView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!mImage.isNull()) {
        // Only shrinks: an image of 800 x 400 in a view of 400 x 300 is drawn as 400 x 200 at (0,
        // 50).
        QSizeF drawn = mImage.size();
        if (drawn.width() > width() || drawn.height() > height())
            drawn.scale(size(), Qt::KeepAspectRatio);
        const QRectF target((width() - drawn.width()) / 2, (height() - drawn.height()) / 2, drawn.width(), drawn.height());
        painter.drawImage(target, mImage);
    }
    painter.save();
    if (!mSelector.isEmpty() && mMouseEntered) {
        // The stroke is centred on the path, so half its width falls outside the click area.
        painter.setPen(QPen(kPlaceholderFrameColor, kPlaceholderFrameWidth, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(buttonBezierPath());
    }
    if (!mSubText.isEmpty())
        KUStringDrawing::drawEmbossedAtPoint(painter, mSubText, stringStartingPoint(), stringAttributes());
    painter.restore();
}

void KXEmptyViewPlaceholderView::followPointer(const QPointF& position)
{
    // The click area counts only while the window is active.
    setMouseEntered(isActiveWindow() && buttonRect().contains(position));
}

void KXEmptyViewPlaceholderView::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    followPointer(event->position());
}

void KXEmptyViewPlaceholderView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setMouseEntered(false);
}

void KXEmptyViewPlaceholderView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Losing activation need not come with a pointer move, so the frame is cleared here.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        setMouseEntered(false);
}

bool KXEmptyViewPlaceholderView::event(QEvent* event)
{
    // Qt sends ParentAboutToChange while the old parent is still set and ParentChange once the new
    // one is, so the filter moves from one to the other.
    if (event->type() == QEvent::ParentAboutToChange && parentWidget())
        parentWidget()->removeEventFilter(this);
    else if (event->type() == QEvent::ParentChange && parentWidget())
        parentWidget()->installEventFilter(this);
    return QWidget::event(event);
}

bool KXEmptyViewPlaceholderView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(QRect(QPoint(0, 0), parentWidget()->size()));
    return QWidget::eventFilter(watched, event);
}

void KXEmptyViewPlaceholderView::mousePressEvent(QMouseEvent* event)
{
    // Accepted even without an action, so that the click does not pass on to the parent.
    event->accept();
    if (!mSelector.isEmpty()) {
        // A release clears the flag, so a second click without a move in between depends on this
        // update.
        followPointer(event->position());
        update();
    }
}

void KXEmptyViewPlaceholderView::mouseReleaseEvent(QMouseEvent* event)
{
    // Moves during a press still arrive here, so dragging out of the area before letting go clears
    // the flag and cancels the click.
    if (mSelector.isEmpty() || !mMouseEntered)
        return;
    setMouseEntered(false);
    update();
    // An action nobody answers is dropped.
    KPApplication::shared().sendAction(mSelector, nullptr, this);
    // Still uses this view, so a handler of the action must not delete it directly.
    QWidget::mouseReleaseEvent(event);
}
