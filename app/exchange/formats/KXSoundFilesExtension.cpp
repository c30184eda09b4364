/*
 * Finds a clip's sound file by building the possible file names in order of preference and
 * returning the first one that exists on disk.
 */
#include "app/exchange/formats/KXSoundFilesExtension.h"

#include "model/KXVideoClip.h"
#include "platform/core/KPUserDefaults.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <sys/stat.h>

namespace KXSoundFiles {

QStringList candidatePaths(const QString& folder, const QString& clipName)
{
    QString base = folder;
    // The loop stops at one character, so "/sound//" becomes "/sound" while "/" stays; the root is
    // then emptied below, because the pattern adds its own slash and would otherwise give
    // "//name".
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base == QLatin1String("/"))
        base.clear();
    QStringList names{clipName};
    // The size check keeps a short name from being cut to nothing: "AB" gives only "AB" and "A".
    for (int cut = 1; cut <= 3 && clipName.size() > cut; ++cut)
        names.append(clipName.left(clipName.size() - cut));
    QStringList candidates;
    for (int n = 10; n >= 1; --n)
        for (const QString& name : names)
            candidates.append(QStringLiteral("%1/%2L#%3.wav").arg(base, name).arg(n, 2, 10, QLatin1Char('0')));
    return candidates;
}

QString soundFilePathInFolder(const QString& folder, const QString& clipName)
{
    if (folder.isEmpty())
        return QString();
    for (const QString& candidate : candidatePaths(folder, clipName)) {
        struct stat info = {};
        // lstat looks at the entry itself, so a symbolic link counts as found even when its target
        // is gone.
        if (::lstat(QFile::encodeName(candidate).constData(), &info) == 0)
            return candidate;
    }
    return QString();
}

QString soundFilePath(const KXVideoClip& clip)
{
    const QString folder = KPUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("kxArchiveSoundFilePath"));
    return soundFilePathInFolder(folder, clip.name());
}

QString soundFilename(const KXVideoClip& clip)
{
    const QString path = soundFilePath(clip);
    return path.isNull() ? QString() : QFileInfo(path).fileName();
}

} // namespace KXSoundFiles
