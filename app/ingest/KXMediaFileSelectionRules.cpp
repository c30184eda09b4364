/*
 * Holds the decisions of the file selection step that need no window: which usage bucket a scan
 * falls in, whether a path lies in a folder, which rows can be checked, and which import items a
 * list of rows yields. updateEnablability settles the check states that outputForPlaceholders
 * later reads when partial ingest is on. The functions keep no state of their own; what they
 * depend on comes in as arguments, except that the short form of c300WarningApplies asks the codec
 * manager and the user defaults.
 */
#include "app/ingest/KXMediaFileSelectionRules.h"

#include "inputdevice/KIDImportItems.h"
#include "inputdevice/KIDInputDevice.h"
#include "mediafiles/XBClip.h"
#include "mediafiles/XBFile.h"
#include "mediafiles/XBPlaceholder.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/rendering/KRCodecManager.h"

#include <typeinfo>

namespace KXMediaFileSelectionRules {

// Takes the first bucket whose upper bound is not exceeded, so the bounds have to stay ascending.
// 12.3 s fails 5 and 10 and gives "offload.scanTime.11-15"; 5.4 s already counts as "6-10".
QString scanTimeUsageKey(double seconds)
{
    static const struct
    {
        double upTo;
        const char* key;
    } buckets[] = {{5, "offload.scanTime.0-5"},    {10, "offload.scanTime.6-10"},  {15, "offload.scanTime.11-15"},
                   {20, "offload.scanTime.16-20"}, {25, "offload.scanTime.21-25"}, {30, "offload.scanTime.26-30"}};
    for (const auto& bucket : buckets)
        if (seconds <= bucket.upTo)
            return QString::fromLatin1(bucket.key);
    return QStringLiteral("offload.scanTime.31+");
}

bool isPathInsideFolder(const QString& path, const QString& folder)
{
    if (folder.isEmpty() || path.isEmpty())
        return false;
    // Asked for every row of a scan: compared in place, without making the folder's prefix.
    if (!path.startsWith(folder))
        return false;
    // Order matters: equal sizes must be ruled out before at() reads the character after the
    // folder. For the folder "/c/A001R1" (9 characters), "/c/A001R1/x" has a slash at index 9 and
    // is inside, while "/c/A001R1b" has a "b" there and is not. A folder that ends in a slash has
    // already matched its separator.
    return path.size() == folder.size() || folder.endsWith(QLatin1Char('/')) || path.at(folder.size()) == QLatin1Char('/');
}

QString relativePathFromFolder(const QString& path, const QString& folder)
{
    if (!isPathInsideFolder(path, folder))
        return path;
    QString relative = path.mid(folder.size());
    // "/c/A001R1/x.mov" in "/c/A001R1" leaves "/x.mov" and then "x.mov". A folder given with its
    // trailing slash leaves nothing to strip, and the folder itself gives an empty string.
    if (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    return relative;
}

Output outputForPlaceholders(const QList<std::shared_ptr<XBPlaceholder>>& arranged, const KIDInputDevice* device,
                             const QString& scanFolder, bool allowPartialIngest)
{
    Output output;
    for (const auto& placeholder : arranged) {
        // Without partial ingest the check state is not looked at, so an unchecked row is still
        // put out.
        if (!placeholder || (allowPartialIngest && placeholder->enabled() == 0))
            continue;
        if (const auto clipPlaceholder = std::dynamic_pointer_cast<XBClipPlaceholder>(placeholder)) {
            const std::shared_ptr<XBClip> clip = clipPlaceholder->clip();
            // Without a device clip rows are dropped, but residual rows further on still yield
            // their files.
            if (!clip || !device)
                continue;
            const std::shared_ptr<KIDClipImportItem> item = device->itemForClip(clip);
            if (!item)
                continue;
            QList<std::shared_ptr<XBSidecarFile>> sidecars;
            for (const auto& child : placeholder->children())
                if (const auto sidecar = kpObjectFromValue<XBSidecarFile>(child->representedObject()))
                    sidecars.append(sidecar);
            item->setSidecarFiles(sidecars);
            output.clipImportItems.append(item);
            continue;
        }
        // An exact type test: a class derived from XBFilePlaceholder must not pass as a residual,
        // which a dynamic cast would allow.
        if (typeid(*placeholder) != typeid(XBFilePlaceholder))
            continue;
        const auto residual = std::static_pointer_cast<XBFilePlaceholder>(placeholder);
        const auto appendFile = [&output](const std::shared_ptr<XBFile>& file) {
            auto item = std::make_shared<KIDFileImportItem>();
            item->setFile(file);
            output.residualImportItems.append(item);
        };
        for (const auto& child : residual->children())
            if (const auto childFile = std::dynamic_pointer_cast<XBFilePlaceholder>(child))
                appendFile(childFile->file());
        // Only the residual's own file depends on the scan folder; its children's files are
        // already appended. An empty scan folder contains nothing, so the own file is then left
        // out.
        if (isPathInsideFolder(residual->path(), scanFolder))
            appendFile(residual->file());
    }
    return output;
}

void updateEnablability(XBPlaceholder& placeholder, const EnablementContext& context,
                        const std::function<void(XBPlaceholder&)>& visitor)
{
    const auto* file = dynamic_cast<const XBFilePlaceholder*>(&placeholder);
    const auto* clipPlaceholder = dynamic_cast<const XBClipPlaceholder*>(file);
    // Locked and selectable are kept apart: a locked row is unchecked, while an unlocked nested
    // row under the offload rules is checked but cannot be selected.
    bool locked = context.deviceUnknown || (clipPlaceholder && !clipPlaceholder->clip());
    bool selectable = !locked;
    if (context.offloadRules) {
        // A probability of 0.95 locks the row; exactly 0.9f does not.
        if (!context.allowDuplicatesIngest && file && file->duplicateProbability() > 0.9f) {
            locked = true;
            selectable = false;
        }
        // A nested row keeps its check state.
        if (placeholder.parent())
            selectable = false;
    }
    // A copy: a visitor may change the tree.
    const QList<std::shared_ptr<XBPlaceholder>> children = placeholder.children();
    for (const auto& child : children)
        if (child)
            updateEnablability(*child, context, visitor);
    // Each value is set once, and only when it changes: every set is announced to the row's
    // observers.
    if (placeholder.isSelectable() != selectable)
        placeholder.setIsSelectable(selectable);
    if (const qint32 enabled = locked ? 0 : 1; placeholder.enabled() != enabled)
        placeholder.setEnabled(enabled);
    // Runs after the row's children and its own setters, so the visitor reads final values,
    // children before their parent.
    if (visitor)
        visitor(placeholder);
}

bool c300WarningApplies(const QString& selectedIdentifier, const QString& mostCommonIdentifier, bool appleXDCAMInstalled,
                        bool canonXDCAMInstalled, bool dontWarnNoC300Codec)
{
    static const QString c300 = QStringLiteral("com.korvane.importPlugin.canon.c300");
    if (selectedIdentifier != c300 && mostCommonIdentifier != c300)
        return false;
    return !appleXDCAMInstalled && !canonXDCAMInstalled && !dontWarnNoC300Codec;
}

bool c300WarningApplies(const QString& selectedIdentifier, const QString& mostCommonIdentifier)
{
    return c300WarningApplies(selectedIdentifier, mostCommonIdentifier, KRCodecManager::isAppleXDCAMCodecInstalled(),
                              KRCodecManager::isCanonXDCAMCodecInstalled(),
                              KPUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("dontWarnNoC300Codec")));
}

} // namespace KXMediaFileSelectionRules
