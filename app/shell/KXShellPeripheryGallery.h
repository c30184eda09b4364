#pragma once

class KPGallery;

// The gallery pages of the about panel, the crash report window with the library offer and the
// update banner with a local page.
void kxRegisterShellPeripheryGalleryPages(KPGallery& gallery);
