/*
 * Holds a rack panel's observable values and paints the backgrounds of panels and rack. The
 * registered layout builds a panel's view and hands it the controller's colour and, as its tool
 * tip, the identifier, which the base background can paint as a caption. Painting starts in
 * paintEvent(), which flips the painter to y-up coordinates and calls the virtual drawRect();
 * subclasses call the base drawing first and paint over it. The setters wrap their assignments in
 * changeValueForKey(), and access by key goes through the same setters.
 */
#include "ui/colour/KIRackPanels.h"

#include "platform/core/KPFormat.h"
#include "platform/ui/KPFonts.h"
#include "platform/ui/KPLayouts.h"
#include "ui/colour/KIColourCell.h"
#include "ui/kit/KIColorizer.h"
#include "ui/kit/KIKitImages.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>

namespace {

// The same strings serve reading, writing and change announcements, and the slot controller
// observes "enabled" by its literal text, so a changed spelling must be changed there too.
const QString kRackPanelEnabledKey = QStringLiteral("enabled");
const QString kRackPanelIdentifierKey = QStringLiteral("identifier");
const QString kRackPanelColorKey = QStringLiteral("color");

QFont rackCaptionFont()
{
    return KPFonts::fontNamed(QStringLiteral("Futura-MediumItalic"), 16).value_or(QFont());
}

QColor rackWhite(double white, double alpha)
{
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}

// The default panel layout: a grey panel 140 points wide and one slot high.
QWidget* buildRackPanelLayout(KPResponder& owner)
{
    // An owner of another type gets no view from this layout.
    auto* panel = dynamic_cast<KIRackPanelViewController*>(&owner);
    if (!panel)
        return nullptr;
    auto* view = new KIRackViewPanel;
    view->resize(140, 170);
    view->setColor(panel->color());
    view->setToolTip(panel->identifier());
    return view;
}
const KPLayoutRegistration kRackPanelLayout("KIRackPanelView", buildRackPanelLayout);

} // namespace

KIRackPanelViewController::KIRackPanelViewController(const QString& identifier, const QString& nibName)
    : mNibName(nibName), mIdentifier(identifier)
{
}

KIRackPanelViewController::~KIRackPanelViewController() = default;

QString KIRackPanelViewController::description() const
{
    return kpFormat(QStringLiteral("< %@ identifier: %@ >"), KPViewController::description(), mIdentifier);
}

void KIRackPanelViewController::setIdentifier(const QString& identifier)
{
    changeValueForKey(kRackPanelIdentifierKey, [&] { mIdentifier = identifier; });
}

void KIRackPanelViewController::setColor(const QColor& color)
{
    changeValueForKey(kRackPanelColorKey, [&] { mColor = color; });
    // The view is asked for only when it is loaded. A colour set earlier is not lost, since the
    // layout reads color() when it builds the view.
    if (auto* background = dynamic_cast<KIRackViewPanelBackgroundView*>(isViewLoaded() ? view() : nullptr))
        background->setColor(color);
}

void KIRackPanelViewController::setEnabled(bool enabled)
{
    changeValueForKey(kRackPanelEnabledKey, [&] { mEnabled = enabled; });
}

QString KIRackPanelViewController::title() const
{
    // view() is not const, hence the cast. Unlike setColor(), this asks for the view without
    // checking isViewLoaded() first.
    QWidget* shown = const_cast<KIRackPanelViewController*>(this)->view();
    return shown && !shown->toolTip().isEmpty() ? shown->toolTip() : mIdentifier;
}

QVariant KIRackPanelViewController::valueForKey(const QString& key) const
{
    if (key == kRackPanelEnabledKey)
        return mEnabled;
    if (key == kRackPanelIdentifierKey)
        return mIdentifier;
    if (key == kRackPanelColorKey)
        return mColor;
    return KPViewController::valueForKey(key);
}

void KIRackPanelViewController::setValueForKey(const QVariant& value, const QString& key)
{
    // Going through the setters makes a write by key announce the change, and recolour a loaded
    // view, just as a direct call does.
    if (key == kRackPanelEnabledKey)
        setEnabled(value.toBool());
    else if (key == kRackPanelIdentifierKey)
        setIdentifier(value.toString());
    else if (key == kRackPanelColorKey)
        setColor(value.value<QColor>());
    else
        KPViewController::setValueForKey(value, key);
}

KIRackPanelBackgroundView::KIRackPanelBackgroundView(QWidget* parent) : QWidget(parent) {}

QPointF KIRackPanelBackgroundView::captionPoint(double textWidth)
{
    // Centres the text on a length of 140, shifted by 4. A width of 100 gives (24, -23), which
    // after the quarter turn lies 23 from the left edge and 24 above the bottom. Text wider than
    // 148 starts at a negative offset.
    return QPointF((140 - textWidth) * 0.5 + 4, -23);
}

void KIRackPanelBackgroundView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    kiFlipPainter(painter, height());
    const QRect dirty = event->rect();
    // Converts the dirty rectangle from y-down to y-up: in a view 170 high, y 10 with height 30
    // becomes y 130.
    drawRect(painter, QRectF(dirty.x(), height() - dirty.y() - dirty.height(), dirty.width(), dirty.height()));
}

// The rectangle is ignored and everything is drawn again; the painter is already clipped to the
// region being repainted.
void KIRackPanelBackgroundView::drawRect(QPainter& painter, const QRectF&)
{
    drawRightBorder(painter);
    drawCaption(painter);
}

