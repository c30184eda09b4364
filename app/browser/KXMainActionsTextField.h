#pragma once

#include <QLabel>

// The main actions' labels: dark grey text 0.2 darker, over a light grey shadow one point
// below.
class KXMainActionsTextField : public QLabel
{
public:
    using QLabel::QLabel;

    void awakeFromNib();
    static QColor textColor();
    static QColor shadowColor();
};
