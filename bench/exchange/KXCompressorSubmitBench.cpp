// A submission of 200 versions from the Export tab to a python3 stub: the longest stall of the
// main thread while it runs (a timer's largest gap), and the whole against a shell loop that
// runs the same stub 200 times with the same arguments.
#include "app/exchange/KXExportCompressorController.h"
#include "app/exchange/KXMainExportViewController.h"
#include "app/wizards/KXWizardsGallery.h"
#include "bench/KorvaneBenchGoal.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPUserDefaults.h"
#include "shared/library/KXSelectionController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Serves as the number of versions made, the passes of the shell loop and the exact number of
// logged runs the result must show.
constexpr int kSubmitBenchVersions = 200;

// Extends the sample bin with 200 clips, each with one media file and one version. Every version
// is in the versions list before finish() is called.
struct KXSubmitBenchBin : KXGallerySampleBin
{
    KXSubmitBenchBin() : KXGallerySampleBin(QStringLiteral("compressor-submit-bench"), "CARD A", "SHUTTLE B")
    {
        const KXVolumeRef volume = volumes[0];
        QDir().mkpath(volume->mountPath() + QStringLiteral("/Day 1"));
        for (int i = 0; i < kSubmitBenchVersions; ++i) {
            // The number is padded to three digits from i + 1, so the names run from A001C001 to
            // A001C200.
            const QString name = QStringLiteral("A001C%1").arg(i + 1, 3, 10, QLatin1Char('0'));
            auto clip = std::dynamic_pointer_cast<KXVideoClip>(insert("VideoClip"));
            clip->setName(name);
            clip->setDuration(48);
            auto resource = std::dynamic_pointer_cast<KXVideoResource>(insert("VideoResource"));
            resource->setResourceType(1);
            resource->setVolume(volume);
            resource->setRelativePath(QStringLiteral("/Day 1/%1.mov").arg(name));
            resource->setOwner(clip);
            // Opening a temporary QFile for writing creates an empty file and closes it again at
            // the end of the statement. The resource's path thus exists on disk, though it holds
            // no video.
            QFile(volume->mountPath() + resource->relativePath()).open(QIODevice::WriteOnly);
            auto version = std::dynamic_pointer_cast<KXVideoVersion>(insert("VideoVersion"));
            version->setCaption(name);
            version->setVideoClip(clip);
            version->setMediaBin(info);
            versions.append(version);
        }
        finish();
    }
};

} // namespace

