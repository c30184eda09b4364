/*
 * Builds the lattice view with its rotation button lying over it and makes that pair loadable by
 * layout name. Static initialisers register the builder and give the lattice model its beep before
 * any layout is loaded from main. On a load, the builder creates the pair and hands both pointers
 * to an owner that can take them.
 */
#include "grading/model/ui/KGLatticeViewLayout.h"

#include "grading/model/lattice/KGCube.h"
#include "grading/model/ui/GlueOpenGLView.h"
#include "grading/model/ui/MyButton.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPResponder.h"

#include <QApplication>
#include <QGridLayout>

KGLatticeViewOwner::~KGLatticeViewOwner() = default;

QWidget* kgNewLatticeView(GlueOpenGLView** viewOut, MyButton** buttonOut)
{
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* view = new GlueOpenGLView(box);
    view->setObjectName(QStringLiteral("cubeView"));
    auto* button = new MyButton(box);
    button->setObjectName(QStringLiteral("rotationButton"));
    button->setFixedSize(32, 32);
    grid->addWidget(view, 0, 0);
    grid->addWidget(button, 0, 0, Qt::AlignLeft | Qt::AlignBottom);
    // Both outlets are set before either widget is woken, so waking code on either side already
    // finds its partner.
    view->setItsButton(button);
    button->setItsOpenGLView(view);
    button->awakeFromNib();
    view->awakeFromNib();
    if (viewOut)
        *viewOut = view;
    if (buttonOut)
        *buttonOut = button;
    return box;
}

namespace {

QWidget* kgBuildLatticeView(KPResponder& owner)
{
    GlueOpenGLView* view = nullptr;
    MyButton* button = nullptr;
    QWidget* box = kgNewLatticeView(&view, &button);
    // An owner without this interface receives nothing, but the layout is still built and
    // returned.
    if (auto* latticeOwner = dynamic_cast<KGLatticeViewOwner*>(&owner))
        latticeOwner->setLatticeOutlets(view, button);
    return box;
}

const KPLayoutRegistration kgLatticeViewLayout("KGLatticeView", kgBuildLatticeView);

// An undo with nothing to undo beeps.
const bool kgAlertHookInstalled = [] {
    // The constant exists only so that its initialiser runs.
    KGCube::setAlertHook([] { QApplication::beep(); });
    return true;
}();

} // namespace
