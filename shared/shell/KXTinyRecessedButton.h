#pragma once

#include <QAbstractButton>
#include <QPainterPath>
#include <QRectF>

// Paints a tiny recessed button: a light grey title, and a rounded dark bezel hugging the title
// (2 points of margin) while pressed or while the pointer is over the button.
class KXTinyRecessedButtonCell
{
public:
    KXTinyRecessedButtonCell() = default;

    QRectF titleFrame() const { return mTitleFrame; }
    // Stores a changed frame and rebuilds the bezel path from it; an unchanged one does nothing.
    void setTitleFrame(const QRectF& frame);
    void updateBezelRectToChangedTitleFrame();
    QPainterPath bezelPath() const { return mBezelPath; }
    void setBezelPath(const QPainterPath& path) { mBezelPath = path; }
    // Counts the bezel paths built.
    int bezelPathBuilds() const { return mBezelPathBuilds; }

    bool isHighlighted() const { return mHighlighted; }
    void setHighlighted(bool highlighted) { mHighlighted = highlighted; }

    // The title in grey 0.86, in frame (which becomes the title frame); answers the frame.
    QRectF drawTitle(QPainter& painter, const QString& title, const QRectF& frame, const QWidget* view);
    // Black bezel while highlighted, grey 0.1 while the view is a hovered KXTinyRecessedButton,
    // nothing otherwise; both stroked in the system grey.
    void drawBezelWithFrame(QPainter& painter, const QRectF& frame, const QWidget* view) const;

private:
    QRectF mTitleFrame;
    QPainterPath mBezelPath;
    int mBezelPathBuilds = 0;
    bool mHighlighted = false;
};

class KXTinyRecessedButton : public QAbstractButton
{
public:
    explicit KXTinyRecessedButton(QWidget* parent = nullptr);

    bool showBackground() const { return mShowBackground; }
    void setShowBackground(bool show);
    KXTinyRecessedButtonCell& cell() { return mCell; }
    // Where the title goes: its measured size centred in the bounds.
    QRectF titleRect() const;
    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    KXTinyRecessedButtonCell mCell;
    bool mShowBackground = false;
};
