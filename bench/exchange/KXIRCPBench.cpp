// The IRCP export: the writer over 5,000 versions against a hand-written loop that fetches the
// same versions and media files by permanent identifier, reads the same values, escapes them and
// appends them in template order; and the installation of 100 look LUTs (33-point ".cube" files
// in zip archives) against `unzip -p` of the same archives into the same folder plus the ".cube"
// reader on each.
#include "app/exchange/formats/KXExchangeText.h"
#include "app/exchange/formats/KXIRCPExporter.h"
#include "app/exchange/formats/KXLookLUTInstaller.h"
#include "bench/KorvaneBenchGoal.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "grading/model/formats/lut/KGIridasCubeLUT.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "platform/core/KPFolders.h"
#include "platform/store/KPManagedObjectModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>

namespace {

// Both counts are also spelled out in the labels passed to korvaneBenchGoal (5,000 versions, 100
// look LUTs), so a change here needs the same change there.
constexpr int kIRCPBenchVersions = 5000;
constexpr int kIRCPBenchLUTs = 100;

// The same values as the writer, escaped, in template order.
qsizetype kxBenchHandWrittenIRCP(KDManagedObjectContext& context, const QList<KPManagedObjectID>& versionIDs,
                                 const QList<KPManagedObjectID>& resourceIDs)
{
    QString out;
    const auto add = [&out](const QString& value) { out += KXExchangeText::xmlEscaped(value); };
    // Start of the current version on the timeline, as the sum of the durations before it: clips
    // of 100, 101 and 102 frames start at 0, 100 and 201.
    qint64 position = 0;
    for (qsizetype i = 0; i < versionIDs.size(); ++i) {
        // The casts are unchecked, so versionIDs must hold identifiers of video versions and
        // resourceIDs those of video resources, with entry i of both belonging to the same clip.
        const auto version = std::static_pointer_cast<KXVideoVersion>(context.existingObjectWithPermanentID(versionIDs[i]));
        const auto resource = std::static_pointer_cast<KXVideoResource>(context.existingObjectWithPermanentID(resourceIDs[i]));
        const KXVideoClipRef clip = version->videoClip();
        const QString path = resource->absolutePath();
        add(clip->timecodeRange()->reelName());
        // Folder and file name go in separately: "/m/R&D Day 1/A000C001.mov" gives "/m/R&D Day 1"
        // and then "A000C001.mov".
        add(path.section(QLatin1Char('/'), 0, -2));
        add(path.section(QLatin1Char('/'), -1));
        add(QString::number(position));
        add(QString::number(version->inPoint().value_or(0)));
        // The last frame counted from zero, so a duration of 100 gives 99. The position below
        // advances by the full 100.
        add(QString::number(clip->duration().value_or(0) - 1));
        if (clip->colorSpace().value_or(0) == 1)
            add(KXIRCPExporter::lumbrelLUTName);
        position += clip->duration().value_or(0);
    }
    return out.size();
}

// Returns false when the writer reports a failure or when it takes more than 1.5 times as long as
// the hand-written loop. The store lives in folderPath, which the caller creates and removes.
bool kxBenchIRCPWriter(const QString& folderPath)
{
    KDModelManager manager(QDir(folderPath).filePath(QStringLiteral("IRCP.kxdb")),
                           KPManagedObjectModel::installedModelFilePaths().last());
    KDManagedObjectContextRef context = manager.registerNewManagedObjectContextWithName(QStringLiteral("main"));
    // A borrowed pointer: context holds the reference and has to stay in scope as long as main is
    // used.
    KDManagedObjectContext* main = context.get();
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(main, QStringLiteral("Feature"));
    // The ampersands in this name, the reel names and the relative paths give the XML escaping
    // real work on both sides.
    const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(main, project, QStringLiteral("Day 1 & 2"));
    auto volume = std::dynamic_pointer_cast<KXVolume>(main->insertNewObjectForEntityForName(QStringLiteral("Volume")));
    volume->setLabel(QStringLiteral("SHUTTLE A"));
    volume->setMountPath(folderPath);
    QList<KPManagedObjectID> versionIDs;
    QList<KPManagedObjectID> resourceIDs;
    QList<KPManagedObjectRef> versions;
    QList<KPManagedObjectRef> resources;
    for (int i = 0; i < kIRCPBenchVersions; ++i) {
        auto clip =
            std::dynamic_pointer_cast<KXVideoClip>(main->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        // Clip 1234 becomes "A012C034": hundreds and remainder, each padded to three digits. The
        // reel name below takes the hundreds without padding, "A12 & B".
        clip->setName(QStringLiteral("A%1C%2").arg(i / 100, 3, 10, QLatin1Char('0')).arg(i % 100, 3, 10, QLatin1Char('0')));
        clip->setFps(25.0);
        // Durations run from 100 to 149 and repeat every 50 clips, so the running position is not
        // a plain multiple of the index.
        clip->setDuration(100 + i % 50);
        // Alternates 0 and 1, so half of the versions take the branch that adds the LUT name.
        clip->setColorSpace(i % 2);
        auto range = std::dynamic_pointer_cast<KXTimecodeRange>(
            main->insertNewObjectForEntityForName(QStringLiteral("TimecodeRange")));
        range->setReelName(QStringLiteral("A%1 & B").arg(i / 100));
        clip->setTimecodeRange(range);
        auto resource = std::dynamic_pointer_cast<KXVideoResource>(
            main->insertNewObjectForEntityForName(QStringLiteral("VideoResource")));
        resource->setResourceType(1);
        resource->setVolume(volume);
        resource->setRelativePath(QStringLiteral("/R&D Day 1/%1.mov").arg(clip->name()));
        resource->setOwner(clip);
        versions.append(XMManagedObjectContext::insertNewVersionWithResourceOwner(main, clip, bin->mediaBinInfo()));
        resources.append(resource);
    }
    main->save();
    // The two lists are filled in step, because the loop and the writer are both handed them as
    // pairs by index.
    for (qsizetype i = 0; i < versions.size(); ++i) {
        versionIDs.append(KUManagedObjectCopying::permanentObjectID(versions[i]));
        resourceIDs.append(KUManagedObjectCopying::permanentObjectID(resources[i]));
    }
    const KPManagedObjectID binID = KUManagedObjectCopying::permanentObjectID(bin);
    const QVariantMap options{{QStringLiteral("includeLumbrel"), true}, {QStringLiteral("includeCinestyle"), true}};
    KXIRCPExporter exporter;
    exporter.setManagedObjectContext(main);
    // Both sides run once untimed first, so that neither is charged alone for first-use work in
    // the context. The writer's run is also where its success is checked; the timed runs below
    // ignore the result.
    kxBenchHandWrittenIRCP(*main, versionIDs, resourceIDs);
    if (!exporter.ircpXmlForVideoVersionIDs(versionIDs, resourceIDs, binID, options)) {
        std::printf("IRCP writer failed: %s\n", qPrintable(exporter.lastErrorMessage()));
        return false;
    }
    const double hand = korvaneBenchFastest(3, [&] { kxBenchHandWrittenIRCP(*main, versionIDs, resourceIDs); });
    const double writer =
        korvaneBenchFastest(3, [&] { exporter.ircpXmlForVideoVersionIDs(versionIDs, resourceIDs, binID, options); });
    // The measured times are in seconds, hence the factor of 1000 for milliseconds.
    std::printf("IRCP: hand-written %.1f ms, writer %.1f ms\n", hand * 1000, writer * 1000);
    return korvaneBenchGoal("IRCP of 5,000 versions vs hand-written loop", writer / hand, "<=", 1.5, "x");
}

// 100 archives, each of one 33-point LUT, made once by python's zipfile into the folder.
bool kxBenchMakeArchives(const QString& folder)
{
    // The table has 33 × 33 × 33 = 35,937 lines with red changing fastest, and dividing by 32
    // makes each axis run from 0 to 1. Each output equals its input. The folder arrives as
    // sys.argv[1] and the number of archives as sys.argv[2].
    const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "n = 33\n"
        "cube = 'LUT_3D_SIZE 33\\n' + ''.join('%.6f %.6f %.6f\\n' % (r / 32, g / 32, b / 32)"
        " for b in range(n) for g in range(n) for r in range(n))\n"
        "for i in range(int(sys.argv[2])):\n"
        "    with zipfile.ZipFile('%s/Look_%03d.cube.zip' % (sys.argv[1], i), 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "        z.writestr('Look_%03d.cube' % i, cube)\n");
    QProcess python;
    // The arguments go to python as a list without a shell, so neither the script nor the folder
    // path needs quoting.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, folder, QString::number(kIRCPBenchLUTs)});
    // Gives python five minutes. A failed start or a timeout makes the wait return false, and an
    // exception in the script gives a non-zero exit code.
    return python.waitForFinished(300000) && python.exitCode() == 0;
}

// A missing unzip counts as a pass, since there is nothing to compare with. Archives that cannot
// be made, a LUT that is not read or installed, and a ratio above 1.5 each count as a failure.
bool kxBenchLUTInstallation(const QString& folderPath)
{
    if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty()) {
        std::printf("look LUT installation: unzip is not installed, not measured\n");
        return true;
    }
    const QString archives = QDir(folderPath).filePath(QStringLiteral("archives"));
    const QString luts = QDir(folderPath).filePath(QStringLiteral("LUTs"));
    QDir().mkpath(archives);
    if (!kxBenchMakeArchives(archives)) {
        std::printf("look LUT installation: the archives could not be made\n");
        return false;
    }
    // Has to give the same names as the "%03d" in the python script: 7 becomes "Look_007.cube" in
    // both.
    const auto name = [](int i) { return QStringLiteral("Look_%1.cube").arg(i, 3, 10, QLatin1Char('0')); };
    // Each run starts from the archives in the LUT folder and no LUT there.
    const auto prepare = [&] {
        // Removing the whole folder also drops the LUTs of the previous run, and QFile::copy would
        // refuse to overwrite archives that were still there.
        QDir(luts).removeRecursively();
        QDir().mkpath(luts);
        for (int i = 0; i < kIRCPBenchLUTs; ++i)
            QFile::copy(archives + QLatin1Char('/') + name(i) + QStringLiteral(".zip"),
                        luts + QLatin1Char('/') + name(i) + QStringLiteral(".zip"));
    };
    bool baselineOK = true;
    const double baseline = korvaneBenchFastestPrepared(3, prepare, [&] {
        for (int i = 0; i < kIRCPBenchLUTs; ++i) {
            QProcess unzip;
            // "unzip -p" writes the unpacked entry to standard output, which goes straight into
            // the ".cube" file without passing through this process.
            unzip.setStandardOutputFile(luts + QLatin1Char('/') + name(i));
            unzip.start(QStringLiteral("unzip"),
                        {QStringLiteral("-p"), luts + QLatin1Char('/') + name(i) + QStringLiteral(".zip")});
            // The reader below opens the file that unzip is writing, so the process has to end
            // first.
            unzip.waitForFinished(60000);
            KGIridasCubeLUT lut;
            // The reader stands left of the && so that it runs for each LUT even after a failure.
            // The flag is not reset between runs, so one bad read in any of them fails the
            // benchmark.
            baselineOK = lut.initWithPath(luts + QLatin1Char('/') + name(i)) && baselineOK;
        }
    });
    int installed = 0;
    const double install = korvaneBenchFastestPrepared(3, prepare, [&] {
        // Reset in each run, so the count describes the last run and can be compared with the
        // number of archives.
        installed = 0;
        for (int i = 0; i < kIRCPBenchLUTs; ++i)
            installed += KXLookLUTInstaller::installLUTFromArchive(luts + QLatin1Char('/') + name(i) + QStringLiteral(".zip"),
                                                                   luts + QLatin1Char('/') + name(i), false,
                                                                   nullptr) == KXLookLUTInstaller::Outcome::Installed
                             ? 1
                             : 0;
    });
    std::printf("look LUTs: unzip -p and reader %.1f ms, installation %.1f ms (%d installed)\n", baseline * 1000,
                install * 1000, installed);
    // Checked before the ratio, because a run that skipped some of the LUTs would look faster than
    // it is.
    if (!baselineOK || installed != kIRCPBenchLUTs) {
        std::printf("look LUT installation: not every LUT was read or installed\n");
        return false;
    }
    return korvaneBenchGoal("installing 100 look LUTs vs unzip -p and the .cube reader", install / baseline, "<=", 1.5, "x");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QString folderPath = KPFolders::makeTemporaryFolder(QStringLiteral("ircpbench"));
    bool holds = kxBenchIRCPWriter(folderPath);
    // The call stands before "&& holds" so that the LUT part is measured even when the IRCP part
    // has missed its goal.
    holds = kxBenchLUTInstallation(folderPath) && holds;
    // The model manager was local to kxBenchIRCPWriter and is gone by now, so the store file can
    // be removed with the rest.
    QDir(folderPath).removeRecursively();
    return holds ? 0 : 1;
}
