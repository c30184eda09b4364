#include "platform/ui/KPLayerHostWidget.h"

#include <QPainter>
#include <QPointer>

KPLayerHostWidget::KPLayerHostWidget(QWidget* parent) : QWidget(parent), mRoot(KPLayer::layer())
{
    const QPointer<KPLayerHostWidget> self(this);
    mRoot->setDisplayHandler([self]() {
        if (self)
            self->update();
    });
}

KPLayerHostWidget::~KPLayerHostWidget()
{
    mRoot->setDisplayHandler(nullptr);
}

void KPLayerHostWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    mRoot->setFrame(QRectF(rect()));
}

void KPLayerHostWidget::paintEvent(QPaintEvent*)
{
    mRoot->setFrame(QRectF(rect()));
    mRoot->layoutSublayers();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    mRoot->render(painter);
}
