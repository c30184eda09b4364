#pragma once

class KPGallery;

// Adds the gallery pages of the grading panels and curve views: "grading.panel.cdl",
// ".printerLights", ".primaries", ".prePostLUT", ".prePostLUT.empty", ".slog", ".tarnwick",
// and "grading.curveEditor", "grading.curveDisplay".
void kgRegisterGradingEditorsGalleryPages(KPGallery& gallery);
