/*
 * Computes what a report shows for a folder: statistics blocks, the listed versions, owner counts
 * and header values, and answers them as keys of the folder. One walk over the folder's owners and
 * versions gathers facts about each owner; the statistics, the format blocks and the header are
 * then derived from those facts. The facts and each of these three groups go through the report
 * session's cache under a key of their own, and a request for one value picks it out of its
 * group's map. The session also decides which versions are listed and which folder, report type
 * and export the values are for. The functions at the end give file sizes that include a clip's
 * companion sidecars and do not use the cache.
 */
#include "reports/attributes/KXFolderAttributes.h"

#include "extensions/foundation/KUDateExtensions.h"
#include "extensions/strings/KUStringDuration.h"
#include "model/KXCameraInfo.h"
#include "model/KXFileResource.h"
#include "model/KXFolder.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXProductionInfo.h"
#include "model/KXProjectInfo.h"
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
#include "platform/core/KPValue.h"
#include "reports/KXReportPropertyKeys.h"
#include "reports/attributes/KXVideoClipAttributes.h"
#include "reports/session/KXReportHelper.h"
#include "reports/session/KXReportSession.h"
#include "utilities/text/KUStringFileSize.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <array>

namespace {

// Cache keys for whole results, not keys of the folder. The reader of each must ask for the type
// its maker stored: a facts pointer under the first, a map under the three after it.
const QString kxFactsKey = QStringLiteral("kxOwnerFacts");
const QString kxBlocksKey = QStringLiteral("kxStatisticsBlocks");
const QString kxFormatBlocksKey = QStringLiteral("kxFormatBlocks");
const QString kxHeaderKey = QStringLiteral("kxReportHeader");
const QString kxNotApplicable = QStringLiteral("N/A (Sidecars & Documents)");
const QString kxProductionInfoKey = QStringLiteral("productionInfo");
const QString kxProjectFolderProjectInfoKey = QStringLiteral("projectFolderProjectInfo");
// Each of these is answered from the map kxGenerateHeader builds, so a key added here needs an
// entry there, or it reads as an invalid value.
const QStringList kxHeaderKeys = {kProjectTitle,     kProjectUID,  kReportName,      kReportDate,
                                  kReportDateString, kStartDate,   kStartDateString, kEndDate,
                                  kEndDateString,    kProductName, kFolderLogoURL,   kProductionLogoURL};
// The two key lists must stay above the registration lambda further down, which reads them during
// static initialization; within one file that runs in order of definition.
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

    // Counts one owner. Rows whose count comes from elsewhere, such as the summary, raise their
    // seconds and bytes directly instead.
    void add(double duration, quint64 size)
    {
        ++count;
        seconds += duration;
        bytes += size;
    }
    QVariantMap map(double total, bool withPercentage = true, bool countAsDouble = false) const
    {
        // The extras go in first, so a standard entry such as the name or the count replaces an
        // extra of the same key.
        QVariantMap row = extra;
        row.insert(QStringLiteral("name"), name);
        row.insert(QStringLiteral("count"), countAsDouble ? QVariant(double(count)) : QVariant(count));
        row.insert(QStringLiteral("durationInSec"), seconds);
        row.insert(QStringLiteral("duration"), KUStringDuration::humanReadableStringForDuration(float(seconds)));
        row.insert(QStringLiteral("sizeInBytes"), bytes);
        row.insert(QStringLiteral("size"), KUStringFileSize::humanReadableFileSizeStringFromByteCount(bytes));
        // The percentage is a fraction of the count, not of bytes or time: 3 of 12 gives 0.25. A
        // total of 0 gives 0 instead of dividing.
        if (withPercentage)
            row.insert(QStringLiteral("percentage"), total > 0 ? double(count) / total : 0.0);
        return row;
    }
};

// A grouped block: rows found by a hash of their value (small numbers by their slot), kept in
// the order first met.
struct KXStatBlock
{
    static constexpr qint64 kSlots = 16;
    QString name;
    // The key under which each row repeats the value it was found by. It keeps that value even
    // when the row's name is changed afterwards, as the formats do.
    QString rowKey;
    QList<KXStatRow> rows;
    // Holds positions rather than pointers, because the list of rows may move its elements as it
    // grows.
    QHash<QString, qsizetype> index;
    // The row position for each number from 0 to 15, or -1 while that number has not been asked
    // for.
    std::array<qsizetype, kSlots> numbered;
    // Set by the code that fills the block once it meets an owner to count. Rows made in advance
    // do not set it, so a block of nothing but zero rows is left empty.
    bool reached = false;

