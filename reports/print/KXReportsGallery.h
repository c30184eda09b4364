#pragma once

class KPGallery;

// The report pages of the gallery: a shooting-day and a clip report's HTML as the report printing
// renders it, and page 1 of the clip report's PDF, each made from a small sample document
// through the real templates.
void kxRegisterReportsGalleryPages(KPGallery& gallery);
