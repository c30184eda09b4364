#pragma once

class KPGallery;

// The library window's pages: "shell.mainWindow.browse" (the player with three clips and both
// sidebars), "shell.mainWindow.color" (the Color view with the grade-bin tab) and
// "shell.mainWindow.narrow" (both sidebars beside a centre of 600).
void kxRegisterMainWindowGalleryPages(KPGallery& gallery);
