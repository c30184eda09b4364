/*
 * Paints a push button wholly through a cell object instead of the widget style. On each paint
 * KIHUDButton hands its current state to the cell, which draws the bezel and then the title over
 * it. The colours come from bezelColors, which a subclass influences by overriding the two fill
 * hooks.
 */
#include "ui/kit/KIHUDButton.h"

#include "ui/kit/KIButtonDrawer.h"

#include <QPainter>

KIHUDButtonCell::~KIHUDButtonCell() = default;

std::optional<QColor> KIHUDButtonCell::startFillColor() const
{
    return std::nullopt;
}

std::optional<QColor> KIHUDButtonCell::endFillColor() const
{
    return std::nullopt;
}

std::pair<QColor, QColor> KIHUDButtonCell::bezelColors(bool isDefault) const
{
    // The default button returns before the hooks are asked, so a subclass's fills show only on
    // other buttons.
    if (isDefault)
        return {QColor::fromRgbF(0.33f, 0.53f, 0.85f, 1.0f), QColor::fromRgbF(0.17f, 0.36f, 0.72f, 1.0f)};
    return {startFillColor().value_or(QColor::fromRgbF(0.22f, 0.22f, 0.22f, 1.0f)),
            endFillColor().value_or(QColor::fromRgbF(0.29f, 0.29f, 0.29f, 1.0f))};
}

void KIHUDButtonCell::drawBezel(QPainter* painter, const QRectF& frame, const QWidget* view, bool isDefault, bool pressed) const
{
    auto [start, end] = bezelColors(isDefault);
    if (pressed) {
        // darker(120) divides the HSV value by 1.2: the default button's start blue falls from
        // 0.85 to about 0.71.
        start = start.darker(120);
        end = end.darker(120);
    }
    KIButtonDrawer::drawButtonBezel(painter, frame, view, start, end, 4.0, QColor::fromRgbF(0, 0, 0, 0.75f),
                                    QColor::fromRgbF(1, 1, 1, 0.15f));
}

void KIHUDButtonCell::drawTitle(QPainter* painter, const QString& title, const QFont& font, const QRectF& frame,
                                bool enabled) const
{
    painter->save();
    painter->setFont(font);
    painter->setPen(QColor::fromRgbF(1, 1, 1, enabled ? 1.0f : 0.4f));
    // Centred in the bezel rectangle the drawer derives from the frame, not in the whole frame.
    const QRectF bezel = KIButtonDrawer::bezelRects(frame).bezel;
    painter->drawText(bezel, Qt::AlignCenter | Qt::TextSingleLine, title);
    painter->restore();
}

std::optional<QColor> KIBrighterHUDButtonCell::startFillColor() const
{
    return QColor::fromRgbF(0.3f, 0.3f, 0.3f, 1.0f);
}

std::optional<QColor> KIBrighterHUDButtonCell::endFillColor() const
{
    return QColor::fromRgbF(0.37f, 0.37f, 0.37f, 1.0f);
}

// Takes ownership of the cell. A null one is replaced by a plain KIHUDButtonCell, so paintEvent
// and cell() can dereference mCell without a check.
KIHUDButton::KIHUDButton(const QString& title, QWidget* parent, std::unique_ptr<KIHUDButtonCell> cell)
    : QPushButton(title, parent), mCell(cell ? std::move(cell) : std::make_unique<KIHUDButtonCell>())
{
}

KIHUDButton::~KIHUDButton() = default;

void KIHUDButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF frame(rect());
    mCell->drawBezel(&painter, frame, this, isDefault(), isDown());
    mCell->drawTitle(&painter, text(), font(), frame, isEnabled());
}
