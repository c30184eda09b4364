// The folder tree's versions and derived sets over a large library, each against a hand-written
// loop over the same objects in the same run; and 2,000 movie clips inserted and saved in one
// transaction against prepared INSERTs of the rows that save wrote.
#include "bench/KorvaneBenchGoal.h"
#include "bench/model/KXModelBenchRows.h"

#include "datastore/KDModelManager.h"
#include "jobs/registration/KXManagedObjectContextClips.h"
#include "mediafiles/XBMovieClip.h"
#include "mediafiles/XBQTMovieHeaderInfo.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/store/KPManagedObjectModel.h"

#include "model/KXVideoResource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <fcntl.h>
#include <sys/stat.h>
#include <QHash>
#include <QSet>
#include <sqlite3.h>
#include <vector>

namespace {

// Three nested loops use this fan, so the tree has 10 x 10 x 10 = 1,000 inner folders and as many
// bins. With the root, 10 projects and 100 outer folders that makes 2,111 folders in all.
constexpr int kFolderBenchFan = 10;           // projects, folders per project, folders per folder
constexpr int kFolderBenchVersionsPerBin = 100; // 1,000 bins of 100 versions
// Must not exceed the versions per bin if each clip is to own a version. With 100 versions over 10
// clips, each clip owns 10, and the tree holds 10,000 clips.
constexpr int kFolderBenchClipsPerBin = 10;

// Keeps references to the folders built, so the measurements need no lookup. The bins list is a
// subset of the list of all folders, which holds each parent before its children.
struct KXFolderBenchTree
{
    KXFolderRef root;
    QList<KXFolderRef> bins;
    QList<KXFolderRef> all;
};

// A null parent makes a folder without a parent, which is how both benches make their projects
// root. The folder is only inserted here; saving is left to the caller.
KXFolderRef folderBenchFolder(KDManagedObjectContext* context, const KXFolderRef& parent, qint64 type)
{
    auto folder = std::dynamic_pointer_cast<KXFolder>(context->insertNewObjectForEntityForName(QStringLiteral("Folder")));
    folder->setFolderType(type);
    folder->setParent(parent);
    return folder;
}

// Projects root, 10 projects, 10 folders each, 10 folders in each, one media bin in each of these:
// 1,000 bins five levels deep.
KXFolderBenchTree folderBenchBuild(KDManagedObjectContext* context)
{
    KXFolderBenchTree tree;
    tree.root = folderBenchFolder(context, nullptr, KXFolderTypeProjectsRoot);
    tree.all.append(tree.root);
    for (int p = 0; p < kFolderBenchFan; ++p) {
        const KXFolderRef project = folderBenchFolder(context, tree.root, KXFolderTypeProject);
        tree.all.append(project);
        for (int f = 0; f < kFolderBenchFan; ++f) {
            const KXFolderRef outer = folderBenchFolder(context, project, KXFolderTypeSimpleFolder);
            tree.all.append(outer);
            for (int g = 0; g < kFolderBenchFan; ++g) {
                const KXFolderRef inner = folderBenchFolder(context, outer, KXFolderTypeSimpleFolder);
                tree.all.append(inner);
                const KXFolderRef bin = folderBenchFolder(context, inner, KXFolderTypeMediaBin);
                // The bin gets its info object before the versions are built, because the versions
                // are assigned through mediaBinInfo() at the end of this pass.
                bin->setMediaBinInfo(std::dynamic_pointer_cast<KXMediaBinInfo>(
                    context->insertNewObjectForEntityForName(QStringLiteral("MediaBinInfo"))));
                tree.all.append(bin);
                tree.bins.append(bin);
                QList<KXVideoClipRef> clips;
                for (int c = 0; c < kFolderBenchClipsPerBin; ++c)
                    clips.append(std::dynamic_pointer_cast<KXVideoClip>(
                        context->insertNewObjectForEntityForName(QStringLiteral("VideoClip"))));
                QList<KXVersionRef> versions;
                for (int v = 0; v < kFolderBenchVersionsPerBin; ++v) {
                    auto version = std::dynamic_pointer_cast<KXVersion>(
                        context->insertNewObjectForEntityForName(QStringLiteral("VideoVersion")));
                    // Spreads the versions over the clips in turn: versions 0, 10, 20 up to 90 go
                    // to clip 0. The root's clip set is therefore ten times smaller than its
                    // version set, and deriving it has to remove duplicates.
                    version->setOwner(clips[v % kFolderBenchClipsPerBin]);
                    versions.append(version);
                }
                // The versions are handed over as one complete list rather than added one at a
                // time.
                bin->mediaBinInfo()->setVersions(versions);
            }
        }
    }
    return tree;
}

// The hand-written union: every bin's versions into one hash set, by recursion over children.
void folderBenchHandUnion(const KXFolderRef& folder, QSet<const KXVersion*>& out)
{
    // Folders without media bin info add nothing themselves but are still descended into. Pointers
    // are hashed, so a version reached twice would count once. The recursion is five calls deep at
    // a bin: root, project, outer, inner, bin.
    if (const KXMediaBinInfoRef bin = folder->mediaBinInfo())
        for (const KXVersionRef& version : bin->versions())
            out.insert(version.get());
    for (const KXFolderRef& child : folder->children())
        folderBenchHandUnion(child, out);
}

// Invalidates at the 1,000 bins only, while the timed read is on the root. The first build figure
// therefore depends on a bin's invalidation reaching its ancestors.
void folderBenchDropCaches(const KXFolderBenchTree& tree)
{
    for (const KXFolderRef& bin : tree.bins)
        bin->invalidateCachedVersions();
}

constexpr int kFolderBenchMovies = 2000;

// A QuickTime movie whose header information is what the metadata service reports for a small
// camera file, so that the clip insert gets a full header without the service.
class FolderBenchMovie : public XBMovieClip
{
protected:
    // Except for the file name the header is constant, so all the movies cost the insert the same
    // work. The duration of one frame agrees with the movie that ffmpeg is asked to make.
    void createHeaderInfo() override
    {
        // Takes the text after the last slash, so a path ending in CARD/A001C0007_240101_R1AB.mov
        // gives A001C0007_240101_R1AB.mov.
        const QString name = path().section(QLatin1Char('/'), -1);
        setHeaderInfo(XBHeaderInfo::headerInfoWithDictionary<XBQTMovieHeaderInfo>({
            {QStringLiteral("QTWidth"), 1920},
            {QStringLiteral("QTHeight"), 1080},
            {QStringLiteral("QTMediaFPS"), 23.976},
            {QStringLiteral("QTSourceTimecodeStart"), QStringLiteral("01:00:00:00")},
            {QStringLiteral("QTSourceTimecodeDropFlag"), QStringLiteral("nondrop")},
            {QStringLiteral("QTSourceTimecodeFramerate"), 24},
            {QStringLiteral("QTSourceReel"), QStringLiteral("A001")},
            {QStringLiteral("QTDurationFrames"), 1},
            {QStringLiteral("QTCodec4Char"), QStringLiteral("jpeg")},
            {QStringLiteral("QTCodecName"), QStringLiteral("Photo - JPEG")},
            {QStringLiteral("QTFileName"), name},
            {QStringLiteral("QTHasAudio"), false},
        }));
    }
};

// The movies of one card: a one-frame movie made once by ffmpeg (a few bytes where it is
// missing; the insert reads only the file's size and birth time), copied under camera names.
std::vector<std::shared_ptr<FolderBenchMovie>> folderBenchMovies(const QString& folder)
{
    const QString card = QDir(folder).filePath(QStringLiteral("CARD"));
    QDir().mkpath(card);
    const QString fixture = QDir(folder).filePath(QStringLiteral("fixture.mov"));
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    // The exit code is not used: the existence check below covers both a missing ffmpeg and a run
    // that left no file. The -y option keeps ffmpeg from stopping to ask about overwriting.
    if (!ffmpeg.isEmpty())
        QProcess::execute(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                                   QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=c=gray:s=32x32:r=24"),
                                   QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-c:v"),
                                   QStringLiteral("mjpeg"), QStringLiteral("-f"), QStringLiteral("mov"), fixture});
    if (!QFile::exists(fixture)) {
        QFile file(fixture);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(1024, 'm'));
    }
    std::vector<std::shared_ptr<FolderBenchMovie>> movies;
    for (int i = 1; i <= kFolderBenchMovies; ++i) {
        // The number is padded to four digits, so clip 7 becomes A001C0007_240101_R1AB.mov.
        // Counting to 2,000 stays within four digits, and each name is different.
        const QString path = QDir(card).filePath(QStringLiteral("A001C%1_240101_R1AB.mov").arg(i, 4, 10, QLatin1Char('0')));
        QFile::copy(fixture, path);
        // A file that yields no movie object is left out, so the result can be shorter than 2,000.
        // The clip count check in main then fails the bench.
        if (auto movie = XBFile::fileWithPath<FolderBenchMovie>(path)) {
            movie->setImportPluginIdentifier(QStringLiteral("com.korvane.importer.quicktime"));
            movies.push_back(movie);
        }
    }
    return movies;
}

