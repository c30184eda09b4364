#pragma once

#include <QString>

// One item of a row's resource pop-up in the steps that choose a resource per row: its title, its
// tooltip and whether it may be chosen.
struct KXResourceMenuItem
{
    QString title;
    QString toolTip;
    bool enabled = true;
};
