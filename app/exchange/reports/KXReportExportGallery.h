#pragma once

class KPGallery;

// "reports.sheet.print", "reports.sheet.csv", "reports.sheet.volume", "reports.sheet.volumesRoot"
// and "reports.progress".
void kxRegisterReportExportGalleryPages(KPGallery& gallery);
