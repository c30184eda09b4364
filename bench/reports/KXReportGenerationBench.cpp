// The report generators' goals: the XML step of a clip report of 5,000 clips against the entity
// XML writer alone on the same loaded objects, the in-process XSLT against xsltproc on the same
// files, and the volume path tree of 50,000 files in 200 folders against a hand-written
// hash-map grouping of the same paths.
#include "bench/KorvaneBenchGoal.h"

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDXMLGenerate.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXUserInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "platform/core/KPFolders.h"
#include "reports/attributes/KXReportAttributes.h"
#include "reports/attributes/KXVolumeAttributes.h"
#include "reports/generation/KXReportGenerator.h"
#include "reports/generation/KXReportXSLT.h"
#include "reports/session/KXReportSession.h"
#include "reports/tests/KXReportTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <sys/resource.h>

namespace {

constexpr int kxGenBenchClips = 5000;
constexpr int kxGenBenchFiles = 50000;
constexpr int kxGenBenchFolders = 200;

// The high-water mark of this process, in kilobytes on Linux. It never falls, so a reading
// includes the peak of all earlier steps, and the xsltproc child is not part of it.
long kxGenBenchPeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The same grouping by hand: folders by a hash of their path, files under them, sorted.
qsizetype kxGenBenchHandGrouping(const QList<KXVideoResourceRef>& files)
{
    struct Folder
    {
        // The sum of the files directly in this folder; nothing is added up into parent folders.
        quint64 bytes = 0;
        QList<std::pair<QString, quint64>> files;
    };
    QHash<QString, Folder> folders;
    for (const KXVideoResourceRef& file : files) {
        const QString path = file->relativePath();
        // The last slash parts folder from file: "/Project/Day 3/Roll 0/F3.mov" gives the key
        // "/Project/Day 3/Roll 0" and the name "F3.mov".
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        // The lookup creates an empty Folder the first time a path is seen. The reference is used
        // up before the next lookup, which matters because an insert may move the entries of a
        // QHash.
        Folder& folder = folders[path.left(slash)];
        const quint64 bytes = quint64(file->fileSize().value_or(0));
        folder.bytes += bytes;
        folder.files.append({path.mid(slash + 1), bytes});
    }
    // A QHash has no useful order, so the keys are copied out and sorted to visit the folders by
    // path.
    QStringList names = folders.keys();
    std::sort(names.begin(), names.end());
    qsizetype rows = 0;
    for (const QString& name : names) {
        Folder& folder = folders[name];
        // Pairs compare by name first and by size only when the names are equal.
        std::sort(folder.files.begin(), folder.files.end());
        // One row for each file and one for the folder itself. The 50,000 files in 200 folders
        // give 250 files a folder and 50,200 rows in all.
        rows += folder.files.size() + 1;
    }
    return rows;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    bool holds = true;
    const KDManagedObjectContextRef context = KXReportTestModelManager::mainContext();
    // Registered before the first XML is generated, so both timed XML sides run with the same
    // providers in place.
    KXReportAttributes::registerXMLGenerateProviders();

    // The clip report of 5,000 clips (no posters).
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(context.get(), QStringLiteral("Bench"));
    const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(context.get(), project, QStringLiteral("Day"));
    for (int i = 0; i < kxGenBenchClips; ++i) {
        const auto clip =
            std::dynamic_pointer_cast<KXVideoClip>(context->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        clip->setName(QStringLiteral("A%1C%2").arg(i / 100, 3, 10, QLatin1Char('0')).arg(i % 100, 3, 10, QLatin1Char('0')));
        clip->setDuration(100 + i);
        clip->setFps(25);
        const auto info =
            std::dynamic_pointer_cast<KXUserInfo>(context->insertNewObjectForEntityForName(QStringLiteral("UserInfo")));
        info->setLabel(i % 8);
        info->setRating(i % 6);
        info->setComment(QStringLiteral("take %1").arg(i));
        clip->setUserInfo(info);
        const auto file = std::dynamic_pointer_cast<KXVideoResource>(
            context->insertNewObjectForEntityForName(QStringLiteral("VideoResource")));
        file->setFileSize(1000 + i);
        // The path is made from the clip's name, so each clip has one file of its own. These 5,000
        // files are separate from the 50,000 inserted later for the path tree.
        file->setRelativePath(QStringLiteral("/Bench/Day/%1.mov").arg(clip->name()));
        file->setOwner(clip);
        // The version ties the clip to the bin, and the bin's object id is what the generator and
        // the session are given as the report's subject.
        XMManagedObjectContext::insertNewVersionWithResourceOwner(context.get(), clip, bin->mediaBinInfo());
    }
    context->save();

    const auto generator = std::make_shared<KXClipReportGenerator>(KXReportExportTypeHTML, bin->objectID(), bin->objectID());
    generator->setVisibleHeaders({{QStringLiteral("owner.name"), QStringLiteral("Clip")},
                                  {QStringLiteral("videoClip.durationHumanReadable"), QStringLiteral("Duration")},
                                  {QStringLiteral("owner.userInfo.ratingIcon"), QStringLiteral("Rating")},
                                  {QStringLiteral("owner.userInfo.comment"), QStringLiteral("Comment")}});
    // The variables from here on are filled through references by the lambda on the worker and
    // read as soon as kxReportOnWorker returns, so that call has to wait until the lambda has
    // ended.
    KXReportSession& session = KXReportSession::sharedSession();
    double generation = 0;
    double alone = 0;
    double inProcess = 0;
    QByteArray xml;
    QByteArray xslt;
    QString error;
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("reportgenbench"));
    kxReportOnWorker([&] {
        // The session is shared state and is set up in order: info and type, reset, temporary
        // directory, start. The report object is fetched after start, and clearReportData comes
        // once the last timed step is done.
        session.setSessionInfo(bin->objectID(), bin->objectID(), KXReportExportTypeHTML);
        session.setReportType(KXReportTypeClip);
        session.reset();
        session.makeTemporaryDirectory(&error);
        session.start();
        const KPManagedObjectRef object = session.reportObject();
        // Collects the entities the generator names, so the writer alone covers the same ones as
        // the report. Names the session has no entity for are skipped.
        KDXMLEntityInstances instances;
        const auto entities = session.entitiesByName();
        for (const QString& name : generator->entityNames())
            if (const KPEntityDescription* entity = entities.value(name))
                instances.insert(entity);
        // Loaded and the values cached: both once before timing.
        generator->generateXML(&error);
        KDXMLGenerate::xmlDocumentWithEntityInstances(*object, instances, {});
        // Reading the document's text belongs to the timed step. The text of the last round stays
        // in xml and later becomes the input file for xsltproc.
        generation = korvaneBenchFastest(3, [&] {
            generator->generateXML(&error);
            xml = generator->documentText();
        });
        alone = korvaneBenchFastest(3, [&] {
            // Builds the document and turns it into bytes, so this side also ends in serialized
            // XML like the side above.
            const KDXMLDocument document = KDXMLGenerate::xmlDocumentWithEntityInstances(*object, instances, {});
            KDXMLGenerate::xmlDataForDocument(document.get());
        });
        // Fetched outside the timers; the same stylesheet text is written to disk for xsltproc.
        xslt = generator->xsltStringWithError(&error);
        inProcess = korvaneBenchFastest(3, [&] { generator->generateHTMLWithError(&error); });
        session.clearReportData();
    });
    std::printf("XML step %.1f ms, entity XML alone %.1f ms (%lld bytes)\n", generation * 1000, alone * 1000,
                qlonglong(xml.size()));
    holds = korvaneBenchGoal("clip report XML step of 5,000 clips vs the entity XML writer", generation / alone, "<=", 1.2,
                             "x") &&
            holds;

    const QString xmlPath = QDir(folder).filePath(QStringLiteral("report.xml"));
    const QString xslPath = QDir(folder).filePath(QStringLiteral("report.xsl"));
    // Both files are written before the timer starts. Each QFile closes at the end of its turn, so
    // the data is flushed by the time xsltproc opens it.
    for (const auto& [path, data] : {std::pair{xmlPath, xml}, std::pair{xslPath, xslt}}) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(data);
    }
    // This side includes starting the process, reading both files and writing the HTML. The wait
    // is limited to ten minutes.
    const double tool = korvaneBenchFastest(3, [&] {
        QProcess process;
        process.start(QStringLiteral("xsltproc"),
                      {QStringLiteral("-o"), QDir(folder).filePath(QStringLiteral("out.html")), xslPath, xmlPath});
        process.waitForFinished(600000);
    });
    std::printf("XSLT in process %.1f ms, xsltproc %.1f ms, peak memory %ld KB\n", inProcess * 1000, tool * 1000,
                kxGenBenchPeakKilobytes());
    holds = korvaneBenchGoal("clip report XSLT in process vs xsltproc", inProcess / tool, "<=", 1.1, "x") && holds;

