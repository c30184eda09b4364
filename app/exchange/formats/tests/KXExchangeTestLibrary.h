/*
 * Sets up, in one constructor, a small library with real media files that exchange tests can
 * export and compare against. The folder, project and bin come first because adding a clip uses
 * them; details for single clips follow once the clips exist. The look grade's proxy is registered
 * with a synchronizer shared by the whole process, and the destructor takes it out again. Two free
 * functions serve checks made outside the program: one runs a Python script, the other puts a text
 * into a file for a command line tool.
 */
#pragma once

// A library in a private folder for the exchange writers and wizards: project "Feature", bin
// "Day 1" of three clips (two ALEXA clips in LogC, the second with an ALEXA look grade whose
// printer lights are (0.5, 0, -0.5) and with tone-map data, a DSLR clip in Cinestyle), cue
// points at frames 0 and 10 on the first, scene 12 / shot A / take 3 on the first, a comment
// holding a tab, a line break, "&" and "<", and media files whose path holds "&" and a space.
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "inputdevice/KIDGradeSynchronizer.h"
#include "model/KXCuePoint.h"
#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXTimecodeRange.h"
#include "model/KXUserInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPFolders.h"
#include "utilities/colour/KUTriple.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// Clips, versions, resources and paths are parallel lists: index 1 in each belongs to A001C002.
// Code that adds a clip must extend the four together, as addClip does.
struct KXExchangeTestLibrary
{
    KXExchangeTestLibrary()
    {
        context = fixture.context.get();
        media =
            QDir(KPFolders::makeTemporaryFolder(QStringLiteral("exchange-media"))).absoluteFilePath(QStringLiteral("Card 1"));
        QDir().mkpath(media);
        project = XMManagedObjectContext::insertNewProjectWithName(context, QStringLiteral("Feature"));
        bin = XMManagedObjectContext::insertNewMediaBinWithParent(context, project, QStringLiteral("Day 1"));
        addClip(QStringLiteral("A001C001"), QStringLiteral("A001C001_R&D take.mov"), 1, 24.0, 86400, QStringLiteral("A001"));
        addClip(QStringLiteral("A001C002"), QStringLiteral("A001C002.mov"), 1, 23.976, 90000, QStringLiteral("A001"));
        // The null reel leaves the range's reel name unset, which exporters have to cope with.
        addClip(QStringLiteral("DSLR_0001"), QStringLiteral("DSLR_0001.mov"), 4, 25.0, 0, QString());
        const KXVideoClipRef first = clips[0];
        first->setScene(QStringLiteral("12"));
        first->setShot(QStringLiteral("A"));
        first->setTake(QStringLiteral("3"));
        first->setComment(QStringLiteral("Focus\tsoft\nR&D <check>"));
        first->setFlag(true);
        // This cue point gets no name, so a writer has to supply one; the later one has a name
        // with "&" in it.
        XMManagedObjectContext::insertNewCuePointWithPosition(context, 0, first)->setDuration(1);
        const KXCuePointRef later = XMManagedObjectContext::insertNewCuePointWithPosition(context, 10, first);
        later->setDuration(5);
        later->setName(QStringLiteral("Boom & mic"));
        grade =
            XMManagedObjectContext::insertNewGradeWithName(context, QStringLiteral("Look"), QStringLiteral("AlexaLookGrade"));
        versions[1]->setVersionGrade(grade);
        lookProxy = std::make_shared<KIDAlexaLookGradeProxy>();
        lookProxy->setPrinterLights(KURGBTriple::tripleWithRed(0.5f, 0.0f, -0.5f));
        // The explicit length takes in the 15 characters of text and the three control bytes after
        // them.
        toneMap = QByteArray("tone-map bytes \x01\x02\x03", 18);
        lookProxy->setToneMapData(toneMap);
        context->save();
        // The proxy is filed under the grade's uid, the same key the destructor uses to remove it.
        KIDGradeSynchronizer::sharedSynchronizer()->setGradeProxy(lookProxy, grade->uid());
    }
    ~KXExchangeTestLibrary()
    {
        // Passing null clears the entry, so the shared synchronizer does not hold this library's
        // proxy after the test.
        if (grade)
            KIDGradeSynchronizer::sharedSynchronizer()->setGradeProxy(nullptr, grade->uid());
    }

