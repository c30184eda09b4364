/*
 * Draws a two-state switch and sets up the one used by its view controller. The widget starts with
 * palette colours and labels; when the view has loaded, viewDidLoad replaces the colours by one
 * grey and empties the labels, so that only the knob's side tells the state.
 */
#include "app/info/KXResidualSwitchViewController.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/ui/KPLayouts.h"

#include <QPainter>
#include <QPainterPath>

KP_REGISTER_CLASS(KXResidualSwitchViewController, KPViewController);

namespace {
const KPLayoutRegistration kKXResidualSwitchLayout("KXResidualSwitchViewController", [](KPResponder&) -> QWidget* {
    auto* control = new KXResidualSwitch;
    control->setObjectName(QStringLiteral("residualSwitch"));
    return control;
});
} // namespace

KXResidualSwitch::KXResidualSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    onColor = palette().color(QPalette::Highlight);
    offColor = palette().color(QPalette::Mid);
}

QSize KXResidualSwitch::sizeHint() const
{
    return {58, 22};
}

void KXResidualSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased edge inside the widget. At the size hint of 58 by
    // 22 the track is 57 by 21, with a radius of 10.5.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, radius, radius);
    painter.fillPath(trackPath, isChecked() ? onColor : offColor);

    const qreal knobSize = track.height() - 4;
    // The knob keeps 2 pixels from the track's edge. At the size hint it is 17 wide and starts at
    // x 2.5 when off and 38.5 when on.
    const qreal knobX = isChecked() ? track.right() - 2 - knobSize : track.left() + 2;
    const QRectF knob(knobX, track.top() + 2, knobSize, knobSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(Qt::lightGray));
    painter.drawEllipse(knob);

    const QString label = isChecked() ? onLabel : offLabel;
    if (label.isEmpty())
        return;
    // The label stands on the side the knob has left.
    const QRectF textArea =
        isChecked() ? QRectF(track.left() + radius / 2, track.top(), knob.left() - track.left() - radius / 2, track.height())
                    : QRectF(knob.right(), track.top(), track.right() - knob.right() - radius / 2, track.height());
    painter.setPen(Qt::white);
    painter.drawText(textArea, Qt::AlignCenter, label);
}

QColor KXResidualSwitchViewController::switchColor()
{
    // The platform's dark grey is a third of white; the switch lowers its brightness by 0.15
    // keeping hue, saturation and alpha.
    const QColor darkGrey = QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3, 1.0f).toHsv();
    // A grey has no hue, which Qt gives as -1 and fromHsvF accepts. The brightness goes from about
    // 0.333 to 0.183, and max keeps it from falling below 0.
    return QColor::fromHsvF(darkGrey.hsvHueF(), darkGrey.hsvSaturationF(), std::max(0.0f, darkGrey.valueF() - 0.15f),
                            darkGrey.alphaF());
}

KXResidualSwitch* KXResidualSwitchViewController::switchControl()
{
    return dynamic_cast<KXResidualSwitch*>(view());
}

void KXResidualSwitchViewController::viewDidLoad()
{
    auto* control = switchControl();
    if (!control)
        return;
    control->onColor = switchColor();
    control->offColor = switchColor();
    control->onLabel.clear();
    control->offLabel.clear();
    control->update();
}
