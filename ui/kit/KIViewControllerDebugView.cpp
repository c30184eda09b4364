/*
 * Fills itself with a pastel colour and writes a text over it: the title if there is one, else the
 * view controller's class name, else a fixed notice.
 */
#include "ui/kit/KIViewControllerDebugView.h"

#include "platform/ui/KPFonts.h"
#include "platform/ui/KPViewController.h"

#include <QPainter>
#include <cstdlib>

KIViewControllerDebugView::KIViewControllerDebugView(QWidget* parent) : QWidget(parent) {}

QString KIViewControllerDebugView::shownText() const
{
    if (!mTitle.isEmpty())
        return mTitle;
    if (mViewController)
        return mViewController->className();
    return QStringLiteral("No ViewController Set");
}

QColor KIViewControllerDebugView::randomPastelColor()
{
    // Dividing by 2^31 keeps the hue within 0 to 1, the range fromHsvF accepts.
    const float hue = float(std::rand()) / 2147483648.0f;
    return QColor::fromHsvF(hue, 0.3f, 1.0f, 1.0f);
}

void KIViewControllerDebugView::paintEvent(QPaintEvent*)
{
    // Picked at the first paint and kept, so later repaints show the same colour.
    if (!mBgColor.isValid())
        mBgColor = randomPastelColor();
    QPainter painter(this);
    painter.fillRect(rect(), mBgColor);
    painter.setFont(KPFonts::fontNamed(QStringLiteral("Helvetica"), 16).value_or(KPFonts::systemFont(16)));
    painter.setPen(Qt::black);
    painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, shownText());
}
