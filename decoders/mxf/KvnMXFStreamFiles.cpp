/*
 * Works out a clip's stream file names from a file name and a listing alone, without touching the
 * disk.
 */
#include "decoders/mxf/KvnMXFStreamFiles.h"

#include <QSet>

QStringList kvnC300StreamFileNames(const QString& fileName, const QStringList& folderListing)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? fileName.left(dot) : fileName;
    if (base.size() < 2)
        return {};
    const QString stem = base.left(base.size() - 2);
    const QSet<QString> names(folderListing.cbegin(), folderListing.cend());
    QStringList run;
    // The first gap ends the run: with 01, 02 and 04 present, only 01 and 02 are returned.
    for (int n = 1; n <= 99; ++n) {
        const QString name = stem + QString::asprintf("%02d", n) + QStringLiteral(".MXF");
        if (!names.contains(name))
            break;
        run.append(name);
    }
    return run;
}
