// The exchange writers over 5,000 versions against hand-written loops that fetch the same
// records by permanent identifier and read the same values: the FCP 7 XML writer (one pass over
// the template per clip), the ALE writer with every column group (38 values per row through
// the model's key lookup) and the FCP X XML writer (four formats, ten cue points a clip, 500
// distinct grades: the document without template writes, the 500 template writes against the
// same files written with QSaveFile, and grade identity with ten distinct grades against the
// same number of proxy comparisons).
#include "app/exchange/formats/KXALEExporter.h"
#include "app/exchange/formats/KXExchangeText.h"
#include "app/exchange/formats/KXFCP7XMLExporter.h"
#include "app/exchange/formats/KXFCPFilterStringProducers.h"
#include "app/exchange/formats/KXFCPXXMLExporter.h"
#include "bench/KorvaneBenchGoal.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "inputdevice/KIDAlexaFCPXFilterSidecarFile.h"
#include "inputdevice/KIDGradeSynchronizer.h"
#include "jobs/engine/fcpxml/KXFCPXExtensions.h"
#include "jobs/engine/fcpxml/KXFCPXXMLLines.h"
#include "jobs/engine/fcpxml/KXGeneralFCPXXMLExporter.h"
#include "model/KXCuePoint.h"
#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXTimecodeRange.h"
#include "model/KXUserInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/store/KPManagedObjectModel.h"
#include "utilities/colour/KUTriple.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// A multiple of both 500 and 10, so in the grade measurements each of the 500 looks falls on ten
// versions, and each of the ten looks on 500.
constexpr int kExchangeBenchVersions = 5000;

// Keeps the order of ids. The callers depend on that: they pair versions and media files by index
// alone.
QList<KPManagedObjectRef> kxBenchFetch(KDManagedObjectContext& context, const QList<KPManagedObjectID>& ids)
{
    QList<KPManagedObjectRef> objects;
    objects.reserve(ids.size());
    for (const KPManagedObjectID& id : ids)
        objects.append(context.existingObjectWithPermanentID(id));
    return objects;
}

// The versions and media files fetched by permanent identifier, each pair given to write with
// its clip and timecode range and an append that escapes; answers the length of the text.
using KXBenchAppend = std::function<void(const QString&)>;
using KXBenchRow = std::function<void(QString& out, const KXBenchAppend& add, const KXVideoVersion& version,
                                      const KXVideoResource& resource, const KXVideoClip& clip, const KXTimecodeRange& range)>;
qsizetype kxBenchEachVersion(KDManagedObjectContext& context, const QList<KPManagedObjectID>& versionIDs,
                             const QList<KPManagedObjectID>& resourceIDs, const KXBenchRow& write)
{
    // Both fetches lie inside the timed work, as the writers too are handed identifiers and not
    // objects. The two lists must match in length and order, since each index takes one entry from
    // both.
    const QList<KPManagedObjectRef> versions = kxBenchFetch(context, versionIDs);
    const QList<KPManagedObjectRef> resources = kxBenchFetch(context, resourceIDs);
    QString out;
    // Escapes before appending. A row function that already has finished markup writes to out
    // itself, because a second escaping would turn "&amp;" into "&amp;amp;".
    const KXBenchAppend add = [&out](const QString& value) { out += KXExchangeText::xmlEscaped(value); };
    for (qsizetype i = 0; i < versions.size(); ++i) {
        // The static casts check nothing, so versionIDs may hold only video versions and
        // resourceIDs only video resources. The clip and its timecode range are dereferenced
        // without a test; both libraries built in this bench give every clip a range.
        const auto version = std::static_pointer_cast<KXVideoVersion>(versions[i]);
        const auto resource = std::static_pointer_cast<KXVideoResource>(resources[i]);
        const KXVideoClipRef clip = version->videoClip();
        write(out, add, *version, *resource, *clip, *clip->timecodeRange());
    }
    return out.size();
}

