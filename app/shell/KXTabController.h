#pragma once

#include "shared/shell/KXMainAbstractViewController.h"

#include <QPixmap>

// A pane of a side area: a view controller whose class gives it a label, an identifier and the
// names of its segment's two images (one while the pane is selected, one while another is).
// Each pane class answers its class-wide values through static class… functions and returns
// them from the instance accessors; the base answers none.
class KXTabController : public KXMainAbstractViewController
{
    KP_OBJECT(KXTabController)
public:
    using KXMainAbstractViewController::KXMainAbstractViewController;

    // The pane's reverse-domain identifier and the title of its tab and segment.
    virtual QString identifier() const { return QString(); }
    virtual QString label() const { return QString(); }
    // Image names of the application's resources.
    virtual QString activeIcon() const { return QString(); }
    virtual QString inactiveIcon() const { return QString(); }
};
