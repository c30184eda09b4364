// The selection services against hand-written code in the same run, over a bin of 50,000 clip
// versions: the listing sorted by shooting date with the tie-breaks from a cold context and
// again with its objects loaded, a search keystroke with the selection cascade, and a
// "Registered today" smart folder.
#include "bench/KorvaneBenchGoal.h"
#include "bench/model/KXModelBenchDb.h"

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "model/KXCuePoint.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXResourceOwner.h"
#include "model/KXSearchableProperty.h"
#include "model/KXSmartFolderInfo.h"
#include "model/KXTimecodeRange.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/store/predicates/KPPredicate.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/KXSmartFolderRules.h"
#include "shared/library/KXVersionListing.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <algorithm>

namespace {

constexpr int kSelectionBenchVersions = 50000;
// Upper bound for the selection that is carried through the search; the search part stops
// collecting versions once it has this many.
constexpr int kSelectionBenchSelected = 1000;
// Stands in the smart folder's stored rule where a date would be, so the rule's text names no
// particular day.
const QString kSelectionBenchToday = QStringLiteral("com.korvane.simpleDatePicker.value.today");

QString selectionBenchModel()
{
    return KPManagedObjectModel::installedModelFilePaths().last();
}

// A project with one bin of 50,000 clips, one version each: shooting dates with ties, one in
// ten registered today, lenses in five kinds, a comment on one in twenty, a cue point on one
// in fifty, a searchable property on one in a hundred; and a smart folder of today's versions.
void selectionBenchFill(const QString& path, const QDateTime& now)
{
    // Declared before the context and so destroyed after it. Both are gone when the function
    // returns, and the measurements open the file anew.
    KDModelManager manager(path, selectionBenchModel());
    const KDManagedObjectContextRef context = manager.registerNewManagedObjectContextWithName(QStringLiteral("main"));
    KDManagedObjectContext* c = context.get();
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("P"));
    const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("Day 1"));
    XMManagedObjectContext::insertNewSmartFolderWithTitle(
        c, QStringLiteral("Today"), QStringLiteral("videoClip.creationDate MATCHES \"%1\"").arg(kSelectionBenchToday),
        project);
    const QDateTime shot(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC);
    const QStringList lenses{QStringLiteral("zeiss 35"), QStringLiteral("cooke 50"), QStringLiteral("angenieux"),
                             QStringLiteral("leica 75"), QStringLiteral("arri 18")};
    // Midnight of the local date, the same lower bound the hand loop in main uses for today.
    const QDateTime dayStart = now.date().startOfDay();
    for (int i = 0; i < kSelectionBenchVersions; ++i) {
        auto clip = std::dynamic_pointer_cast<KXVideoClip>(c->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        clip->setName(
            QStringLiteral("A%1_C%2.mov").arg(i / 100, 3, 10, QLatin1Char('0')).arg(i % 100, 3, 10, QLatin1Char('0')));
        // One minute apart, starting over after 20,000 clips, which creates the ties. Clips 1,
        // 20,001 and 40,001 share 08:01; the first 10,000 minutes have three clips and the other
        // 10,000 have two.
        clip->setShootingDate(shot.addSecs(60 * (i % 20000)));
        // Every tenth clip is dated i seconds after today's midnight, the last one, 49,990, at
        // 13:53:10. The others fall 1 to 30 days earlier, within the first hour of that day: clip
        // 37 lands 8 days back, 37 seconds past midnight. So 5,000 clips belong to today. Some may
        // be later than the current time, which does not matter to a test against the whole day.
        const QDateTime created = i % 10 == 0 ? dayStart.addMSecs(qint64(i) * 1000 % (86400LL * 1000))
                                              : dayStart.addDays(-1 - i % 30).addSecs(i % 3600);
        clip->setCreationDate(created);
        clip->setScene(QStringLiteral("%1").arg(i % 300));
        clip->setTake(QStringLiteral("%1").arg(i % 7 + 1));
        // Lens and clip number go together modulo 5, so the 10,000 clips with i divisible by 5
        // have "zeiss 35", the text the search part looks for.
        clip->setLens(lenses[i % lenses.size()]);
        // Width and height test the same parity, so the pairs stay matched: 1920 x 1080 for odd i,
        // 3840 x 2160 for even i.
        clip->setPixelWidth(i % 2 ? 1920 : 3840);
        clip->setPixelHeight(i % 2 ? 1080 : 2160);
        if (i % 20 == 0) {
            auto info =
                std::dynamic_pointer_cast<KXUserInfo>(c->insertNewObjectForEntityForName(QStringLiteral("UserInfo")));
            // The accented letter gives the diacritic folding in the search something to do.
            info->setComment(QStringLiteral("Café %1").arg(i));
            clip->setUserInfo(info);
        }
        if (i % 50 == 0)
            XMManagedObjectContext::insertNewCuePointWithPosition(c, 10, clip)->setName(QStringLiteral("slate %1").arg(i));
        if (i % 100 == 0) {
            auto property = std::dynamic_pointer_cast<KXSearchableProperty>(
                c->insertNewObjectForEntityForName(QStringLiteral("SearchableProperty")));
            property->setValue(QStringLiteral("grip %1").arg(i));
            property->setVideoClip(clip);
        }
        const KXVersionRef version = XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, bin->mediaBinInfo());
        // The same date as the clip's, but used for another purpose: the version's date breaks
        // ties in the listing, while the clip's date decides whether the smart folder takes it.
        version->setCreationDate(created);
    }
    // A single save after the loop writes all the objects at once instead of paying for a save per
    // clip.
    c->save();
}

