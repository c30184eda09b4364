// The grade bins over a bin of 2,000 grades, against fetching the same grades with their names and
// thumbnails' paths by hand in the same run: the bin outline's rebuild reads no thumbnail file
// (the pictures load when their rows are drawn).
#include "app/browser/KXGradeBinsGallery.h"
#include "app/playback/KXGradeBinViewController.h"
#include "bench/KorvaneBenchGoal.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "model/KXGradeBinInfo.h"
#include "model/KXManagedObjectContextInserts.h"
#include "platform/ui/KPTreeController.h"
#include "shared/library/KXModelManager.h"
#include "shared/library/KXSelectionController.h"
#include "shared/media/KXGradeThumbnail.h"

#include <QApplication>
#include <QDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr int kGradeBinGrades = 2000;
constexpr int kGradeBinRounds = 7;
} // namespace

int main(int argc, char** argv)
{
    // The library and the user defaults go to a folder of the run, never the user's.
    QByteArray home = QDir::tempPath().toUtf8() + "/korvane-gradebins-bench-XXXXXX";
    if (!mkdtemp(home.data()))
        return 1;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        setenv(name, home.constData(), 1);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    const std::shared_ptr<KXModelManager> manager = KXModelManager::sharedModelManager();
    KDManagedObjectContext* main = manager ? manager->managedObjectContext().get() : nullptr;
    const std::shared_ptr<KXSelectionController> selection = KXSelectionController::sharedController();
    const KXFolderRef project = main ? XMManagedObjectContext::insertNewProjectWithName(main, QStringLiteral("P")) : nullptr;
    if (project) {
        kxInsertSampleGradeFolders(main, project);
        selection->setCurrentProject(project);
    }
    const QList<KXFolderRef> bins = project ? project->subFoldersOfFolderType(KXFolderTypeGradeBin) : QList<KXFolderRef>();
    if (!main || bins.isEmpty() || !bins.first()->gradeBinInfo()) {
        std::printf("no library with a grade bin\n");
        return 1;
    }
    const KXGradeBinInfoRef general = bins.first()->gradeBinInfo();
    for (int i = 0; i < kGradeBinGrades; ++i)
        general->addGradesObject(XMManagedObjectContext::insertNewGradeWithName(
            main, QStringLiteral("Look %1").arg((i * 7919) % kGradeBinGrades), QStringLiteral("AlexaLookGrade")));
    if (!main->save()) {
        std::printf("library not saved\n");
        return 1;
    }
    KXGradeBinViewController browser(selection);
    browser.view()->resize(300, 800);

    // Rounds alternate between the two, so that a busy machine weighs on both alike.
    double opened = 1e9, byHand = 1e9;
    qsizetype listed = 0, paths = 0;
    for (int round = 0; round < kGradeBinRounds; ++round) {
        opened = std::min(opened, korvaneBenchFastest(1, [&] { browser.updateGradeBins(); }));
        listed = browser.gradeBinTreeController().arrangedRoot()->childNodes().first()->childNodes().size();
        byHand = std::min(byHand, korvaneBenchFastest(1, [&] {
                              paths = 0;
                              for (const KXGradeRef& grade : general->grades())
                                  paths += grade->name().size() > 0 && !KXGradeThumbnail::thumbnailPath(*grade).isEmpty();
                          }));
    }
    std::printf("%d grades: the bin outline rebuilt in %.2f ms (%lld rows), the grades with their names and "
                "thumbnails' paths fetched by hand in %.2f ms (%lld)\n",
                kGradeBinGrades, opened * 1e3, qlonglong(listed), byHand * 1e3, qlonglong(paths));
    const bool ok = korvaneBenchGoal("grade bin of 2000 grades opened / grades and thumbnail paths by hand",
                                     opened / std::max(byHand, 1e-9), "<=", 1.5);
    return ok ? 0 : 1;
}
