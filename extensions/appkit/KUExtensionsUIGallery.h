#pragma once

class KPGallery;

// Adds the gallery pages of the user-interface extension groups: "extensions.layout.column",
// "extensions.image.tint" and "extensions.text.embossed".
void kuRegisterExtensionsUIGalleryPages(KPGallery& gallery);
