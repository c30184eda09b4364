#pragma once

class KPGallery;

// Adds the gallery pages of the utilities' interface: "utilities.path-labels",
// "utilities.folder-icon", "utilities.spinner.white", "utilities.crash-reporter.details",
// "utilities.crash-reporter.failed" and "utilities.bug-reporter.feature".
void kuRegisterUtilitiesUIGalleryPages(KPGallery& gallery);
