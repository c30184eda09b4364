/*
 * Builds and places widgets for the grading panels and wires them to the panel or the curve view.
 * A curve window is made without a parent, so nothing deletes it for the caller until showing it
 * beside a panel gives it one.
 */
#include "grading/editors/KGEditorsSupport.h"

#include "grading/editors/KGCurveView.h"
#include "grading/editors/KXGradingRackPanelViewController.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

QDoubleSpinBox* kgAddSaturationField(QWidget* view, KXGradingRackPanelViewController* panel, int y)
{
    auto* caption = new QLabel(QStringLiteral("Saturation"), view);
    caption->setGeometry(30, y, 70, 24);
    auto* saturation = new QDoubleSpinBox(view);
    saturation->setObjectName(QStringLiteral("saturationSlider"));
    // Set before the binding, because a spin box clamps and rounds what it is given: with its
    // default two decimals 1.234 would become 1.23.
    saturation->setRange(0.0, 4.0);
    saturation->setSingleStep(0.01);
    saturation->setDecimals(3);
    saturation->setGeometry(100, y, 80, 24);
    panel->bindToPanel(saturation, QStringLiteral("value"), QStringLiteral("currentGradeProxy.saturation"));
    return saturation;
}

void kgAdoptRackView(QWidget* rack, QWidget* container)
{
    if (!rack || !container)
        return;
    rack->setParent(container);
    rack->move(0, 0);
    // setParent hides a widget, so it must be shown again.
    rack->show();
}

QWidget* kgNewCurveEditWindow(const QString& title, KGCurveView** curveView)
{
    auto* window = new QWidget(nullptr, Qt::Tool);
    window->setObjectName(QStringLiteral("curveEditWindow"));
    window->setWindowTitle(title);
    window->resize(420, 360);
    auto* view = new KGCurveView(window);
    view->setObjectName(QStringLiteral("curveEditView"));
    view->setGeometry(0, 0, 420, 320);
    auto* reset = new QPushButton(QStringLiteral("Reset"), window);
    reset->setObjectName(QStringLiteral("resetCurveButton"));
    reset->setGeometry(330, 326, 80, 28);
    QObject::connect(reset, &QPushButton::clicked, view, [view] { view->resetCurve(); });
    if (curveView)
        *curveView = view;
    return window;
}

void kgShowCurveEditWindow(QWidget* window, QWidget* panelView)
{
    if (!window)
        return;
    QWidget* mainWindow = panelView ? panelView->window() : nullptr;
    // A panel view that is itself the top-level window is not taken as a parent. Reparenting
    // resets the window flags, hence Qt::Tool again, and the main window then deletes the tool
    // window with itself.
    if (mainWindow && mainWindow != panelView && window->parentWidget() != mainWindow)
        window->setParent(mainWindow, Qt::Tool);
    window->show();
    window->raise();
    window->activateWindow();
}
