#pragma once

#include <functional>

class QWidget;

// Runs the work once, the first time the view is visible with some of its area inside its
// parents (a pane in a collapsed sidebar is visible but has none, or lies outside the split
// view), and at once when it is so already. Nothing runs when the view goes first.
void kxWhenFirstOnScreen(QWidget* view, std::function<void()> work);
