/*
 * Draws a striped gradient box and turns a left click on it into an action. Painting takes its
 * colours and stripe rectangles from drawingForBounds, which needs no painter, and lays down the
 * gradient, the stripes and then the outlines. A click released inside the box runs performClick,
 * which calls the replacement action if one is set and otherwise selects the jobs folder and marks
 * the history as read. The replacement is shared by all instances.
 */
#include "app/activity/KXWorkInformationBackgroundView.h"

#include "app/activity/KXMasterActivityViewController.h"
#include "app/activity/KXWorkHistoryViewController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextLookups.h"
#include "shared/library/KXSelectionController.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

std::function<void()>& kxBackgroundClickAction()
{
    static std::function<void()> action;
    return action;
}

QColor kxCalibratedHsb(float hue, float saturation, float brightness)
{
    // Callers add to and subtract from the brightness, and QColor rejects components outside 0 to
    // 1, hence the clamp.
    return QColor::fromHsvF(hue, saturation, std::clamp(brightness, 0.0f, 1.0f), 1.0f);
}

// A blurred shadow of the path's outline, drawn as a few widening strokes.
void kxDrawOutlineShadow(QPainter& painter, const QPainterPath& path, const QPointF& offset, double blur)
{
    painter.save();
    painter.translate(offset);
    // With a blur of 2, the first stroke is 1 wide with alpha 60 and the second 2 wide with alpha
    // 30, so the shadow fades outwards.
    for (int step = 1; step <= 2; ++step) {
        painter.setPen(QPen(QColor(0, 0, 0, 60 / step), blur * step / 2.0));
        painter.drawPath(path);
    }
    painter.restore();
}

} // namespace

KXWorkInformationBackgroundView::KXWorkInformationBackgroundView(QWidget* parent)
    : QWidget(parent), mBackgroundColor(kxCalibratedHsb(0.6f, 0.3f, 1.0f))
{
    setObjectName(QStringLiteral("workInformationBackgroundView"));
    setFocusPolicy(Qt::ClickFocus);
}

void KXWorkInformationBackgroundView::setBackgroundColor(const QColor& color)
{
    mBackgroundColor = color;
    // update() queues a paint event, so several changes in a row can share one repaint.
    update();
}

void KXWorkInformationBackgroundView::setDrawBoundaries(bool draw)
{
    mDrawBoundaries = draw;
    update();
}

QColor KXWorkInformationBackgroundView::sRGBBackgroundColor() const
{
    return mBackgroundColor.toRgb();
}

KXWorkInformationBackgroundView::Drawing KXWorkInformationBackgroundView::drawingForBounds(const QColor& background,
                                                                                           const QSizeF& size)
{
    float hue = 0, saturation = 0, brightness = 0, alpha = 0;
    background.toRgb().getHsvF(&hue, &saturation, &brightness, &alpha);
    // Qt reports a hue of -1 for greys. Their saturation is 0, so using 0 instead does not alter
    // the colour.
    hue = std::max(hue, 0.0f);
    Drawing drawing;
    // The default brightness of 1.0 gives 1.3 at the top, clamped to 1.0, and 0.9 at the bottom.
    // The background's alpha is not carried over; both colours are opaque.
    drawing.topColor = kxCalibratedHsb(hue, saturation, brightness + 0.3f);
    drawing.bottomColor = kxCalibratedHsb(hue, saturation, brightness - 0.1f);
    // A width of 10 gives stripes at 0, 3, 6 and 9; an empty width gives none.
    for (double x = 0; x < size.width(); x += 3)
        drawing.stripes.append(QRectF(x, 0, 1, size.height()));
    return drawing;
}

void KXWorkInformationBackgroundView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.save();
    const QRectF bounds = rect();
    // Half a point in, so that the one-point outline lies on the edge pixels.
    const QRectF outline = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    if (mDrawBoundaries)
        path.addRoundedRect(outline, 5, 5);
    else
        path.addRect(outline);
    // The stripes are full-height rectangles and would otherwise show outside the rounded corners.
    if (mDrawBoundaries)
        painter.setClipPath(path);
    const Drawing drawing = drawingForBounds(sRGBBackgroundColor(), bounds.size());
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
    gradient.setColorAt(0, drawing.topColor);
    gradient.setColorAt(1, drawing.bottomColor);
    painter.fillPath(path, gradient);
    // The platform's highlight compositing lightens what lies beneath.
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    for (const QRectF& stripe : drawing.stripes)
        painter.fillRect(stripe, QColor::fromRgbF(1, 1, 1, 0.15f));
    // Screen mode leaves the pixels beneath unchanged where black is drawn, so the outlines need
    // normal compositing again.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setBrush(Qt::NoBrush);
    if (mDrawBoundaries) {
        // The offsets are y-up: (0, -1) lies below, (0, 1) above.
        kxDrawOutlineShadow(painter, path, QPointF(0, 1), 2);
        painter.setPen(QPen(Qt::black, 1));
        painter.drawPath(path);
        kxDrawOutlineShadow(painter, path, QPointF(0, -1), 2);
    }
    // Drawn in both modes; without boundaries it is the only outline.
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawPath(path);
    painter.restore();
}

void KXWorkInformationBackgroundView::mouseReleaseEvent(QMouseEvent* event)
{
    // Dragging out of the box before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        performClick();
    // Accepted whatever the button, so the release does not travel on to the parent widget.
    event->accept();
}

void KXWorkInformationBackgroundView::setClickAction(std::function<void()> action)
{
    kxBackgroundClickAction() = std::move(action);
}

void KXWorkInformationBackgroundView::performClick()
{
    // A replacement action runs instead of the default steps, not in addition to them.
    if (kxBackgroundClickAction()) {
        kxBackgroundClickAction()();
        return;
    }
    // The main tab controller's work view: the library's jobs folder becomes the current folder.
    const std::shared_ptr<KXSelectionController> selection = KXSelectionController::sharedController();
    // A missing selection controller, context or jobs folder skips only the folder change; the
    // history below is still marked.
    if (KDManagedObjectContext* context = selection ? selection->mainContext() : nullptr)
        if (const KXFolderRef jobs = XMSpecialObjects::globalJobsFolder(context))
            selection->setCurrentFolder(jobs);
    if (KXWorkHistoryViewController* history = KXMasterActivityViewController::sharedController().workHistoryViewController())
        history->markAllJobsAsRead();
}
