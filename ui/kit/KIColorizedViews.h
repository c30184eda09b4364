#pragma once

#include "platform/ui/KPSplitView.h"

#include <QColor>
#include <QWidget>

// A view that fills what it paints with its background colour; nothing without one.
class KIColorizedView : public QWidget
{
public:
    explicit KIColorizedView(QWidget* parent = nullptr);
    QColor backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor mBackgroundColor;
};

// A box that only groups its subviews: no border, fill or title.
class KIColorizedBox : public QWidget
{
public:
    explicit KIColorizedBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A box filled with one colour or, while the gradient is on and both its colours are set, a
// two-colour gradient (start at the top), with optional lines along its top and bottom edges.
class KIGradientBox : public QWidget
{
public:
    explicit KIGradientBox(QWidget* parent = nullptr);

    QColor fillColor;
    QColor fillStartingColor;
    QColor fillEndingColor;
    QColor topBorderColor;
    QColor bottomBorderColor;
    bool drawsGradient = true;
    bool drawsTopBorder = false;
    bool drawsBottomBorder = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The box's own drawing, which subclasses paint over.
    void drawGradientBox(QPainter& painter);
};

// A gradient box with a line one device pixel thick along its left and right edges.
class KIColorizedGradientBox : public KIGradientBox
{
public:
    explicit KIColorizedGradientBox(QWidget* parent = nullptr);

    QColor leftBorderColor;
    QColor rightBorderColor;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A split view whose thin dividers (1 point or less) are filled with its divider colour;
// thicker ones are the standard handle.
class KIColorizedSplitView : public KPSplitView
{
public:
    explicit KIColorizedSplitView(Qt::Orientation orientation, QWidget* parent = nullptr);
    QColor dividerColor() const { return mDividerColor; }
    void setDividerColor(const QColor& color);
    // True when the divider of that thickness is filled with the divider colour.
    bool fillsDivider() const;

protected:
    bool drawDivider(QPainter& painter, QSplitterHandle* handle) override;

private:
    QColor mDividerColor;
};

// A window that can always become the key window, whatever its style.
class KIKeyAcceptingWindow : public QWidget
{
public:
    explicit KIKeyAcceptingWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    bool canBecomeKeyWindow() const { return true; }
};
