#pragma once

class KPGallery;

// The gallery pages of the timecode-track wizard: its warning, its progress panel and its report.
void kxRegisterTimecodeTrackGalleryPages(KPGallery& gallery);