// Sorts a copy of the list by frame, with a missing position counted as 0. The sort matters
// because the benches insert their cue points in descending order, for example 10 before 0.
QList<KXCuePointRef> kxBenchSortedCuePoints(const KXVideoClip& clip)
{
    QList<KXCuePointRef> points = clip.cuePoints();
    std::sort(points.begin(), points.end(), [](const KXCuePointRef& a, const KXCuePointRef& b) {
        return a->framePosition().value_or(0) < b->framePosition().value_or(0);
    });
    return points;
}

// The FCP 7 values of a version in template order, escaped and appended.
qsizetype kxBenchHandWrittenFCP(KDManagedObjectContext& context, const QList<KPManagedObjectID>& versionIDs,
                                const QList<KPManagedObjectID>& resourceIDs)
{
    // The order of the calls and the repeated comment follow the template, so this loop reads and
    // escapes the same values as the writer without parsing a template.
    return kxBenchEachVersion(
        context, versionIDs, resourceIDs,
        [](QString& out, const KXBenchAppend& add, const KXVideoVersion& version, const KXVideoResource& resource,
           const KXVideoClip& clip, const KXTimecodeRange& range) {
            add(clip.condensedName());
            add(version.uid());
            add(clip.name());
            add(QString::number(clip.duration().value_or(0)));
            add(QString::number(clip.roundedFps()));
            add(QString::number(range.startFrame().value_or(0)));
            add(range.reelName());
            // Takes the part after the last slash: "/Day 1/A000C000 & take.mov" gives "A000C000 &
            // take.mov", whose ampersand is then escaped.
            add(resource.relativePath().section(QLatin1Char('/'), -1));
            add(QString::fromUtf8(QUrl::fromLocalFile(resource.absolutePath()).toEncoded()));
            // A missing in or out point is written as -1, which can't be mistaken for frame 0.
            add(QString::number(version.inPoint().value_or(-1)));
            add(QString::number(version.outPointInclusive().value_or(-1)));
            add(KXExchangeText::cNumber(clip.fps().value_or(0), 3));
            add(clip.colorSpaceString());
            add(clip.comment());
            add(clip.scene());
            add(clip.take());
            add(clip.comment());
            add(clip.labelString());
            add(clip.ratingString());
            for (const KXCuePointRef& point : kxBenchSortedCuePoints(clip)) {
                add(point->name());
                // Positions are stored from 0 and written from 1, so the cue points at frames 0
                // and 10 come out as 1 and 11.
                add(QString::number(point->framePosition().value_or(0) + 1));
            }
            // The filter text goes to out directly and skips the escaping append. A version
            // without a filter adds an empty string.
            out += KXKorvaneAlexaLumbrelFilterStringProducer().filterStringForVideoVersion(version).value_or(QString());
        });
}

// The 38 ALE values of every row through the key lookup, joined by tabs.
qsizetype kxBenchHandWrittenALE(KDManagedObjectContext& context, const QList<KPManagedObjectID>& versionIDs,
                                const QList<KPManagedObjectID>& resourceIDs, const QStringList& keyPaths)
{
    const QList<KPManagedObjectRef> versions = kxBenchFetch(context, versionIDs);
    const QList<KPManagedObjectRef> resources = kxBenchFetch(context, resourceIDs);
    QString out;
    for (qsizetype i = 0; i < versions.size(); ++i) {
        // The lookup starts from a map with the version and the media file under two names, so a
        // key path reaches either record through its first part.
        const QVariant row = QVariantMap{{QStringLiteral("videoVersion"), kpObjectValue(versions[i])},
                                         {QStringLiteral("videoResource"), kpObjectValue(resources[i])}};
        for (const QString& keyPath : keyPaths) {
            QVariant value;
            // A lookup that throws leaves value invalid, and an invalid QVariant turns into an
            // empty string. The column still gets its tab, so later columns don't shift and one
            // failing key doesn't end the row.
            try {
                value = kpValueForKeyPath(row, keyPath);
            } catch (...) {
            }
            // Each value is followed by a tab, the last one included, so a row of 38 columns holds
            // 38 tabs before its line break.
            out += value.toString() + QLatin1Char('\t');
        }
        out += QLatin1Char('\n');
    }
    return out.size();
}

