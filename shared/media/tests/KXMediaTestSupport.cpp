#include "shared/media/tests/KXMediaTestSupport.h"

#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/tests/KXFixedFolders.h"
#include "utilities/files/KUPathUtility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    rollVersion = insertNewVersionWithResourceOwner(c, clip, roll->mediaBinInfo());
    binVersion = insertNewVersionWithResourceOwner(c, clip, bin->mediaBinInfo());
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
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}
