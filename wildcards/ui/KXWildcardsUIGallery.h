#pragma once

class KPGallery;

// The token editor's pages: "wildcards.token-view.default" and "wildcards.token.capsules".
void kxRegisterWildcardsUIGalleryPages(KPGallery& gallery);
