#include "app/shell/KXSideTabController.h"

#include "app/shell/KXTabController.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

KXSideTabController::KXSideTabController() = default;

KXSideTabController::~KXSideTabController()
{
    if (mView && !mView->parentWidget())
        delete mView.data();
}

QWidget* KXSideTabController::view()
{
    if (!mView) {
        mView = new QWidget;
        mView->setObjectName(QStringLiteral("sideTabArea"));
        auto* layout = new QVBoxLayout(mView);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* bar = new QWidget;
        bar->setObjectName(QStringLiteral("sideTabBar"));
        auto* barLayout = new QHBoxLayout(bar);
        barLayout->setContentsMargins(4, 4, 4, 4);
        barLayout->setSpacing(2);
        layout->addWidget(bar);
        mPages = new QStackedWidget;
        layout->addWidget(mPages, 1);
        mButtons = new QButtonGroup(mView);
        mButtons->setExclusive(true);
        QObject::connect(mButtons, &QButtonGroup::idClicked, mView, [this](int index) {
            if (index >= 0 && index < mControllers.size())
                selectTabControllerWithIdentifier(mControllers[index]->identifier());
        });
        rebuild();
    }
    return mView;
}

void KXSideTabController::addTabController(KXTabController* controller)
{
    if (!controller || mControllers.contains(controller))
        return;
    mControllers.append(controller);
    if (mControllers.size() == 1)
        mSelectedIdentifier = controller->identifier();
    rebuild();
}

KXTabController* KXSideTabController::tabControllerWithIdentifier(const QString& identifier) const
{
    for (KXTabController* controller : mControllers)
        if (controller->identifier() == identifier)
            return controller;
    return nullptr;
}

void KXSideTabController::selectTabControllerWithIdentifier(const QString& identifier)
{
    if (!tabControllerWithIdentifier(identifier))
        return;
    mSelectedIdentifier = identifier;
    updateSelection();
}

void KXSideTabController::rebuild()
{
    if (!mView)
        return;
    QWidget* bar = mView->findChild<QWidget*>(QStringLiteral("sideTabBar"));
    for (QAbstractButton* button : mButtons->buttons()) {
        mButtons->removeButton(button);
        delete button;
    }
    while (mPages->count() > 0)
        mPages->removeWidget(mPages->widget(0));
    auto* barLayout = static_cast<QHBoxLayout*>(bar->layout());
    for (int index = 0; index < mControllers.size(); ++index) {
        auto* button = new QPushButton(mControllers[index]->label());
        button->setCheckable(true);
        button->setFlat(true);
        mButtons->addButton(button, index);
        barLayout->addWidget(button);
        if (QWidget* page = mControllers[index]->view())
            mPages->addWidget(page);
        else
            mPages->addWidget(new QWidget);
    }
    bar->setVisible(mControllers.size() > 1);
    updateSelection();
}

void KXSideTabController::updateSelection()
{
    if (!mView)
        return;
    for (int index = 0; index < mControllers.size(); ++index)
        if (mControllers[index]->identifier() == mSelectedIdentifier) {
            mButtons->button(index)->setChecked(true);
            mPages->setCurrentIndex(index);
        }
}
