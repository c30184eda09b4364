#pragma once

#include "platform/ui/KPLayer.h"

#include <QColor>

class KPTextLayer;

// Sets the constraint on the layer, replacing the one it had on the same attribute: a layer keeps
// at most one constraint per attribute.
void kxSetLayerConstraint(KPLayer& layer, const KPLayerConstraint& constraint);

// One bar of the status progress strip: an outline (bezel), a fill from the left whose width
// follows barScale (0.03 to 1 of the bar, less 4 points) and a centred label, each placed by
// constraints on the bar itself. Until barScale is set the fill spans the whole bar.
class KXStatusLayer : public KPLayer
{
public:
    explicit KXStatusLayer(const QString& name = QString());

    QString string() const { return mString; }
    void setString(const QString& string);
    float barScale() const { return mBarScale; }
    // Clamped to 0.03 … 1.
    void setBarScale(float scale);
    QColor textColor() const { return mTextColor; }
    void setTextColor(const QColor& color);
    QColor barColor() const { return mBarColor; }
    // Re-applies the colours: outline and fill in the bar colour at opacity 0.6, the label in
    // the text colour.
    void setBarColor(const QColor& color);

    const std::shared_ptr<KPTextLayer>& textLayer() const { return mTextLayer; }
    const KPLayer::Ref& bezelLayer() const { return mBezelLayer; }
    const KPLayer::Ref& barLayer() const { return mBarLayer; }

private:
    void updateColors();
    void updateFillWidth();

    QString mString;
    float mBarScale = 1.0f;
    QColor mTextColor = Qt::green;
    QColor mBarColor = Qt::green;
    std::shared_ptr<KPTextLayer> mTextLayer;
    KPLayer::Ref mBezelLayer;
    KPLayer::Ref mBarLayer;
};
