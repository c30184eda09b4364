// Writes a prepared library for an acceptance case into the case's private home before the program
// starts: the library file where Xandorack opens it, with its fixed folders, and the media the
// library names, made with ffmpeg on the case's mounted volumes, which the library's volumes are
// (registered through the same lookup the program uses, so they come online at its start).
//
//     KorvaneAcceptanceFixtures <fixture> <library.kxdb> <volume mount>...
//
// Fixtures: "report" (mounts "SHUTTLE A", "shuttle b"), "fcpx" and "ircp" (one mount each). On
// success it prints one JSON object describing what it wrote (names, frames, paths) and exits 0.
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "inputdevice/KIDGradeSynchronizer.h"
#include "model/KXCuePoint.h"
#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXManagedObjectContextVolumes.h"
#include "model/KXProjectInfo.h"
#include "model/KXResidual.h"
#include "model/KXSidecar.h"
#include "model/KXTimecodeRange.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "platform/core/KPError.h"
#include "platform/store/KPManagedObjectModel.h"
#include "shared/library/KXBasicSetup.h"
#include "utilities/colour/KUTriple.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cstdio>
#include <functional>
#include <stdexcept>

namespace {

// Numbers for setColorSpace(). The clips store the plain integer, and the fixtures read the
// matching text back with colorSpaceString() for their output.
constexpr qint64 kxLogC = 1;
constexpr qint64 kxCinestyle = 4;

// Ends the run by exception: main catches it, prints the text after the fixture's name and returns
// 1. Being [[noreturn]], it lets a caller use the value it has just tested without an else branch.
[[noreturn]] void kxFail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

// The entity string and T have to belong together, since the compiler cannot check the pair. The
// cast gives null both when nothing was inserted and when the object is of another class, and both
// cases end in the same message.
template <typename T> std::shared_ptr<T> kxInsert(KDManagedObjectContext* context, const char* entity)
{
    auto object = std::dynamic_pointer_cast<T>(context->insertNewObjectForEntityForName(QString::fromLatin1(entity)));
    if (!object)
        kxFail(QStringLiteral("the model has no entity %1").arg(QString::fromLatin1(entity)));
    return object;
}

// Runs a program to its end and throws unless it exits normally with code 0. Output and error
// channel are merged, so the last 600 bytes quoted in the message include what the program wrote
// to stderr.
void kxRun(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // The limit is 300,000 ms, five minutes. A program that cannot be started also makes
    // waitForFinished() return false, and the message then has nothing after its colon. The exit
    // status is tested before the code because the code means something only after a normal exit.
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        kxFail(QStringLiteral("%1 failed: %2").arg(program, QString::fromUtf8(process.readAll().right(600))));
}

// A ProRes 422 HQ movie of the test pattern with a start timecode.
void kxMovie(const QString& path, int frames, double fps, int width, int height, const QString& timecode)
{
    // ffmpeg does not create missing folders, so the movie's folder is made first.
    QDir().mkpath(QFileInfo(path).path());
    // With "-v error" ffmpeg prints errors only, which keeps the quoted tail to the cause. "-y"
    // replaces an existing file instead of asking. The rate is written with up to six significant
    // digits: 24 gives "24", 23.976 gives "23.976".
    kxRun(QStringLiteral("ffmpeg"),
          {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
           QStringLiteral("-i"), QStringLiteral("testsrc=size=%1x%2:rate=%3").arg(width).arg(height).arg(fps, 0, 'g', 6),
           QStringLiteral("-frames:v"), QString::number(frames), QStringLiteral("-c:v"), QStringLiteral("prores_ks"),
           QStringLiteral("-profile:v"), QStringLiteral("3"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv422p10le"),
           QStringLiteral("-timecode"), timecode, path});
}

// Fills the file with one repeated byte, so only its name and size carry meaning; the ".xml"
// sidecars made this way hold no XML. A short write counts as a failure just as a failed open
// does.
void kxWriteBytes(const QString& path, qint64 bytes, char fill)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(bytes, fill)) != bytes)
        kxFail(QStringLiteral("could not write %1").arg(path));
}

