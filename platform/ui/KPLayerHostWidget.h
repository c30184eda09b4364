#pragma once

#include "platform/ui/KPLayer.h"

#include <QWidget>

// The widget that paints a layer tree: its root layer fills the widget, is laid out before
// each paint and asks for a paint whenever the tree or a running animation changes; a layer
// that asks repaints only its own frame.
class KPLayerHostWidget : public QWidget
{
public:
    explicit KPLayerHostWidget(QWidget* parent = nullptr);
    // Hosts a root layer of the caller's class.
    explicit KPLayerHostWidget(KPLayer::Ref root, QWidget* parent = nullptr);
    ~KPLayerHostWidget() override;

    const KPLayer::Ref& rootLayer() const { return mRoot; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    KPLayer::Ref mRoot;
};
