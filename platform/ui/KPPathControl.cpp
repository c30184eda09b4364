/*
 * Lays out path components in a row, paints them and turns a left click into an action call.
 * Painting and hit testing both take their geometry from rectOfPathComponent(), which sums up
 * componentWidth(), so a click lands on what is drawn. A press goes through componentIndexAt() to
 * clickPathComponent(), which stores the index before it runs the action.
 */
#include "platform/ui/KPPathControl.h"

#include "platform/ui/KPFonts.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kpPathPadding = 4;
constexpr int kpPathSeparatorWidth = 14;
} // namespace

KPPathControl::KPPathControl(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void KPPathControl::setPathComponents(const QList<KPPathComponent>& components)
{
    mComponents = components;
    // The old index would point at an unrelated component of the new list.
    mClicked = -1;
    updateGeometry();
    update();
}

QFont KPPathControl::titleFont(const KPPathComponent& component) const
{
    // The attributes of the first character stand for the whole title. If they name no font, or
    // one that cannot be found, the widget's own font is used.
    const KPTextAttributes attributes = component.attributedTitle.attributesAt(0);
    if (attributes.font)
        if (const std::optional<QFont> font = KPFonts::fontNamed(attributes.font->name, attributes.font->size))
            return *font;
    return font();
}

int KPPathControl::componentWidth(const KPPathComponent& component) const
{
    // A title 50 pixels wide takes 4 + 50 + 4 = 58, and with an image 4 + 16 + 4 + 50 + 4 = 78.
    const int image = component.image.isNull() ? 0 : kImageSize + kpPathPadding;
    return kpPathPadding + image + QFontMetrics(titleFont(component)).horizontalAdvance(component.attributedTitle.string()) +
           kpPathPadding;
}

QRect KPPathControl::rectOfPathComponent(int index) const
{
    if (index < 0 || index >= mComponents.size())
        return QRect();
    // After a first component 78 wide, the second starts at 78 + 14 = 92. The 14 pixels between
    // belong to neither, so a click on a chevron finds -1.
    int x = 0;
    for (int i = 0; i < index; ++i)
        x += componentWidth(mComponents[i]) + kpPathSeparatorWidth;
    return QRect(x, 0, componentWidth(mComponents[index]), height());
}

int KPPathControl::componentIndexAt(const QPoint& point) const
{
    for (int i = 0; i < mComponents.size(); ++i)
        if (rectOfPathComponent(i).contains(point))
            return i;
    return -1;
}

const KPPathComponent* KPPathControl::clickedPathComponent() const
{
    // The pointer leads into mComponents and is good only until the components are replaced.
    return mClicked >= 0 && mClicked < mComponents.size() ? &mComponents[mClicked] : nullptr;
}

void KPPathControl::clickPathComponent(int index)
{
    if (index < 0 || index >= mComponents.size())
        return;
    // Set before the action runs, so that the action can ask for the clicked component. An index
    // outside the list leaves the earlier click in place.
    mClicked = index;
    if (mAction)
        mAction(this);
}

QSize KPPathControl::sizeHint() const
{
    int width = 0;
    // A separator is counted after the last component too, so a single one 78 wide asks for 92,
    // which the minimum lifts to 100.
    for (const KPPathComponent& component : mComponents)
        width += componentWidth(component) + kpPathSeparatorWidth;
    return QSize(std::max(width, 100), 22);
}

void KPPathControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < mComponents.size(); ++i) {
        const KPPathComponent& component = mComponents[i];
        const QRect rect = rectOfPathComponent(i);
        int x = rect.left() + kpPathPadding;
        if (!component.image.isNull()) {
            const QRect imageRect(x, rect.center().y() - kImageSize / 2, kImageSize, kImageSize);
            painter.drawImage(imageRect, component.image);
            x += kImageSize + kpPathPadding;
        }
        const KPTextAttributes attributes = component.attributedTitle.attributesAt(0);
        const KPColor color = attributes.foregroundColor.value_or(KPColor::calibratedRGB(0, 0, 0, 1));
        painter.setPen(QColor::fromRgbF(color.red, color.green, color.blue, color.alpha));
        painter.setFont(titleFont(component));
        painter.drawText(QRect(x, rect.top(), rect.right() - x, rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         component.attributedTitle.string());
        if (i + 1 < mComponents.size()) {
            // A chevron between two components.
            const int cx = rect.right() + kpPathSeparatorWidth / 2;
            const int cy = rect.center().y();
            painter.setPen(QPen(painter.pen().color(), 1.2));
            painter.drawPolyline(QPolygon({QPoint(cx - 2, cy - 4), QPoint(cx + 2, cy), QPoint(cx - 2, cy + 4)}));
        }
    }
}

void KPPathControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        clickPathComponent(componentIndexAt(event->position().toPoint()));
    QWidget::mousePressEvent(event);
}
