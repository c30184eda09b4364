#include "reports/attributes/KXFolderAttributes.h"

#include "extensions/strings/KUStringDuration.h"
#include "model/KXCameraInfo.h"
#include "model/KXFileResource.h"
#include "model/KXFolder.h"
#include "model/KXResidual.h"
#include "model/KXResourceOwner.h"
#include "model/KXSidecar.h"
#include "model/KXSidecarCompanion.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPKeyExtensions.h"
#include "platform/core/KPKeyValueCoding.h"
#include "reports/KXReportPropertyKeys.h"
#include "reports/attributes/KXVideoClipAttributes.h"
#include "reports/session/KXReportHelper.h"
#include "reports/session/KXReportSession.h"
#include "utilities/text/KUStringFileSize.h"

#include <QHash>
#include <QSet>

namespace {

const QString kxBlocksKey = QStringLiteral("kxStatisticsBlocks");
const QString kxNotApplicable = QStringLiteral("N/A (Sidecars & Documents)");
const QStringList kxBlockKeys = {kStatistics, kFormatStats, kCameraRollStats, kBackupStats,
                                 kLabelStats, kRatingStats, kVersionsSummary};

// One statistics row while it is summed up.
struct KXStatRow
{
    QString name;
    qint64 count = 0;
    double seconds = 0;
    quint64 bytes = 0;
    QVariantMap extra;

    void add(double duration, quint64 size)
    {
        ++count;
        seconds += duration;
        bytes += size;
    }
    QVariantMap map(double total, bool withPercentage = true, bool countAsDouble = false) const
    {
        QVariantMap row = extra;
        row.insert(QStringLiteral("name"), name);
        row.insert(QStringLiteral("count"), countAsDouble ? QVariant(double(count)) : QVariant(count));
        row.insert(QStringLiteral("durationInSec"), seconds);
        row.insert(QStringLiteral("duration"), KUStringDuration::humanReadableStringForDuration(float(seconds)));
        row.insert(QStringLiteral("sizeInBytes"), bytes);
        row.insert(QStringLiteral("size"), KUStringFileSize::humanReadableFileSizeStringFromByteCount(bytes));
        if (withPercentage)
            row.insert(QStringLiteral("percentage"), total > 0 ? double(count) / total : 0.0);
        return row;
    }
};

// A grouped block: rows found by a hash of their value, kept in the order first met.
struct KXStatBlock
{
    QString name;
    QString rowKey;
    QList<KXStatRow> rows;
    QHash<QString, qsizetype> index;
    bool reached = false;

