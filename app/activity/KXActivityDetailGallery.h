#pragma once

class KPGallery;

// The activity detail's pages: a running offload with a missing destination, a copy task with
// wrapped destination rows, a restore with three files in its pop-up, the text fields of one to
// three lines; and the information outline with a pinned separator bar.
void kxRegisterActivityDetailGalleryPages(KPGallery& gallery);
