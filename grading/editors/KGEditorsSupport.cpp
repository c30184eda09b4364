#include "grading/editors/KGEditorsSupport.h"

#include "grading/editors/KGCurveView.h"

#include <QPushButton>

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
    if (mainWindow && mainWindow != panelView && window->parentWidget() != mainWindow)
        window->setParent(mainWindow, Qt::Tool);
    window->show();
    window->raise();
    window->activateWindow();
}
