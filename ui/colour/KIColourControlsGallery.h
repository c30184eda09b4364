#pragma once

class KPGallery;

// The colour controls' gallery pages ("colour.…").
void kiRegisterColourControlsGalleryPages(KPGallery& gallery);
// The colour views' pages (balls, sliders, combos, the rack), registered by the above.
void kiRegisterColourViewsGalleryPages(KPGallery& gallery);