// Newest shooting date first. The tie-breaks are appended behind it, so they decide only between
// versions with equal dates; the hand-written orders below have to follow the same keys for the
// comparison to be fair.
QList<KPSortDescriptor> selectionBenchSort()
{
    return QList<KPSortDescriptor>{KPSortDescriptor(QStringLiteral("videoClip.shootingDate"), false)} +
           KXVersionListing::tieBreakSortDescriptors();
}

// Finds a folder by name and returns null when there is none, since value(0) of an empty result is
// a null reference and the cast passes it on. The filled library uses each folder name once, so
// taking the first match is enough.
KXFolderRef selectionBenchFolder(KDManagedObjectContext* context, const QString& name)
{
    KPFetchRequest request(QStringLiteral("Folder"));
    request.setPredicate(KPPredicate::predicateWithFormat(QStringLiteral("name == %@"), {name}));
    return std::dynamic_pointer_cast<KXFolder>(context->executeFetchRequest(request).value(0));
}

// The same rows by hand: every column of the bin's versions and of their clips, in the
// listing's order, each value read.
qint64 selectionBenchHandListing(const KXModelBenchDb& db, int binFolderPK)
{
    // The comparison in the original column yields 0 or 1, so sorting it ascending puts versions
    // that are not originals first. The joins lead from the folder through its bin info to the
    // versions, and from there to their clips.
    sqlite3_stmt* s = db.prepare(
        QStringLiteral("SELECT v.*, o.*, f.ZFOLDERTYPE = 20012 AS original FROM ZVERSION v JOIN ZRESOURCEOWNER o ON "
                       "v.ZOWNER = o.Z_PK JOIN ZMEDIABININFO b ON v.ZMEDIABIN = b.Z_PK JOIN ZFOLDER f ON "
                       "f.ZMEDIABININFO = b.Z_PK WHERE f.Z_PK = %1 ORDER BY o.ZSHOOTINGDATE DESC, original ASC, "
                       "v.ZCREATIONDATE ASC")
            .arg(binFolderPK));
    qint64 rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(s);
        for (int i = 0; i < columns; ++i) {
            // Text is turned into a QString so that the hand side also pays for the conversion a
            // model object needs. Other values are read as doubles, with NULL giving 0.0. The
            // results are dropped, as only the reading matters.
            if (sqlite3_column_type(s, i) == SQLITE_TEXT)
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)), sqlite3_column_bytes(s, i));
            else
                sqlite3_column_double(s, i);
        }
        ++rows;
    }
    sqlite3_finalize(s);
    return rows;
}

