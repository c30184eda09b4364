/*
 * Provides fixed extension lists by media kind and answers questions about the file system behind
 * a path. Base lists are function-local statics returned by reference, while the combined lists
 * are joined afresh and returned by value. The type lookup goes from path to mount entry to type
 * name and reports a failed lookup through the error.
 */
#include "extensions/files/KUWorkspaceFileTypes.h"

#include "platform/core/KPFileInfo.h"
#include "platform/core/KPVolume.h"
#include "extensions/foundation/KUErrorInitializers.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace KUWorkspaceFileTypes {

const QStringList& imageFileTypes()
{
    static const QStringList list = {
        QStringLiteral("exr"), QStringLiteral("xbm"), QStringLiteral("fpx"), QStringLiteral("pntg"),
        QStringLiteral("pict"), QStringLiteral("icns"), QStringLiteral("qtif"), QStringLiteral("sgi"),
        QStringLiteral("tga"), QStringLiteral("bmp"), QStringLiteral("ico"), QStringLiteral("raf"),
        QStringLiteral("raw"), QStringLiteral("mrw"), QStringLiteral("orf"), QStringLiteral("srf"),
        QStringLiteral("cr2"), QStringLiteral("crw"), QStringLiteral("tiff"), QStringLiteral("dng"),
        QStringLiteral("arw"), QStringLiteral("pef"), QStringLiteral("mos"), QStringLiteral("nef"),
        QStringLiteral("jp2"), QStringLiteral("png"), QStringLiteral("gif"), QStringLiteral("jpeg"),
        QStringLiteral("jpg"), QStringLiteral("rgb"), QStringLiteral("tif")};
    return list;
}

const QStringList& dpxFileTypes()
{
    static const QStringList list = {QStringLiteral("dpx"), QStringLiteral("cin")};
    return list;
}

const QStringList& ariFileTypes()
{
    static const QStringList list = {QStringLiteral("ari")};
    return list;
}

QStringList sequenceFileTypes()
{
    // The order fixes the positions: 31 image types, then "dpx" and "cin" at 31 and 32, then "ari"
    // at 33.
    return imageFileTypes() + dpxFileTypes() + ariFileTypes();
}

const QStringList& quicktimeFileTypes()
{
    static const QStringList list = {QStringLiteral("mov"), QStringLiteral("avi"), QStringLiteral("mp4")};
    return list;
}

const QStringList& mxfFileTypes()
{
    static const QStringList list = {QStringLiteral("mxf")};
    return list;
}

const QStringList& r3dFileTypes()
{
    static const QStringList list = {QStringLiteral("r3d")};
    return list;
}

QStringList movieFileTypes()
{
    return quicktimeFileTypes() + mxfFileTypes() + r3dFileTypes();
}

const QStringList& directoryFilenames()
{
    static const QStringList list = {QStringLiteral("dmaginfo_fcp.xml"), QStringLiteral("index.xml")};
    return list;
}

} // namespace KUWorkspaceFileTypes

namespace KUWorkspaceFileSystem {

std::optional<QString> fileSystemTypeAtPath(const QString& path, KPError* error)
{
    struct stat st;
    std::optional<KPMountEntry> mount;
    // stat follows links, so a missing item and a dangling link both leave the mount unset and end
    // in the error; canonicalFilePath would give an empty string for them.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        mount = KPVolume::mountForPath(QFileInfo(path).canonicalFilePath());
    if (!mount) {
        kpSetError(error, KPError(KVErrorDomainKorvaneExtensions, -1,
                                  {{KPLocalizedFailureReasonErrorKey, QStringLiteral("Could not aquire file system")}}));
        return std::nullopt;
    }
    QString type = mount->fsType;
    // "fuseblk" only says that a FUSE driver serves a block device, not which format it holds, so
    // the volume's own type name is preferred. Without a volume at the mount point, the mount's
    // type is used below.
    if (type == QLatin1String("fuseblk")) {
        if (const auto volume = KPVolume::volumeAtMountPath(mount->mountPoint))
            return volume->fsTypeName.left(15);
    }
    // Both returns cut the name to 15 characters, so a caller comparing against a longer name
    // would never match.
    return KPVolume::fileSystemTypeName(type).left(15);
}

std::optional<QDateTime> fileCreationDate(const QString& path)
{
    return KPFileInfo::creationDate(path);
}

} // namespace KUWorkspaceFileSystem
