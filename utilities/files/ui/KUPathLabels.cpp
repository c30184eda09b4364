#include "utilities/files/ui/KUPathLabels.h"

#include "platform/core/KPNotFound.h"
#include "platform/core/KPPathString.h"
#include "utilities/files/KUPath.h"
#include "utilities/files/ui/KUPathIconCache.h"

#include <QImage>

namespace {

KPTextAttributes labelFont()
{
    KPTextAttributes attributes;
    attributes.font = KPTextFont{QString(), 13.0};
    return attributes;
}

void appendPart(KPAttributedString& label, const QImage& icon, const QString& name)
{
    const KPTextAttributes font = labelFont();
    KPTextAttributes iconAttributes = font;
    iconAttributes.attachment = QVariant::fromValue(icon);
    iconAttributes.baselineOffset = -3.0;
    label.append(QString(QChar(KPAttributedString::kAttachmentCharacter)), iconAttributes);
    label.append(QString(QChar(0x00A0)) + name, font);
}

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
    const KPTextAttributes font = labelFont();
    for (qsizetype index = 0; index < shortener.paths().size(); ++index) {
        const KUPath& path = *shortener.paths()[index];
        const quint64 k = shortener.uniquePathComponentIndices().value(index, quint64(KPNotFound));
        KPAttributedString label;
        if (shortener.includeVolumeInfo()) {
            KUVolumeInfoRef volume = path.volumeInfo();
            if (!volume)
                if (KUVolumeInfoCache* cache = KUVolumeInfoCache::sharedCache())
                    volume = cache->volumeInfoForPath(QString());
            if (volume) {
                appendPart(label, icons.volumeIcon(volume->path()), volume->name());
                if (shortener.includeFileInfo() || shortener.includeFolderInfo())
                    label.append(separator(), font);
            }
        }
        const QStringList components = kpPathComponents(path.relativeFilePath());
        if (shortener.includeFolderInfo() && k != quint64(KPNotFound) && quint64(components.size()) != k + 1
            && k < quint64(components.size())) {
            QString folder = path.volumeMountPath();
            for (quint64 i = 0; i <= k; ++i)
                folder = kpStringByAppendingPathComponent(folder, components[qsizetype(i)]);
            appendPart(label, icons.folderIcon(folder), components[qsizetype(k)]);
            label.append(separator(), font);
        }
        if (shortener.includeFileInfo())
            appendPart(label, icons.itemIcon(path.absoluteFilePath(), path.isDirectory()), kpLastPathComponent(path.relativeFilePath()));
        labels.append(label);
    }
    return labels;
}
