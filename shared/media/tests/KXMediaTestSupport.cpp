/*
 * Builds a small library for media tests, reads and writes whole files, and runs command-line
 * programs. The program helpers are layered: the run functions launch tasks and pass them to one
 * waiting function, which drains their output and turns a timeout into -1. The picture comparison
 * sits on top, starting ffmpeg once for each pair and parsing the figure from its error stream.
 * The library fixture empties the thumbnails folder at both ends of its life, so two of them must
 * not be alive together.
 */
#include "shared/media/tests/KXMediaTestSupport.h"

#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/tests/KXFixedFolders.h"
#include "platform/ipc/KPTask.h"
#include "utilities/files/KUPathUtility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <csignal>
#include <memory>
#include <vector>

using namespace XMManagedObjectContext;

KXMediaLibrary::KXMediaLibrary()
{
    KDManagedObjectContext* c = context();
    kxInsertFixedFolders(c);
    project = insertNewProjectWithName(c, QStringLiteral("P"));
    roll = insertNewCameraRollWithParent(c, project->cameraRollFolder(), QStringLiteral("R"));
    bin = insertNewMediaBinWithParent(c, project, QStringLiteral("B"));
    clip = std::dynamic_pointer_cast<KXVideoClip>(c->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
    clip->setName(QStringLiteral("c"));
    // Both versions belong to the one clip and differ in their owner, the camera roll's info or
    // the bin's.
    rollVersion = insertNewVersionWithResourceOwner(c, clip, roll->mediaBinInfo());
    binVersion = insertNewVersionWithResourceOwner(c, clip, bin->mediaBinInfo());
    // Removing the folder before making it again clears thumbnails left by an earlier test.
    QDir(KUPathUtility::thumbnailsFolder()).removeRecursively();
    QDir().mkpath(KUPathUtility::thumbnailsFolder());
}

KXMediaLibrary::~KXMediaLibrary()
{
    QDir(KUPathUtility::thumbnailsFolder()).removeRecursively();
}

KXGradeRef KXMediaLibrary::insertGrade(const KXVideoClipRef& gradeClip, const QString& entity)
{
    KXGradeRef grade = insertNewGradeWithName(context(), QStringLiteral("g"), entity);
    if (gradeClip)
        grade->setVideoClip(gradeClip);
    return grade;
}

QByteArray kxReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool kxWriteFile(const QString& path, const QByteArray& bytes)
{
    // QFile does not create missing folders, so the path to the file is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // write() answers the number of bytes taken or -1, so a partial write counts as a failure too.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

int kxWaitForTool(KPTask& task, QByteArray* output, QByteArray* errors)
{
    QByteArray line;
    KPTask::Stream stream = KPTask::StandardOutput;
    while (task.readLine(&line, &stream, 120000)) {
        // A line from a stream nobody asked for is still read, then dropped.
        if (QByteArray* into = stream == KPTask::StandardOutput ? output : errors)
            into->append(line).append('\n');
    }
    // The loop ends at the end of the output or on a timeout, and atEnd() tells which. After the
    // kill the task is still waited for, so no child is left behind.
    if (!task.atEnd()) {
        task.sendSignal(SIGKILL);
        task.waitUntilExit();
        return -1;
    }
    return task.waitUntilExit();
}

int kxRunTool(const QString& program, const QStringList& arguments, QByteArray* output, QByteArray* errors)
{
    KPTask task(program, arguments);
    if (program.isEmpty() || !task.launch())
        return -1;
    return kxWaitForTool(task, output, errors);
}

QList<int> kxRunTools(const QString& program, const QList<QStringList>& argumentLists, QList<QByteArray>* errors)
{
    std::vector<std::unique_ptr<KPTask>> tasks;
    for (const QStringList& arguments : argumentLists) {
        tasks.push_back(std::make_unique<KPTask>(program, arguments));
        // A task that cannot start leaves a null slot, which keeps the later ones at their index.
        if (program.isEmpty() || !tasks.back()->launch())
            tasks.back().reset();
    }
    QList<int> statuses;
    // Every task was launched above, so the others go on running while one is drained.
    for (std::unique_ptr<KPTask>& task : tasks) {
        QByteArray stream;
        statuses.append(task ? kxWaitForTool(*task, nullptr, &stream) : -1);
        // Appended for a null slot as well, as empty bytes, so errors gains one entry for each
        // argument list.
        if (errors)
            errors->append(stream);
    }
    return statuses;
}

QList<double> kxPsnrs(const QList<std::pair<QString, QString>>& pairs)
{
    QList<QStringList> commands;
    for (const auto& [a, b] : pairs)
        commands.append({"-v", "info", "-i", a, "-i", b, "-lavfi", "psnr", "-f", "null", "-"});
    QList<QByteArray> errors;
    // The statuses are not looked at: a failed run prints no average and so ends as 0 below.
    kxRunTools(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")), commands, &errors);
    QList<double> results;
    for (const QByteArray& error : errors) {
        const QString text = QString::fromUtf8(error);
        // The label is 8 characters long, hence at + 8: "average:42.5 min:40.1" leaves "42.5
        // min:40.1", and the part before the first space gives 42.5.
        const qsizetype at = text.indexOf(QLatin1String("average:"));
        results.append(at < 0 ? 0 : text.mid(at + 8).section(QLatin1Char(' '), 0, 0).toDouble());
    }
    return results;
}

double kxPsnr(const QString& a, const QString& b)
{
    return kxPsnrs({{a, b}}).value(0);
}
