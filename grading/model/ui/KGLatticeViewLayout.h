#pragma once

#include <QString>

class GlueOpenGLView;
class MyButton;
class QWidget;

// The layout "KGLatticeView": the lattice view filling its box with its rotation button in the
// lower left corner, each the other's outlet, both woken as loading a layout wakes them. An
// owner that is a KGLatticeViewOwner receives the two as its outlets.
inline const QString KGLatticeViewLayoutName = QStringLiteral("KGLatticeView");

class KGLatticeViewOwner
{
public:
    virtual ~KGLatticeViewOwner();
    virtual void setLatticeOutlets(GlueOpenGLView* view, MyButton* button) = 0;
};

// The layout's widget; the view and the button through the pointers when given.
QWidget* kgNewLatticeView(GlueOpenGLView** view = nullptr, MyButton** button = nullptr);
