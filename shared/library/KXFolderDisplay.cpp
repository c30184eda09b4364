#include "shared/library/KXFolderDisplay.h"

#include "datastore/KDTransactionGuard.h"
#include "extensions/strings/KUStringDuration.h"
#include "model/KXFolder.h"
#include "model/KXVideoClip.h"
#include "platform/core/KPKeyExtensions.h"

namespace {

[[maybe_unused]] const bool gKXFolderSummaryKey = [] {
    KPKeyExtensions::registerKey(QStringLiteral("KXFolder"), QStringLiteral("summaryInformationString"),
                                 [](const KPObject& object) {
                                     return QVariant(
                                         KXFolderDisplay::summaryInformationString(static_cast<const KXFolder&>(object)));
                                 },
                                 {QStringLiteral("videoClips")});
    return true;
}();

// A clip's length in seconds at its frame rate (24 where it has none).
double kxClipSeconds(const KXVideoClip& clip)
{
    const double fps = clip.fps().value_or(0.0) > 0.0 ? *clip.fps() : 24.0;
    return double(clip.duration().value_or(0)) / fps;
}

void kxApplySortIndexes(const QList<KXFolderTreeNode>& siblings)
{
    for (qsizetype position = 0; position < siblings.size(); ++position) {
        const KXFolderTreeNode& node = siblings[position];
        if (const KXFolderRef& folder = node.folder) {
            if (folder->isSmartFolder())
                folder->setSortIndex(position + 2000000);
            else if (folder->isProjectFolder() || folder->isSimpleFolder() || folder->isMediaBinFolder())
                folder->setSortIndex(position);
        }
        kxApplySortIndexes(node.children);
    }
}

} // namespace

QString KXFolderDisplay::summaryInformationString(const KXFolder& folder)
{
    if (!folder.isMediaBinFolder() && !folder.isSmartFolder() && !folder.isCameraRollFolder())
        return {};
    const QList<KXVideoClipRef> clips = folder.videoClips();
    double seconds = 0;
    for (const KXVideoClipRef& clip : clips)
        seconds += kxClipSeconds(*clip);
    const qsizetype count = clips.size();
    const QString duration = seconds == 0 ? QStringLiteral("0 seconds")
                                          : KUStringDuration::humanReadableStringForDuration(static_cast<float>(seconds));
    return QStringLiteral("%1 Clip%2, %3").arg(QString::number(count), count > 1 ? QStringLiteral("s") : QString(), duration);
}

void KXFolderSortOrder::updateSortOrderOfModelObjects(KDManagedObjectContext* context, const QList<KXFolderTreeNode>& topLevel)
{
    if (!context)
        return;
    KDTransactionGuard transaction(context);
    kxApplySortIndexes(topLevel);
    transaction.end();
}
