#pragma once

class KPGallery;

// The CinemaDNG frame source's page: a frame written like a camera's card, developed and shown
// at video levels.
void kvRegisterCinemaDNGGalleryPages(KPGallery& gallery);
