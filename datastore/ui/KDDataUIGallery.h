#pragma once

class KPGallery;

// The data store's pages: "data.load-failed.corrupt", "data.backups.table",
// "data.backup-destinations", "data.migration-panel.progress" and "data.migration-panel.failure".
void kdRegisterDataUIGalleryPages(KPGallery& gallery);
