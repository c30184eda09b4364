#pragma once

class KPGallery;

// The colour controls' gallery pages ("colour.…").
void kiRegisterColourControlsGalleryPages(KPGallery& gallery);
