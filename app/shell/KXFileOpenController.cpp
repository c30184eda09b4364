#include "app/shell/KXFileOpenController.h"

#include <QFileInfo>

int KXFileOpenController::openFiles(const QStringList& paths)
{
    if (paths.isEmpty() || !QFileInfo::exists(paths.first()))
        return 2;
    if (QFileInfo(paths.first()).suffix() == QStringLiteral("kvncopy"))
        return openCopyBundle(paths.first());
    return openFilesForOffload(paths);
}

int KXFileOpenController::openCopyBundle(const QString& path)
{
    (void)path;
    return 2;
}

int KXFileOpenController::openFilesForOffload(const QStringList& paths)
{
    (void)paths;
    return 2;
}
