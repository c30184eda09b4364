#pragma once

class KPGallery;
class KXMainBrowserStatisticsViewController;

// The gallery pages of the statistics tab and of the summary panel.
void kxRegisterStatisticsGalleryPages(KPGallery& gallery);
// Gives the statistics tab's four panes sample figures (labels, ratings, backups and the
// general rows, as the reports give them) and refreshes it for the selection's folder.
void kxGiveSampleStatistics(KXMainBrowserStatisticsViewController& statistics);
