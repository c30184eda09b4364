#include "shared/shell/KXScrollView.h"

#include <QPainter>
#include <QScrollBar>

namespace {
// The corner square. Qt keeps it at the end of a lone scroll bar too; it paints only while both
// scroll bars show.
class KXScrollViewCorner : public QWidget
{
public:
    explicit KXScrollViewCorner(const KXScrollView* view) : mView(view) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QColor color = mView->backgroundColor();
        if (color.isValid() && !mView->cornerRect().isEmpty())
            QPainter(this).fillRect(rect(), color);
    }

private:
    const KXScrollView* mView;
};
} // namespace

KXScrollView::KXScrollView(QWidget* parent) : QScrollArea(parent)
{
    setCornerWidget(new KXScrollViewCorner(this));
}

void KXScrollView::setBackgroundColor(const QColor& color)
{
    mBackgroundColor = color;
    if (QWidget* corner = cornerWidget())
        corner->update();
}

QRect KXScrollView::cornerRect() const
{
    const QScrollBar* vertical = verticalScrollBar();
    const QScrollBar* horizontal = horizontalScrollBar();
    if (!vertical->isVisible() || !horizontal->isVisible())
        return {};
    // Scroll bars live in containers of their own: the corner lies right of the horizontal one.
    const QPoint origin = horizontal->mapTo(this, QPoint(0, 0));
    return QRect(origin.x() + horizontal->width(), origin.y(), vertical->width(), horizontal->height());
}
