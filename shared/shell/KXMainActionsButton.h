#pragma once

#include <QPushButton>

// Draws a main action button's title: as given while enabled; while disabled without colour or
// shadow, in the system dark grey 0.1 darker.
class KXMainActionsButtonCell
{
public:
    struct Title
    {
        QColor color;
        QColor shadowColor; // invalid: no shadow
        QPointF shadowOffset;
    };
    // The engraved look of an enabled title: dark grey 0.2 darker over a light grey shadow a point
    // below.
    static Title engravedTitle();
    static Title disabledTitle();
    // Draws the title centred in frame; answers the frame.
    QRectF drawTitle(QPainter& painter, const QString& title, const Title& look, const QRectF& frame, bool enabled) const;
};

class KXMainActionsButton : public QPushButton
{
public:
    explicit KXMainActionsButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KXMainActionsButtonCell mCell;
};
