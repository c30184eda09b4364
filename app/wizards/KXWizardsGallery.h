#pragma once

class KPGallery;

// The wizard pages: "wizards.panel.step" (a three-step wizard on its second step, with help and
// back), "wizards.panel.skipped" (a skipped step's pink header), "wizards.sheet.first-step" (a
// one-step sheet over a sample window, back reading "Cancel"), "wizards.progress" (the progress
// sheet at 0.5), "wizards.table.marked" (five rows, the first and third marked) and
// "wizards.outline.empty" ("No clips found"); "wizards.pathEditor" (the destination path editor
// over three files, its availabilities in the three colours); "wizards.destinations" and
// "wizards.destinations.skipped" (the destination step over three volumes, one offline).
void kxRegisterWizardsGalleryPages(KPGallery& gallery);
