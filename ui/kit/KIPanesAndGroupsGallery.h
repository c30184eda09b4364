#pragma once

class KPGallery;

// The pages of the preferences window, the action-target buttons and the sort selector.
void kiRegisterPanesAndGroupsGalleryPages(KPGallery& gallery);
