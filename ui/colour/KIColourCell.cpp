/*
 * Starts, steps and ends a colour cell's drag, sends its action, and asks its control to repaint,
 * update or reset. The control feeds presses, moves and releases in; movements come back out
 * through dragStep(), which the subclass supplies. The helpers at the end paint in coordinates
 * whose y axis points up.
 */
#include "ui/colour/KIColourCell.h"

#include "logging/KULogger.h"
#include "platform/core/KPFormat.h"
#include "platform/ui/KPApplication.h"

#include <QMetaObject>
#include <QPainter>

namespace {

bool viewHasMethod(const QWidget* view, const char* signature)
{
    // indexOfMethod() wants the normalized signature, without needless spaces or parameter names,
    // and knows only what the meta-object lists. A null view has no methods.
    return view && view->metaObject()->indexOfMethod(signature) >= 0;
}

} // namespace

KIColourCell::KIColourCell(KIDetachedCursorDrag::Messages messages) : mDrag(std::move(messages)) {}

KIColourCell::~KIColourCell() = default;

void KIColourCell::trackMouse(const QPointF& globalPress)
{
    // Must come first: begin() runs a step of zero movement before it returns, and that step
    // already needs the start state.
    dragWillBegin();
    mDrag.begin(mControlView, globalPress, [this](const QPointF& movement) { dragStep(movement); });
}

void KIColourCell::continueTracking(const QPointF& global)
{
    mDrag.move(global);
}

void KIColourCell::stopTracking()
{
    const std::optional<QPointF> point = dragReturnPoint();
    mDrag.finish(point ? std::optional<QPointF>(viewPoint(*point)) : std::nullopt);
}

void KIColourCell::sendActionOnly()
{
    if (mTarget && !mAction.isEmpty())
        KPApplication::shared().sendAction(mAction, mTarget, mControlView);
}

void KIColourCell::sendActionToTarget()
{
    sendActionOnly();
    // Looked up first, since invokeMethod() prints a warning for an unknown method.
    if (viewHasMethod(mControlView, "updateValues()"))
        QMetaObject::invokeMethod(mControlView, "updateValues");
}

void KIColourCell::updateCell()
{
    if (mControlView)
        mControlView->update();
}

void KIColourCell::resetControlPosition()
{
    if (viewHasMethod(mControlView, "resetPosition(QObject*)"))
        QMetaObject::invokeMethod(mControlView, "resetPosition", Q_ARG(QObject*, nullptr));
}

QRectF KIColourCell::cellFrame() const
{
    return mControlView ? QRectF(QPointF(0, 0), QSizeF(mControlView->size())) : QRectF();
}

QPointF KIColourCell::cellPoint(const QPointF& p) const
{
    // The formula undoes itself, so viewPoint() can reuse it: in a view 100 high, y 30 becomes 70
    // and 70 becomes 30.
    return QPointF(p.x(), (mControlView ? mControlView->height() : 0) - p.y());
}

QPointF KIColourCell::viewPoint(const QPointF& p) const
{
    return cellPoint(p);
}

void kiFlipPainter(QPainter& painter, double height)
{
    painter.translate(0, height);
    painter.scale(1, -1);
}

void kiDrawImageUpright(QPainter& painter, const QImage& image, const QRectF& rect, double opacity)
{
    if (image.isNull())
        return;
    painter.save();
    // Mirrors y about the rectangle's middle, so the image keeps its place but turns over, which
    // cancels the painter's flip: for a rectangle from 10 to 30, y 10 goes to 30 and 30 to 10.
    painter.translate(0, rect.top() + rect.bottom());
    painter.scale(1, -1);
    // Multiplied, so an opacity already set on the painter still counts.
    painter.setOpacity(painter.opacity() * opacity);
    painter.drawImage(rect, image);
    painter.restore();
}

QRectF kiIndicatorRect(const QPointF& centre)
{
    return QRectF(centre.x() - 5, centre.y() - 5, 10, 10);
}

void kiDrawIndicatorBall(QPainter& painter, const QPointF& centre)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor::fromRgbF(0.5f, 0.5f, 0.5f));
    painter.setPen(QPen(QColor::fromRgbF(2.0f / 3, 2.0f / 3, 2.0f / 3), 1));
    painter.drawEllipse(kiIndicatorRect(centre));
    painter.restore();
}

void kiLogControlFailure(const QString& message, const QString& className, const QString& method, const void* pointer)
{
    const QVariantMap metaData{
        {QStringLiteral("class"), className},
        {QStringLiteral("prettyFunctionOutput"), method},
        {QStringLiteral("pointer"), kpFormat(QStringLiteral("%p"), pointer)},
    };
    KULogger::logMessage(message, 0, QStringLiteral("error"), QStringLiteral("KorvaneUserInterface"), metaData);
}
