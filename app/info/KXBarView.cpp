#include "app/info/KXBarView.h"

namespace {
const QString kBarSuperlayer = QStringLiteral("superlayer");
const QColor kBarGrey = QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f);

// The bar's four constraints for bar i of n at the given width. Bars and the gaps between them
// share the height in 2n - 1 equal slices, bar 0 in the top one (the layers are y-down, so the
// bar's lower edge lies at (2i + 1) slices from the top).
QList<KPLayerConstraint> kxBarConstraints(qsizetype i, qsizetype n, double value)
{
    const double slice = 1.0 / double(2 * n - 1);
    using C = KPLayerConstraint;
    return {
        C{C::MinX, kBarSuperlayer, C::MinX, 1.0, 0.0},
        C{C::MaxY, kBarSuperlayer, C::Height, slice * double(2 * i + 1), 0.0},
        C{C::Width, kBarSuperlayer, C::Width, double(float(value)), 0.0},
        C{C::Height, kBarSuperlayer, C::Height, slice, 0.0},
    };
}
}

KXBarView::KXBarView(QWidget* parent) : KPLayerHostWidget(parent) {}

KXBarView::~KXBarView() = default;

void KXBarView::setLevels(const QList<double>& levels)
{
    const qsizetype n = levels.size();
    while (mBarLayers.size() > n) {
        mBarLayers.last()->removeFromSuperlayer();
        mBarLayers.removeLast();
    }
    while (mBarLayers.size() < n) {
        KPLayer::Ref bar = KPLayer::layer();
        bar->setValue(kBarGrey, QStringLiteral("backgroundColor"));
        bar->setBorderWidth(1.0);
        bar->setBorderColor(Qt::white);
        bar->setCornerRadius(3.0);
        bar->setConstraints(kxBarConstraints(mBarLayers.size(), mBarLayers.size() + 1, 0.0));
        mBarLayers.append(bar);
        rootLayer()->addSublayer(bar);
    }
    for (qsizetype i = 0; i < n; ++i)
        mBarLayers.at(i)->setConstraints(kxBarConstraints(i, n, levels.at(i)));
    rootLayer()->setFrame(QRectF(rect()));
    rootLayer()->layoutSublayers();
    update();
}

void KXBarView::setColors(const QList<QColor>& colors)
{
    mColors = colors;
    for (qsizetype i = 0; i < mBarLayers.size(); ++i)
        mBarLayers.at(i)->setValue(colors.isEmpty() ? kBarGrey : colors.at(i % colors.size()),
                                   QStringLiteral("backgroundColor"));
    update();
}
