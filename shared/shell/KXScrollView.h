#pragma once

#include <QColor>
#include <QScrollArea>

// A scroll area whose corner square between its two scroll bars is filled in its colour; with
// only one scroll bar there is no corner and nothing is painted.
class KXScrollView : public QScrollArea
{
public:
    explicit KXScrollView(QWidget* parent = nullptr);

    QColor backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(const QColor& color);
    // The corner's rectangle in the view's coordinates, empty unless both scroll bars show.
    QRect cornerRect() const;

private:
    QColor mBackgroundColor;
};
