#pragma once

class KPGallery;

// Adds the gallery pages of the user-interface extension groups: "extensions.layout.column".
void kuRegisterExtensionsUIGalleryPages(KPGallery& gallery);
