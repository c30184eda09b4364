/*
 * Paints a combo box entirely through a cell object that holds the colours and the geometry. On
 * each paint the cell draws the bezel and triangles first and the title over them; showsTriangle
 * switches the bezel off together with the triangles.
 */
#include "ui/kit/KIPopUpButton.h"

#include "ui/kit/KIButtonDrawer.h"

#include <QPainter>

// The border and background colours stay invalid, so a new cell paints triangles and title but no
// bezel until both background colours are set.
KIPopUpButtonCell::KIPopUpButtonCell() : titleColor(Qt::white), triangleColor(Qt::white) {}

std::unique_ptr<KIPopUpButtonCell> KIPopUpButtonCell::copy() const
{
    return std::make_unique<KIPopUpButtonCell>(*this);
}

bool KIPopUpButtonCell::drawsBezel() const
{
    return showsTriangle && backgroundStartingColor.isValid() && backgroundEndingColor.isValid();
}

QRectF KIPopUpButtonCell::bezelFrame(const QRectF& frame) const
{
    QRectF reduced = frame;
    // The triangles are centred in this shortened frame too: a height of 22 becomes 20 and their
    // middle moves from 11 to 10.
    if (drawsBezel())
        reduced.setHeight(reduced.height() - 2);
    return reduced;
}

void KIPopUpButtonCell::drawBorderAndBackground(QPainter* painter, const QRectF& frame, const QWidget* view) const
{
    if (!showsTriangle)
        return;
    painter->save();
    const QRectF reduced = bezelFrame(frame);
    if (drawsBezel())
        KIButtonDrawer::drawButtonBezel(painter, reduced, view, backgroundStartingColor, backgroundEndingColor, cornerRadius,
                                        borderColor, QColor::fromRgbF(1, 1, 1, 0.05));
    // An invalid colour leaves out the triangles alone; the bezel is already painted.
    if (triangleColor.isValid()) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(trianglePath(reduced, true), triangleColor);
        painter->fillPath(trianglePath(reduced, false), triangleColor);
    }
    painter->restore();
}

QPainterPath KIPopUpButtonCell::trianglePath(const QRectF& frame, bool upwards)
{
    // y grows downwards: the upward triangle sits above the middle with its point at the top.
    const double maxX = frame.right();
    // For a frame 100 × 20 at the origin the upward triangle has its base at y 8 from x 90 to 96
    // and its point at (93, 3.5); the downward one has its base at 12 and its point at 16.5.
    const double midY = frame.y() + frame.height() * 0.5;
    const double base = upwards ? midY - 2 : midY + 2;
    QPainterPath path;
    path.moveTo(maxX - 10, base);
    path.lineTo(maxX - 7, upwards ? base - 4.5 : base + 4.5);
    path.lineTo(maxX - 4, base);
    path.closeSubpath();
    return path;
}

QColor KIPopUpButtonCell::shownTitleColor(const QWidget* view) const
{
    if (!showsTriangle)
        return view ? view->palette().color(QPalette::Disabled, QPalette::ButtonText) : QColor(Qt::gray);
    return titleColor;
}

QRectF KIPopUpButtonCell::drawTitle(QPainter* painter, const QString& title, const QFont& font, const QRectF& frame,
                                    const QWidget* view) const
{
    painter->save();
    painter->setFont(font);
    painter->setPen(shownTitleColor(view));
    painter->drawText(frame, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    painter->restore();
    return frame;
}

KIPopUpButton::KIPopUpButton(QWidget* parent) : QComboBox(parent), mCell(std::make_unique<KIPopUpButtonCell>()) {}

KIPopUpButton::~KIPopUpButton() = default;

void KIPopUpButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF frame(rect());
    mCell->drawBorderAndBackground(&painter, frame, this);
    // The triangles begin 10 points from the right edge, so an inset of 14 leaves 4 points between
    // them and the title's frame.
    mCell->drawTitle(&painter, currentText(), font(), frame.adjusted(8, 0, -14, 0), this);
}