struct FolderBenchClipRun
{
    // Covers the whole transaction, from the first clip insert to the end of the save.
    double seconds = 0;
    double saveSeconds = 0; // of which the save
    // Stays false on the early returns, so a library that could not be set up fails the bench.
    bool saved = false;
    // Counts the clips whose version was inserted as well, not the clips alone.
    qsizetype clips = 0;
};

// A new library with its projects root, one project and one media bin, saved (and copied to
// setupCopy when one is asked for); then every movie's clip and its version in the bin, inserted
// and saved in one transaction, which is what is timed.
FolderBenchClipRun folderBenchInsertClips(const QString& libraryPath, const QString& model,
                                          const std::vector<std::shared_ptr<FolderBenchMovie>>& movies,
                                          const QString& setupCopy, QHash<QString, sqlite3_int64>* marks)
{
    // Each run starts from an empty library. The file has to go before the manager opens the path.
    QFile::remove(libraryPath);
    FolderBenchClipRun run;
    // The manager is local, so it is destroyed on return, before main reads the written rows from
    // the file or starts the next run on the same path.
    KDModelManager manager(libraryPath, model);
    KDManagedObjectContextRef context = manager.registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
    folderBenchFolder(context.get(), nullptr, KXFolderTypeProjectsRoot)->setName(QStringLiteral("Projects"));
    if (!context->save())
        return run;
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(context.get(), QStringLiteral("Feature"));
    const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(context.get(), project, QStringLiteral("Day 1"));
    if (!bin || !context->save())
        return run;
    // Taken after the setup is saved and before the first clip, so that rows beyond the marks are
    // the ones written by the clip transaction.
    if (marks)
        *marks = folderBenchRowMarks(libraryPath);
    // The copy is taken at the same point as the marks, which gives the prepared INSERTs the same
    // starting library. QFile::copy does not overwrite, hence the removal first.
    if (!setupCopy.isEmpty()) {
        QFile::remove(setupCopy);
        QFile::copy(libraryPath, setupCopy);
    }
    const KXMediaBinInfoRef binInfo = bin->mediaBinInfo();
    // A run count of one makes the helper a plain stopwatch. Repeating the body here would insert
    // the clips a second time into the same library, so repeats are done by main with a new
    // library.
    run.seconds = korvaneBenchFastest(1, [&] {
        const KDManagedObjectTransactionRef transaction = context->beginTransactionWithName(QStringLiteral("clips"));
        // A movie whose clip cannot be inserted is passed over without a version and does not
        // count.
        for (const auto& movie : movies)
            if (const KXVideoClipRef clip = KorvaneJobs::insertNewVideoClipWithMovie(context.get(), *movie))
                run.clips += XMManagedObjectContext::insertNewVersionWithResourceOwner(context.get(), clip, binInfo) ? 1 : 0;
        // This timer runs inside the outer one, so the save time is a part of the total and must
        // not be added to it.
        run.saveSeconds = korvaneBenchFastest(1, [&] { context->endTransaction(transaction); }); // the save
    });
    // The save happens inside endTransaction, so its success is judged by whether the context
    // still has changes afterwards.
    run.saved = !context->hasChanges();
    return run;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("folderbench"));
    // Results are collected with &=, which evaluates its right side even when the value is already
    // false. One missed goal therefore does not keep the later ones from being measured and
    // printed.
    bool ok = true;
    {
        // The last installed model is used, or a null path when none is installed. The enclosing
        // block makes sure that this manager and its context are gone before the folder is
        // removed.
        const QStringList models = KPManagedObjectModel::installedModelFilePaths();
        KDModelManager manager(QDir(folder).filePath(QStringLiteral("Library.kxdb")), models.isEmpty() ? QString() : models.last());
        KDManagedObjectContextRef context = manager.registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
        const KXFolderBenchTree tree = folderBenchBuild(context.get());

        qsizetype handCount = 0;
        // The set is created inside the timed body, so each run pays for growing it to 100,000
        // entries, as a first build has to.
        const double hand = korvaneBenchFastest(3, [&] {
            QSet<const KXVersion*> out;
            folderBenchHandUnion(tree.root, out);
            handCount = out.size();
        });
        qsizetype modelCount = 0;
        // Starts above any real time, so the first run replaces it.
        double first = 1e9;
        // The loop is written out, with a single timed run per pass, because the caches must be
        // dropped before each build and outside the timing. Three runs inside the helper would
        // read a filled cache twice.
        for (int run = 0; run < 3; ++run) {
            folderBenchDropCaches(tree);
            first = std::min(first, korvaneBenchFastest(1, [&] { modelCount = tree.root->versions().size(); }));
        }
        std::printf("versions: %lld by hand, %lld by the tree; hand union %.1f ms, first build %.1f ms\n",
                    qlonglong(handCount), qlonglong(modelCount), hand * 1e3, first * 1e3);
        // Both ways should find 1,000 x 100 = 100,000 versions. A fast build with the wrong count
        // fails.
        ok &= modelCount == handCount;
        ok &= korvaneBenchGoal("first versions build of the root / hand union", first / hand, "<=", 2.0);

        // One cached read is too short to time alone. Both loops do the same number of reads, so
        // the ratio of their totals is the ratio per read.
        constexpr int kReads = 1000000;
        // The baseline looks the same cached set up in a hash table.
        QHash<const KXFolder*, QList<KXVersionRef>> table{{tree.root.get(), tree.root->versions()}};
        // Collects results from the timed loops and is printed at the end of the block, so the
        // compiler cannot drop the work as unused.
        qsizetype sink = 0;
        // QHash::value returns the list by value, but Qt lists are implicitly shared. A lookup
        // costs a hash and a reference count, not a copy of 100,000 elements.
        const double lookup = korvaneBenchFastest(3, [&] {
            for (int i = 0; i < kReads; ++i)
                sink += table.value(tree.root.get()).size();
        });
        const double cached = korvaneBenchFastest(3, [&] {
            for (int i = 0; i < kReads; ++i)
                sink += tree.root->versions().size();
        });
        ok &= korvaneBenchGoal("cached versions read / hash lookup", cached / lookup, "<=", 2.0);

        // One new version announces versions on exactly the bin's ancestors and the bin.
        int announced = 0;
        std::vector<KPKeyValueObservation> observations;
        // Observes all 2,111 folders and not just the expected five, so that an announcement on an
        // unrelated branch raises the count and shows up.
        for (const KXFolderRef& f : tree.all)
            observations.push_back(kpObserve(f.get(), QStringLiteral("versions"), 0,
                                             [&](const QString&, KPObject*, const KPKeyValueChange&) { ++announced; }));
        tree.root->versions();
        auto added = std::dynamic_pointer_cast<KXVersion>(context->insertNewObjectForEntityForName(QStringLiteral("Version")));
        // The first bin lies under the root, a project, an outer and an inner folder, which makes
        // four ancestors and the bin itself: five announcements.
        added->setMediaBin(tree.bins.first()->mediaBinInfo());
        // The observations end before the count is judged and before the invalidations further
        // down, which are not part of this test.
        observations.clear();
        ok &= korvaneBenchGoal("announcements of one new version (bin and its 4 ancestors)", announced, "<=", 5.0);
        // The goal above is only an upper bound. This check also fails the bench when an
        // announcement is missing: 4 would meet the goal but not this line.
        ok &= announced == 5;

        // The root's clips rebuilt after an invalidation, against a hand loop over the versions.
        const QList<KXVersionRef> versions = tree.root->versions();
        // The version list is fetched before the timing, so only the walk and the hashing are
        // measured. The null check passes over versions without an owner, and the cast keeps
        // owners that are not video clips out.
        const double handClips = korvaneBenchFastest(3, [&] {
            QSet<const KXResourceOwner*> clips;
            for (const KXVersionRef& version : versions)
                if (const KXResourceOwnerRef owner = version->owner(); owner && dynamic_cast<KXVideoClip*>(owner.get()))
                    clips.insert(owner.get());
            sink += clips.size();
        });
        double rebuilt = 1e9;
        for (int run = 0; run < 3; ++run) {
            // Only the videoClips key is invalidated, and before the timer starts, so the figure
            // is for deriving the clips and not for an explicit drop of the versions.
            tree.root->cache()->invalidateCacheForKey(QStringLiteral("videoClips"));
            rebuilt = std::min(rebuilt, korvaneBenchFastest(1, [&] { sink += tree.root->videoClips().size(); }));
        }
        ok &= korvaneBenchGoal("root videoClips rebuild / hand loop", rebuilt / handClips, "<=", 2.0);

        // A sequence resource of 1,000 frames against statx of every frame by hand.
        const QString frames = QDir(folder).filePath(QStringLiteral("SEQ"));
        QDir().mkpath(frames);
        constexpr int kFolderBenchFrames = 1000;
        QStringList framePaths;
        for (int frame = 0; frame < kFolderBenchFrames; ++frame) {
            // Seven padded digits: frame 12 becomes S001_0000012.dpx. The identifier below has to
            // describe the same pattern.
            framePaths.append(QDir(frames).filePath(QStringLiteral("S001_%1.dpx").arg(frame, 7, 10, QLatin1Char('0'))));
            QFile file(framePaths.last());
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray(256, 's'));
        }
        // Names the whole sequence in one path: the range 0-999 and seven # signs for the seven
        // digits. The frame count, the padding and this string must be changed together.
        const QString identifier = QDir(frames).filePath(QStringLiteral("S001_0-999#######.dpx"));
        XMManagedObjectContext::insertNewResourceWithPath(context.get(), identifier, true); // the volume, once
        const double byHand = korvaneBenchFastest(5, [&] {
            for (const QString& path : framePaths) {
                // The struct keyword is required, because the function of the same name hides the
                // type.
                struct statx sx;
                if (statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_SIZE | STATX_BTIME, &sx) == 0)
                    sink += qsizetype(sx.stx_size);
            }
        });
        // Declared outside the timed body so that the resource of the last run can be checked
        // afterwards.
        KXVideoResourceRef sequence;
        const double inserted = korvaneBenchFastest(5, [&] {
            sequence = XMManagedObjectContext::insertNewResourceWithPath(context.get(), identifier, true);
        });
        // The size of a sequence is the sum of its frames: 1,000 x 256 = 256,000 bytes. A missing
        // frame or a null resource fails here.
        ok &= sequence && sequence->fileSize() == 256 * kFolderBenchFrames;
        ok &= korvaneBenchGoal("1,000-frame sequence resource / statx of every frame", inserted / byHand, "<=", 1.2);
        std::printf("(sink %lld)\n", qlonglong(sink));
    }

    // 2,000 movie clips with all their records, versions and resources in one transaction,
    // against prepared INSERTs of the rows that the save wrote, into the library as it was.
    {
        const QStringList models = KPManagedObjectModel::installedModelFilePaths();
        const QString model = models.isEmpty() ? QString() : models.last();
        // The files are made once, outside the timing, and shared by all three runs.
        const auto movies = folderBenchMovies(folder);
        const QString library = QDir(folder).filePath(QStringLiteral("Clips.kxdb"));
        const QString before = QDir(folder).filePath(QStringLiteral("Before.kxdb"));
        const QString raw = QDir(folder).filePath(QStringLiteral("Raw.kxdb"));
        QHash<QString, sqlite3_int64> marks;
        FolderBenchClipRun best = folderBenchInsertClips(library, model, movies, before, &marks);
        // The rows must be read before the next run, which begins by deleting this library.
        const FolderBenchRows rows = folderBenchRowsAfter(library, marks);
        // Two further runs, three in all. They take neither marks nor a copy, since those of the
        // first run serve the whole comparison.
        for (int run = 1; run < 3; ++run) {
            const FolderBenchClipRun again = folderBenchInsertClips(library, model, movies, QString(), nullptr);
            ok &= again.saved && again.clips == best.clips;
            // Both times are taken from the same run, so that the printed save time belongs to the
            // printed total.
            if (again.seconds < best.seconds) {
                best.seconds = again.seconds;
                best.saveSeconds = again.saveSeconds;
            }
        }
        double prepared = 1e9;
        // Each run starts again from the library as it was before the clips. Without the new copy
        // the same rows would be inserted twice and their primary keys would collide.
        for (int run = 0; run < 3; ++run) {
            QFile::remove(raw);
            QFile::copy(before, raw);
            prepared = std::min(prepared, folderBenchPreparedInserts(raw, rows));
        }
        // Counts what the last prepared run added beyond the same marks. The check below needs
        // this to equal the rows of the model's save, or the two times would be for different
        // work.
        QHash<QString, sqlite3_int64> rawMarks = marks;
        const qsizetype rawCount = folderBenchRowsAfter(raw, rawMarks).count();
        std::printf("movie clips: %lld of %d inserted, %lld rows in %lld tables; insert and save %.0f ms (the save %.0f ms), "
                    "prepared INSERTs %.0f ms\n",
                    qlonglong(best.clips), kFolderBenchMovies, qlonglong(rows.count()), qlonglong(rows.tables.size()),
                    best.seconds * 1e3, best.saveSeconds * 1e3, prepared * 1e3);
        // The saved flag and the clip count are those of the first run, as the loop above replaces
        // only the times. The other runs were checked inside it.
        ok &= best.saved && best.clips == kFolderBenchMovies && rawCount == rows.count();
        ok &= korvaneBenchGoal("2,000 movie clips inserted and saved in one transaction / prepared INSERTs",
                               best.seconds / prepared, "<=", 3.0);
    }
    QDir(folder).removeRecursively();
    // A missed goal or failed check gives exit status 1, so a script can tell without reading the
    // output.
    return ok ? 0 : 1;
}