// Streams the file through the hash rather than loading it whole, and returns lower-case hex. Each
// call reads the file from start to end, so two algorithms cost two passes.
QString kxDigest(const QString& path, QCryptographicHash::Algorithm algorithm)
{
    QFile file(path);
    QCryptographicHash hash(algorithm);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        kxFail(QStringLiteral("could not read %1").arg(path));
    return QString::fromLatin1(hash.result().toHex());
}

// Counts frames without drop-frame correction, with base as the whole number of frames in a
// second. "10:01:00:00" at 24 gives (10 * 60 + 1) * 60 = 36,060 seconds, times 24 = 865,440. The
// text must have four numbers separated by colons.
qint64 kxFrameOfTimecode(const QString& timecode, int base)
{
    const QStringList parts = timecode.split(QLatin1Char(':'));
    return ((parts[0].toLongLong() * 60 + parts[1].toLongLong()) * 60 + parts[2].toLongLong()) * base + parts[3].toLongLong();
}

// Builds the library for one run. The calls depend on each other: project() comes first, volume()
// needs the project, clip() needs a bin inside it, grade() needs the version that clip() inserts,
// and save() comes last because nothing before it saves the context.
struct KXFixtureLibrary
{
    KXFixtureLibrary(const QString& dataBasePath)
    {
        // An existing file is refused rather than opened, so a fixture is never mixed with the
        // content of an earlier run.
        if (QFileInfo::exists(dataBasePath))
            kxFail(QStringLiteral("a library exists at %1 already").arg(dataBasePath));
        QDir().mkpath(QFileInfo(dataBasePath).path());
        // Takes the last model in the installed list, or passes an empty path when the list is
        // empty.
        const QStringList models = KPManagedObjectModel::installedModelFilePaths();
        manager = std::make_unique<KDModelManager>(dataBasePath, models.isEmpty() ? QString() : models.last());
        context = manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
        if (!context)
            kxFail(QStringLiteral("the library at %1 does not open").arg(dataBasePath));
        // A borrowed pointer for the many calls that take a raw context. It is valid only as long
        // as the context member holds its reference.
        c = context.get();
        // The fixed folders as a new library gets them; the first project is the fixture's.
        KXBasicSetup::createProjectTree(c);
        KXBasicSetup::createLibraryTree(c);
    }

    // Renames the first project folder under the root, whatever it is called, and inserts a new
    // project only when there is none. A second call would find that same folder and rename it
    // again, so each fixture calls this once.
    KXFolderRef project(const QString& name)
    {
        const KXFolderRef root = XMSpecialObjects::projectsRootFolder(c);
        for (const KXFolderRef& child : root->children())
            if (child->isProjectFolder()) {
                // The folder that came with the project tree is reused, which keeps an extra,
                // unnamed-by-the-fixture project out of the library.
                child->setName(name);
                return child;
            }
        return XMManagedObjectContext::insertNewProjectWithName(c, name);
    }

    // Finds or registers the volume at the mount path, marks it online and ties it to the project.
    KXVolumeRef volume(const QString& mountPath, const KXFolderRef& project)
    {
        const KXVolumeRef volume = XMManagedObjectContext::volumeForPath(c, mountPath, true, true);
        if (!volume)
            kxFail(QStringLiteral("no volume for %1").arg(mountPath));
        // The label is the last part of the path: "/mnt/SHUTTLE A" gives "SHUTTLE A". A mount path
        // ending in a slash would give an empty label, so pass it without one.
        volume->setLabel(QFileInfo(mountPath).fileName());
        volume->setIsOffline(false);
        project->projectInfo()->addVolumesObject(volume);
        return volume;
    }

