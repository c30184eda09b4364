/*
 * Implements two small views: a tree view that paints a centred hint over its rows, and a plain
 * widget that forwards presses to a delegate. Both let the base class handle the event first and
 * then add their own part.
 */
#include "ui/kit/KIPlaceholderViews.h"

#include "extensions/appkit/KUMenuExtensions.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

// KIPlaceholderOverlayOutlineView

KIPlaceholderOverlayOutlineView::KIPlaceholderOverlayOutlineView(QWidget* parent)
    : QTreeView(parent), mPlaceholderString(QStringLiteral(""))
{
}

void KIPlaceholderOverlayOutlineView::setShowPlaceholder(bool show)
{
    if (show == mShowPlaceholder)
        return;
    mShowPlaceholder = show;
    setNeedsDisplay();
}

void KIPlaceholderOverlayOutlineView::setNeedsDisplay()
{
    // The rows and the hint are painted on the viewport, so that is the widget to repaint, not the
    // scroll area around it.
    viewport()->update();
}

QFont KIPlaceholderOverlayOutlineView::placeholderFont() const
{
    return KUFontExtensions::defaultEmbossedFont();
}

QColor KIPlaceholderOverlayOutlineView::placeholderColor()
{
    return QColor::fromRgbF(0.7f, 0.7f, 0.7f, 1.0f);
}

QPointF KIPlaceholderOverlayOutlineView::placeholderOrigin(const QSizeF& viewSize, const QSizeF& textSize)
{
    // A text 80 wide in a view 200 wide starts at 60; one 100 wide in a view 60 wide starts at
    // -20.
    return QPointF(float((viewSize.width() - textSize.width()) / 2), float((viewSize.height() - textSize.height()) / 2));
}

void KIPlaceholderOverlayOutlineView::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    if (!mShowPlaceholder || mPlaceholderString.isEmpty())
        return;
    QPainter painter(viewport());
    const QFont font = placeholderFont();
    const QFontMetricsF metrics(font);
    const QSizeF text(metrics.horizontalAdvance(mPlaceholderString), metrics.height());
    const QPointF origin = placeholderOrigin(QSizeF(viewport()->size()), text);
    painter.setFont(font);
    painter.setPen(placeholderColor());
    // The rectangle is exactly the measured text, so clipping is turned off to keep glyph edges
    // that reach beyond it.
    painter.drawText(QRectF(origin, text), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                     mPlaceholderString);
}

// KIMouseEventCatcherView

KIMouseEventCatcherDelegate::~KIMouseEventCatcherDelegate() = default;

void KIMouseEventCatcherDelegate::mouseCatcherMouseDown(KIMouseEventCatcherView&, QMouseEvent&) {}

KIMouseEventCatcherView::KIMouseEventCatcherView(QWidget* parent) : QWidget(parent) {}

void KIMouseEventCatcherView::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    // The delegate is a plain pointer that is not owned: it must be reset before the delegate is
    // destroyed. It receives the same event object, after the base class has handled it.
    if (mDelegate && mDelegate->respondsToMouseDown())
        mDelegate->mouseCatcherMouseDown(*this, *event);
}
