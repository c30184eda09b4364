#pragma once

#include <QWidget>

// A container that keeps its subviews stacked one below the other from the top, in subview
// order without gaps, each keeping its horizontal place: whenever a subview added through
// addSubview() changes its frame, the others move and the container grows to hold them.
class KXAutoResizingView : public QWidget
{
public:
    explicit KXAutoResizingView(QWidget* parent = nullptr);
    ~KXAutoResizingView() override;

    void addSubview(QWidget* view);
    // Restacks the subviews.
    void autoresizeSubviews();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool mRestacking = false;
};