    // A movie clip of the file (made already) with a version in the bin; its start and length as
    // the movie has them.
    KXVideoClipRef clip(const QString& name, const QString& path, const KXFolderRef& bin, int frames, double fps, int width,
                        int height, const QString& timecode, qint64 colorSpace)
    {
        // The movie has to be on disk before this point, because its digests are computed from the
        // file further down.
        const auto clip = kxInsert<KXVideoClip>(c, "VideoClip");
        clip->setName(name);
        // "apch" is the QuickTime code of ProRes 422 HQ, the format kxMovie() encodes; change the
        // two together.
        clip->setCodec(QStringLiteral("apch"));
        clip->setColorSpace(colorSpace);
        clip->setPixelWidth(width);
        clip->setPixelHeight(height);
        clip->setFps(fps);
        clip->setDuration(frames);
        clip->setImportPluginIdentifier(QStringLiteral("com.korvane.importPlugin.generic"));
        // Timecode counts whole frames, so a fractional rate is rounded for the frame arithmetic:
        // 23.976 counts as 24. The exact rate is still what the clip and its range store.
        const int base = qRound(fps);
        const auto range = kxInsert<KXTimecodeRange>(c, "TimecodeRange");
        const qint64 start = kxFrameOfTimecode(timecode, base);
        range->setStartFrame(start);
        // The end belongs to the range, hence the minus one: 48 frames from 01:00:00:00 at 24 fps
        // run from 86,400 to 86,447.
        range->setEndFrameInclusive(start + frames - 1);
        range->setFps(fps);
        range->setDropFlag(false);
        // The first four characters of the clip name serve as the reel: "A001C003" gives "A001".
        range->setReelName(name.left(4));
        clip->setTimecodeRange(range);
        clip->setUserInfo(kxInsert<KXUserInfo>(c, "UserInfo"));
        // One hash info holds both digests of this file. They also fit the second file that the
        // report fixture adds, since that is a byte copy.
        clip->addHashInfosObject(XMManagedObjectContext::insertNewHashInfoWithMD5Hash(
            c, kxDigest(path, QCryptographicHash::Md5), kxDigest(path, QCryptographicHash::Sha1)));
        addFile(clip, path, false);
        // Putting the version into the bin's media bin info is what places the clip in that bin.
        // The cast is null when no version came back or when it is not a video version; both stop
        // the run.
        const auto version = std::dynamic_pointer_cast<KXVideoVersion>(
            XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, bin->mediaBinInfo()));
        if (!version)
            kxFail(QStringLiteral("no version of %1").arg(name));
        version->setInPoint(-1);
        version->setOutPointInclusive(-1);
        return clip;
    }

    // Links one file to its owner. Calling it again for the same owner adds a further file, which
    // is how a report clip gets its copy on the second volume. With sequence set, the path is a
    // pattern for numbered frames and not the name of a single file.
    KXVideoResourceRef addFile(const KXResourceOwnerRef& owner, const QString& path, bool sequence)
    {
        const KXVideoResourceRef resource = XMManagedObjectContext::insertNewResourceWithPath(c, path, sequence);
        if (!resource)
            kxFail(QStringLiteral("no resource for %1").arg(path));
        resource->setOwner(owner);
        return resource;
    }

    // A named ALEXA look grade on the version of the clip.
    KXGradeRef grade(const KXVideoClipRef& clip, const QString& name, float red, float saturation)
    {
        // The values travel through a proxy: it is filled here, and transferProxy() carries them
        // into the grade entity. Only the red printer light varies, with green and blue at 0, so
        // two grades of one name differ just by red and saturation.
        const KXGradeRef grade = XMManagedObjectContext::insertNewGradeWithName(c, name, QStringLiteral("AlexaLookGrade"));
        auto proxy = std::make_shared<KIDAlexaLookGradeProxy>();
        proxy->setPrinterLights(KURGBTriple::tripleWithRed(red, 0.0f, 0.0f));
        proxy->setSaturation(saturation);
        if (!KIDGradeSynchronizer::transferProxy(proxy, grade))
            kxFail(QStringLiteral("the grade %1 takes no ALEXA look").arg(name));
        // Relies on clip() having inserted a version, and sets the grade on the first one.
        std::dynamic_pointer_cast<KXVideoVersion>(clip->versions().first())->setVersionGrade(grade);
        return grade;
    }

    // Writes everything inserted so far in one step. A refused save throws like any other failure,
    // so main prints no JSON for it.
    void save()
    {
        KPError error;
        if (!c->save(&error))
            kxFail(QStringLiteral("the library was not saved: %1").arg(error.localizedDescription()));
    }

    // Members are destroyed in reverse order, so the reference to the context is dropped before
    // the manager that registered it goes away.
    std::unique_ptr<KDModelManager> manager;
    KDManagedObjectContextRef context;
    KDManagedObjectContext* c = nullptr;
};

