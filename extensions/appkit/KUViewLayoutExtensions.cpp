/*
 * Computes frames for a view and its direct children, and applies them to widgets. The
 * KUViewLayout functions are plain arithmetic: they take frames and return new values. The widget
 * functions read geometry through framesOf or directly, call the arithmetic and write the rounded
 * result back. Where children are moved, one child list serves both reading and writing, so an
 * index means the same child in both.
 */
#include "extensions/appkit/KUViewLayoutExtensions.h"

#include "platform/core/KPValue.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>
#include <numeric>

namespace KUViewLayout {

namespace {

// The outer edges of a set of frames; their differences give the enclosing width and height.
struct Extent
{
    double maxX, maxY, minX, minY;
};

Extent extentOf(const QList<QRectF>& frames, double maximaStart)
{
    // The extreme start values give way to the first frame with ordinary coordinates. Frames
    // spanning x 10 to 30 and 25 to 60 give minX 10 and maxX 60.
    Extent e{maximaStart, maximaStart, 9999999.0, 9999999.0};
    for (const QRectF& f : frames) {
        e.maxX = std::max(e.maxX, f.x() + f.width());
        e.maxY = std::max(e.maxY, f.y() + f.height());
        e.minX = std::min(e.minX, f.x());
        e.minY = std::min(e.minY, f.y());
    }
    return e;
}

} // namespace

Frames layoutSubviews(const Frames& frames, int layout, bool remain, bool flipped)
{
    Frames out = frames;
    // The running position. A row advances x and a column y; the other coordinate stays 0, or is
    // taken from each subview when remain is set.
    QPointF p(0, 0);
    // In a view that is not flipped the top edge lies at y = height, and the column is filled
    // downward from there.
    if (!flipped && remain)
        p.setY(out.view.height());
    for (QRectF& s : out.subviews) {
        if (layout == 0) {
            if (remain)
                p.setY(s.y());
            s.moveTopLeft(p);
            p.rx() += s.width();
        } else if (flipped) {
            if (remain)
                p.setX(s.x());
            s.moveTopLeft(p);
            p.ry() += s.height();
        } else {
            if (remain)
                p.setX(s.x());
            p.ry() -= s.height();
            // The column has run past the bottom. With remain, a height of 50 and subviews 30 and
            // 40 high, the first lands at y 20; the second would land at -20, so the view grows to
            // 70 and the second is placed at 0.
            if (p.y() < 0) {
                const double d = -p.y();
                out.view.setSize(QSizeF(out.view.width(), out.view.height() + d));
                out.view.moveTopLeft(QPointF(out.view.x(), out.view.y() + d));
                p.setY(0);
            }
            s.moveTopLeft(p);
        }
    }
    return out;
}

QList<int> sortedWithLayout(const QList<QRectF>& subviews, int layout)
{
    QList<int> order(subviews.size());
    std::iota(order.begin(), order.end(), 0);
    if (layout != 0 && layout != 1)
        return order;
    // Subviews with equal keys keep their child order. Narrowing to float also makes very close
    // values equal: 16777216 and 16777217 count as the same x.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (layout == 0)
            return float(subviews[a].x()) < float(subviews[b].x());
        return float(subviews[a].y()) > float(subviews[b].y());
    });
    return order;
}

Frames trimToSubviews(const Frames& frames, const QSizeF& b)
{
    // With no subviews the extent would keep its start values and give a width of -19999998.
    if (frames.subviews.isEmpty())
        return frames;
    Frames out = frames;
    const Extent e = extentOf(frames.subviews, -9999999.0);
    // Subviews spanning x 20 to 50 and 40 to 100, with a border width of 5, move to x 5 and 25,
    // and the view becomes 80 + 10 = 90 wide. Their distances from each other do not change.
    for (QRectF& s : out.subviews)
        s.moveTopLeft(QPointF(s.x() - e.minX + b.width(), s.y() - e.minY + b.height()));
    out.view = QRectF(frames.view.x(), frames.view.y(), e.maxX - e.minX + 2 * b.width(), e.maxY - e.minY + 2 * b.height());
    return out;
}

