#pragma once

#include <QWidget>
#include <functional>
#include <memory>

class KPLevelIndicatorCell;

// A level-indicator control over its cell. An editable one takes its value from clicks and
// drags (in the rating style the star under the pointer, left of the first star none) and from
// the arrow keys, and tells its change handler of every change the user makes.
class KPLevelIndicator : public QWidget
{
public:
    explicit KPLevelIndicator(std::unique_ptr<KPLevelIndicatorCell> cell, QWidget* parent = nullptr);
    ~KPLevelIndicator() override;

    KPLevelIndicatorCell& cell() const { return *mCell; }
    double doubleValue() const;
    float floatValue() const { return float(doubleValue()); }
    // Clamped to the cell's range; tells no handler.
    void setDoubleValue(double value);
    void setChangeHandler(std::function<void()> handler) { mChangeHandler = std::move(handler); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void takeValueAt(double x);
    void userSetValue(double value);

    std::unique_ptr<KPLevelIndicatorCell> mCell;
    std::function<void()> mChangeHandler;
};