// The FCP X values of every version in template order, escaped and appended: format, times,
// names, note, file URL, the cue points' times and names, and the fixed effect's line.
qsizetype kxBenchHandWrittenFCPX(KDManagedObjectContext& context, const QList<KPManagedObjectID>& versionIDs,
                                 const QList<KPManagedObjectID>& resourceIDs)
{
    using namespace KXFCPXExtensions;
    // Same frame as the FCP 7 loop: kxBenchEachVersion fetches and pairs the records, and the
    // lambda appends the values of one row.
    return kxBenchEachVersion(context, versionIDs, resourceIDs,
                              [](QString& out, const KXBenchAppend& add, const KXVideoVersion& version,
                                 const KXVideoResource& resource, const KXVideoClip& clip, const KXTimecodeRange& range) {
                                  add(fcpxFormatName(clip));
                                  add(fcpxStartFrame(range));
                                  add(fcpxTcDuration(range));
                                  add(clip.name());
                                  // The note is appended without the escaping step, unlike the
                                  // clip name before it.
                                  out += KXFCPXXMLLines::noteText(version, clip);
                                  add(QUrl::fromLocalFile(resource.absolutePath()).toString(QUrl::FullyEncoded));
                                  for (const KXCuePointRef& point : kxBenchSortedCuePoints(clip)) {
                                      add(fcpxStartFrame(*point));
                                      add(fcpxDuration(*point));
                                      add(point->name());
                                  }
                                  add(QStringLiteral("Alexa Tavrel"));
                              });
}

// The grades of count versions compared as the writer compares them, against a list of distinct
// grades that grows to ten: answers the comparisons made.
qsizetype kxBenchGradeComparisons(const QList<std::shared_ptr<KIDAlexaLookGradeProxy>>& proxies, qsizetype count)
{
    // With ten grades that all differ, the first ten versions cost 0 + 1 + ... + 9 = 45
    // comparisons. After that each round of ten costs 1 + 2 + ... + 10 = 55, so 5,000 versions
    // make 45 + 499 * 55 = 27,490.
    QList<std::shared_ptr<KIDAlexaLookGradeProxy>> seen;
    qsizetype comparisons = 0;
    for (qsizetype i = 0; i < count; ++i) {
        // Goes round the list of proxies by index, so the list mustn't be empty when count is
        // above 0: the remainder would divide by zero.
        const auto& proxy = proxies[i % proxies.size()];
        bool found = false;
        for (const auto& known : std::as_const(seen)) {
            ++comparisons;
            // Saturation is compared besides isEqual, and both must match before two grades count
            // as the same.
            if (known->isEqual(proxy.get()) && known->saturation() == proxy->saturation()) {
                found = true;
                break;
            }
        }
        if (!found)
            seen.append(proxy);
    }
    return comparisons;
}

// The files below folder written again with QSaveFile, each into a fresh folder of its own as
// the templates are: answers the files written.
int kxBenchRewriteTemplates(const QString& folder, const QString& target)
{
    // The reading of the source files is part of the measured time, as is the creation of folders.
    int written = 0;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        QFile in(path);
        in.open(QIODevice::ReadOnly);
        const QByteArray bytes = in.readAll();
        // The path relative to folder is kept below target, so the copy has the same subfolders as
        // the original.
        const QString relative = QDir(folder).relativeFilePath(path);
        const QString copy = QDir(target).filePath(relative);
        // QSaveFile creates its temporary file beside the final one, so the folder has to exist
        // before the file is opened.
        QDir().mkpath(QFileInfo(copy).absolutePath());
        QSaveFile out(copy);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        // Only commit() moves the temporary file to its final name. A failed write or rename makes
        // it answer false, and that file isn't counted.
        written += out.commit() ? 1 : 0;
    }
    return written;
}

// Fastest of runs of what a call does beyond a baseline call (both timed each time).
template <typename Work, typename Base> double kxBenchFastestBeyond(int runs, Work work, Base base)
{
    // The baseline is timed straight after the work in the same run and subtracted there, so both
    // see similar conditions. A run of 0.90 s with a baseline of 0.60 s counts as 0.30 s, and the
    // smallest such difference wins.
    double fastest = 1e30;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        // work gets the number of the run so that it can write to a new place each time; base gets
        // nothing and repeats itself.
        work(run);
        const double whole = double(clock.nsecsElapsed()) / 1e9;
        clock.restart();
        base();
        fastest = std::min(fastest, whole - double(clock.nsecsElapsed()) / 1e9);
    }
    // Noise can make a baseline slower than the work and the difference negative. The floor of one
    // nanosecond keeps the result positive for the ratio built from it.
    return std::max(fastest, 1e-9);
}

