#pragma once

class KPGallery;

// The user-interface kit's gallery pages ("kit.…").
void kiRegisterUserInterfaceGalleryPages(KPGallery& gallery);
