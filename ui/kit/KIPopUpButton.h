#pragma once

#include <QColor>
#include <QComboBox>
#include <QPainterPath>
#include <QRectF>
#include <memory>

// Paints a pop-up button: a gradient bezel through the button drawer, a pair of up and down
// triangles and the title in its own colour. Without triangles it paints neither bezel nor
// triangles and shows the title in the disabled text colour.
class KIPopUpButtonCell
{
public:
    KIPopUpButtonCell();
    std::unique_ptr<KIPopUpButtonCell> copy() const;

    QColor titleColor;
    QColor triangleColor;
    QColor borderColor;
    QColor backgroundStartingColor;
    QColor backgroundEndingColor;
    double cornerRadius = 2.0;
    bool showsTriangle = true;

    // The frame the triangles are built from: 2 points lower when the bezel is painted.
    QRectF bezelFrame(const QRectF& frame) const;
    bool drawsBezel() const;
    void drawBorderAndBackground(QPainter* painter, const QRectF& frame, const QWidget* view) const;
    static QPainterPath trianglePath(const QRectF& frame, bool upwards);
    QColor shownTitleColor(const QWidget* view) const;
    // Draws the title in the frame with the font; answers the frame.
    QRectF drawTitle(QPainter* painter, const QString& title, const QFont& font, const QRectF& frame,
                     const QWidget* view) const;
};

// A combo box painted by its pop-up cell.
class KIPopUpButton : public QComboBox
{
public:
    explicit KIPopUpButton(QWidget* parent = nullptr);
    ~KIPopUpButton() override;
    KIPopUpButtonCell& cell() { return *mCell; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<KIPopUpButtonCell> mCell;
};
