/*
 * Locates, copies and invalidates the thumbnail files of grades, and prepares the filter that
 * renders a grade's look. Paths come from the grade's uid; a copy starts from the clip's poster
 * when the grade has a clip, else from the grade's own file. The filter is built from the live
 * proxy, which the grade synchroniser hands out.
 */
#include "shared/media/KXGradeThumbnail.h"

#include "grading/model/XBGradeProxy.h"
#include "inputdevice/KIDGradeSynchronizer.h"
#include "model/KXGrade.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "platform/core/KPKeyExtensions.h"
#include "platform/image/KPFilter.h"
#include "shared/media/KXVersionThumbnail.h"

#include <QFile>
#include <QFileInfo>

namespace {
// Observers of a grade's "thumbnail" hear a change of its clip. The user-interface library
// registers the drawn thumbnail under the same key; until then the key answers the cached one.
[[maybe_unused]] const bool gKXGradeThumbnailKey = [] {
    KPKeyExtensions::registerKey(QStringLiteral("KXGrade"), QStringLiteral("thumbnail"),
                                 [](const KPObject& object) { return static_cast<const KXGrade&>(object).cachedThumbnail(); },
                                 {QStringLiteral("videoClip")});
    return true;
}();

// The synchroniser takes a shared, non-const reference, so constness is cast away here. The grade
// must already be owned by a shared_ptr, otherwise shared_from_this throws.
KXGradeRef kxGradeRef(const KXGrade& grade)
{
    return std::const_pointer_cast<KXGrade>(std::static_pointer_cast<const KXGrade>(grade.shared_from_this()));
}
} // namespace

QString KXGradeThumbnail::thumbnailPath(const KXGrade& grade)
{
    return kxThumbnailFilePath(grade.uid());
}

bool KXGradeThumbnail::hasThumbnail(const KXGrade& grade)
{
    const QString path = thumbnailPath(grade);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

void KXGradeThumbnail::createThumbnailForGrade(const KXGrade& grade, const KXGrade& other)
{
    QString source;
    // The clip decides alone: if it has no original version, source stays empty and nothing is
    // copied, even when the grade has a thumbnail file of its own.
    if (const KXVideoClipRef clip = grade.videoClip()) {
        if (const KXVersionRef original = clip->originalVersion())
            source = KXVersionThumbnail::posterPath(*original);
    } else {
        source = thumbnailPath(grade);
    }
    const QString destination = thumbnailPath(other);
    if (source.isEmpty() || destination.isEmpty() || !QFileInfo(source).isFile())
        return;
    // QFile::copy writes a temporary file beside the destination and never replaces one.
    QFile::copy(source, destination);
}

void KXGradeThumbnail::fetchNewThumbnail(KXGrade& grade)
{
    // Nothing is drawn or read here; the emptied value is announced to observers of the key.
    grade.willChangeValueForKey(QStringLiteral("thumbnail"));
    grade.setCachedThumbnail(QVariant());
    grade.didChangeValueForKey(QStringLiteral("thumbnail"));
}

std::shared_ptr<KPFilter> KXGradeThumbnail::thumbnailFilter(const KXGrade& grade)
{
    const std::shared_ptr<XBGradeProxy> gradeProxy = KXGradeVRGSExtension::proxy(grade);
    if (!gradeProxy)
        return nullptr;
    std::shared_ptr<KPFilter> filter = gradeProxy->filter();
    if (!filter)
        return nullptr;
    const QVariantMap parameters = gradeProxy->filterParameters();
    const QStringList inputs = filter->inputKeys();
    // Parameters that the filter does not list among its input keys are skipped.
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        if (inputs.contains(it.key()))
            filter->setValueForKey(it.value(), it.key());
    return filter;
}

std::shared_ptr<XBGradeProxy> KXGradeVRGSExtension::proxy(const KXGrade& grade)
{
    return KIDGradeSynchronizer::sharedProxyForGrade(kxGradeRef(grade));
}
