#pragma once

#include "ui/colour/KIColourCell.h"

#include <QWidget>
#include <memory>

// The wheel's and the square's control: it owns its cell, paints it flipped to y up, hands the
// left button's press, moves and release to the cell's drag, and keeps the intensity that the
// scroll wheel changes (0.0007 per scroll unit, then the action when a target and action are set;
// the delegate is not told).
class KIColourControl : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(float intensity READ intensity WRITE setIntensity)

public:
    ~KIColourControl() override;

    float intensity() const { return mIntensity; }
    void setIntensity(float intensity) { mIntensity = intensity; }
    void setTarget(KPResponder* target) { mCell->setTarget(target); }
    void setAction(const QString& action) { mCell->setAction(action); }

protected:
    KIColourControl(std::unique_ptr<KIColourCell> cell, QWidget* parent);
    KIColourCell* colourCell() const { return mCell.get(); }

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    std::unique_ptr<KIColourCell> mCell;
    float mIntensity = 0;
};
