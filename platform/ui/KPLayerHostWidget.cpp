/*
 * Connects a layer tree to a Qt widget: the root's repaint requests become widget updates, and
 * each paint sizes the root to the widget, lays it out and only then renders the exposed area.
 */
#include "platform/ui/KPLayerHostWidget.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

KPLayerHostWidget::KPLayerHostWidget(QWidget* parent) : KPLayerHostWidget(KPLayer::layer(), parent) {}

KPLayerHostWidget::KPLayerHostWidget(KPLayer::Ref root, QWidget* parent)
    : QWidget(parent), mRoot(root ? std::move(root) : KPLayer::layer())
{
    // The root is shared and may outlive the widget, so the handler holds a guarded pointer.
    const QPointer<KPLayerHostWidget> self(this);
    mRoot->setDisplayRectHandler([self](const QRectF& rect) {
        if (!self)
            return;
        if (rect.isEmpty())
            self->update();
        else
            self->update(rect.toAlignedRect());
    });
}

KPLayerHostWidget::~KPLayerHostWidget()
{
    mRoot->setDisplayRectHandler(nullptr);
}

void KPLayerHostWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    mRoot->setFrame(QRectF(rect()));
}

void KPLayerHostWidget::paintEvent(QPaintEvent* event)
{
    mRoot->setFrame(QRectF(rect()));
    mRoot->layoutSublayers();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    mRoot->render(painter, QRectF(event->rect()));
}
