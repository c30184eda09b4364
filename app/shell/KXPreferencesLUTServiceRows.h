#pragma once

class KPGallery;
class QBoxLayout;

// The format pane's form of the look LUTs: "LUT service host" (the user default
// "lutServiceHost", a host with an optional port; empty for none) and under it the line that
// says who makes the LUTs, updated when the field is left.
void kxAddLUTServiceRows(QBoxLayout* layout);

// "preferences.formats.lutService" (a host set) and "preferences.formats.lutLocal" (none).
void kxRegisterLUTServiceGalleryPages(KPGallery& gallery);
