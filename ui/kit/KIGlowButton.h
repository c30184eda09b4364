#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>

// Paints a borderless pill-shaped button whose selected state is filled blue and glows.
class KIGlowButtonCell
{
public:
    bool mHighlighted = false;
    bool mEnabled = true;
    bool mOnState = false;

    static QPainterPath pillPath(const QRectF& frame);
    QColor backgroundColor() const;
    bool drawsGradient() const { return mOnState && mEnabled; }
    bool glows() const { return mHighlighted || mOnState; }
    QColor borderColor() const;
    QColor titleColor() const;
    // "Miso Bold" 13 (DejaVu Sans Bold).
    static QFont titleFont();

    // Copies enabled and selected from the control, then background, border and title.
    void drawWithFrame(QPainter* painter, const QRectF& frame, bool enabled, bool selected, const QString& title);
    void drawBackground(QPainter* painter, const QRectF& frame) const;
    void drawBorder(QPainter* painter, const QRectF& frame) const;
    // The title centred in the frame's width at y −2 of the view; answers its rectangle.
    QRectF drawTitle(QPainter* painter, const QString& title, const QRectF& frame) const;
    QRectF titleRect(const QString& title, const QRectF& frame) const;
};

class KIGlowButton : public QAbstractButton
{
public:
    explicit KIGlowButton(QWidget* parent = nullptr);

    bool selected() const { return mSelected; }
    void setSelected(bool selected);
    KIGlowButtonCell& cell() { return mCell; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KIGlowButtonCell mCell;
    bool mSelected = false;
};
