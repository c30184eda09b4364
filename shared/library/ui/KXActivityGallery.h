#pragma once

class KPGallery;

// The gallery pages of the activity views' job and task rows.
void kxRegisterActivityGalleryPages(KPGallery& gallery);
