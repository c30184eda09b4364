#pragma once

class QMenu;
class QWidget;

// The layout "MainMenu": the application's menu bar on the library window (Xandorack with
// About Xandorack, Preferences…, the library folder and Quit; File with the library, wizard,
// import, export and report commands; Clip with the user-info, open, thumbnail and version
// commands; Playback with transport, points and the quick-info HUDs; Grade with the slots; View
// with the zoom submenu, sidebars, main views, panes and tabs; Versions with Fold and Unfold
// Stacks; Window; Help; and Debug in builds with KORVANE_DEBUG_MENU). Every item but About sends
// its action through the action chain, or to the main tab controller for its own actions. Answers the zoom submenu, whose
// items carry their zoom in their tags (-1 fit, else percent).
QMenu* kxInstallMainMenu(QWidget* window);

// The Clip menu on its own (the menu bar's and the gallery's), and the titles that follow the
// selection ("Flag" or "Unflag"), set again each time it is about to show.
QMenu* kxCreateClipMenu(QWidget* parent);
void kxUpdateClipMenuTitles(QMenu* clip);