void KIRackPanelBackgroundView::drawRightBorder(QPainter& painter)
{
    const QRectF strip(width() - 2, 0, 2, height());
    QLinearGradient gradient(strip.topLeft(), strip.topRight()); // angle 0: left to right
    gradient.setColorAt(0, rackWhite(0.2, 0.3));
    gradient.setColorAt(1, rackWhite(0.9, 0.3));
    painter.fillRect(strip, gradient);
}

void KIRackPanelBackgroundView::drawCaption(QPainter& painter)
{
    const QString text = toolTip();
    if (text.isEmpty())
        return;
    const QFont font = rackCaptionFont();
    const QPointF at = captionPoint(QFontMetricsF(font).horizontalAdvance(text));
    painter.save();
    // In y-up coordinates a positive quarter turn makes the text run upwards, and a negative y in
    // the turned system lies to the right of the left edge.
    painter.rotate(90);
    painter.setFont(font);
    const auto drawAt = [&](const QPointF& point, const QColor& color) {
        // Each pass restores the painter, otherwise the second would inherit the first one's shift
        // and flip.
        painter.save();
        painter.translate(point);
        painter.scale(1, -1); // upright glyphs in the y-up painter
        painter.setPen(color);
        painter.drawText(QPointF(0, 0), text);
        painter.restore();
    };
    // The light copy lies one point to the right on screen, because of the turn, and goes first so
    // that the dark text covers it.
    drawAt(at + QPointF(0, -1), QColor::fromRgbF(1, 1, 1, 0.6f));
    drawAt(at, rackWhite(0.1, 0.7));
    painter.restore();
}

KIRackViewPanelBackgroundView::KIRackViewPanelBackgroundView(QWidget* parent) : KIRackPanelBackgroundView(parent) {}

void KIRackViewPanelBackgroundView::setColor(const QColor& color)
{
    mColor = color;
    update();
}

void KIRackViewPanelBackgroundView::drawRect(QPainter& painter, const QRectF& dirty)
{
    // The order matters: the gradient is opaque, so the badge and the shadow must follow it to be
    // seen.
    KIRackPanelBackgroundView::drawRect(painter, dirty);
    drawBackground(painter);
    drawBadge(painter);
    drawShadow(painter);
}

void KIRackViewPanelBackgroundView::drawBackground(QPainter& painter)
{
    // Angle 270: from the top down (y up).
    QLinearGradient gradient(QPointF(0, height()), QPointF(0, 0));
    gradient.setColorAt(0, rackWhite(0.356, 1));
    gradient.setColorAt(1, rackWhite(0.232, 1));
    painter.fillRect(QRectF(0, 0, width(), height()), gradient);
}

void KIRackViewPanelBackgroundView::drawBadge(QPainter& painter)
{
    // A default QColor is invalid, so a panel without a colour gets neither the badge nor its
    // light edge.
    if (!mColor.isValid())
        return;
    QColor badge = mColor;
    // Replaces the colour's own alpha, so each badge is equally opaque.
    badge.setAlphaF(0.9f);
    painter.fillRect(QRectF(0, 0, 10, height()), badge);
    painter.fillRect(QRectF(10, 0, 1, height()), QColor::fromRgbF(1, 1, 1, 0.4f));
}

void KIRackViewPanelBackgroundView::drawShadow(QPainter& painter)
{
    const QPixmap shadow = KIKitImages::namedImage(QStringLiteral("slotshadowleft"));
    if (shadow.isNull())
        return;
    kiDrawImageUpright(painter, shadow.toImage(), QRectF(QPointF(0, 0), QSizeF(shadow.size())), 0.6);
}

KIRackViewPanel::KIRackViewPanel(QWidget* parent) : KIRackViewPanelBackgroundView(parent) {}

KITarnwickRackViewPanelBackgroundView::KITarnwickRackViewPanelBackgroundView(QWidget* parent)
    : KIRackPanelBackgroundView(parent)
{
}

void KITarnwickRackViewPanelBackgroundView::drawRect(QPainter& painter, const QRectF& dirty)
{
    KIRackPanelBackgroundView::drawRect(painter, dirty);
    const QVariant theme = KIColorizer::colorForIdentifier(QStringLiteral("content.general.background"));
    // Without a theme colour the base drawing stays visible under the hairlines.
    if (theme.canConvert<QColor>())
        painter.fillRect(dirty, theme.value<QColor>());
    painter.save();
    // With antialiasing off and y at half points, each line fills one row: the light one lowest,
    // the dark one just above it. restore() turns smoothing back on for the caller.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(rackWhite(0.1, 1), 1));
    painter.drawLine(QPointF(0, 1.5), QPointF(width(), 1.5));
    painter.setPen(QPen(rackWhite(0.95, 1), 1));
    painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
    painter.restore();
}

KIRackBackgroundView::KIRackBackgroundView(QWidget* parent) : QWidget(parent) {}

void KIRackBackgroundView::paintEvent(QPaintEvent*)
{
    const QPixmap image = KIKitImages::bundleImage(QStringLiteral("rackbg"));
    if (image.isNull())
        return;
    QPainter painter(this);
    // The pixmap is scaled to the whole widget without keeping its proportions.
    painter.drawPixmap(rect(), image);
}
