/*
 * Builds one bar from three sublayers and keeps their geometry and colours in step with its
 * setters. The constructor lays down the full set of constraints; after that a new scale replaces
 * only the fill's width, and a new colour goes through updateColors(), which paints the three
 * sublayers from the two stored colours. In the constraints "superlayer" is the parent, which for
 * these sublayers is the bar itself.
 */
#include "app/activity/KXStatusLayer.h"

#include "platform/ui/KPFonts.h"
#include "platform/ui/KPTextLayer.h"

namespace {
using KXLayerC = KPLayerConstraint;
const QString kxStatusLayerSuper = QStringLiteral("superlayer");

QColor kxWithOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}
} // namespace

void kxSetLayerConstraint(KPLayer& layer, const KPLayerConstraint& constraint)
{
    // Works on a copy of the list and hands it back whole. The new constraint goes to the end, so
    // a replacement can change the list's order.
    QList<KPLayerConstraint> constraints = layer.constraints();
    constraints.removeIf([&](const KPLayerConstraint& old) { return old.attribute == constraint.attribute; });
    constraints.append(constraint);
    layer.setConstraints(constraints);
}

KXStatusLayer::KXStatusLayer(const QString& name)
    : mTextLayer(std::make_shared<KPTextLayer>()), mBezelLayer(KPLayer::layer(QStringLiteral("bezel"))),
      mBarLayer(KPLayer::layer(QStringLiteral("bar")))
{
    setName(name);
    mTextLayer->setName(QStringLiteral("text"));
    if (const std::optional<QFont> font = KPFonts::fontNamed(QStringLiteral("Lucida Grande"), 12))
        mTextLayer->setFont(*font);
    mTextLayer->setAlignment(Qt::AlignCenter);
    // The label is added before the outline and the fill, so it needs the higher z position to be
    // drawn above them.
    mTextLayer->setZPosition(1);
    mTextLayer->setForegroundColor(mBarColor);
    mTextLayer->setConstraints({{KXLayerC::MidX, kxStatusLayerSuper, KXLayerC::MidX},
                                {KXLayerC::MidY, kxStatusLayerSuper, KXLayerC::MidY},
                                {KXLayerC::Width, kxStatusLayerSuper, KXLayerC::Width, 1.0, -4.0},
                                {KXLayerC::Height, kxStatusLayerSuper, KXLayerC::Height, 1.0, -4.0}});
    mBezelLayer->setBorderWidth(1);
    mBezelLayer->setConstraints({{KXLayerC::MidX, kxStatusLayerSuper, KXLayerC::MidX},
                                 {KXLayerC::MidY, kxStatusLayerSuper, KXLayerC::MidY},
                                 {KXLayerC::Width, kxStatusLayerSuper, KXLayerC::Width},
                                 {KXLayerC::Height, kxStatusLayerSuper, KXLayerC::Height}});
    mBarLayer->setConstraints({{KXLayerC::MinX, kxStatusLayerSuper, KXLayerC::MinX, 1.0, 2.0},
                               {KXLayerC::MidY, kxStatusLayerSuper, KXLayerC::MidY},
                               {KXLayerC::Width, kxStatusLayerSuper, KXLayerC::Width, 1.0, -4.0},
                               {KXLayerC::Height, kxStatusLayerSuper, KXLayerC::Height, 1.0, -4.0}});
    addSublayer(mTextLayer);
    addSublayer(mBezelLayer);
    addSublayer(mBarLayer);
    updateColors();
}

void KXStatusLayer::setString(const QString& string)
{
    mString = string;
    mTextLayer->setString(string);
}

void KXStatusLayer::setBarScale(float scale)
{
    mBarScale = std::clamp(scale, 0.03f, 1.0f);
    updateFillWidth();
}

// Replaces only the width; the left edge keeps the constructor's 2 point inset, so the fill grows
// to the right. At scale 0.5 a bar 100 points wide gets a fill of 46 points, from 2 to 48.
void KXStatusLayer::updateFillWidth()
{
    // The fill is the scale's share of the bar, less the 4 points of the outline's margin.
    kxSetLayerConstraint(*mBarLayer, {KXLayerC::Width, kxStatusLayerSuper, KXLayerC::Width, double(mBarScale), -4.0});
    setNeedsLayout();
}

void KXStatusLayer::setTextColor(const QColor& color)
{
    mTextColor = color;
    updateColors();
}

void KXStatusLayer::setBarColor(const QColor& color)
{
    mBarColor = color;
    updateColors();
}

void KXStatusLayer::updateColors()
{
    mBezelLayer->setBorderColor(kxWithOpacity(mBarColor, 0.6));
    mBarLayer->setValue(kxWithOpacity(mBarColor, 0.6), QStringLiteral("backgroundColor"));
    mTextLayer->setForegroundColor(mTextColor);
}
