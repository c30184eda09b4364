#pragma once

#include <QRectF>

class QPainter;
class QWidget;

// The platform's level-indicator styles; the rating style draws one star per unit of the value.
enum class KPLevelIndicatorStyle { Relevancy = 0, ContinuousCapacity = 1, DiscreteCapacity = 2, Rating = 3 };

// A continuous level indicator (the platform's level-indicator cell in its capacity style): a
// value between a minimum and a maximum shown as a filled bar in a rounded track. Highlighted,
// it draws in the selection's colours. Qt has no such control; table cells and indicators of
// the kit derive from this one.
class KPLevelIndicatorCell
{
public:
    virtual ~KPLevelIndicatorCell();

    double doubleValue() const { return mValue; }
    float floatValue() const { return float(mValue); }
    void setDoubleValue(double value) { mValue = value; }
    double minValue() const { return mMinimum; }
    void setMinValue(double value) { mMinimum = value; }
    double maxValue() const { return mMaximum; }
    void setMaxValue(double value) { mMaximum = value; }
    virtual bool isHighlighted() const { return mHighlighted; }
    void setHighlighted(bool highlighted) { mHighlighted = highlighted; }
    KPLevelIndicatorStyle levelIndicatorStyle() const { return mStyle; }
    void setLevelIndicatorStyle(KPLevelIndicatorStyle style) { mStyle = style; }
    bool isEditable() const { return mEditable; }
    void setEditable(bool editable) { mEditable = editable; }

    // How much of the bar is filled: the value clamped to the range, as a fraction of it; 0 for
    // an empty or reversed range.
    double fillFraction() const;
    virtual void drawWithFrame(QPainter* painter, const QRectF& frame, const QWidget* view) const;

private:
    void drawRating(QPainter* painter, const QRectF& frame, const QWidget* view) const;

    double mValue = 0;
    double mMinimum = 0;
    double mMaximum = 1;
    bool mHighlighted = false;
    bool mEditable = false;
    KPLevelIndicatorStyle mStyle = KPLevelIndicatorStyle::ContinuousCapacity;
};