// Name, length, rate and start frame are read back from the clip, so the output shows what the
// model holds rather than what was asked for. Attributes without a value appear as 0. Path and
// timecode text are passed in by the caller.
QJsonObject kxClipRecord(const KXVideoClipRef& clip, const QString& path, const QString& timecode)
{
    return QJsonObject{{QStringLiteral("name"), clip->name()},
                       {QStringLiteral("path"), path},
                       {QStringLiteral("frames"), clip->duration().value_or(0)},
                       {QStringLiteral("fps"), clip->fps().value_or(0)},
                       {QStringLiteral("timecode"), timecode},
                       {QStringLiteral("start"), clip->timecodeRange()->startFrame().value_or(0)}};
}

// Project "Reports", shooting day "Day 1" with the bin "A001" of ten 24 fps clips (the fifth one
// 302 frames, 12.6 s, the others 24 to 60 frames), each on "SHUTTLE A" with a copy on "shuttle b";
// labels 1 … 7 and colour spaces on the clips, the comment "=HYPERLINK("x")" on the third; two XML
// sidecars and two residual documents ("a-notes.txt" of 1,500,000 bytes, "B-notes.txt" of 999)
// on "SHUTTLE A".
QJsonObject kxReportFixture(KXFixtureLibrary& library, const QStringList& mounts)
{
    // main guarantees only one mount, so this fixture has to test for the second before it indexes
    // the list.
    if (mounts.size() < 2)
        kxFail(QStringLiteral("the report fixture needs two volumes"));
    KDManagedObjectContext* c = library.c;
    const KXFolderRef project = library.project(QStringLiteral("Reports"));
    const KXVolumeRef shuttleA = library.volume(mounts[0], project);
    const KXVolumeRef shuttleB = library.volume(mounts[1], project);
    const KXFolderRef day = XMManagedObjectContext::insertNewFolderWithParent(c, project, QStringLiteral("Day 1"));
    const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, day, QStringLiteral("A001"));
    // Appended to both mounts, so a clip and its copy have the same path relative to their
    // volumes.
    const QString folder = QStringLiteral("/Reports/Day 1/A001/");
    QJsonArray clips;
    for (int i = 0; i < 10; ++i) {
        // Padded to three digits: the first clip is "A001C001", the tenth "A001C010".
        const QString name = QStringLiteral("A001C%1").arg(i + 1, 3, 10, QLatin1Char('0'));
        // Lengths grow by four frames a clip, 24 for the first and 60 for the tenth; index 4
        // breaks the row with 302.
        const int frames = i == 4 ? 302 : 24 + 4 * i;
        // The index becomes the minute, so clips start 1,440 frames apart at 24 fps. The longest
        // has 302 frames, so no two timecode ranges overlap.
        const QString timecode = QStringLiteral("10:%1:00:00").arg(i, 2, 10, QLatin1Char('0'));
        const QString path = mounts[0] + folder + name + QStringLiteral(".mov");
        kxMovie(path, frames, 24, 320, 180, timecode);
        const QString copy = mounts[1] + folder + name + QStringLiteral(".mov");
        // QFile::copy() neither creates folders nor replaces an existing file; the folder is
        // therefore made here, and a file left at the target stops the run.
        QDir().mkpath(QFileInfo(copy).path());
        if (!QFile::copy(path, copy))
            kxFail(QStringLiteral("could not copy %1").arg(path));
        // The colour space runs 0, 1, 2, 0, 1, 2 and so on over the ten clips.
        const KXVideoClipRef clip = library.clip(name, path, bin, frames, 24, 320, 180, timecode, i % 3 == 0 ? 0 : i % 3);
        // The second file of the same clip; no second clip or version is inserted for the copy.
        library.addFile(clip, copy, false);
        // The remainders wrap around: the ninth clip (index 8) has label 0 again and rating 2, the
        // tenth label 1 and rating 3.
        clip->setLabel(i % 8);
        clip->setRating(i % 6);
        clip->setScene(QStringLiteral("%1").arg(10 + i));
        clip->setTake(QString::number(i + 1));
        // The third comment begins with "=", which a spreadsheet takes for a formula when it is
        // not written as text.
        clip->setComment(i == 2 ? QStringLiteral("=HYPERLINK(\"x\")") : QStringLiteral("Take %1").arg(i + 1));
        QJsonObject record = kxClipRecord(clip, path, timecode);
        // These must follow the setters above. The two string calls give the model's text for the
        // numbers just stored, so the output carries names and not indexes.
        record.insert(QStringLiteral("label"), clip->labelString());
        record.insert(QStringLiteral("colorSpace"), clip->colorSpaceString());
        record.insert(QStringLiteral("comment"), clip->comment());
        // Taken from the disk, because the size of the encoded movie is not known beforehand.
        record.insert(QStringLiteral("size"), QFileInfo(path).size());
        clips.append(record);
    }
    // Collects the residual documents only; the sidecars made next do not appear in the output.
    QJsonArray files;
    for (int i = 0; i < 2; ++i) {
        const auto sidecar = kxInsert<KXSidecar>(c, "Sidecar");
        // Gives "A001C001.xml" and "A001C002.xml", the base names of the first two clips.
        sidecar->setName(QStringLiteral("A001C00%1.xml").arg(i + 1));
        const QString path = mounts[0] + folder + sidecar->name();
        kxWriteBytes(path, 120, 'x');
        library.addFile(sidecar, path, false);
        XMManagedObjectContext::insertNewVersionWithResourceOwner(c, sidecar, bin->mediaBinInfo());
    }
    // Both pairs are built with the same types, QString and qint64, since a braced list in a
    // range-for needs elements of one type. The two names also sort differently by rule: "B" comes
    // before "a" by character code, but after it when case is ignored.
    for (const auto& [name, bytes] :
         {std::pair{QStringLiteral("a-notes.txt"), qint64(1500000)}, std::pair{QStringLiteral("B-notes.txt"), qint64(999)}}) {
        const auto residual = kxInsert<KXResidual>(c, "Residual");
        residual->setName(name);
        residual->setUserInfo(kxInsert<KXUserInfo>(c, "UserInfo"));
        // The documents lie in a folder beside the bin's media folder, yet their versions go into
        // the same bin.
        const QString path = mounts[0] + QStringLiteral("/Reports/Day 1/Documents/") + name;
        kxWriteBytes(path, bytes, 'n');
        library.addFile(residual, path, false);
        XMManagedObjectContext::insertNewVersionWithResourceOwner(c, residual, bin->mediaBinInfo());
        files.append(
            QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("path"), path}, {QStringLiteral("size"), bytes}});
    }
    return QJsonObject{{QStringLiteral("project"), project->name()},
                       {QStringLiteral("day"), day->name()},
                       {QStringLiteral("bin"), bin->name()},
                       {QStringLiteral("volumes"), QJsonArray{shuttleA->label(), shuttleB->label()}},
                       {QStringLiteral("clips"), clips},
                       {QStringLiteral("residuals"), files}};
}