// A library file in folderPath with the project "Feature", a bin and the volume "SHUTTLE A" mounted
// at folderPath.
struct KXBenchLibrary
{
    // The initializers depend on each other: the context is registered with the manager, and main
    // is taken from the context. They run in the order in which the members are declared below, so
    // that order must stay. The list of installed models mustn't be empty, as last() is called
    // without a test.
    KXBenchLibrary(const QString& folderPath, const QString& fileName, const QString& binName)
        : manager(QDir(folderPath).filePath(fileName), KPManagedObjectModel::installedModelFilePaths().last()),
          context(manager.registerNewManagedObjectContextWithName(QStringLiteral("main"))), main(context.get())
    {
        const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(main, QStringLiteral("Feature"));
        bin = XMManagedObjectContext::insertNewMediaBinWithParent(main, project, binName);
        volume = std::dynamic_pointer_cast<KXVolume>(main->insertNewObjectForEntityForName(QStringLiteral("Volume")));
        volume->setLabel(QStringLiteral("SHUTTLE A"));
        // With the volume mounted at the bench's folder, "/Day 2/x.mov" resolves to a path inside
        // it. No media files are created there; the records alone are enough for the texts.
        volume->setMountPath(folderPath);
    }
    // Members are destroyed from the bottom up, so the volume and the bin are let go before the
    // context, and the context before its manager. main is a plain pointer that doesn't own
    // anything and is valid as long as context holds the object.
    KDModelManager manager;
    KDManagedObjectContextRef context;
    KDManagedObjectContext* main;
    KXFolderRef bin;
    KXVolumeRef volume;
};