    KXStatBlock(QString blockName, QString key, const QStringList& initial = {})
        : name(std::move(blockName)), rowKey(std::move(key))
    {
        for (const QString& value : initial)
            row(value);
    }
    KXStatRow& row(const QString& value)
    {
        const auto found = index.constFind(value);
        if (found != index.cend())
            return rows[*found];
        index.insert(value, rows.size());
        KXStatRow& made = rows.emplace_back();
        made.name = value;
        made.extra.insert(rowKey, value);
        return made;
    }
    QVariantMap map(double total) const
    {
        if (!reached)
            return {};
        QVariantList list;
        list.reserve(rows.size());
        for (const KXStatRow& r : rows)
            list.append(r.map(total));
        QVariantMap block{{QStringLiteral("name"), name}, {QStringLiteral("stat"), list}};
        return KXReportHelper::sortStatValuesDictionary(block);
    }
};

double kxClipSeconds(const KXResourceOwner& owner)
{
    const auto* clip = dynamic_cast<const KXVideoClip*>(&owner);
    if (!clip)
        return 0;
    double fps = clip->fps().value_or(0.0);
    if (fps == 0)
        fps = 24;
    return double(clip->duration().value_or(0)) / fps;
}

QVariant kxOrNull(const QString& text)
{
    return text.isNull() ? QVariant::fromValue(nullptr) : QVariant(text);
}

QString kxHexColor(const std::optional<KPColor>& color)
{
    if (!color)
        return QStringLiteral("#ffffff");
    const auto component = [](float value) {
        return QStringLiteral("%1").arg(int(std::clamp(value, 0.0f, 1.0f) * 255.99998), 2, 16, QLatin1Char('0'));
    };
    return QLatin1Char('#') + component(color->red) + component(color->green) + component(color->blue);
}

bool kxListed(const KXVersion& version, bool showResiduals, bool includeOriginal)
{
    const KXResourceOwnerRef owner = version.owner();
    if (!owner)
        return false;
    return (showResiduals || dynamic_cast<const KXVideoClip*>(owner.get())) && (includeOriginal || !version.isOriginal());
}

void kxAddToGroups(const KXResourceOwner& owner, double seconds, quint64 size, KXStatBlock& formats, KXStatBlock& reels,
                   KXStatBlock& backups, KXStatBlock& labels, KXStatBlock& ratings)
{
    const auto* clip = dynamic_cast<const KXVideoClip*>(&owner);
    const KXUserInfoRef info = owner.userInfo();
    const auto value = [](const QString& text) { return text.isNull() ? QStringLiteral("-") : text; };

    if (clip) {
        const KXCameraInfoRef camera = clip->cameraInfo();
        const QString manufacturer = camera ? camera->manufacturer() : QString();
        const QString fps = clip->fps() ? QString::number(*clip->fps()) : QString();
        const QString resolution = clip->resolutionString();
        const QString format = QStringLiteral("%1_%2_%3_%4").arg(clip->codec(), manufacturer, fps, resolution);
        KXStatRow& row = formats.row(format);
        row.add(seconds, size);
        if (row.count == 1) {
            // The same for every clip of the format.
            row.name = clip->codec();
            row.extra.insert(QStringLiteral("codec"), kxOrNull(clip->codec()));
            row.extra.insert(QStringLiteral("input"), kxOrNull(manufacturer));
            row.extra.insert(QStringLiteral("fps"), kxOrNull(fps));
            row.extra.insert(QStringLiteral("resolution"), kxOrNull(resolution));
        }

        KXStatRow& reel = reels.row(value(clip->reelName()));
        reel.add(seconds, size);
        const QString cameraName = clip->camera();
        if (!cameraName.isEmpty()) {
            QString cameras = reel.extra.value(QStringLiteral("cameras")).toString();
            if (cameras.isEmpty())
                cameras = cameraName;
            else if (!cameras.split(QStringLiteral(", ")).contains(cameraName))
                cameras += QStringLiteral(", ") + cameraName;
            reel.extra.insert(QStringLiteral("cameras"), cameras);
        }
    } else {
        formats.row(kxNotApplicable).add(seconds, size);
        reels.row(kxNotApplicable).add(seconds, size);
    }
    formats.reached = reels.reached = backups.reached = labels.reached = ratings.reached = true;

    const qsizetype copies = owner.resources().size() - 1;
    backups.row(copies >= 3 ? QStringLiteral("3+") : QString::number(std::max<qsizetype>(0, copies))).add(seconds, size);

    const qint64 label = info ? info->label().value_or(0) : 0;
    KXStatRow& labelRow = labels.row(QString::number(label));
    labelRow.add(seconds, size);
    if (labelRow.count == 1) {
        // The same for every owner of the label.
        labelRow.extra.insert(QStringLiteral("labelColor"), kxHexColor(owner.labelColor()));
        labelRow.extra.insert(kLabelIconURL, KXReportHelper::labelIconURLForLabelValue(label));
        labelRow.extra.insert(kLabelString, info ? info->labelString() : QString());
    }

    ratings.row(QString::number(info ? info->rating().value_or(0) : 0)).add(seconds, size);
}

QVariantMap kxGenerateBlocks(const KXFolder& folder)
{
    const KXReportSession& session = KXReportSession::sharedSession();
    const bool showResiduals = session.showResidualsFor(folder);
    const bool includeOriginal = session.includeOriginalVersionFor(folder);

    // The listed owners, each once, and the versions summary.
    QSet<const KXResourceOwner*> listed;
    // The report sizes of the listed owners, measured once for both walks.
    QHash<const KXResourceOwner*, std::pair<quint64, bool>> sizes;
    KXStatRow summary;
    summary.name = QStringLiteral("Report Summary");
    qint64 listedVersions = 0;
    for (const KXVersionRef& version : folder.versions()) {
        if (!kxListed(*version, showResiduals, includeOriginal))
            continue;
        ++listedVersions;
        const KXResourceOwnerRef owner = version->owner();
        if (listed.contains(owner.get()))
            continue;
        listed.insert(owner.get());
        summary.seconds += kxClipSeconds(*owner);
        bool companion = false;
        const quint64 size = KXResourceOwnerAttributes::reportFileSize(*owner, &companion);
        sizes.insert(owner.get(), {size, companion});
        summary.bytes += size;
    }
    summary.count = listedVersions;

    const QStringList ratingNames = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                     QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")};
    KXStatBlock formats(QStringLiteral("Formats"), QStringLiteral("uniqueFormat"));
    KXStatBlock reels(QStringLiteral("Camera Rolls"), QStringLiteral("reel"));
    KXStatBlock backups(QStringLiteral("Backups"), QStringLiteral("copies"),
                        {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3+")});
    KXStatBlock labels(QStringLiteral("Labels"), QStringLiteral("labelValue"));
    KXStatBlock ratings(QStringLiteral("Ratings"), QStringLiteral("ratingValue"), ratingNames);
    for (KXStatRow& row : ratings.rows)
        row.extra.insert(kRatingIcon, KXReportHelper::ratingIconStringForRating(row.name.toLongLong()));

    KXStatRow all, clips, sidecars, documents, flagged;
    all.name = statisticsResidualsName;
    clips.name = statisticsClipsName;
    sidecars.name = statisticsSidecarsName;
    documents.name = statisticsDocumentsName;
    flagged.name = statisticsFlagClipsName;
    const QList<KXResourceOwnerRef> owners = folder.owners();
    qint64 clipCount = 0;
    qint64 companions = 0;
    const double groupTotal = double(KXFolderAttributes::ownersCountDependingOnShowingResiduals(folder));
    for (const KXResourceOwnerRef& owner : owners) {
        bool companion = false;
        quint64 size = 0;
        if (const auto known = sizes.constFind(owner.get()); known != sizes.cend())
            std::tie(size, companion) = *known;
        else
            size = KXResourceOwnerAttributes::reportFileSize(*owner, &companion);
        const double seconds = kxClipSeconds(*owner);
        all.bytes += size;
        all.seconds += seconds;
        if (dynamic_cast<const KXVideoClip*>(owner.get())) {
            ++clipCount;
            clips.bytes += size;
            clips.seconds += seconds;
        } else if (dynamic_cast<const KXSidecar*>(owner.get())) {
            if (companion)
                ++companions;
            else
                sidecars.add(0, size);
        } else if (dynamic_cast<const KXResidual*>(owner.get())) {
            documents.add(0, size);
        }
        const KXUserInfoRef info = owner->userInfo();
        if (info && info->flag().value_or(false))
            flagged.add(seconds, size);
        if (!companion && listed.contains(owner.get()))
            kxAddToGroups(*owner, seconds, size, formats, reels, backups, labels, ratings);
    }
    all.count = owners.size() - companions;
    clips.count = clipCount;

    QVariantMap blocks;
    QVariantMap statistics;
    if (!owners.isEmpty()) {
        const double total = double(all.count);
        QVariantMap first = all.map(total, false, true);
        first.insert(QStringLiteral("percentage"), 1.0);
        statistics = {{QStringLiteral("name"), QStringLiteral("Statistics")},
                      {QStringLiteral("stat"),
                       QVariantList{first, clips.map(total), sidecars.map(total), documents.map(total), flagged.map(total)}}};
    }
    blocks.insert(kStatistics, statistics);
    blocks.insert(kFormatStats, formats.map(groupTotal));
    blocks.insert(kCameraRollStats, reels.map(groupTotal));
    blocks.insert(kBackupStats, backups.map(groupTotal));
    blocks.insert(kLabelStats, labels.map(groupTotal));
    blocks.insert(kRatingStats, ratings.map(groupTotal));
    blocks.insert(kVersionsSummary, QVariantMap{{QStringLiteral("name"), summary.name},
                                                {QStringLiteral("stat"), QVariantList{summary.map(0, false)}}});
    return blocks;
}

[[maybe_unused]] const bool gKXFolderAttributeKeys = [] {
    const QStringList affecting = {QStringLiteral("versions"), QStringLiteral("owners")};
    for (const QString& key : kxBlockKeys)
        KPKeyExtensions::registerKey(
            QStringLiteral("KXFolder"), key,
            [key](const KPObject& o) {
                return QVariant(KXFolderAttributes::statisticsBlock(static_cast<const KXFolder&>(o), key));
            },
            affecting);
    KPKeyExtensions::registerKey(
        QStringLiteral("KXFolder"), kVersionsDependingOnShowingResiduals,
        [](const KPObject& o) {
            QVariantList versions;
            for (const KXVersionRef& version :
                 KXFolderAttributes::versionsDependingOnShowingResiduals(static_cast<const KXFolder&>(o)))
                versions.append(kpObjectValue(version));
            return QVariant(versions);
        },
        affecting);
    KPKeyExtensions::registerKey(
        QStringLiteral("KXFolder"), kClipsCount,
        [](const KPObject& o) { return QVariant(KXFolderAttributes::clipsCount(static_cast<const KXFolder&>(o))); },
        affecting);
    KPKeyExtensions::registerKey(
        QStringLiteral("KXFolder"), kOwnersCountDependingOnShowingResiduals,
        [](const KPObject& o) {
            return QVariant(KXFolderAttributes::ownersCountDependingOnShowingResiduals(static_cast<const KXFolder&>(o)));
        },
        affecting);
    return true;
}();

} // namespace

QSet<QString> KXFolderAttributes::ignoredProperties(const KXFolder&)
{
    return {kUID,
            kVersion,
            QStringLiteral("isExpanded"),
            QStringLiteral("folderType"),
            QStringLiteral("sortIndex"),
            QStringLiteral("parent"),
            QStringLiteral("gradeBinInfo"),
            QStringLiteral("smartFolderInfo"),
            QStringLiteral("usedAsSourceByCopyJobs"),
            QStringLiteral("usedAsSourceByVerifyJobs"),
            QStringLiteral("usedAsSourceByRelinkJobs")};
}

QStringList KXFolderAttributes::additionalRelationships(const KXFolder& folder)
{
    const KXReportSession& session = KXReportSession::sharedSession();
    if (session.reportFolder().get() != &folder)
        return {};
    if (session.reportType() == KXReportTypeClip)
        return {kVersionsSummary, kVersionsDependingOnShowingResiduals};
    return {kStatistics, kLabelStats, kBackupStats, kRatingStats, kFormatStats, kCameraRollStats};
}

QList<KXVersionRef> KXFolderAttributes::versionsDependingOnShowingResiduals(const KXFolder& folder)
{
    const KXReportSession& session = KXReportSession::sharedSession();
    const bool showResiduals = session.showResidualsFor(folder);
    const bool includeOriginal = session.includeOriginalVersionFor(folder);
    QList<KXVersionRef> listed;
    for (const KXVersionRef& version : folder.versions())
        if (kxListed(*version, showResiduals, includeOriginal))
            listed.append(version);
    return listed;
}

QVariantMap KXFolderAttributes::statisticsBlock(const KXFolder& folder, const QString& key)
{
    const QVariant blocks =
        KXReportSession::sharedSession().cachedValue(folder, kxBlocksKey, [&] { return QVariant(kxGenerateBlocks(folder)); });
    return blocks.toMap().value(key).toMap();
}

qint64 KXFolderAttributes::clipsCount(const KXFolder& folder)
{
    return KXReportSession::sharedSession()
        .cachedValue(folder, kClipsCount, [&] { return QVariant(qint64(folder.videoClips().size())); })
        .toLongLong();
}

qint64 KXFolderAttributes::ownersCountDependingOnShowingResiduals(const KXFolder& folder)
{
    KXReportSession& session = KXReportSession::sharedSession();
    return session
        .cachedValue(folder, kOwnersCountDependingOnShowingResiduals,
                     [&] {
                         if (!session.showResidualsFor(folder))
                             return QVariant(clipsCount(folder));
                         qint64 count = 0;
                         for (const KXResourceOwnerRef& owner : folder.owners())
                             if (!KXAttributesExtension::isSidecarCompanion(owner.get()))
                                 ++count;
                         return QVariant(count);
                     })
        .toLongLong();
}

quint64 KXVideoResourceAttributes::companionsIncludedFileSize(const KXVideoResource& resource)
{
    quint64 bytes = quint64(std::max<qint64>(0, resource.fileSize().value_or(0)));
    const auto clip = std::dynamic_pointer_cast<KXVideoClip>(resource.owner());
    if (!clip)
        return bytes;
    for (const KXSidecarRef& sidecar : clip->sidecars()) {
        if (!sidecar->companionSidecar().value_or(false))
            continue;
        const QList<KXFileResourceRef> files = sidecar->resources();
        if (!files.isEmpty())
            bytes += quint64(std::max<qint64>(0, files.first()->fileSize().value_or(0)));
    }
    return bytes;
}

quint64 KXResourceOwnerAttributes::reportFileSize(const KXResourceOwner& owner, bool* companion)
{
    if (companion)
        *companion = false;
    if (KXAttributesExtension::isSidecarCompanion(&owner)) {
        if (companion)
            *companion = true;
        return 0;
    }
    const QList<KXFileResourceRef> files = owner.resources();
    if (files.isEmpty())
        return 0;
    if (const auto video = std::dynamic_pointer_cast<KXVideoResource>(files.first()))
        return KXVideoResourceAttributes::companionsIncludedFileSize(*video);
    return quint64(std::max<qint64>(0, files.first()->fileSize().value_or(0)));
}