QRectF sizeToSubviews(const Frames& frames, int direction, bool flipped)
{
    if (frames.subviews.isEmpty())
        return frames.view;
    const Extent e = extentOf(frames.subviews, -999999.0);
    const double width = e.maxX - e.minX;
    const double height = e.maxY - e.minY;
    const double x = frames.view.x();
    double y = frames.view.y();
    // When the height changes, the bottom edge stays in place: y 10, height 100 and an extent of
    // 40 give y 70, so the bottom remains at 110.
    if (flipped)
        y = frames.view.y() + frames.view.height() - height;
    if (direction == 1)
        return QRectF(x, y, width, frames.view.height());
    if (direction == 2)
        return QRectF(x, y, frames.view.width(), height);
    return QRectF(x, y, width, height);
}

QRectF sizeToSuperview(const QRectF& frame, const QSizeF& s, int direction, const QSizeF& b)
{
    // A superview 200 wide with a margin of 10 gives x 10 and width 180. The height is kept, but y
    // becomes 0 whatever it was.
    if (direction == 1)
        return QRectF(b.width(), 0, s.width() - 2 * b.width(), frame.height());
    if (direction == 2)
        return QRectF(0, b.height(), frame.width(), s.height() - 2 * b.height());
    return QRectF(b.width(), b.height(), s.width() - 2 * b.width(), s.height() - 2 * b.height());
}

// The corner is the one at y plus height, and withUpperLeftCorner subtracts the height again, so
// the two undo each other. A frame at (10, 20), 30 wide and 40 high, has the corner (10, 60).
QPointF upperLeftCorner(const QRectF& frame)
{
    return QPointF(frame.x(), frame.y() + frame.height());
}

QRectF withUpperLeftCorner(const QRectF& frame, const QPointF& corner)
{
    return QRectF(corner.x(), corner.y() - frame.height(), frame.width(), frame.height());
}

QString rectText(const QRectF& r)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(kpNumberText(r.x()), kpNumberText(r.y()), kpNumberText(r.width()), kpNumberText(r.height()));
}

} // namespace KUViewLayout

namespace {

QList<QWidget*> subviewsOf(const QWidget* view)
{
    // A null view gives an empty list, so callers that just loop over the result need no check of
    // their own.
    return view ? view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly) : QList<QWidget*>();
}

KUViewLayout::Frames framesOf(const QWidget* view, const QList<QWidget*>& subviews)
{
    KUViewLayout::Frames frames{QRectF(view->geometry()), {}};
    for (const QWidget* s : subviews)
        frames.subviews.append(QRectF(s->geometry()));
    return frames;
}

// Frames are matched to widgets by index, so the list must be the one framesOf was given.
void applyFrames(QWidget* view, const QList<QWidget*>& subviews, const KUViewLayout::Frames& frames)
{
    view->setGeometry(frames.view.toRect());
    for (int i = 0; i < subviews.size(); ++i)
        subviews[i]->setGeometry(frames.subviews[i].toRect());
}

// The view must not be null; a view without a parent counts as having a superview of size zero.
QSizeF superviewSize(const QWidget* view)
{
    return view->parentWidget() ? QSizeF(view->parentWidget()->size()) : QSizeF(0, 0);
}

bool isControl(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractItemView*>(w);
}

void setAllSubcontrolsEnabled(QWidget* view, bool enabled)
{
    // The walk also enters composite controls, so the line edit inside an editable combo box is
    // switched as well.
    for (QWidget* w : kuAllSubviews(view))
        if (isControl(w))
            w->setEnabled(enabled);
}

} // namespace

