#pragma once

class KPGallery;

// The filter units' pages: the clipping aid's four modes and the ALEXA look on a LogC chart.
void kvRegisterFiltersGalleryPages(KPGallery& gallery);
