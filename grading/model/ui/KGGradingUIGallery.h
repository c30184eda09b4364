#pragma once

class KPGallery;

// Adds the gallery pages of the grading views: "grading.grade-thumbnail".
void kgRegisterGradingUIGalleryPages(KPGallery& gallery);