    void addClip(const QString& name, const QString& file, qint64 colorSpace, double fps, qint64 start, const QString& reel)
    {
        const QString path = QDir(media).absoluteFilePath(file);
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        // The size depends on how many clips exist already, giving files of 1000, 1010 and 1020
        // bytes.
        out.write(QByteArray(1000 + 10 * clips.size(), 'x'));
        out.close();
        auto clip =
            std::dynamic_pointer_cast<KXVideoClip>(context->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        clip->setName(name);
        clip->setColorSpace(colorSpace);
        clip->setFps(fps);
        clip->setDuration(48);
        clip->setImportPluginIdentifier(colorSpace == 4 ? QStringLiteral("com.korvane.importPlugin.canon.dslr")
                                                        : QStringLiteral("com.korvane.importPlugin.arri.alexa"));
        auto range = std::dynamic_pointer_cast<KXTimecodeRange>(
            context->insertNewObjectForEntityForName(QStringLiteral("TimecodeRange")));
        range->setStartFrame(start);
        // Inclusive end of the 48-frame duration set above: a clip starting at 86400 ends at
        // 86447. The two numbers must be changed together.
        range->setEndFrameInclusive(start + 47);
        range->setFps(fps);
        range->setDropFlag(false);
        if (!reel.isNull())
            range->setReelName(reel);
        clip->setTimecodeRange(range);
        auto info =
            std::dynamic_pointer_cast<KXUserInfo>(context->insertNewObjectForEntityForName(QStringLiteral("UserInfo")));
        clip->setUserInfo(info);
        const auto version = std::dynamic_pointer_cast<KXVideoVersion>(
            XMManagedObjectContext::insertNewVersionWithResourceOwner(context, clip, bin->mediaBinInfo()));
        // -1 in both points stands for no in or out point; a test that needs a range sets it on
        // the version afterwards.
        version->setInPoint(-1);
        version->setOutPointInclusive(-1);
        const KXVideoResourceRef resource = XMManagedObjectContext::insertNewResourceWithPath(context, path, false);
        if (resource)
            resource->setOwner(clip);
        clips.append(clip);
        versions.append(version);
        // Appended even when the insert gave null, so that the four lists stay aligned.
        resources.append(resource);
        paths.append(path);
    }

    // Answers the permanent IDs in the order of the objects, which lets version and resource lists
    // be paired by index.
    template <typename T> static QList<KPManagedObjectID> ids(const QList<std::shared_ptr<T>>& objects)
    {
        QList<KPManagedObjectID> made;
        for (const auto& object : objects)
            made.append(KUManagedObjectCopying::permanentObjectID(object));
        return made;
    }
    KPManagedObjectID binID() const { return KUManagedObjectCopying::permanentObjectID(bin); }

    // Declared before the object references, so it is destroyed after them and they do not outlive
    // the library they came from. The context pointer below is borrowed from it.
    KXLibraryFixture fixture;
    KDManagedObjectContext* context = nullptr;
    QString media;
    KXFolderRef project;
    KXFolderRef bin;
    QList<KXVideoClipRef> clips;
    QList<KXVideoVersionRef> versions;
    QList<KXVideoResourceRef> resources;
    QStringList paths;
    KXGradeRef grade;
    std::shared_ptr<KIDAlexaLookGradeProxy> lookProxy;
    QByteArray toneMap;
};

// Runs /usr/bin/python3 on the script with the arguments; its standard output (empty, and the
// error output in `error`, when it fails).
inline QString kxRunPython(const QString& script, const QStringList& arguments = {}, QString* error = nullptr)
{
    QProcess process;
    // With -c the script's own arguments start at sys.argv[1].
    process.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + arguments);
    process.waitForFinished(60000);
    // Filled before the exit check, so the caller gets the error text of a failed script too.
    // After success it holds whatever the script wrote to standard error, possibly nothing.
    if (error)
        *error = QString::fromUtf8(process.readAllStandardError());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Writes the text into a new file of a private folder and answers its path.
inline QString kxWriteTemporaryFile(const QString& name, const QString& text)
{
    const QString path = QDir(KPFolders::makeTemporaryFolder(QStringLiteral("exchange-out"))).absoluteFilePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text.toUtf8());
    // The file is closed on return, so another process can read the full text from the path.
    return path;
}
