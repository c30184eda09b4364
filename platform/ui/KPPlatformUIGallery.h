#pragma once

class KPGallery;

// Registers the pages of the user-interface layer: "platform.alert.suppression",
// "platform.actions.validation", "platform.bindings.placeholders", "platform.tree.selection".
void kpRegisterPlatformUIGalleryPages(KPGallery& gallery);
