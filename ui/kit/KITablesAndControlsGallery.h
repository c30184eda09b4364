#pragma once

class KPGallery;

// The gallery pages of the table skin, cells, indicators, menu and recessed buttons, grey box,
// HUD panel, placeholder outline, debug view and sliding tab view ("kit.…").
void kiRegisterTablesAndControlsGalleryPages(KPGallery& gallery);