// Project "Feature", bin "Day 2" of six versions: A003C001 … A003C003 in LogC graded "Day/Night"
// alike, A003C004 graded "Day/Night" with other printer lights, A003C005 graded "Day/Night" with
// only another saturation, and the Cinestyle clip C001C006 (25 fps, 1920 × 1080); the others 48
// frames of 320 × 180 at 24 fps. Cue points of 0, 1 ("A & B") and 5 frames on the first, the
// second flagged, the third rated 1, scene/shot/take on the first two, a comment with "&", "<"
// and a quotation mark on the first, whose file name holds "&" and a blank.
QJsonObject kxFCPXFixture(KXFixtureLibrary& library, const QStringList& mounts)
{
    KDManagedObjectContext* c = library.c;
    const KXFolderRef project = library.project(QStringLiteral("Feature"));
    library.volume(mounts[0], project);
    const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("Day 2"));
    // One row of the table below. The file name is kept apart from the clip name because they
    // differ in the first row.
    struct Clip
    {
        const char* name;
        const char* file;
        double fps;
        int width, height;
        const char* timecode;
        qint64 colorSpace;
        float red, saturation; // the grade's; red < 0: none
    };
    // The 24 fps rows start ten seconds, or 240 frames, apart and last 48 frames, so their ranges
    // do not overlap. Against the first row, the fourth changes only red and the fifth only
    // saturation.
    const Clip made[] = {
        {"A003C001", "A003C001_R&D take.mov", 24, 320, 180, "01:00:00:00", kxLogC, 0.1f, 1.0f},
        {"A003C002", "A003C002.mov", 24, 320, 180, "01:00:10:00", kxLogC, 0.1f, 1.0f},
        {"A003C003", "A003C003.mov", 24, 320, 180, "01:00:20:00", kxLogC, 0.1f, 1.0f},
        {"A003C004", "A003C004.mov", 24, 320, 180, "01:00:30:00", kxLogC, 0.2f, 1.0f},
        {"A003C005", "A003C005.mov", 24, 320, 180, "01:00:40:00", kxLogC, 0.1f, 0.5f},
        {"C001C006", "C001C006.mov", 25, 1920, 1080, "02:00:00:00", kxCinestyle, -1.0f, 1.0f},
    };
    QJsonArray clips;
    QList<KXVideoClipRef> inserted;
    for (const Clip& clip : made) {
        const QString path = mounts[0] + QStringLiteral("/Feature/Day 2/") + QString::fromUtf8(clip.file);
        const QString timecode = QString::fromLatin1(clip.timecode);
        kxMovie(path, 48, clip.fps, clip.width, clip.height, timecode);
        const KXVideoClipRef added = library.clip(QString::fromLatin1(clip.name), path, bin, 48, clip.fps, clip.width,
                                                  clip.height, timecode, clip.colorSpace);
        QJsonObject record = kxClipRecord(added, path, timecode);
        // A red of 0 would still count as a grade; only a negative value skips it. An ungraded
        // clip has no "grade" key in its record.
        if (clip.red >= 0) {
            // Runs once for each graded clip, so clips that look alike have equal values in
            // separate grade insertions instead of sharing one.
            library.grade(added, QStringLiteral("Day/Night"), clip.red, clip.saturation);
            record.insert(QStringLiteral("grade"), QStringLiteral("Day/Night"));
        }
        record.insert(QStringLiteral("colorSpace"), added->colorSpaceString());
        // Keeps the table's order, so the indexes used after the loop match the rows.
        inserted.append(added);
        clips.append(record);
    }
    const KXVideoClipRef first = inserted[0];
    // Positions 2, 10 and 20 and durations 0, 1 and 5 are repeated by hand in the "cuePoints" list
    // returned at the end; change both places together.
    XMManagedObjectContext::insertNewCuePointWithPosition(c, 2, first)->setDuration(0);
    const KXCuePointRef named = XMManagedObjectContext::insertNewCuePointWithPosition(c, 10, first);
    named->setDuration(1);
    named->setName(QStringLiteral("A & B"));
    XMManagedObjectContext::insertNewCuePointWithPosition(c, 20, first)->setDuration(5);
    // The clip records were completed in the loop, so this comment and the flag, rating, scene,
    // shot and take set below are in the library but not in the JSON.
    first->setComment(QStringLiteral("Focus & <soft> \"check\""));
    inserted[1]->setFlag(true);
    inserted[2]->setRating(1);
    for (int i = 0; i < 2; ++i) {
        inserted[i]->setScene(QStringLiteral("12"));
        inserted[i]->setShot(QStringLiteral("A"));
        inserted[i]->setTake(QString::number(i + 1));
    }
    // Each cue point is written as position, duration and name, with an empty name for the two
    // unnamed ones.
    return QJsonObject{{QStringLiteral("project"), project->name()},
                       {QStringLiteral("bin"), bin->name()},
                       {QStringLiteral("clips"), clips},
                       {QStringLiteral("cuePoints"), QJsonArray{QJsonArray{2, 0, QString()}, QJsonArray{10, 1, named->name()},
                                                                QJsonArray{20, 5, QString()}}}};
}

