#pragma once

#include <QColor>
#include <QWidget>

// A box that groups its subviews over a fill colour inside a one-pixel border; either is drawn
// only when its colour is set.
class KPBox : public QWidget
{
public:
    explicit KPBox(QWidget* parent = nullptr);

    QColor fillColor() const { return mFillColor; }
    void setFillColor(const QColor& color);
    QColor borderColor() const { return mBorderColor; }
    void setBorderColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor mFillColor;
    QColor mBorderColor;
};