QString kuSubviewDescription(const QWidget* view, unsigned indentation)
{
    if (!view)
        return QString();
    QString text(int(indentation), QLatin1Char('\t'));
    const QString description =
        QStringLiteral("<%1: 0x%2>").arg(QString::fromLatin1(view->metaObject()->className())).arg(quintptr(view), 0, 16);
    text += description + QLatin1Char(' ') + KUViewLayout::rectText(QRectF(view->geometry())) + QLatin1Char('\n');
    // Children follow their parent, one tab deeper for each level.
    for (const QWidget* s : subviewsOf(view))
        text += kuSubviewDescription(s, indentation + 1);
    return text;
}

void kuLayoutSubviews(QWidget* view, int layout, bool remainOtherValue)
{
    if (!view)
        return;
    const QList<QWidget*> subviews = subviewsOf(view);
    // With flipped true the growing branch is not reached, so the view keeps its own frame.
    applyFrames(view, subviews, KUViewLayout::layoutSubviews(framesOf(view, subviews), layout, remainOtherValue, true));
}

QList<QWidget*> kuSubviewsSortedWithLayout(const QWidget* view, int layout)
{
    const QList<QWidget*> subviews = subviewsOf(view);
    QList<QRectF> frames;
    for (const QWidget* s : subviews)
        frames.append(QRectF(s->geometry()));
    QList<QWidget*> sorted;
    for (int i : KUViewLayout::sortedWithLayout(frames, layout))
        sorted.append(subviews[i]);
    return sorted;
}

void kuTrimToSubviews(QWidget* view, const QSizeF& border)
{
    if (!view)
        return;
    const QList<QWidget*> subviews = subviewsOf(view);
    applyFrames(view, subviews, KUViewLayout::trimToSubviews(framesOf(view, subviews), border));
}

void kuSizeToSubviews(QWidget* view, int direction)
{
    if (!view)
        return;
    view->setGeometry(KUViewLayout::sizeToSubviews(framesOf(view, subviewsOf(view)), direction, true).toRect());
}

void kuSizeToSuperview(QWidget* view, int direction, const QSizeF& border)
{
    if (!view)
        return;
    view->setGeometry(KUViewLayout::sizeToSuperview(QRectF(view->geometry()), superviewSize(view), direction, border).toRect());
}

void kuDisableAllSubcontrols(QWidget* view)
{
    setAllSubcontrolsEnabled(view, false);
}

void kuEnableAllSubcontrols(QWidget* view)
{
    setAllSubcontrolsEnabled(view, true);
}

void kuRemoveAllSubviews(QWidget* view)
{
    // The list is a copy, so taking children out does not disturb the loop. Clearing the parent
    // empties the view at once, while the deletion waits for the event loop.
    for (QWidget* s : subviewsOf(view)) {
        s->hide();
        s->setParent(nullptr);
        s->deleteLater();
    }
}

QList<QWidget*> kuAllSubviews(QWidget* view)
{
    if (!view)
        return {};
    QList<QWidget*> all{view};
    for (QWidget* s : subviewsOf(view))
        all += kuAllSubviews(s);
    return all;
}

QPointF kuUpperLeftCorner(const QWidget* view)
{
    return view ? KUViewLayout::upperLeftCorner(QRectF(view->geometry())) : QPointF();
}

void kuSetUpperLeftCorner(QWidget* view, const QPointF& corner)
{
    if (view)
        view->setGeometry(KUViewLayout::withUpperLeftCorner(QRectF(view->geometry()), corner).toRect());
}

void kuAddConstrainedBasedSubview(QWidget* view, QWidget* subview)
{
    if (!view || !subview)
        return;
    auto* grid = qobject_cast<QGridLayout*>(view->layout());
    // A view without a layout gets a grid, which it then owns. In a grid, every subview added here
    // shares cell (0, 0), so they lie on top of one another; any other layout places the subview
    // by its own rules.
    if (!grid && !view->layout()) {
        grid = new QGridLayout(view);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
    }
    subview->setParent(view);
    if (grid)
        grid->addWidget(subview, 0, 0);
    else
        view->layout()->addWidget(subview);
    // Changing the parent hides a widget, so it has to be shown again.
    subview->show();
}
