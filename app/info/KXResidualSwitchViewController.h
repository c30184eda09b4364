#pragma once

#include "platform/ui/KPViewController.h"

#include <QAbstractButton>
#include <QColor>

// A small on/off switch: a rounded track in the on or off colour with a round knob at the side
// of its state, and an optional label on each side of the knob.
class KXResidualSwitch : public QAbstractButton
{
public:
    explicit KXResidualSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

    QColor onColor;
    QColor offColor;
    QString onLabel = QStringLiteral("ON");
    QString offLabel = QStringLiteral("OFF");

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Owns the residual pane's switch; its colour is the same dark grey in both states, without labels.
class KXResidualSwitchViewController : public KPViewController
{
    KP_OBJECT(KXResidualSwitchViewController)
public:
    KXResidualSwitchViewController() = default;
    void viewDidLoad() override;
    KXResidualSwitch* switchControl();
    // The platform's dark grey with its brightness lowered by 0.15.
    static QColor switchColor();
};
