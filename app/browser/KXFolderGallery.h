#pragma once

class KPGallery;

// The gallery pages of the folder tree's counts, the volumes collection, the volume detail's
// pie and the main actions bar with its offload popover.
void kxRegisterFolderGalleryPages(KPGallery& gallery);
