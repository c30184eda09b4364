#pragma once

class KPGallery;

// The gallery pages of the theme, the main actions' popover, the project chooser and the small
// controls.
void kxRegisterShellThemeGalleryPages(KPGallery& gallery);