    // The volume path tree.
    const auto volume =
        std::dynamic_pointer_cast<KXVolume>(context->insertNewObjectForEntityForName(QStringLiteral("Volume")));
    QList<KXVideoResourceRef> files;
    for (int i = 0; i < kxGenBenchFiles; ++i) {
        const auto file = std::dynamic_pointer_cast<KXVideoResource>(
            context->insertNewObjectForEntityForName(QStringLiteral("VideoResource")));
        // The remainder is taken before the division, so the day runs from 0 to 19 and the roll
        // from 0 to 9, which makes 200 folders. File 45 goes to Day 5, Roll 2; file 205 goes to
        // Day 5, Roll 0.
        file->setRelativePath(
            QStringLiteral("/Project/Day %1/Roll %2/F%3.mov").arg(i % 20).arg(i % kxGenBenchFolders / 20).arg(i));
        file->setFileSize(1000 + i);
        file->setVolume(volume);
        files.append(file);
    }
    // Both groupings take the same list, and neither includes making the objects, which are in
    // memory by now.
    const double hand = korvaneBenchFastest(3, [&] { kxGenBenchHandGrouping(files); });
    const double tree = korvaneBenchFastest(3, [&] { KXVolumeAttributes::pathStatsForResources(files); });
    std::printf("path tree %.1f ms, hand-written grouping %.1f ms\n", tree * 1000, hand * 1000);
    holds = korvaneBenchGoal("volume path tree of 50,000 files in 200 folders vs hash-map grouping", tree / hand, "<=", 2.0,
                             "x") &&
            holds;
    // Cleaning up comes last: first the report files, then the folder that holds the test
    // database, which the context needs until here.
    QDir(folder).removeRecursively();
    QDir(QFileInfo(KXReportTestModelManager::shared()->dataBasePath()).path()).removeRecursively();
    return holds ? 0 : 1;
}
