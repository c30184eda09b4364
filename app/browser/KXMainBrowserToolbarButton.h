#pragma once

#include <QPushButton>

// A toolbar push button that acts on the first click also while its window is not active
// (Qt delivers that click; the answer says so to callers that ask).
class KXMainBrowserToolbarButton : public QPushButton
{
public:
    using QPushButton::QPushButton;
    bool acceptsFirstMouse() const { return true; }
};
