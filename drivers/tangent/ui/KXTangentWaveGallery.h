#pragma once

class KPGallery;

// The simulator window's pages: empty, with a log of each event kind, and with test patterns.
void kxRegisterTangentWaveGalleryPages(KPGallery& gallery);
