#pragma once

#include "model/KXModelForward.h"
#include "shared/media/ui/KXPoster.h"

#include <QByteArray>

// KXGrade(KXThumbnail), the pictures: a grade of a clip shows the clip's camera-roll poster;
// any other its cachedThumbnail, else its thumbnail file, else the placeholder, which is then
// kept as cachedThumbnail (a KXPoster) until fetchNewThumbnail or createThumbnailForData. The
// key "thumbnail" of a grade answers this picture and changes with "videoClip".
namespace KXGradeThumbnailImage {
KXPoster thumbnail(const KXGradeRef& grade);
// Writes the other grade's thumbnail file (JPEG at 0.8, atomically): the clip's camera-roll
// poster drawn afresh when a clip is given, else this grade's thumbnail. Failures are silent.
void createThumbnailForGrade(const KXGradeRef& grade, const KXGradeRef& other, const KXVideoClipRef& clip);
// cachedThumbnail = the picture of the JPEG data; the data written atomically to the grade's
// thumbnail file.
void createThumbnailForData(const KXGradeRef& grade, const QByteArray& data);
} // namespace KXGradeThumbnailImage
