#pragma once

#include <QWidget>

// The tab bar's background: a grey gradient, lighter at the top, with a shadow fading downwards
// over the top 5 points.
class KXTabBarBackgroundBox : public QWidget
{
public:
    explicit KXTabBarBackgroundBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
