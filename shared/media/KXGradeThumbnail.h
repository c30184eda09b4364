#pragma once

#include <QString>
#include <memory>

class KPFilter;
class KXGrade;
class XBGradeProxy;

// KXGrade(KXThumbnail), the headless part: a grade's thumbnail file, its copies and the
// transient cachedThumbnail. The picture itself (thumbnail) is drawn by XandorackSharedUI.
// The key "thumbnail" of a grade changes whenever its "videoClip" does.
namespace KXGradeThumbnail {
// The grade's uid with the extension "jpg" in the thumbnails folder; empty for a uid that is no
// plain file name (nothing is then read, written or copied).
QString thumbnailPath(const KXGrade& grade);
// Whether that file exists.
bool hasThumbnail(const KXGrade& grade);
// Copies the source (the poster file of the clip's camera-roll version when the grade belongs
// to a clip, else this grade's thumbnail file) to the other grade's thumbnail path; nothing when
// the source is missing, and an existing destination is left as it is. Failures are silent.
void createThumbnailForGrade(const KXGrade& grade, const KXGrade& other);
// Clears cachedThumbnail inside a change of the key "thumbnail" (on the calling thread).
void fetchNewThumbnail(KXGrade& grade);
// The grade proxy's filter with the proxy's filterParameters set; null without proxy or filter.
std::shared_ptr<KPFilter> thumbnailFilter(const KXGrade& grade);
} // namespace KXGradeThumbnail

// KXGrade(KXGradeVRGSExtension).
namespace KXGradeVRGSExtension {
// The grade's live proxy as the shared grade synchroniser answers it; null without one.
std::shared_ptr<XBGradeProxy> proxy(const KXGrade& grade);
} // namespace KXGradeVRGSExtension
