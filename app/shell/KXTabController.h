#pragma once

#include "shared/shell/KXMainAbstractViewController.h"

// A pane of a side tab bar: a view controller with a class-wide identifier and label.
class KXTabController : public KXMainAbstractViewController
{
    KP_OBJECT(KXTabController)
public:
    using KXMainAbstractViewController::KXMainAbstractViewController;

    // The pane's reverse-domain identifier and the title of its tab.
    virtual QString identifier() const = 0;
    virtual QString label() const = 0;
};
