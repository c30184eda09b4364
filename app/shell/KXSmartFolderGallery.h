#pragma once

class KPGallery;

// The gallery pages of the smart-folder sheet and of the backup, label and sound-file
// preferences panes.
void kxRegisterSmartFolderGalleryPages(KPGallery& gallery);