// Project "Feature", bin "Day 1": A001C001 and A001C002 in LogC with the looks "My Look" and
// "Day/Night" (ALEXA look grades of those names), the Cinestyle clip B001C001 and the DPX
// sequence "A002_#.dpx" of 12 frames; all at 24 fps.
QJsonObject kxIRCPFixture(KXFixtureLibrary& library, const QStringList& mounts)
{
    KDManagedObjectContext* c = library.c;
    const KXFolderRef project = library.project(QStringLiteral("Feature"));
    library.volume(mounts[0], project);
    const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("Day 1"));
    const QString folder = mounts[0] + QStringLiteral("/Feature/Day 1/");
    QJsonArray clips;
    // A null look means the clip gets neither look name nor grade, and its red value is not used.
    const struct
    {
        const char* name;
        const char* look;
        qint64 colorSpace;
        float red;
    } movies[] = {{"A001C001", "My Look", kxLogC, 0.1f},
                  {"A001C002", "Day/Night", kxLogC, 0.3f},
                  {"B001C001", nullptr, kxCinestyle, 0}};
    int index = 0;
    for (const auto& movie : movies) {
        const QString name = QString::fromLatin1(movie.name);
        const QString path = folder + name + QStringLiteral(".mov");
        // The index steps the seconds by ten: 11:00:00:00, 11:00:10:00, 11:00:20:00.
        const QString timecode = QStringLiteral("11:00:%1:00").arg(10 * index++, 2, 10, QLatin1Char('0'));
        kxMovie(path, 48, 24, 320, 180, timecode);
        const KXVideoClipRef clip = library.clip(name, path, bin, 48, 24, 320, 180, timecode, movie.colorSpace);
        QJsonObject record = kxClipRecord(clip, path, timecode);
        if (movie.look) {
            clip->setLookName(QString::fromUtf8(movie.look));
            // The grade takes its name from the clip's stored look name, so the two agree.
            library.grade(clip, clip->lookName(), movie.red, 1.0f);
            record.insert(QStringLiteral("look"), clip->lookName());
        }
        record.insert(QStringLiteral("colorSpace"), clip->colorSpaceString());
        clips.append(record);
    }
    // The DPX sequence: frames A002_00001.dpx … A002_00012.dpx.
    const QString frames = folder + QStringLiteral("A002/");
    QDir().mkpath(frames);
    // Numbering starts at 1, so the twelve files match the range 1 to 12 entered below.
    kxRun(QStringLiteral("ffmpeg"),
          {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
           QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=320x180:rate=24"),
           QStringLiteral("-frames:v"), QStringLiteral("12"), QStringLiteral("-start_number"), QStringLiteral("1"),
           frames + QStringLiteral("A002_%05d.dpx")});
    // Built by hand instead of through clip(), which would hash a single file and derive the start
    // from a timecode. The sequence has no digests and no reel name.
    const auto sequence = kxInsert<KXVideoClip>(c, "VideoClip");
    sequence->setName(QStringLiteral("A002"));
    sequence->setCodec(QStringLiteral("10bit RGB"));
    sequence->setPixelWidth(320);
    sequence->setPixelHeight(180);
    sequence->setFps(24);
    sequence->setDuration(12);
    sequence->setColorSpace(0);
    sequence->setImportPluginIdentifier(QStringLiteral("com.korvane.importPlugin.generic"));
    sequence->setUserInfo(kxInsert<KXUserInfo>(c, "UserInfo"));
    const auto range = kxInsert<KXTimecodeRange>(c, "TimecodeRange");
    // The range uses the frame numbers of the files: 1 to 12 inclusive is 12 frames, equal to the
    // duration.
    range->setStartFrame(1);
    range->setEndFrameInclusive(12);
    range->setFps(24);
    range->setDropFlag(false);
    sequence->setTimecodeRange(range);
    // No file has this name. It gives the first and last frame number, then one "#" for each of
    // the five digits that "%05d" writes.
    const QString identifier = frames + QStringLiteral("A002_1-12#####.dpx");
    library.addFile(sequence, identifier, true);
    const auto version = std::dynamic_pointer_cast<KXVideoVersion>(
        XMManagedObjectContext::insertNewVersionWithResourceOwner(c, sequence, bin->mediaBinInfo()));
    version->setInPoint(-1);
    version->setOutPointInclusive(-1);
    // This record has no "timecode" or "start", unlike the movies'; a reader can tell it by its
    // "sequence" key.
    clips.append(QJsonObject{{QStringLiteral("name"), sequence->name()},
                             {QStringLiteral("path"), identifier},
                             {QStringLiteral("frames"), 12},
                             {QStringLiteral("fps"), 24},
                             {QStringLiteral("sequence"), true}});
    return QJsonObject{
        {QStringLiteral("project"), project->name()}, {QStringLiteral("bin"), bin->name()}, {QStringLiteral("clips"), clips}};
}

} // namespace