int main(int argc, char** argv)
{
    // The defaults it writes (the stub as the program) go to a private home, never the user's.
    QTemporaryDir home;
    // Each variable points to a subfolder of the private home named after itself, such as
    // XDG_CONFIG_HOME. This has to happen before the application object and the defaults exist,
    // because paths looked up earlier would lead to the real home.
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, QFile::encodeName(QDir(home.path()).filePath(QString::fromLatin1(variable))));
    // Qt picks its platform plugin when the QApplication is built, so the variable is set before
    // that. With the offscreen plugin the widgets need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QString root = KPFolders::makeTemporaryFolder(QStringLiteral("compressorsubmitbench"));
    const QString log = QDir(root).filePath(QStringLiteral("jobs.jsonl"));
    const QString stub = QDir(root).filePath(QStringLiteral("compressor-stub"));
    QFile stubFile(stub);
    stubFile.open(QIODevice::WriteOnly);
    // A call with "-show" prints one local cluster and leaves before the log is opened. The log
    // therefore gets one line per job run and none for cluster queries, which the run count
    // further down relies on.
    stubFile.write("#!/usr/bin/python3\nimport json, sys\nif '-show' in sys.argv:\n"
                   "    print('<cluster name=\"This Computer\" address=\"127.0.0.1:50000\" kind=\"local\"/>')\n"
                   "    sys.exit(0)\nwith open('" +
                   QFile::encodeName(log) + "', 'a') as log:\n    log.write(json.dumps(sys.argv[1:]) + '\\n')\n");
    stubFile.close();
    QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString presets = QDir(root).filePath(QStringLiteral("presets"));
    QDir().mkpath(presets);
    QFile preset(QDir(presets).filePath(QStringLiteral("hq.setting")));
    preset.open(QIODevice::WriteOnly);
    preset.write("<xmeml><setting name=\"HQ\"><file-extension>mov</file-extension></setting></xmeml>");
    preset.close();
    // The three paths are stored before the tab and its controller are built, so they are in place
    // whenever those read them. The "out" folder is named here but not created.
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    defaults.setString(stub, KXExportCompressorController::CompressorExecutablePathKey);
    defaults.setString(presets, KXExportCompressorController::PresetsFolderPathKey);
    defaults.setString(QDir(root).filePath(QStringLiteral("out")), KXExportCompressorController::DestinationPathKey);

    // The steps follow the order of a user's work: the tab gets the selection and is initialized,
    // the versions are selected, the first preset is dropped, the batch is named and the clusters
    // are updated. A selection without versions gives an empty list, and then nothing is selected.
    KXSubmitBenchBin bin;
    KXMainExportViewController tab;
    tab.setSelectionController(bin.selection);
    tab.initialize();
    KXExportCompressorController* compressor = tab.compressorController();
    for (const KXVideoVersionRef& version : bin.selection->videoVersions().value_or(QList<KXVideoVersionRef>()))
        version->setSelected(true);
    compressor->beginDraggingElement(compressor->presetRoot()->children().value(0));
    compressor->performedDrop();
    compressor->setBatchName(QStringLiteral("Day 1"));
    compressor->updateClusters();

    // The main thread's largest gap between ticks of a 1 ms timer while the submission runs.
    qint64 longestStallMs = 0;
    QElapsedTimer sinceTick;
    // Declared after the two values its handler changes through references, so the timer is
    // destroyed before them.
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestStallMs = std::max(longestStallMs, sinceTick.elapsed());
        sinceTick.restart();
    });
    QElapsedTimer whole;
    whole.start();
    sinceTick.start();
    ticker.start();
    compressor->submit();
    // Records the time spent inside submit() itself, which would be lost if no tick followed.
    // sinceTick isn't restarted here, so the next tick still measures from the last one and
    // includes the whole blocked stretch.
    longestStallMs = std::max(longestStallMs, sinceTick.elapsed());
    compressor->waitForSubmission();
    const double submission = double(whole.elapsed()) / 1000.0;
    // Stopped before the shell loop, whose blocking wait would otherwise count as a stall.
    ticker.stop();

    // The log is read before the shell loop runs, because the loop's stub appends 200 lines of its
    // own to the same file. A log that can't be opened reads as empty and gives 0 runs.
    QFile jobs(log);
    jobs.open(QIODevice::ReadOnly);
    const qsizetype runs = jobs.readAll().count('\n');
    // One fixed argument list serves all passes of the loop. It holds no "-show", so the stub
    // takes its logging branch as it does for a job.
    QStringList quoted;
    for (const QString& argument :
         {QStringLiteral("-jobpath"), QStringLiteral("/media/A/A001C001.mov"), QStringLiteral("-settingpath"), presets,
          QStringLiteral("-destinationpath"), QStringLiteral("/out/A001C001_HQ.mov"), QStringLiteral("-batchname"),
          QStringLiteral("Day 1"), QStringLiteral("-clusterid"), QStringLiteral("127.0.0.1:50000"),
          QStringLiteral("-priority"), QStringLiteral("high"), QStringLiteral("-timeout"), QStringLiteral("1")})
        quoted.append(QLatin1Char('\'') + argument + QLatin1Char('\''));
    const QString loop = QStringLiteral("i=0; while [ $i -lt %1 ]; do '%2' %3 || exit 1; i=$((i+1)); done")
                             .arg(kSubmitBenchVersions)
                             .arg(stub, quoted.join(QLatin1Char(' ')));
    const double shell = korvaneBenchFastest(1, [&] {
        QProcess process;
        process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), loop});
        process.waitForFinished(600000);
    });
    std::printf("submission of %d versions: %.3f s (%lld runs), a shell loop %.3f s, longest main-thread stall %lld ms\n",
                kSubmitBenchVersions, submission, qint64(runs), shell, longestStallMs);
    // The count has to match exactly: 199 or 201 logged runs fail the bench however fast they
    // were.
    bool holds = runs == kSubmitBenchVersions;
    holds &= korvaneBenchGoal("submission main-thread stall", double(longestStallMs), "<=", 50.0, " ms");
    // A submission of 5.5 s against a shell loop of 5.0 s gives 1.1 and stays within 1.2.
    holds &= korvaneBenchGoal("submission / shell loop", submission / shell, "<=", 1.2);
    return holds ? 0 : 1;
}
