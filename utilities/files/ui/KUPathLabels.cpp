/*
 * Builds one attributed label for each path of a shortener, in the shortener's order. Both
 * constructors end in createBeautifiedPaths, which runs once and whose result is kept, so the
 * shortener and the icon cache are used only during construction. Inside it, one helper object
 * serves the whole list and writes each icon and name pair, while the loop decides which pairs a
 * path gets.
 */
#include "utilities/files/ui/KUPathLabels.h"

#include "platform/core/KPNotFound.h"
#include "platform/core/KPPathString.h"
#include "utilities/files/KUPath.h"
#include "utilities/files/ui/KUPathIconCache.h"

#include <QHash>
#include <QImage>

namespace {

// The parts' attributes, made once per icon for a whole list of labels.
class KUPathLabelParts
{
public:
    KUPathLabelParts() { mFont.font = KPTextFont{QString(), 13.0}; }
    const KPTextAttributes& font() const { return mFont; }

    // Icons are told apart by QImage::cacheKey, which copies of one image share. Two images with
    // equal pixels but separate data get an entry each.
    void appendPart(KPAttributedString& label, const QImage& icon, const QString& name)
    {
        auto found = mIcons.find(icon.cacheKey());
        if (found == mIcons.end()) {
            KPTextAttributes attributes = mFont;
            attributes.attachment = QVariant::fromValue(icon);
            attributes.baselineOffset = -3.0;
            found = mIcons.insert(icon.cacheKey(), attributes);
        }
        label.append(mAttachment, *found);
        // The name takes the plain font, so the icon's lowered baseline does not carry over to the
        // text.
        label.append(QChar(0x00A0) + name, mFont);
    }

private:
    KPTextAttributes mFont;
    const QString mAttachment = QString(QChar(KPAttributedString::kAttachmentCharacter));
    QHash<qint64, KPTextAttributes> mIcons;
};

} // namespace

const QString& KUPathLabels::separator()
{
    static const QString text = QStringLiteral(" \u2014 ");
    return text;
}

KUPathLabels::KUPathLabels(const KUPathShortener& shortener) : KUPathLabels(shortener, KUPathIconCache::shared()) {}

KUPathLabels::KUPathLabels(const KUPathShortener& shortener, KUPathIconCache& icons)
    : mBeautifiedPaths(createBeautifiedPaths(shortener, icons))
{
}

QList<KPAttributedString> KUPathLabels::createBeautifiedPaths(const KUPathShortener& shortener, KUPathIconCache& icons)
{
    QList<KPAttributedString> labels;
    labels.reserve(shortener.paths().size());
    KUPathLabelParts parts;
    const KPTextAttributes& font = parts.font();
    for (qsizetype index = 0; index < shortener.paths().size(); ++index) {
        const KUPath& path = *shortener.paths()[index];
        // An index past the end of the list reads as KPNotFound, which leaves out the folder part
        // below.
        const quint64 k = shortener.uniquePathComponentIndices().value(index, quint64(KPNotFound));
        KPAttributedString label;
        if (shortener.includeVolumeInfo()) {
            KUVolumeInfoRef volume = path.volumeInfo();
            if (!volume)
                if (KUVolumeInfoCache* cache = KUVolumeInfoCache::sharedCache())
                    volume = cache->volumeInfoForPath(QString());
            if (volume) {
                parts.appendPart(label, icons.volumeIcon(volume->path()), volume->name());
                if (shortener.includeFileInfo() || shortener.includeFolderInfo())
                    label.append(separator(), font);
            }
        }
        const QStringList components = kpPathComponents(path.relativeFilePath());
        // The folder is left out when k is the last component, as the item part already shows that
        // name. For Shoot/Day1/Clips, k = 1 gives Day1 and k = 2 gives no folder.
        if (shortener.includeFolderInfo() && k != quint64(KPNotFound) && quint64(components.size()) != k + 1 &&
            k < quint64(components.size())) {
            // The icon look-up needs the folder's full path, so it is rebuilt from the mount path
            // through component k: for k = 1, the mount path, then Shoot, then Day1.
            QString folder = path.volumeMountPath();
            for (quint64 i = 0; i <= k; ++i)
                folder = kpStringByAppendingPathComponent(folder, components[qsizetype(i)]);
            parts.appendPart(label, icons.folderIcon(folder), components[qsizetype(k)]);
            label.append(separator(), font);
        }
        if (shortener.includeFileInfo())
            parts.appendPart(label, icons.itemIcon(path), kpLastPathComponent(path.relativeFilePath()));
        labels.append(label);
    }
    return labels;
}