// Returns 2 for a wrong call, 1 for a fixture that failed and 0 on success. Messages go to stderr,
// so stdout carries nothing but the JSON.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    // The least is a fixture name, a library path and one mount.
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: KorvaneAcceptanceFixtures report|fcpx|ircp <library.kxdb> <volume mount>...\n");
        return 2;
    }
    const QMap<QString, std::function<QJsonObject(KXFixtureLibrary&, const QStringList&)>> fixtures{
        {QStringLiteral("report"), kxReportFixture},
        {QStringLiteral("fcpx"), kxFCPXFixture},
        {QStringLiteral("ircp"), kxIRCPFixture}};
    const auto fixture = fixtures.find(arguments[0]);
    // Tested before the library is created, so a mistyped name leaves nothing on disk.
    if (fixture == fixtures.end()) {
        std::fprintf(stderr, "no fixture %s\n", qPrintable(arguments[0]));
        return 2;
    }
    try {
        // Constructed inside the try block, so a failure to open is reported like any other.
        KXFixtureLibrary library(arguments[1]);
        QJsonObject described = (*fixture)(library, arguments.mid(2));
        // Saving comes before printing: a caller that sees the JSON knows the save succeeded.
        library.save();
        described.insert(QStringLiteral("library"), arguments[1]);
        std::fputs(QJsonDocument(described).toJson(QJsonDocument::Compact).constData(), stdout);
        std::fputs("\n", stdout);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "fixture %s: %s\n", qPrintable(arguments[0]), error.what());
        return 1;
    }
}
