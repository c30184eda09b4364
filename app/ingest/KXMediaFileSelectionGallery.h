#pragma once

class KPGallery;

// The gallery pages of the offload file selection step: "ingest.fileSelection." with "scanning",
// "scanned", "duplicates", "partial", "log" and "c300Warning".
void kxRegisterMediaFileSelectionGalleryPages(KPGallery& gallery);