// Builds its own library, because its clips differ from those of the FCP 7 and ALE runs. It
// answers true only if all three goals hold: the document, the template writes and the grade
// identity.
bool kxBenchFCPX(const QString& folderPath)
{
    KXBenchLibrary library(folderPath, QStringLiteral("FCPX.kxdb"), QStringLiteral("Day 2"));
    KDManagedObjectContext* main = library.main;
    const KXFolderRef& bin = library.bin;
    const auto& volume = library.volume;
    // 500 distinct grades for the document; the first ten again for grade identity. A grade
    // record belongs to one version: every version has its own, with one of the looks.
    constexpr int distinct = 500;
    QList<KXGradeRef> grades;
    QList<std::shared_ptr<KIDAlexaLookGradeProxy>> proxies;
    // The red and green lights together identify a grade: g = 137 gives 137 % 50 = 37 and 137 / 50
    // = 2, so 0.37 and 0.02. Red has 50 steps and green 10, which makes 500 different pairs.
    for (int g = 0; g < distinct; ++g) {
        auto proxy = std::make_shared<KIDAlexaLookGradeProxy>();
        proxy->setPrinterLights(KURGBTriple::tripleWithRed(float(g % 50) / 100.0f, float(g / 50) / 100.0f, 0.0f));
        proxies.append(proxy);
    }
    // Rate and size vary independently: i % 2 picks the rate and (i / 2) % 2 the width. Versions 0
    // to 3 get 24/1920, 25/1920, 24/3840 and 25/3840, and the pattern repeats, so each of the four
    // formats has 1,250 clips.
    const double rates[] = {24.0, 25.0};
    const int widths[] = {1920, 3840};
    QList<KPManagedObjectRef> versions;
    QList<KPManagedObjectRef> resources;
    for (int i = 0; i < kExchangeBenchVersions; ++i) {
        auto clip =
            std::dynamic_pointer_cast<KXVideoClip>(main->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        // Clip 1234 becomes B012C034 followed by an ampersand and a quoted word, characters that
        // oblige both sides to escape.
        clip->setName(
            QStringLiteral("B%1C%2 & \"take\"").arg(i / 100, 3, 10, QLatin1Char('0')).arg(i % 100, 3, 10, QLatin1Char('0')));
        const double fps = rates[i % 2];
        clip->setFps(fps);
        clip->setPixelWidth(widths[(i / 2) % 2]);
        // The heights follow as 1,080 and 2,160, both exact in integer arithmetic.
        clip->setPixelHeight(widths[(i / 2) % 2] * 9 / 16);
        clip->setDuration(240);
        clip->setColorSpace(1);
        clip->setImportPluginIdentifier(QStringLiteral("com.korvane.importPlugin.generic"));
        auto info = std::dynamic_pointer_cast<KXUserInfo>(main->insertNewObjectForEntityForName(QStringLiteral("UserInfo")));
        info->setComment(QStringLiteral("Focus soft <check> & retake"));
        clip->setUserInfo(info);
        auto range = std::dynamic_pointer_cast<KXTimecodeRange>(
            main->insertNewObjectForEntityForName(QStringLiteral("TimecodeRange")));
        // The ranges follow one another without gap or overlap: clip 1 runs from 86,640 to 86,879.
        // The end is inclusive, so 240 frames end at start + 239, in step with the clip's
        // duration.
        range->setStartFrame(86400 + 240 * i);
        range->setEndFrameInclusive(86400 + 240 * i + 239);
        range->setFps(fps);
        clip->setTimecodeRange(range);
        // The positions fall from 230 to 50 in steps of 20, all inside the 240 frames. Being
        // inserted backwards, they have to be sorted before they can be written in frame order.
        for (int c = 0; c < 10; ++c)
            XMManagedObjectContext::insertNewCuePointWithPosition(main, 230 - 20 * c, clip)
                ->setName(QStringLiteral("Cue %1 & more").arg(c));
        auto resource = std::dynamic_pointer_cast<KXVideoResource>(
            main->insertNewObjectForEntityForName(QStringLiteral("VideoResource")));
        resource->setResourceType(1);
        resource->setVolume(volume);
        resource->setRelativePath(QStringLiteral("/Day 2/%1.mov").arg(clip->name()));
        resource->setOwner(clip);
        const auto version = std::dynamic_pointer_cast<KXVideoVersion>(
            XMManagedObjectContext::insertNewVersionWithResourceOwner(main, clip, bin->mediaBinInfo()));
        // The name repeats every 500 versions while the record is new each time, so ten separate
        // grade records share the name "Look 0".
        grades.append(XMManagedObjectContext::insertNewGradeWithName(main, QStringLiteral("Look %1").arg(i % distinct),
                                                                     QStringLiteral("AlexaLookGrade")));
        version->setVersionGrade(grades.last());
        versions.append(version);
        resources.append(resource);
    }
    // Saved before the permanent identifiers are collected, since the timed fetches look the
    // records up by them.
    main->save();
    // Ten grade records share one proxy here, registered under each record's own uid. The
    // synchronizer is a shared object that outlives this library, which is why the entries are
    // cleared before the function returns.
    for (int i = 0; i < kExchangeBenchVersions; ++i)
        KIDGradeSynchronizer::sharedSynchronizer()->setGradeProxy(proxies[i % distinct], grades[i]->uid());
    QList<KPManagedObjectID> versionIDs;
    QList<KPManagedObjectID> resourceIDs;
    for (qsizetype i = 0; i < versions.size(); ++i) {
        versionIDs.append(KUManagedObjectCopying::permanentObjectID(versions[i]));
        resourceIDs.append(KUManagedObjectCopying::permanentObjectID(resources[i]));
    }
    const KPManagedObjectID binID = KUManagedObjectCopying::permanentObjectID(bin);
    // The first set of options measures the document alone. The graded set adds one key, and both
    // sides of the template measurement use it, so that their difference is the template writing.
    const QVariantMap fixed{{KXFCPXXMLExporterSingleFrameCuePoints, true},
                            {KXFCPXXMLExporterMultiFrameCuePoints, true},
                            {KXFCPXXMLExporterApplyLumbrel, true}};
    QVariantMap graded = fixed;
    graded.insert(KXFCPXXMLExporterApplyTavrel, true);

    bool holds = true;
    KXFCPXXMLExporter writer;
    writer.setManagedObjectContext(main);
    const auto document = [&] { writer.fcpXmlForVideoVersionIDs(versionIDs, resourceIDs, binID, fixed); };
    // One untimed pass of each side loads the records first, so neither timing pays for it.
    kxBenchHandWrittenFCPX(*main, versionIDs, resourceIDs);
    document();
    const double hand = korvaneBenchFastest(3, [&] { kxBenchHandWrittenFCPX(*main, versionIDs, resourceIDs); });
    const double written = korvaneBenchFastest(3, document);
    std::printf("FCP X XML: hand-written %.1f ms, writer %.1f ms\n", hand * 1000, written * 1000);
    // The goal stands on the left of the && so that it is checked and reported even when an
    // earlier one has failed. With the operands swapped, a false holds would skip the call.
    holds = korvaneBenchGoal("FCP X XML of 5,000 versions without template writes vs hand-written loop", written / hand,
                             "<=", 1.5, "x") &&
            holds;

    // The 500 template writes: the graded document into a fresh folder, less the same document
    // whose template writes are refused at once (a file stands where the folder would be), against
    // the same files written again with QSaveFile.
    const QString templates = QDir(folderPath).filePath(QStringLiteral("templates"));
    const QString refused = QDir(folderPath).filePath(QStringLiteral("refused"));
    // The temporary QFile leaves an empty plain file at this path, and no folder can be created
    // where a file stands.
    QFile(refused).open(QIODevice::WriteOnly);
    const double templateWrites = kxBenchFastestBeyond(
        3,
        [&](int run) {
            // The runs write to "templates0", "templates1" and "templates2", so none of them finds
            // files from the one before. The first folder is read again below as the source for
            // the copies.
            writer.setClipGradeTemplatesPath(templates + QString::number(run));
            writer.fcpXmlForVideoVersionIDs(versionIDs, resourceIDs, binID, graded);
        },
        [&] {
            writer.setClipGradeTemplatesPath(refused);
            writer.fcpXmlForVideoVersionIDs(versionIDs, resourceIDs, binID, graded);
        });
    // The count is taken from the first run's folder and appears only in the printed line; no goal
    // depends on it.
    int files = 0;
    for (QDirIterator it(templates + QStringLiteral("0"), QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++files;
    const double rewrites = korvaneBenchFastest(3, [&] {
        // Static, so the number goes on rising from pass to pass and each pass copies into a new
        // folder. A repeated pass into the same folder would replace existing files, which is
        // different work from the writer's.
        static int run = 0;
        kxBenchRewriteTemplates(templates + QStringLiteral("0"), templates + QStringLiteral("-copy%1").arg(run++));
    });
    // Writes the same looks through the sidecar class without the document around them. The time
    // is printed for comparison and enters no goal; it helps to tell whether a slow result comes
    // from the template code or from the writer.
    const double direct = korvaneBenchFastest(1, [&] {
        for (int g = 0; g < distinct; ++g)
            KIDAlexaFCPXFilterSidecarFile(proxies[g])
                .writeAsClipGradeTemplateWithName(QStringLiteral("Look %1").arg(g), false,
                                                  templates + QStringLiteral("-direct"));
    });
    std::printf("%d clip-grade templates: in the writer %.1f ms, written directly %.1f ms, QSaveFile loop %.1f ms\n", files,
                templateWrites * 1000, direct * 1000, rewrites * 1000);
    holds = korvaneBenchGoal("500 clip-grade template writes vs QSaveFile loop", templateWrites / rewrites, "<=", 1.3, "x") &&
            holds;

    // Grade identity: 5,000 LogC versions' grades, ten distinct, through the writer's identity
    // against the same proxies compared with a list of ten.
    const QList<std::shared_ptr<KIDAlexaLookGradeProxy>> ten = proxies.mid(0, 10);
    qsizetype comparisons = 0;
    const double compared =
        korvaneBenchFastest(5, [&] { comparisons = kxBenchGradeComparisons(ten, kExchangeBenchVersions); });
    qsizetype made = 0;
    const double identity = korvaneBenchFastest(5, [&] {
        // A new identity and a count set back to 0 for each pass, so every pass starts with no
        // known grades and made holds the comparisons of a single pass.
        KXFCPXGradeIdentity seen;
        made = 0;
        for (int i = 0; i < kExchangeBenchVersions; ++i)
            if (!seen.effectOf(ten[i % 10], &made))
                seen.add(ten[i % 10], i + 1);
    });
    std::printf("grade identity: %lld comparisons in the writer's identity, %.2f ms; %lld against a list of ten, %.2f ms\n",
                static_cast<long long>(made), identity * 1000, static_cast<long long>(comparisons), compared * 1000);
    holds = korvaneBenchGoal("grade identity over 5,000 LogC versions with 10 grades vs proxy comparisons",
                             identity / compared, "<=", 1.2, "x") &&
            holds;
    // Takes each proxy registered above out of use by setting null under the same uid. This comes
    // before the return, while the grade records and their library still exist.
    for (const KXGradeRef& grade : std::as_const(grades))
        KIDGradeSynchronizer::sharedSynchronizer()->setGradeProxy(nullptr, grade->uid());
    return holds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QString folderPath = KPFolders::makeTemporaryFolder(QStringLiteral("exchangebench"));
    bool holds = true;
    {
        // The inner block ends this library before the FCP X part opens its own in the same
        // folder, and well before that folder is removed.
        KXBenchLibrary library(folderPath, QStringLiteral("Library.kxdb"), QStringLiteral("Day 1"));
        KDManagedObjectContext* main = library.main;
        const KXFolderRef& bin = library.bin;
        const auto& volume = library.volume;
        QList<KPManagedObjectRef> versions;
        QList<KPManagedObjectRef> resources;
        for (int i = 0; i < kExchangeBenchVersions; ++i) {
            auto clip =
                std::dynamic_pointer_cast<KXVideoClip>(main->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
            // Clip 1234 is named "A012C034 & take". The same name goes into the media file's path,
            // so the ampersand needs escaping in the name and in the file name alike.
            clip->setName(
                QStringLiteral("A%1C%2 & take").arg(i / 100, 3, 10, QLatin1Char('0')).arg(i % 100, 3, 10, QLatin1Char('0')));
            clip->setFps(24.0);
            clip->setDuration(240);
            clip->setColorSpace(i % 2);
            // Twenty takes to a scene: clip 45 is take 5 of scene 2.
            clip->setScene(QString::number(i / 20));
            clip->setTake(QString::number(i % 20));
            auto info =
                std::dynamic_pointer_cast<KXUserInfo>(main->insertNewObjectForEntityForName(QStringLiteral("UserInfo")));
            info->setComment(QStringLiteral("Focus soft <check> & retake"));
            // The ratings cycle through 0 to 5.
            info->setRating(i % 6);
            clip->setUserInfo(info);
            auto range = std::dynamic_pointer_cast<KXTimecodeRange>(
                main->insertNewObjectForEntityForName(QStringLiteral("TimecodeRange")));
            // Consecutive ranges of 240 frames with an inclusive end, so clip 0 covers 86,400 to
            // 86,639 and clip 1 starts at 86,640.
            range->setStartFrame(86400 + 240 * i);
            range->setEndFrameInclusive(86400 + 240 * i + 239);
            range->setFps(24.0);
            range->setReelName(QStringLiteral("A%1").arg(i / 100));
            clip->setTimecodeRange(range);
            // The later frame is inserted first, so the order of insertion isn't the order of
            // frames and the hand-written loop's sort has work to do.
            XMManagedObjectContext::insertNewCuePointWithPosition(main, 10, clip);
            XMManagedObjectContext::insertNewCuePointWithPosition(main, 0, clip);
            auto resource = std::dynamic_pointer_cast<KXVideoResource>(
                main->insertNewObjectForEntityForName(QStringLiteral("VideoResource")));
            resource->setResourceType(1);
            resource->setVolume(volume);
            resource->setRelativePath(QStringLiteral("/Day 1/%1.mov").arg(clip->name()));
            resource->setFileSize(100000 + i);
            resource->setOwner(clip);
            versions.append(XMManagedObjectContext::insertNewVersionWithResourceOwner(main, clip, bin->mediaBinInfo()));
            resources.append(resource);
        }
        // Comes before the identifiers are read, as the loops and the writers find the records
        // through them.
        main->save();
        QList<KPManagedObjectID> versionIDs;
        QList<KPManagedObjectID> resourceIDs;
        // Both lists are filled in one loop, which keeps version i and media file i at the same
        // index for the pairing later on.
        for (qsizetype i = 0; i < versions.size(); ++i) {
            versionIDs.append(KUManagedObjectCopying::permanentObjectID(versions[i]));
            resourceIDs.append(KUManagedObjectCopying::permanentObjectID(resources[i]));
        }
        const KPManagedObjectID binID = KUManagedObjectCopying::permanentObjectID(bin);
        const QVariantMap options{{QStringLiteral("exportCuePoints"), true}, {QStringLiteral("logToVideoConversion"), true}};

        KXFCP7XMLExporter fcp;
        fcp.setManagedObjectContext(main);
        // Loaded: both once before timing.
        kxBenchHandWrittenFCP(*main, versionIDs, resourceIDs);
        fcp.fcpXmlForVideoVersionIDs(versionIDs, resourceIDs, binID, options);
        const double fcpHand = korvaneBenchFastest(3, [&] { kxBenchHandWrittenFCP(*main, versionIDs, resourceIDs); });
        const double fcpWriter =
            korvaneBenchFastest(3, [&] { fcp.fcpXmlForVideoVersionIDs(versionIDs, resourceIDs, binID, options); });
        std::printf("FCP 7 XML: hand-written %.1f ms, writer %.1f ms\n", fcpHand * 1000, fcpWriter * 1000);
        // As in the FCP X part, the goal is evaluated before holds. A writer at 140 ms against a
        // loop at 100 ms gives 1.4 and passes; 160 ms gives 1.6 and doesn't.
        holds = korvaneBenchGoal("FCP 7 XML of 5,000 versions vs hand-written loop", fcpWriter / fcpHand, "<=", 1.5, "x") &&
                holds;

        KXALEExporter ale;
        ale.setManagedObjectContext(main);
        // The groups are switched on before the columns are asked for, so the list below includes
        // all of them.
        ale.includeMasterInfo = ale.includeExposureInfo = ale.includeFormatInfo = ale.includeUserInfo = ale.includeFileInfo =
            true;
        // The hand-written loop takes its key paths from the exporter itself, so both sides look
        // up the same columns even if a group gains or loses one.
        const QStringList keyPaths = ale.visibleColumns().values();
        // An untimed pass for both sides again, since the ALE columns may touch records that the
        // FCP 7 runs didn't.
        kxBenchHandWrittenALE(*main, versionIDs, resourceIDs, keyPaths);
        ale.aleForVideoVersionIDs(versionIDs, resourceIDs, binID);
        const double aleHand =
            korvaneBenchFastest(3, [&] { kxBenchHandWrittenALE(*main, versionIDs, resourceIDs, keyPaths); });
        const double aleWriter = korvaneBenchFastest(3, [&] { ale.aleForVideoVersionIDs(versionIDs, resourceIDs, binID); });
        std::printf("ALE (%lld columns): hand-written %.1f ms, writer %.1f ms\n", static_cast<long long>(keyPaths.size()),
                    aleHand * 1000, aleWriter * 1000);
        holds = korvaneBenchGoal("ALE of 5,000 versions with every group vs hand-written loop", aleWriter / aleHand,
                                 "<=", 1.5, "x") &&
                holds;
    }
    // The call stands first so that the FCP X part runs even after a missed goal above.
    holds = kxBenchFCPX(folderPath) && holds;
    // Both libraries are closed by now, so their files can go together with the templates and
    // copies written below the folder.
    QDir(folderPath).removeRecursively();
    // The exit code is 0 only when every goal of all three writers held, which lets a script judge
    // the bench without reading its output.
    return holds ? 0 : 1;
}
