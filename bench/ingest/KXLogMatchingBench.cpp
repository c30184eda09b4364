// The log imports' matching step against baselines in the same run: a rematch of 4,000 clips
// against 4,000 QTake entries (one match each, 40 duplicate rows) against the same for 2,000, the
// same for MovieSlate timecode matching, and a rematch of 2,000 against building the rows alone.
#include "bench/KorvaneBenchGoal.h"

#include "app/ingest/KXMovieSlateXMLImport.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "inputdevice/formats/logs/KIDMovieSlateXMLFile.h"
#include "inputdevice/formats/logs/KIDQTakeXMLFile.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/ui/KPPresenter.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

namespace {

constexpr int kRounds = 9;

// A library on disk with the given number of clips, and for each clip one QTake entry and one
// MovieSlate entry. The same index i runs through clip, file name and timecode, which fixes who
// matches whom.
struct KXLogMatchingBenchLibrary
{
    explicit KXLogMatchingBenchLibrary(int clips)
    {
        folder = KPFolders::makeTemporaryFolder(QStringLiteral("log-matching-bench"));
        const QStringList models = KPManagedObjectModel::installedModelFilePaths();
        manager = std::make_unique<KDModelManager>(QDir(folder).filePath(QStringLiteral("Library.kxdb")),
                                                   models.isEmpty() ? QString() : models.last());
        context = manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
        KDManagedObjectContext* main = context.get();
        for (int i = 0; i < clips; ++i) {
            auto clip =
                std::dynamic_pointer_cast<KXVideoClip>(main->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
            // 20 pairs share a file name: 40 duplicate rows.
            const int nameIndex = i < 40 && i % 2 == 1 ? i - 1 : i;
            const QString file = QStringLiteral("C%1.mov").arg(nameIndex, 5, 10, QLatin1Char('0'));
            clip->setName(file);
            auto range = std::dynamic_pointer_cast<KXTimecodeRange>(
                main->insertNewObjectForEntityForName(QStringLiteral("TimecodeRange")));
            // Pairs overlap likewise for the timecode rule.
            const qint64 start = qint64(nameIndex) * 1000 + (nameIndex != i ? -5 : 0);
            range->setStartFrame(start);
            range->setEndFrameInclusive(start + 239);
            clip->setTimecodeRange(range);
            auto resource = std::dynamic_pointer_cast<KXVideoResource>(
                main->insertNewObjectForEntityForName(QStringLiteral("VideoResource")));
            // The path ends in the same file name as the clip, so a pair shares it here too.
            resource->setRelativePath(QStringLiteral("/CARD/") + file);
            resource->setOwner(clip);
            clips_.append(clip);
            auto qtake = std::make_shared<KIDQTakeXMLClip>();
            // Entries are numbered by i, not by the shared name. Entry 6 therefore fits both clip
            // 6 and clip 7, while no clip bears the name of entry 7.
            qtake->setGroup(QStringLiteral("fileData"),
                            {{QStringLiteral("filename"), QStringLiteral("C%1.mov").arg(i, 5, 10, QLatin1Char('0'))}});
            qtakeEntries.append(kpObjectValue(qtake));
            auto shot = std::make_shared<KIDMovieSlateXMLClip>();
            // A hundred frames into the slot of clip i. Entry 6 gives 6100, which lies in both
            // clips of its pair; entry 7 gives 7100, which lies in none.
            shot->setValue(QStringLiteral("timecodeInFrame"), qlonglong(i) * 1000 + 100);
            movieSlateEntries.append(kpObjectValue(shot));
        }
    }
    ~KXLogMatchingBenchLibrary()
    {
        // The context is let go before its manager, and both before the folder that holds their
        // library file is deleted.
        context.reset();
        manager.reset();
        QDir(folder).removeRecursively();
    }
    QString folder;
    std::unique_ptr<KDModelManager> manager;
    std::shared_ptr<KDManagedObjectContext> context;
    // The steps take the clips as resource owners, so the list has that type and keeps them in the
    // order of their index.
    QList<KXResourceOwnerRef> clips_;
    QVariantList qtakeEntries;
    QVariantList movieSlateEntries;
};

// The fastest times in seconds for one library size; main() compares them across two sizes.
struct KXLogMatchingFigures
{
    double qtake = 0;
    double movieSlate = 0;
    double rows = 0;
};

// Builds a fresh library for each call, so the two sizes do not share clips or entries. The
// library outlives both steps, because it is declared before them.
KXLogMatchingFigures measure(int clips)
{
    KXLogMatchingBenchLibrary library(clips);
    KXLogMatchingFigures figures;
    auto qtake = KXQTakeXMLMatchingVideoClipWizardStep::create(library.clips_);
    qtake->setMatchCandidates(library.qtakeEntries);
    // The candidates are set once, outside the timing, so that repeated runs measure the matching
    // and not the handing over of the entries.
    figures.qtake = korvaneBenchFastest(kRounds, [&] { qtake->rematch(); });
    // Creates the rows without the matching, as the yardstick for what the matching adds.
    figures.rows = korvaneBenchFastest(kRounds, [&] { qtake->createPlaceholders(); });
    // The timing above ended by creating rows alone, so one more rematch is run to make the
    // printed number of duplicates that of a full match.
    qtake->rematch();
    std::printf("%d clips: QTake rematch %.1f ms (%lld duplicates), rows alone %.1f ms\n", clips, figures.qtake * 1e3,
                static_cast<long long>(qtake->numberOfDuplicatePlaceholders()), figures.rows * 1e3);
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // Switches on one of the three rules and turns the other two off, whatever was stored before,
    // so the time belongs to the timecode rule alone.
    defaults.setBool(true, KXMovieSlateXMLMatchingVideoClipWizardStep::matchByTimecodeKey);
    defaults.setBool(false, KXMovieSlateXMLMatchingVideoClipWizardStep::matchByFileNameKey);
    defaults.setBool(false, KXMovieSlateXMLMatchingVideoClipWizardStep::matchByCreationDateKey);
    auto slate = KXMovieSlateXMLMatchingVideoClipWizardStep::create(library.clips_);
    slate->setMatchCandidates(library.movieSlateEntries);
    figures.movieSlate = korvaneBenchFastest(kRounds, [&] { slate->rematch(); });
    std::printf("%d clips: MovieSlate timecode rematch %.1f ms (%lld duplicates)\n", clips, figures.movieSlate * 1e3,
                static_cast<long long>(slate->numberOfDuplicatePlaceholders()));
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication application(argc, argv);
    KPPresenter::install(std::make_unique<KPScriptedPresenter>());
    const KXLogMatchingFigures small = measure(2000);
    const KXLogMatchingFigures large = measure(4000);
    // Twice the clips and entries should take about twice the time. Comparing each clip with each
    // entry would take about four times as long, so a limit of 2.5 leaves room for noise but
    // catches such growth.
    bool holds = korvaneBenchGoal("QTake rematch 4000 / 2000", large.qtake / small.qtake, "<=", 2.5, "x");
    holds = korvaneBenchGoal("MovieSlate timecode rematch 4000 / 2000", large.movieSlate / small.movieSlate, "<=", 2.5, "x") &&
            holds;
    // Compares with the cost of the rows and not with a fixed time: a rematch may take at most
    // twice as long as creating the same 2,000 rows.
    holds = korvaneBenchGoal("QTake rematch 2000 / rows alone", small.qtake / small.rows, "<=", 2.0, "x") && holds;
    return holds ? 0 : 1;
}
