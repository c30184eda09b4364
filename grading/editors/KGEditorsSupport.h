#pragma once

#include <QColor>

// A grey of the white level and opacity given, as the editors draw their lines.
inline QColor kgWhiteLevel(double white, double alpha = 1.0)
{
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}

#include <QAbstractButton>
#include <QString>
#include <functional>
#include <memory>

class KGCurveView;
class KPObject;
class KXGradingRackPanelViewController;
class QDoubleSpinBox;
class QWidget;

// Runs the panel's action when the button is clicked, while the panel lives (a panel owned by
// shared pointers is held weakly; the button may outlive it inside the rack).
template <typename Panel> void kgOnClick(QAbstractButton* button, Panel* panel, void (Panel::*action)(QObject*))
{
    const std::weak_ptr<KPObject> weak = panel->weak_from_this();
    const bool shared = !weak.expired();
    QObject::connect(button, &QAbstractButton::clicked, button, [=] {
        if (shared && weak.expired())
            return;
        (panel->*action)(button);
    });
}

// A "Saturation" caption and field at (30, y) of the view, bound to the panel's proxy.
QDoubleSpinBox* kgAddSaturationField(QWidget* view, KXGradingRackPanelViewController* panel, int y);
// Moves a colour-ball rack view into its container, at the origin.
void kgAdoptRackView(QWidget* rack, QWidget* container);

// A curve window: a tool window titled as given holding a curve editor and its reset button.
QWidget* kgNewCurveEditWindow(const QString& title, KGCurveView** curveView);
// Shows the window in front as the key window, as a tool window of the panel view's window.
void kgShowCurveEditWindow(QWidget* window, QWidget* panelView);

// The user default of the segments a fresh curve gets, shared by the panels with curve windows.
inline const QString kgGradeControlPointIndexKey = QStringLiteral("gradeControlPointIndex");
