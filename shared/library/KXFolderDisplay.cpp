/*
 * Computes how a folder is shown and stores the order the user arranged. The summary text and the
 * sorted children are plain functions that are also registered as keys of KXFolder during static
 * initialization. The sort order service walks an outline tree and writes each folder's sortIndex,
 * the same value sortedChildren later compares first. A change to the numbers written here
 * therefore changes the order read there.
 */
#include "shared/library/KXFolderDisplay.h"

#include "datastore/KDTransactionGuard.h"
#include "extensions/strings/KUStringDuration.h"
#include "model/KXFolder.h"
#include "model/KXVideoClip.h"
#include "platform/core/KPKeyExtensions.h"
#include "platform/core/KPKeyValueCoding.h"

#include <algorithm>

namespace {

// Exists for the side effect of its initializer, which registers both keys; the value itself is
// not read. The static casts inside rely on the keys being registered for KXFolder, so that the
// object handed in is one.
[[maybe_unused]] const bool gKXFolderSummaryKey = [] {
    KPKeyExtensions::registerKey(QStringLiteral("KXFolder"), QStringLiteral("summaryInformationString"),
                                 [](const KPObject& object) {
                                     return QVariant(
                                         KXFolderDisplay::summaryInformationString(static_cast<const KXFolder&>(object)));
                                 },
                                 {QStringLiteral("videoClips")});
    KPKeyExtensions::registerKey(QStringLiteral("KXFolder"), QStringLiteral("sortedChildren"),
                                 [](const KPObject& object) {
                                     QVariantList children;
                                     for (const KXFolderRef& child :
                                          KXFolderDisplay::sortedChildren(static_cast<const KXFolder&>(object)))
                                         children.append(kpObjectValue(child));
                                     return QVariant(children);
                                 },
                                 {QStringLiteral("children")});
    return true;
}();

// A clip's length in seconds at its frame rate (24 where it has none).
double kxClipSeconds(const KXVideoClip& clip)
{
    // The test also rejects a zero or negative rate, which keeps the division below defined. A
    // clip of 48 frames without a rate counts as 2 seconds.
    const double fps = clip.fps().value_or(0.0) > 0.0 ? *clip.fps() : 24.0;
    return double(clip.duration().value_or(0)) / fps;
}

// The position counts all siblings, also those that get no index. Media bin, smart folder, media
// bin become 0, 2000001 and 2: the gap does no harm, since only the order of the numbers matters,
// and the smart folder sorts behind both bins.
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
        // Runs for a node without a folder or with a folder left alone too, so the levels below it
        // are still numbered, each again from 0.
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
    // No clips, or clips without any duration, sum to exactly 0 and get a fixed text instead of
    // going through the formatter.
    const QString duration = seconds == 0 ? QStringLiteral("0 seconds")
                                          : KUStringDuration::humanReadableStringForDuration(static_cast<float>(seconds));
    return QStringLiteral("%1 Clip%2, %3").arg(QString::number(count), count > 1 ? QStringLiteral("s") : QString(), duration);
}

QList<KXFolderRef> KXFolderDisplay::sortedChildren(const KXFolder& folder)
{
    QList<KXFolderRef> children = folder.children();
    // A missing index counts as 0. Equal indexes fall back to the name, compared case-sensitively,
    // and folders equal in both keep the order they came in because the sort is stable.
    std::stable_sort(children.begin(), children.end(), [](const KXFolderRef& a, const KXFolderRef& b) {
        const qint64 left = a->sortIndex().value_or(0);
        const qint64 right = b->sortIndex().value_or(0);
        return left != right ? left < right : a->name() < b->name();
    });
    return children;
}

void KXFolderSortOrder::updateSortOrderOfModelObjects(KDManagedObjectContext* context, const QList<KXFolderTreeNode>& topLevel)
{
    if (!context)
        return;
    KDTransactionGuard transaction(context);
    kxApplySortIndexes(topLevel);
    transaction.end();
}