// The bare re-listing: the three keys read once per version and std::stable_sort.
QList<KXVersionRef> selectionBenchHandSort(const QList<KXVersionRef>& versions)
{
    // Holds the sort keys by value, so the comparisons call no model getter. The index leads back
    // to the version, which spares the sort from moving shared pointers around.
    struct Row
    {
        QDateTime shot;
        bool original;
        QDateTime created;
        qsizetype index;
    };
    std::vector<Row> rows;
    rows.reserve(size_t(versions.size()));
    for (qsizetype i = 0; i < versions.size(); ++i) {
        const auto video = std::dynamic_pointer_cast<KXVideoVersion>(versions[i]);
        const KXVideoClipRef clip = video ? video->videoClip() : nullptr;
        // A version that is no video version, or has no clip, stays in the list with an invalid
        // shooting date, so the result is as long as the input.
        rows.push_back({clip ? clip->shootingDate() : QDateTime(), versions[i]->isOriginal(), versions[i]->creationDate(), i});
    }
    // Later shooting date first, then versions that are not originals, then the earlier creation
    // date. Clips 1, 20,001 and 40,001 tie at 08:01 and were created 2, 22 and 12 days ago, so
    // with equal original flags they come out as 20,001, 40,001, 1. Rows equal in all three keys
    // keep their input order, because the sort is stable.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.shot != b.shot)
            return a.shot > b.shot;
        if (a.original != b.original)
            return !a.original;
        return a.created < b.created;
    });
    QList<KXVersionRef> sorted;
    sorted.reserve(versions.size());
    for (const Row& row : rows)
        sorted.append(versions[row.index]);
    return sorted;
}

