#pragma once

class KPGallery;

// The gallery pages of the tab bar, the pie chart and the count badges; installs the
// application's control colours first, as the program does.
void kxRegisterAppShellGalleryPages(KPGallery& gallery);
