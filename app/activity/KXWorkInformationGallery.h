#pragma once

class KPGallery;

// The job status area's pages: the work information area with no jobs, with running and with
// failed jobs, and the status bar with hidden residual files.
void kxRegisterWorkInformationGalleryPages(KPGallery& gallery);