    KXStatBlock(QString blockName, QString key, const QStringList& initial = {})
        : name(std::move(blockName)), rowKey(std::move(key))
    {
        numbered.fill(-1);
        // Rows made here are shown even when their count stays 0.
        for (const QString& value : initial)
            row(value);
    }
    qsizetype rowIndex(const QString& value)
    {
        const auto found = index.constFind(value);
        if (found != index.cend())
            return *found;
        // Taken before the row is added, the current size is the position the new row will get.
        index.insert(value, rows.size());
        KXStatRow& made = rows.emplace_back();
        made.name = value;
        made.extra.insert(rowKey, value);
        return rows.size() - 1;
    }
    // The reference holds only until another row is made in the same block, since that may move
    // the rows.
    KXStatRow& row(const QString& value) { return rows[rowIndex(value)]; }
    // The row of a number whose value text is text(number); numbers below kSlots skip the hash.
    template <typename Text> KXStatRow& row(qint64 number, Text text)
    {
        if (number < 0 || number >= kSlots)
            return row(text(number));
        // Several numbers may share a row. With the copies text, 3 and 5 both read "3+", so slots
        // 3 and 5 end up with the same position; 20 has no slot and finds that row through the
        // hash.
        qsizetype& slot = numbered[size_t(number)];
        if (slot < 0)
            slot = rowIndex(text(number));
        return rows[slot];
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

// A null text becomes the platform's null value, so the entry stays in the row and is marked as
// having no value.
QVariant kxOrNull(const QString& text)
{
    return text.isNull() ? kpNull() : QVariant(text);
}

// Without a color the result is white.
QString kxHexColor(const std::optional<KPColor>& color)
{
    if (!color)
        return QStringLiteral("#ffffff");
    const auto component = [](float value) {
        // The factor just below 256 splits 0 to 1 into 256 nearly equal steps and still maps 1.0
        // to 255: 0.5 gives 127, written 7f. A factor of 256 would give 256 for 1.0 and a third
        // hex digit. The clamp keeps out-of-range components to two digits as well.
        return QStringLiteral("%1").arg(int(std::clamp(value, 0.0f, 1.0f) * 255.99998), 2, 16, QLatin1Char('0'));
    };
    return QLatin1Char('#') + component(color->red) + component(color->green) + component(color->blue);
}

QString kxNumberText(qint64 number)
{
    return QString::number(number);
}

// The texts must equal the ones the backups block is started with, or a second row would appear
// beside the prepared one.
QString kxCopiesText(qint64 copies)
{
    return copies >= 3 ? QStringLiteral("3+") : QString::number(copies);
}

} // namespace

// What one walk over a folder's owners and versions learns about each owner, shared by the
// statistics, the grouped blocks and the header values of a run.
struct KXFolderOwnerFacts
{
    // An owner that is no clip, sidecar or residual stays Other. It counts in the total row but
    // has no row of its own.
    enum Kind { Other, Clip, Sidecar, Residual };
    // Not owned: the owner lists in KXFolderFacts keep the object alive, so these facts must not
    // outlive them.
    const KXResourceOwner* owner = nullptr;
    // Null unless the kind is Clip.
    const KXVideoClip* clip = nullptr;
    // May be null; label and rating are then 0 and the flag is false.
    KXUserInfoRef info;
    Kind kind = Other;
    double seconds = 0;
    quint64 size = 0;
    qsizetype files = 0;
    qint64 label = 0;
    qint64 rating = 0;
    // Such an owner has size 0, because its bytes are counted with its clip.
    bool companion = false;
    bool flag = false;
    // Keeps an owner with several listed versions from entering the list twice.
    bool listed = false;
};

// The facts of the folder's own owners come first, followed by those of owners met only through a
// listed version. Positions are stored instead of pointers because the facts vector grows during
// the walk. Once made, the object is shared as const by all blocks and the header.
struct KXFolderFacts
{
    // The folder's owners and the listed owners that are not among them (kept alive here).
    QList<KXResourceOwnerRef> owners;
    QList<KXResourceOwnerRef> others;
    std::vector<KXFolderOwnerFacts> facts;
    // The folder's own owners: the first facts.
    qsizetype ownerFacts = 0;
    // The listed owners' facts, in the order of their first listed version.
    std::vector<qsizetype> listed;
    // Counts versions, not owners: a clip with three listed versions adds 3 here and one entry to
    // the list above.
    qint64 listedVersions = 0;
    // Counts the clips among the folder's own owners only, whether listed or not; owners that
    // joined through a version are left out.
    qint64 clips = 0;
    qint64 companions = 0;
};
using KXFolderFactsRef = std::shared_ptr<const KXFolderFacts>;
// Lets a QVariant carry the shared pointer, which is how the facts travel through the session's
// cache.
Q_DECLARE_METATYPE(KXFolderFactsRef)

namespace {

// One file of each companion sidecar of the clip.
quint64 kxCompanionBytes(const KXVideoClip& clip)
{
    quint64 bytes = 0;
    for (const KXSidecarRef& sidecar : clip.sidecars()) {
        // A sidecar whose companion mark is not set counts as no companion.
        if (!sidecar->companionSidecar().value_or(false))
            continue;
        const QList<KXFileResourceRef> files = sidecar->resources();
        if (!files.isEmpty())
            bytes += quint64(std::max<qint64>(0, files.first()->fileSize().value_or(0)));
    }
    return bytes;
}

// A clip's file with one file of each of its companion sidecars; a companion sidecar counts
// nothing; any other owner its file.
quint64 kxReportFileSize(const KXResourceOwner& owner, const QList<KXFileResourceRef>& files, bool& companion)
{
    // Set before the early return, so the caller can rely on it even when the size is 0. A clip
    // file of 1000 bytes with a companion of 10 gives 1010 for the clip and 0 for the sidecar, so
    // a sum over both owners counts each byte once.
    companion = KXAttributesExtension::isSidecarCompanion(&owner);
    if (companion || files.isEmpty())
        return 0;
    const KXFileResourceRef& file = files.first();
    quint64 bytes = quint64(std::max<qint64>(0, file->fileSize().value_or(0)));
    const auto* clip = dynamic_cast<const KXVideoClip*>(&owner);
    // The companions are added only when the clip's first file is a video resource; otherwise the
    // file counts alone.
    return clip && dynamic_cast<const KXVideoResource*>(file.get()) ? bytes + kxCompanionBytes(*clip) : bytes;
}

KXFolderOwnerFacts kxOwnerFacts(const KXResourceOwner& owner)
{
    KXFolderOwnerFacts facts;
    facts.owner = &owner;
    if ((facts.clip = dynamic_cast<const KXVideoClip*>(&owner))) {
        facts.kind = KXFolderOwnerFacts::Clip;
        // A missing or zero frame rate is taken as 24, which also avoids dividing by 0. The
        // duration is in frames: 240 frames without a rate give 10 seconds.
        double fps = facts.clip->fps().value_or(0.0);
        if (fps == 0)
            fps = 24;
        facts.seconds = double(facts.clip->duration().value_or(0)) / fps;
    } else if (dynamic_cast<const KXSidecar*>(&owner)) {
        facts.kind = KXFolderOwnerFacts::Sidecar;
    } else if (dynamic_cast<const KXResidual*>(&owner)) {
        facts.kind = KXFolderOwnerFacts::Residual;
    }
    const QList<KXFileResourceRef> files = owner.resources();
    facts.files = files.size();
    facts.size = kxReportFileSize(owner, files, facts.companion);
    facts.info = owner.userInfo();
    if (facts.info) {
        facts.flag = facts.info->flag().value_or(false);
        facts.label = facts.info->label().value_or(0);
        facts.rating = facts.info->rating().value_or(0);
    }
    return facts;
}

// Visits the listed versions of the folder with their owners, in the folder's version order:
// those of clips, or all with showResiduals; camera-roll versions only with
// includeOriginalVersion.
template <typename IsClip, typename Visit> void kxVisitListedVersions(const KXFolder& folder, IsClip isClip, Visit visit)
{
    const KXReportSession& session = KXReportSession::sharedSession();
    const bool showResiduals = session.showResidualsFor(folder);
    const bool includeOriginal = session.includeOriginalVersionFor(folder);
    // Versions of one bin share its type.
    QHash<const KXMediaBinInfo*, bool> originalBins;
    for (const KXVersionRef& version : folder.versions()) {
        const KXResourceOwnerRef owner = version->owner();
        // The owner must be tested first, because isClip receives it by reference. An owner is
        // visited once for each of its listed versions, so a visitor that wants owners has to skip
        // repeats itself.
        if (!owner || (!showResiduals && !isClip(*owner)))
            continue;
        if (!includeOriginal) {
            const KXMediaBinInfoRef bin = version->mediaBin();
            auto original = originalBins.constFind(bin.get());
            if (original == originalBins.cend())
                original = originalBins.insert(bin.get(), version->isOriginal());
            if (*original)
                continue;
        }
        visit(version, owner);
    }
}

// The facts of the folder's owners and which of them are listed (owners of listed versions:
// those of clips, or all with showResiduals; camera-roll versions only with
// includeOriginalVersion).
KXFolderFactsRef kxMakeFolderFacts(const KXFolder& folder)
{
    auto made = std::make_shared<KXFolderFacts>();
    // The list is stored in the result before any facts are made, since the facts point into it
    // without owning.
    made->owners = folder.owners();
    made->facts.reserve(size_t(made->owners.size()));
    QHash<const KXResourceOwner*, qsizetype> byOwner;
    byOwner.reserve(made->owners.size());
    for (const KXResourceOwnerRef& owner : std::as_const(made->owners)) {
        // An owner that appears twice in the folder's list gets one entry, so there may be fewer
        // facts than list elements.
        if (byOwner.contains(owner.get()))
            continue;
        byOwner.insert(owner.get(), qsizetype(made->facts.size()));
        made->facts.push_back(kxOwnerFacts(*owner));
        if (made->facts.back().kind == KXFolderOwnerFacts::Clip)
            ++made->clips;
        if (made->facts.back().companion)
            ++made->companions;
    }
    // Must be taken before the version walk, which appends the facts of other owners behind this
    // mark.
    made->ownerFacts = qsizetype(made->facts.size());
    kxVisitListedVersions(
        folder,
        [&](const KXResourceOwner& owner) {
            // For a known owner the kind found above is reused; only an owner not seen yet is
            // tested by a cast.
            const auto known = byOwner.constFind(&owner);
            return known != byOwner.cend() ? made->facts[size_t(*known)].kind == KXFolderOwnerFacts::Clip
                                           : dynamic_cast<const KXVideoClip*>(&owner) != nullptr;
        },
        [&](const KXVersionRef&, const KXResourceOwnerRef& owner) {
            // Counted before repeats are sorted out. Versions of owners A, B and A again give 3
            // listed versions and the two listed owners A and B.
            ++made->listedVersions;
            auto known = byOwner.constFind(owner.get());
            if (known == byOwner.cend()) {
                // Keeps the owner alive for the raw pointer its facts hold, as it is not in the
                // folder's own list.
                made->others.append(owner);
                known = byOwner.insert(owner.get(), qsizetype(made->facts.size()));
                made->facts.push_back(kxOwnerFacts(*owner));
            }
            // The reference is taken only after the possible push_back, which may move the facts.
            KXFolderOwnerFacts& listed = made->facts[size_t(*known)];
            if (!listed.listed) {
                listed.listed = true;
                made->listed.push_back(*known);
            }
        });
    return made;
}

KXFolderFactsRef kxFolderFacts(const KXFolder& folder)
{
    return KXReportSession::sharedSession()
        .cachedValue(folder, kxFactsKey, [&] { return QVariant::fromValue(kxMakeFolderFacts(folder)); })
        .value<KXFolderFactsRef>();
}

// The general statistics, the backups, labels and ratings and the versions summary.
QVariantMap kxGenerateBlocks(const KXFolder& folder)
{
    const KXFolderFactsRef facts = kxFolderFacts(folder);
    KXReportSession& session = KXReportSession::sharedSession();
    // The walk has counted what these counts count.
    session.cachedValue(folder, kClipsCount, [&] { return QVariant(facts->clips); });
    // Both counts are offered to the cache before the total below is asked for, so that call can
    // use them instead of walking the owners again. With 10 owners, 2 of them companions and 6
    // clips, the count is 8 when residuals are shown and 6 otherwise.
    session.cachedValue(folder, kOwnersCountDependingOnShowingResiduals, [&] {
        return QVariant(session.showResidualsFor(folder) ? qint64(facts->ownerFacts) - facts->companions : facts->clips);
    });
    const double groupTotal = double(KXFolderAttributes::ownersCountDependingOnShowingResiduals(folder));

    KXStatRow summary;
    summary.name = QStringLiteral("Report Summary");
    // The summary counts versions but adds time and bytes once for each owner: a 100 byte clip
    // with two listed versions shows a count of 2 and 100 bytes.
    summary.count = facts->listedVersions;
    for (const qsizetype index : facts->listed) {
        summary.seconds += facts->facts[size_t(index)].seconds;
        summary.bytes += facts->facts[size_t(index)].size;
    }

    KXStatBlock backups(QStringLiteral("Backups"), QStringLiteral("copies"),
                        {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3+")});
    // Labels start without rows, so only labels in use appear, while copies and ratings show their
    // prepared rows even at 0.
    KXStatBlock labels(QStringLiteral("Labels"), QStringLiteral("labelValue"));
    KXStatBlock ratings(QStringLiteral("Ratings"), QStringLiteral("ratingValue"),
                        {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                         QStringLiteral("4"), QStringLiteral("5")});
    // A prepared row's name is still the plain rating number here, which is why it can be turned
    // back into one.
    for (KXStatRow& row : ratings.rows)
        row.extra.insert(kRatingIcon, KXReportHelper::ratingIconStringForRating(row.name.toLongLong()));

    KXStatRow all, clips, sidecars, documents, flagged;
    all.name = statisticsResidualsName;
    clips.name = statisticsClipsName;
    sidecars.name = statisticsSidecarsName;
    documents.name = statisticsDocumentsName;
    flagged.name = statisticsFlagClipsName;
    const qsizetype ownerCount = facts->ownerFacts;
    // The statistics cover the folder's own owners, listed or not. The grouped blocks further down
    // use the listed owners instead.
    for (qsizetype i = 0; i < ownerCount; ++i) {
        const KXFolderOwnerFacts& owner = facts->facts[size_t(i)];
        all.bytes += owner.size;
        all.seconds += owner.seconds;
        switch (owner.kind) {
        // Clips raise only time and bytes here; their count is set from the facts after the loops.
        case KXFolderOwnerFacts::Clip:
            clips.bytes += owner.size;
            clips.seconds += owner.seconds;
            break;
        case KXFolderOwnerFacts::Sidecar:
            // A companion is left out of the row, as its bytes are already in its clip's size.
            if (!owner.companion)
                sidecars.add(0, owner.size);
            break;
        case KXFolderOwnerFacts::Residual:
            documents.add(0, owner.size);
            break;
        case KXFolderOwnerFacts::Other:
            break;
        }
        // Flagged owners of any kind are counted again here on top of their own row, so the rows
        // overlap and their shares need not add up to 1.
        if (owner.flag)
            flagged.add(owner.seconds, owner.size);
    }
    for (const qsizetype index : facts->listed) {
        const KXFolderOwnerFacts& owner = facts->facts[size_t(index)];
        if (owner.companion)
            continue;
        backups.reached = labels.reached = ratings.reached = true;
        // The first file is the original, so 3 files mean 2 copies. An owner without files would
        // give -1 and is raised to 0.
        backups.row(std::max<qint64>(0, owner.files - 1), kxCopiesText).add(owner.seconds, owner.size);
        KXStatRow& labelRow = labels.row(owner.label, kxNumberText);
        labelRow.add(owner.seconds, owner.size);
        if (labelRow.count == 1) {
            // The same for every owner of the label.
            labelRow.extra.insert(QStringLiteral("labelColor"), kxHexColor(owner.owner->labelColor()));
            labelRow.extra.insert(kLabelIconURL, KXReportHelper::labelIconURLForLabelValue(owner.label));
            labelRow.extra.insert(kLabelString, owner.info ? owner.info->labelString() : QString());
        }
        ratings.row(owner.rating, kxNumberText).add(owner.seconds, owner.size);
    }
    // Counts like the sidecar row, without companions, so the shares of the rows are taken from
    // the same set of owners.
    all.count = ownerCount - facts->companions;
    clips.count = facts->clips;

    QVariantMap blocks;
    QVariantMap statistics;
    if (ownerCount > 0) {
        const double total = double(all.count);
        // The row is made without a percentage and then given 1.0, as it is the whole that the
        // others are measured against. Its count is stored as a double, unlike theirs.
        QVariantMap first = all.map(total, false, true);
        first.insert(QStringLiteral("percentage"), 1.0);
        statistics = {{QStringLiteral("name"), QStringLiteral("Statistics")},
                      {QStringLiteral("stat"),
                       QVariantList{first, clips.map(total), sidecars.map(total), documents.map(total), flagged.map(total)}}};
    }
    blocks.insert(kStatistics, statistics);
    // The shares are taken from the owner count of the folder, not from the number of listed
    // owners, so those of one block need not add up to 1.
    blocks.insert(kBackupStats, backups.map(groupTotal));
    blocks.insert(kLabelStats, labels.map(groupTotal));
    blocks.insert(kRatingStats, ratings.map(groupTotal));
    blocks.insert(kVersionsSummary, QVariantMap{{QStringLiteral("name"), summary.name},
                                                {QStringLiteral("stat"), QVariantList{summary.map(0, false)}}});
    return blocks;
}

// The formats and camera rolls of the listed owners; only when one of them is asked for.
QVariantMap kxGenerateFormatBlocks(const KXFolder& folder)
{
    const KXFolderFactsRef facts = kxFolderFacts(folder);
    const double groupTotal = double(KXFolderAttributes::ownersCountDependingOnShowingResiduals(folder));
    KXStatBlock formats(QStringLiteral("Formats"), QStringLiteral("uniqueFormat"));
    KXStatBlock reels(QStringLiteral("Camera Rolls"), QStringLiteral("reel"));
    for (const qsizetype index : facts->listed) {
        const KXFolderOwnerFacts& owner = facts->facts[size_t(index)];
        if (owner.companion)
            continue;
        formats.reached = reels.reached = true;
        const KXVideoClip* clip = owner.clip;
        // Owners that are no clips are listed only when residuals are shown. They share one row in
        // both blocks.
        if (!clip) {
            formats.row(kxNotApplicable).add(owner.seconds, owner.size);
            reels.row(kxNotApplicable).add(owner.seconds, owner.size);
            continue;
        }
        const KXCameraInfoRef camera = clip->cameraInfo();
        const QString manufacturer = camera ? camera->manufacturer() : QString();
        // A missing frame rate stays null here and is shown as no value; the 24 used for the
        // duration is not shown.
        const QString fps = clip->fps() ? QString::number(*clip->fps()) : QString();
        const QString resolution = clip->resolutionString();
        // The joined text is what tells formats apart. Codec c, maker m, rate 25 and size
        // 1920x1080 give c_m_25_1920x1080; a missing part leaves its place empty, as in
        // c__25_1920x1080.
        const QString format = QStringLiteral("%1_%2_%3_%4").arg(clip->codec(), manufacturer, fps, resolution);
        KXStatRow& row = formats.row(format);
        row.add(owner.seconds, owner.size);
        if (row.count == 1) {
            // The same for every clip of the format.
            row.name = clip->codec();
            row.extra.insert(QStringLiteral("codec"), kxOrNull(clip->codec()));
            row.extra.insert(QStringLiteral("input"), kxOrNull(manufacturer));
            row.extra.insert(QStringLiteral("fps"), kxOrNull(fps));
            row.extra.insert(QStringLiteral("resolution"), kxOrNull(resolution));
        }

        const QString reelName = clip->reelName();
        // Clips without a roll name are gathered under "-". An empty name that is not null keeps a
        // row of its own.
        KXStatRow& reel = reels.row(reelName.isNull() ? QStringLiteral("-") : reelName);
        reel.add(owner.seconds, owner.size);
        const QString cameraName = clip->camera();
        if (!cameraName.isEmpty()) {
            QString cameras = reel.extra.value(QStringLiteral("cameras")).toString();
            if (cameras.isEmpty())
                cameras = cameraName;
            else if (!cameras.split(QStringLiteral(", ")).contains(cameraName))
                cameras += QStringLiteral(", ") + cameraName;
            reel.extra.insert(QStringLiteral("cameras"), cameras);
        }
    }
    // Both blocks come out of the same loop and are cached together, so asking for one also makes
    // the other.
    return {{kFormatStats, formats.map(groupTotal)}, {kCameraRollStats, reels.map(groupTotal)}};
}

// The earliest (or latest) creation date of the listed owners that have one; null without.
QVariantMap kxDates(const KXFolderFacts& facts, const QString& dateKey, const QString& textKey, bool latest)
{
    QDateTime found;
    for (const qsizetype index : facts.listed) {
        const QDateTime date = facts.facts[size_t(index)].owner->creationDate();
        // Owners without a valid date are passed over, and the strict comparison keeps the first
        // of equal dates.
        if (date.isValid() && (!found.isValid() || (latest ? date > found : date < found)))
            found = date;
    }
    // The date and its text are null together, so both keys are present in either case.
    if (!found.isValid())
        return {{dateKey, kpNull()}, {textKey, kpNull()}};
    return {{dateKey, found}, {textKey, KUDateExtensions::reportConformString(found)}};
}

QString kxProductionLogoURL(const KXFolder& folder)
{
    // Each link from the folder to the logo may be missing. The path is then null and a null image
    // is handed to the helper, which decides the result.
    const KXFolderRef project = folder.projectFolder();
    const KXProjectInfoRef info = project ? project->projectInfo() : nullptr;
    const KXProductionInfoRef production = info ? info->productionInfo() : nullptr;
    const QString path = production ? production->logoPath() : QString();
    const QImage logo = path.isEmpty() ? QImage() : QImage(path);
    return KXReportHelper::urlOfTemporaryImageCopyWithImage(logo, QStringLiteral("production_logo"), QSizeF(128, 128));
}

// The report header values of the folder (project, report name and date, product, first and
// last recording of the listed owners; logos only outside XML exports).
QVariantMap kxGenerateHeader(const KXFolder& folder)
{
    const KXReportSession& session = KXReportSession::sharedSession();
    const KXFolderFactsRef facts = kxFolderFacts(folder);
    const KXFolderRef project = folder.projectFolder();
    // A folder without a project folder gets empty texts for title and id, not null values.
    QVariantMap header{{kProjectTitle, project ? project->name() : QStringLiteral("")},
                       {kProjectUID, project ? project->uid() : QStringLiteral("")},
                       {kReportName, KXReportHelper::reportTypeName()}};
    // These helpers return maps of several entries that are merged in; a later entry replaces an
    // earlier one of the same key.
    header.insert(KXReportHelper::reportDate());
    header.insert(KXReportHelper::productName());
    header.insert(kxDates(*facts, kStartDate, kStartDateString, false));
    header.insert(kxDates(*facts, kEndDate, kEndDateString, true));
    if (session.reportExportType() != KXReportExportTypeXML) {
        // Only the folder that is the report's own object gets logos, the others null values. In
        // an XML export the two keys are missing altogether.
        const bool reported = session.reportObject().get() == &folder;
        header.insert(kFolderLogoURL,
                      reported ? QVariant(KXReportHelper::folderIconPathForFolderType(folder.folderType().value_or(0)))
                               : kpNull());
        header.insert(kProductionLogoURL, reported ? QVariant(kxProductionLogoURL(folder)) : kpNull());
    }
    return header;
}

// Runs during static initialization and registers every key of the folder. The lambdas that depend
// on a loop key copy it, and their casts rely on the class name the key is registered under.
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
    for (const QString& key : kxHeaderKeys)
        KPKeyExtensions::registerKey(
            QStringLiteral("KXFolder"), key,
            [key](const KPObject& o) { return KXFolderAttributes::headerValue(static_cast<const KXFolder&>(o), key); },
            affecting);
    KPKeyExtensions::registerKey(
        QStringLiteral("KXFolder"), kxProductionInfoKey,
        [](const KPObject& o) { return kpObjectValue(KXFolderAttributes::productionInfo(static_cast<const KXFolder&>(o))); },
        {QStringLiteral("projectInfo.productionInfo")});
    KPKeyExtensions::registerKey(QStringLiteral("KXFolder"), kxProjectFolderProjectInfoKey, [](const KPObject& o) {
        return kpObjectValue(KXFolderAttributes::projectFolderProjectInfo(static_cast<const KXFolder&>(o)));
    });
    return true;
}();

} // namespace

// A fixed list, the same for every folder; jobs and tasks, by contrast, ignore all their
// properties.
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

KDXMLAttributeDescriptions KXFolderAttributes::additionalAttributes(const KXFolder& folder)
{
    const KXReportSession& session = KXReportSession::sharedSession();
    // Compared by identity: only the report folder itself carries the header, while any other
    // folder written in the same report gets no extra attributes.
    if (session.reportFolder().get() != &folder)
        return {};
    QStringList keys = {kProjectTitle, kProjectUID,      kReportName, kReportDate,    kReportDateString,
                        kStartDate,    kStartDateString, kEndDate,    kEndDateString, kProductName};
    // Must follow the same export condition as kxGenerateHeader, or the logos would be listed
    // without having a value.
    if (session.reportExportType() != KXReportExportTypeXML)
        keys << kFolderLogoURL << kProductionLogoURL;
    return KXReportHelper::attributeDescriptionsForKeys(keys);
}

QStringList KXFolderAttributes::additionalRelationships(const KXFolder& folder)
{
    const KXReportSession& session = KXReportSession::sharedSession();
    const KXFolderRef reportFolder = session.reportFolder();
    QStringList keys;
    // This one is added for any folder of the report, but only when the report folder is not its
    // own project folder. Without a report folder the result is empty.
    if (reportFolder && reportFolder->projectFolder() != reportFolder)
        keys.append(kxProjectFolderProjectInfoKey);
    if (reportFolder.get() != &folder)
        return keys;
    keys.append(kxProductionInfoKey);
    // A clip report lists versions with their summary; other report types get the statistics and
    // grouped blocks instead.
    if (session.reportType() == KXReportTypeClip)
        return keys << kVersionsSummary << kVersionsDependingOnShowingResiduals;
    return keys << kStatistics << kLabelStats << kBackupStats << kRatingStats << kFormatStats << kCameraRollStats;
}

KXProductionInfoRef KXFolderAttributes::productionInfo(const KXFolder& folder)
{
    const KXProjectInfoRef info = folder.projectInfo();
    return info ? info->productionInfo() : nullptr;
}

// The argument is ignored: the value follows the session's report folder and is the same whichever
// folder is asked.
KXProjectInfoRef KXFolderAttributes::projectFolderProjectInfo(const KXFolder&)
{
    const KXFolderRef reportFolder = KXReportSession::sharedSession().reportFolder();
    const KXFolderRef project = reportFolder ? reportFolder->projectFolder() : nullptr;
    return project ? project->projectInfo() : nullptr;
}

// The first request makes the whole header, and further keys are read from the cached map. A key
// the header lacks gives an invalid value.
QVariant KXFolderAttributes::headerValue(const KXFolder& folder, const QString& key)
{
    return KXReportSession::sharedSession()
        .cachedValue(folder, kxHeaderKey, [&] { return QVariant(kxGenerateHeader(folder)); })
        .toMap()
        .value(key);
}

QString KXFolderAttributes::folderTypeString(const KXFolder& folder)
{
    // A folder without a type is treated as type 0, and a type without a case gives a null text.
    switch (folder.folderType().value_or(0)) {
    case KXFolderTypeProject:
        return QStringLiteral("Project");
    case KXFolderTypeSmartFolder:
        return QStringLiteral("Smart Folder");
    case KXFolderTypeSimpleFolder:
        return QStringLiteral("Folder");
    case KXFolderTypeVolumes:
        return QStringLiteral("Volume");
    case KXFolderTypeGradeBin:
        return QStringLiteral("Grade Bin");
    case KXFolderTypeMediaBin:
        return QStringLiteral("Media Bin");
    case KXFolderTypeCameraRoll:
        return QStringLiteral("Camera Roll");
    default:
        return {};
    }
}

// Not cached, so each call walks the versions again. A clip with several listed versions appears
// once for each of them.
QList<KXVersionRef> KXFolderAttributes::versionsDependingOnShowingResiduals(const KXFolder& folder)
{
    QList<KXVersionRef> listed;
    kxVisitListedVersions(
        folder, [](const KXResourceOwner& owner) { return dynamic_cast<const KXVideoClip*>(&owner) != nullptr; },
        [&](const KXVersionRef& version, const KXResourceOwnerRef&) { listed.append(version); });
    return listed;
}

QVariantMap KXFolderAttributes::statisticsBlock(const KXFolder& folder, const QString& key)
{
    KXReportSession& session = KXReportSession::sharedSession();
    // The formats and camera rolls cost the most per clip: made only when one of them is asked for.
    if (key == kFormatStats || key == kCameraRollStats)
        return session.cachedValue(folder, kxFormatBlocksKey, [&] { return QVariant(kxGenerateFormatBlocks(folder)); })
            .toMap()
            .value(key)
            .toMap();
    // The key only selects a block from the cached map; an unknown key or a block without owners
    // gives an empty map.
    return session.cachedValue(folder, kxBlocksKey, [&] { return QVariant(kxGenerateBlocks(folder)); }).toMap().value(key).toMap();
}

// kxGenerateBlocks may have filled this cache entry already from its own count of clips, so both
// ways of counting have to agree.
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
                         // This is the rule that kxGenerateBlocks applies to its facts when it
                         // fills the same cache entry; a change here has to be made there too.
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
    const quint64 bytes = quint64(std::max<qint64>(0, resource.fileSize().value_or(0)));
    // A resource without an owner, or whose owner is no clip, counts its own bytes only.
    const auto clip = std::dynamic_pointer_cast<KXVideoClip>(resource.owner());
    return clip ? bytes + kxCompanionBytes(*clip) : bytes;
}

// Makes no exception for companion sidecars: one with a 10 byte file gives 10 here but 0 from
// reportFileSize. Adding these sizes over a clip and its companions would therefore count the
// companions twice.
quint64 KXResourceOwnerAttributes::fileSize(const KXResourceOwner& owner)
{
    const QList<KXFileResourceRef> files = owner.resources();
    if (files.isEmpty())
        return 0;
    if (const auto video = std::dynamic_pointer_cast<KXVideoResource>(files.first()))
        return KXVideoResourceAttributes::companionsIncludedFileSize(*video);
    return quint64(std::max<qint64>(0, files.first()->fileSize().value_or(0)));
}

quint64 KXResourceOwnerAttributes::reportFileSize(const KXResourceOwner& owner, bool* companion)
{
    // A local receives the answer because the caller may pass null when it does not need it.
    bool isCompanion = false;
    const quint64 bytes = kxReportFileSize(owner, owner.resources(), isCompanion);
    if (companion)
        *companion = isCompanion;
    return bytes;
}
