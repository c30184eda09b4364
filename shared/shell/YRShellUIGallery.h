#pragma once

class KPGallery;

// The gallery pages of the timeline's views.
void yrRegisterShellUIGalleryPages(KPGallery& gallery);
