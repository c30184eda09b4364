#pragma once

class QMenu;
class QWidget;

// The layout "MainMenu": the application's menu bar on the library window (Xandorack with
// About Xandorack, Preferences… and Quit, View with the zoom submenu and the sidebar toggles,
// Versions with Fold and Unfold Stacks, Help with Quick Start Guide and Online Help, and Debug in
// builds with KORVANE_DEBUG_MENU). Every item but About and the sidebar toggles sends its action
// through the action chain. Answers the zoom submenu, whose items carry their zoom in their
// tags (-1 fit, else percent).
QMenu* kxInstallMainMenu(QWidget* window);
