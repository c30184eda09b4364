// The project overview's refresh of a folder of 20,000 clip versions (session reset, the four
// figure panes with their bars) against the folder's four statistics attributes computed alone
// after the same reset; rounds alternate, the fastest counts.
#include "bench/KorvaneBenchGoal.h"
#include "bench/info/KXInfoBenchHome.h"

#include "app/browser/KXMainBrowserStatisticsViewController.h"
#include "app/info/KXGeneralStatisticsViewController.h"
#include "app/info/KXMainProjectOverviewController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXUserInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/tests/KXModelTestSupport.h"
#include "reports/attributes/KXFolderAttributes.h"
#include "reports/session/KXReportSession.h"
#include "shared/library/KXSelectionController.h"

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>

namespace {
constexpr int kOverviewBenchVersions = 20000;
constexpr int kOverviewBenchRounds = 5;
} // namespace

// Fills one bin, points a selection at it and times both sides on that selection and the one
// shared report session, so they count the same clips. The exit code is 3 when the results look
// wrong and 0 once the ratio has been reported.
int main(int argc, char** argv)
{
    QTemporaryDir home;
    kxInfoBenchHome(home);
    QApplication app(argc, argv);
    KXLibraryFixture library;
    KDManagedObjectContext* c = library.context.get();
    const KXFolderRef bin = kxInfoBenchBin(c);
    for (int i = 0; i < kOverviewBenchVersions; ++i) {
        auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        clip->setDuration(250);
        clip->setFps(25);
        auto info = library.insert<KXUserInfo>(QStringLiteral("UserInfo"));
        // The three cycles have different lengths, so flag, label and rating mix across the clips.
        // Labels run from 0 to 7 and ratings from 0 to 5; clip 14, for instance, is flagged and
        // has label 6 and rating 2.
        info->setFlag(i % 7 == 0);
        info->setLabel(i % 8);
        info->setRating(i % 6);
        clip->setUserInfo(info);
        // The bound is inclusive, so clip i gets 1 + i % 3 files: clip 3 has one, clip 4 two and
        // clip 5 three. Over the whole bin that makes 39,999 files, which keeps the number of
        // files apart from the number of versions.
        for (int copy = 0; copy <= i % 3; ++copy) {
            auto file = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
            file->setFileSize(1'000'000 + i);
            clip->addResourcesObject(file);
        }
        // Every version goes into the same bin, which becomes the current folder below. That is
        // why the clip count at the end can be compared with the constant.
        XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, bin->mediaBinInfo());
    }
    c->save();
    auto selection = std::make_shared<KXSelectionController>(library.context);
    selection->initSingleton();
    selection->setCurrentFolder(bin);
    KXMainBrowserStatisticsViewController statistics(selection);
    KXMainProjectOverviewController* overview = statistics.projectOverviewController();
    // Outside a centre browser: the panes without the tab observation.
    overview->awakeFromNib(nullptr, nullptr);
    KXReportSession& session = KXReportSession::sharedSession();

    // Both minimums start far above a real time in seconds, so the first round replaces them.
    double overviewFastest = 1e9;
    double attributesFastest = 1e9;
    qsizetype rows = 0;
    for (int r = 0; r < kOverviewBenchRounds; ++r) {
        // Each call times a single run and the outer loop takes the minimum. Asking the helper for
        // all five runs at once would finish one side before the other began, and a slow phase of
        // the machine could then hit one side alone.
        overviewFastest = std::min(overviewFastest, korvaneBenchFastest(1, [&] { overview->updateView(); }));
        attributesFastest = std::min(attributesFastest, korvaneBenchFastest(1, [&] {
                                         // The session gets the selection's residuals setting and
                                         // is reset inside the timed part, before the first
                                         // attribute is read, so the cost of the reset counts on
                                         // this side too.
                                         session.setShowResiduals(!selection->isHidingResiduals());
                                         session.reset();
                                         // Cleared on each run, so that rows ends up as the count
                                         // of one pass over the four keys and not the sum of five.
                                         rows = 0;
                                         for (const char* key : {"labelStats", "ratingStats", "backupStats", "statistics"})
                                             rows += KXFolderAttributes::statisticsBlock(*bin, QString::fromLatin1(key))
                                                         .value(QStringLiteral("stat"))
                                                         .toList()
                                                         .size();
                                     }));
    }
    const auto* general = statistics.generalStatisticsViewController();
    // Guards against timing empty work: the overview must be showing folder statistics, its
    // general pane must have counted all 20,000 clips, and the four attributes must have produced
    // at least one row between them.
    if (!overview->showsFolderStatistics() || general->countOfClips().toLongLong() != kOverviewBenchVersions || rows == 0)
        return 3;
    std::printf("overview %.4f s, four attributes %.4f s (%d versions, fastest of %d)\n", overviewFastest, attributesFastest,
                kOverviewBenchVersions, kOverviewBenchRounds);
    // The goal is a ratio of two times from the same process, so it depends less on the speed of
    // the machine than a limit in seconds would. A value of 1.0 means that the panes cost nothing
    // beyond the attributes.
    korvaneBenchGoal("overview refresh of 20,000 versions against the attributes", overviewFastest / attributesFastest,
                     "<=", 1.5, "x");
    return 0;
}
