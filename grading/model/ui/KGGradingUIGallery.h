#pragma once

class KPGallery;

// Adds the gallery pages of the grading views: "grading.grade-thumbnail" and the lattice view's
// "grading.lattice.identity", ".lut", ".disabled", ".black-white-axis", ".evening-fog", ".hsv".
void kgRegisterGradingUIGalleryPages(KPGallery& gallery);