// The search by hand: the fourteen fields folded as the predicate layer folds them, then the
// selected versions mapped onto the kept ones.
qsizetype selectionBenchHandSearch(const QList<KXVersionRef>& versions, const QString& text,
                                   const QList<KXVersionRef>& selected)
{
    constexpr unsigned options = 3; // case and diacritic insensitive
    // Folded once, outside the loop, while the field values are folded as they are tested. Both
    // sides need the same options or equal texts would not match.
    const QString needle = kpFoldedString(text, options);
    // Empty values are turned away before folding, which saves work on the many fields the filled
    // clips leave unset.
    const auto holds = [&](const QString& value) {
        return !value.isEmpty() && kpFoldedString(value, options).contains(needle);
    };
    QList<KXVersionRef> kept;
    for (const KXVersionRef& version : versions) {
        const auto video = std::dynamic_pointer_cast<KXVideoVersion>(version);
        const KXVideoClipRef clip = video ? video->videoClip() : nullptr;
        const KXResourceOwnerRef owner = version->owner();
        const KXUserInfoRef info = owner ? owner->userInfo() : nullptr;
        // The tests run from left to right and stop at the first hit, so a match in the caption or
        // comment spares the reading of the clip's fields.
        bool found = holds(version->caption()) || (info && holds(info->comment())) || (owner && holds(owner->name()));
        if (!found && clip) {
            const KXTimecodeRangeRef range = clip->timecodeRange();
            found = holds(clip->scene()) || holds(clip->take()) || holds(clip->shot()) ||
                    (range && holds(range->reelName())) || holds(clip->colorSpaceString()) || holds(clip->lens()) ||
                    holds(clip->lookName()) || holds(clip->wideResolutionString()) || holds(clip->shortResolutionString());
            // The related properties and cue points are fetched only while nothing has matched,
            // with an empty list standing in otherwise. A clip found by its lens therefore costs
            // no relationship access here.
            for (const KXSearchablePropertyRef& property :
                 found ? QList<KXSearchablePropertyRef>() : clip->searchableProperties())
                found = found || holds(property->value().toString());
            for (const KXCuePointRef& cue : found ? QList<KXCuePointRef>() : clip->cuePoints())
                found = found || holds(cue->name());
        }
        if (found)
            kept.append(version);
    }
    // Looks versions up by object address, so a selected version counts only if it is the very
    // object in the kept list, not another one for the same row. The addresses stay valid because
    // kept holds references to the objects.
    QHash<const KXVersion*, qsizetype> index;
    index.reserve(kept.size());
    for (qsizetype i = 0; i < kept.size(); ++i)
        index.insert(kept[i].get(), i);
    qsizetype mapped = 0;
    for (const KXVersionRef& version : selected)
        mapped += index.contains(version.get());
    // The sum makes use of both results. For "zeiss" the lens alone gives 10,000 kept versions,
    // and 1,000 selected ones are mapped, so this returns 11,000, while the controller's own count
    // printed beside it leaves out the selection.
    return kept.size() + mapped;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("selectionbench"));
    const QString path = QDir(folder).filePath(QStringLiteral("Selection.kxdb"));
    // Read once and shared by the fill, the smart folder's date provider and the hand loop's
    // bounds. The provider captures it by value, so a run that passes midnight still means the
    // same day everywhere.
    const QDateTime now = QDateTime::currentDateTime();
    KXSmartFolderVideoVersions::install();
    KXSmartFolderVideoVersions::setCurrentDateProvider([now] { return now; });
    selectionBenchFill(path, now);
    bool ok = true;
    // KORVANE_SELECTION_BENCH_PART picks one part ("cold", "warm", "search", "today").
    const QString part = qEnvironmentVariable("KORVANE_SELECTION_BENCH_PART");
    const auto runs = [&](const char* name) { return part.isEmpty() || part == QLatin1String(name); };

    // 1. The listing from a cold context, against the same rows by hand.
    int binPK = 0;
    {
        KXModelBenchDb db(path);
        // The hand SQL selects the bin by its primary key, so the key is looked up beforehand and
        // stays out of the measured time.
        binPK = db.text(QStringLiteral("SELECT Z_PK FROM ZFOLDER WHERE ZNAME = 'Day 1'")).trimmed().toInt();
    }
    double cold = 1e9, handRows = 1e9;
    qsizetype listed = 0;
    qint64 rows = 0;
    for (int run = 0; run < 3 && runs("cold"); ++run) {
        // A new manager and context per run, since a context that has listed the bin before would
        // already have its objects. Opening them is not timed, which is why the repetition is out
        // here and korvaneBenchFastest is asked for a single pass.
        KDModelManager manager(path, selectionBenchModel());
        const KDManagedObjectContextRef context = manager.registerNewManagedObjectContextWithName(QStringLiteral("cold"));
        cold = std::min(cold, korvaneBenchFastest(1, [&] {
                            // Fetching the folder belongs to the measured time, as the context
                            // starts out with nothing loaded.
                            const KXFolderRef bin = selectionBenchFolder(context.get(), QStringLiteral("Day 1"));
                            listed = KXVersionListing::listVersions(bin, false, nullptr, selectionBenchSort())->size();
                        }));
        KXModelBenchDb db(path);
        handRows = std::min(handRows, korvaneBenchFastest(1, [&] { rows = selectionBenchHandListing(db, binPK); }));
    }
    std::printf("listing %lld versions cold: hand SQL %lld rows %.1f ms, model %.1f ms\n", static_cast<long long>(listed),
                static_cast<long long>(rows), handRows * 1e3, cold * 1e3);
    if (runs("cold"))
        ok &= korvaneBenchGoal("cold listing / hand-written SQL", cold / handRows, "<=", 3.0, "x");

    // Shared by the remaining parts, so that they work on the same loaded objects.
    KDModelManager manager(path, selectionBenchModel());
    const KDManagedObjectContextRef context = manager.registerNewManagedObjectContextWithName(QStringLiteral("main"));
    const KXFolderRef bin = selectionBenchFolder(context.get(), QStringLiteral("Day 1"));
    // This first listing loads the versions, and holding the list keeps them referenced, so the
    // parts below measure work on objects already in memory. The search part also picks its
    // selection from it.
    const QList<KXVersionRef> all = *KXVersionListing::listVersions(bin, false, nullptr, selectionBenchSort());

    if (runs("warm")) {
        // 2. The listing again with its objects loaded, against a bare loop and std::stable_sort.
        QList<KXVersionRef> handSorted;
        std::optional<QList<KXVersionRef>> again;
        double handSort = 1e9, warm = 1e9;
        for (int run = 0; run < 7; ++run) {
            handSort =
                std::min(handSort, korvaneBenchFastest(1, [&] { handSorted = selectionBenchHandSort(bin->versions()); }));
            // The result is kept to be compared with the hand-sorted list. That comparison goes by
            // object and position, and an empty optional counts as different; it is printed but
            // does not affect the exit code.
            warm = std::min(warm, korvaneBenchFastest(1, [&] {
                                again = KXVersionListing::listVersions(bin, false, nullptr, selectionBenchSort());
                            }));
        }
        std::printf("re-listing: hand %.1f ms, model %.1f ms, same order %s\n", handSort * 1e3, warm * 1e3,
                    again == handSorted ? "yes" : "no");
        ok &= korvaneBenchGoal("re-listing / bare loop and stable_sort", warm / handSort, "<=", 2.0, "x");
    }
    if (runs("search")) {
        // 3. A search keystroke with the selection cascade: 1,000 selected versions (all holding the
        // text) mapped onto the new listing.
        const auto controller = std::make_shared<KXSelectionController>(context);
        controller->initSingleton();
        // Sort order and folder are set before any timing, so that a keystroke measures the change
        // of the search text and what follows from it.
        controller->sortVersionsWithSortDescriptors({KPSortDescriptor(QStringLiteral("videoClip.shootingDate"), false)});
        controller->setCurrentFolder(bin);
        QList<KXVersionRef> selected;
        // Takes the first 1,000 matches in listing order. One clip in five has the lens, so the
        // 10,000 candidates are more than enough to reach the limit.
        for (qsizetype i = 0; i < all.size() && selected.size() < kSelectionBenchSelected; ++i)
            if (std::dynamic_pointer_cast<KXVideoVersion>(all[i])->videoClip()->lens().startsWith(QLatin1String("zeiss")))
                selected.append(all[i]);
        const QString text = QStringLiteral("zeiss");
        double keystroke = 1e9, handSearch = 1e9;
        qsizetype kept = 0, handKept = 0;
        bool selectionKept = true;
        for (int run = 0; run < 7; ++run) {
            // Puts the controller back to the full listing with the selection set, outside the
            // timing. Without it the text would already be in place from the second run on, and
            // there would be no change to measure. The search is cleared first so that the
            // selection is made in the unfiltered listing.
            controller->setSearchString(QString());
            controller->setSelectedVersions(selected);
            keystroke = std::min(keystroke, korvaneBenchFastest(1, [&] { controller->setSearchString(text); }));
            kept = controller->versions()->size();
            // Stays false once a run has lost part of the selection. It compares sizes, which is
            // enough to notice a version that was dropped.
            selectionKept = selectionKept && controller->selectedVersions()->size() == selected.size();
            handSearch = std::min(handSearch, korvaneBenchFastest(1, [&] {
                                      handKept = selectionBenchHandSearch(bin->versions(), text, selected);
                                  }));
        }
        std::printf("search keystroke: %lld kept (hand %lld with the mapped selection), selection kept %s; hand %.1f ms, "
                    "model %.1f ms\n",
                    static_cast<long long>(kept), static_cast<long long>(handKept), selectionKept ? "yes" : "no",
                    handSearch * 1e3, keystroke * 1e3);
        ok &= korvaneBenchGoal("search keystroke with the cascade / hand loop", keystroke / handSearch, "<=", 3.0, "x");
    }
    if (runs("today")) {
        // 4. "Registered today" over the project's 50,000 versions, against a bare loop over the
        // same range.
        const KXFolderRef smart = selectionBenchFolder(context.get(), QStringLiteral("Today"));
        const KXFolderRef project = bin->projectFolder();
        // The result is dropped on purpose: this call lets any loading of the project's versions
        // happen before the timed loops, which ask for them again.
        project->versions();
        qsizetype today = 0;
        const QDateTime start = now.date().startOfDay();
        // The start of the next calendar day rather than 24 hours later, so days with a clock
        // change get their true length. The range is half open: midnight today counts, midnight
        // tomorrow does not.
        const QDateTime end = now.date().addDays(1).startOfDay();
        qsizetype handToday = 0;
        const auto hand = [&] {
            QList<KXVersionRef> kept;
            for (const KXVersionRef& version : project->versions()) {
                const auto video = std::dynamic_pointer_cast<KXVideoVersion>(version);
                const KXVideoClipRef clip = video ? video->videoClip() : nullptr;
                const QDateTime created = clip ? clip->creationDate() : QDateTime();
                // An invalid date stands for a version without a clip or a clip without a creation
                // date, and is left out. With the filled library the loop keeps 5,000 versions.
                if (created.isValid() && created >= start && created < end)
                    kept.append(version);
            }
            handToday = kept.size();
        };
        double rule = 1e9, handRule = 1e9;
        for (int run = 0; run < 7; ++run) {
            // Asks the smart folder for its versions anew in each run; the count is printed next
            // to the hand loop's so that the two can be compared by eye, while the goal looks at
            // the times alone.
            rule = std::min(rule, korvaneBenchFastest(1, [&] { today = smart->smartFolderInfo()->versions().size(); }));
            handRule = std::min(handRule, korvaneBenchFastest(1, hand));
        }
        std::printf("registered today: %lld versions (hand %lld); hand %.1f ms, model %.1f ms\n",
                    static_cast<long long>(today), static_cast<long long>(handToday), handRule * 1e3, rule * 1e3);
        ok &= korvaneBenchGoal("registered today / bare loop", rule / handRule, "<=", 3.0, "x");
    }

    QDir(folder).removeRecursively();
    return ok ? 0 : 1;
}
