// The folder statistics ("statistics", "labelStats", "ratingStats", "backupStats") of a bin of
// 20,000 clip versions, session cache cold and the objects loaded, against a hand-written loop
// over the same owners that fills the same rows.
#include "bench/KorvaneBenchGoal.h"

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "model/KXFileResource.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXUserInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPFolders.h"
#include "platform/store/KPManagedObjectModel.h"
#include "reports/KXReportPropertyKeys.h"
#include "reports/attributes/KXFolderAttributes.h"
#include "reports/session/KXReportSession.h"
#include "utilities/text/KUStringFileSize.h"
#include "extensions/strings/KUStringDuration.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>

namespace {

constexpr int kReportsBenchVersions = 20000;

// Running totals of one statistics row. The zero defaults are needed: QHash::operator[] in
// kxBenchHandWritten builds a row at the first use of a key, and the owner is added to it straight
// away.
struct KXBenchRow
{
    qint64 count = 0;
    double seconds = 0;
    quint64 bytes = 0;
};

// The percentage is a share from 0 to 1, not multiplied by 100: 2,858 flagged clips of 20,000 give
// 0.1429. Both readable strings are built here too, so the hand-written side also pays for its
// formatting.
QVariantMap kxBenchRowMap(const QString& name, const KXBenchRow& row, double total)
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("count"), row.count},
            {QStringLiteral("durationInSec"), row.seconds},
            {QStringLiteral("duration"), KUStringDuration::humanReadableStringForDuration(float(row.seconds))},
            {QStringLiteral("sizeInBytes"), row.bytes},
            {QStringLiteral("size"), KUStringFileSize::humanReadableFileSizeStringFromByteCount(row.bytes)},
            {QStringLiteral("percentage"), double(row.count) / total}};
}

// The same rows by hand: one pass over the owners, rows by a hash of their name.
qsizetype kxBenchHandWritten(const KXFolder& folder)
{
    KXBenchRow all, clips, flagged;
    QHash<QString, KXBenchRow> labels, ratings, backups;
    const QList<KXResourceOwnerRef> owners = folder.owners();
    for (const KXResourceOwnerRef& owner : owners) {
        const auto* clip = dynamic_cast<const KXVideoClip*>(owner.get());
        // A duration counts frames, so 100 frames at 25 fps make 4 seconds. A rate that is missing
        // or zero is taken as 24, which keeps the division below from a zero divisor. An owner
        // that is not a clip adds 0 seconds but is still counted.
        double fps = clip ? clip->fps().value_or(0) : 0;
        const double seconds = clip ? double(clip->duration().value_or(0)) / (fps == 0 ? 24 : fps) : 0;
        const QList<KXFileResourceRef> files = owner->resources();
        // Only the first resource gives the size; further ones show up in the backup rows alone.
        // An owner without resources, or whose first one has no size, adds 0 bytes.
        const quint64 size = files.isEmpty() ? 0 : quint64(files.first()->fileSize().value_or(0));
        const auto add = [&](KXBenchRow& row) {
            ++row.count;
            row.seconds += seconds;
            row.bytes += size;
        };
        add(all);
        if (clip)
            add(clips);
        // An owner without user information is not flagged, and it falls in the "0" rows for label
        // and rating together with those whose value is unset or 0.
        const KXUserInfoRef info = owner->userInfo();
        if (info && info->flag().value_or(false))
            add(flagged);
        add(labels[QString::number(info ? info->label().value_or(0) : 0)]);
        add(ratings[QString::number(info ? info->rating().value_or(0) : 0)]);
        // Resources beyond the first make the key: one file gives "0", three give "2", and an
        // owner with no file at all gives "-1".
        add(backups[QString::number(files.size() - 1)]);
    }
    const double total = double(owners.size());
    QVariantList rows{kxBenchRowMap(statisticsResidualsName, all, total), kxBenchRowMap(statisticsClipsName, clips, total),
                      kxBenchRowMap(statisticsFlagClipsName, flagged, total)};
    // QHash iterates in no fixed order, so the rows inside a block are unsorted. In this bin
    // labels 0 to 7 and ratings 0 to 5 add 8 and 6 rows to the three above, besides the backup
    // rows.
    for (const auto* block : {&labels, &ratings, &backups})
        for (auto it = block->cbegin(); it != block->cend(); ++it)
            rows.append(kxBenchRowMap(it.key(), it.value(), total));
    return rows.size();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QString folderPath = KPFolders::makeTemporaryFolder(QStringLiteral("reportsbench"));
    bool holds = true;
    {
        // The manager, the context and the object references live in this block, so they are
        // released before the temporary folder that holds the library is removed.
        KDModelManager manager(QDir(folderPath).filePath(QStringLiteral("Library.kxdb")),
                               KPManagedObjectModel::installedModelFilePaths().last());
        const KDManagedObjectContextRef context = manager.registerNewManagedObjectContextWithName(QStringLiteral("main"));
        const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(context.get(), QStringLiteral("P"));
        const KXFolderRef bin =
            XMManagedObjectContext::insertNewMediaBinWithParent(context.get(), project, QStringLiteral("Day"));
        for (int i = 0; i < kReportsBenchVersions; ++i) {
            const auto clip = std::dynamic_pointer_cast<KXVideoClip>(
                context->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
            clip->setDuration(100);
            clip->setFps(25);
            const auto info =
                std::dynamic_pointer_cast<KXUserInfo>(context->insertNewObjectForEntityForName(QStringLiteral("UserInfo")));
            // The remainders spread the clips over the rows: 2,858 flags, 2,500 clips for each of
            // 8 labels, and 3,333 or 3,334 for each of 6 ratings.
            info->setFlag(i % 7 == 0);
            info->setLabel(i % 8);
            info->setRating(i % 6);
            clip->setUserInfo(info);
            const auto file = std::dynamic_pointer_cast<KXVideoResource>(
                context->insertNewObjectForEntityForName(QStringLiteral("VideoResource")));
            // Sizes run from 1,000 to 20,999 bytes, 219,990,000 in all for the bin.
            file->setFileSize(1000 + i);
            file->setOwner(clip);
            XMManagedObjectContext::insertNewVersionWithResourceOwner(context.get(), clip, bin->mediaBinInfo());
        }
        // Loaded: both walks once before timing.
        kxBenchHandWritten(*bin);
        KXFolderAttributes::statisticsBlock(*bin, kStatistics);

        const double handWritten = korvaneBenchFastest(5, [&] { kxBenchHandWritten(*bin); });
        const double statistics = korvaneBenchFastest(5, [&] {
            // The reset belongs to the timed run: without it, runs two to five could be answered
            // from what the first left in the session. It comes once before the four keys, which
            // therefore share one session state, as the hand-written loop fills its blocks in one
            // pass.
            KXReportSession::sharedSession().reset();
            for (const QString& key : {kStatistics, kLabelStats, kRatingStats, kBackupStats})
                bin->valueForKey(key);
        });
        std::printf("hand-written %.1f ms, statistics %.1f ms\n", handWritten * 1000, statistics * 1000);
        holds = korvaneBenchGoal("folder statistics of 20,000 versions vs hand-written loop", statistics / handWritten,
                                 "<=", 2.0, "x");
    }
    QDir(folderPath).removeRecursively();
    return holds ? 0 : 1;
}
