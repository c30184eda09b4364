#pragma once

#include "platform/core/KPError.h"

#include <QDateTime>
#include <QStringList>
#include <optional>

// NSWorkspace(NSWorkspace_KUFileTypes): file-name extensions (lower case, no dot) by media kind.
// The base lists are built once per process; the combined ones on each call.
namespace KUWorkspaceFileTypes {

const QStringList& imageFileTypes();
const QStringList& dpxFileTypes();
const QStringList& ariFileTypes();
// Images, then DPX, then ARRIRAW.
QStringList sequenceFileTypes();
const QStringList& quicktimeFileTypes();
const QStringList& mxfFileTypes();
const QStringList& r3dFileTypes();
// QuickTime, then MXF, then R3D.
QStringList movieFileTypes();
// File names (not extensions) that mark a folder.
const QStringList& directoryFilenames();

} // namespace KUWorkspaceFileTypes

// NSWorkspace(NSWorkspace_KUFileSystem) and NSURL(NSURL_KUSimpleAccessors).
namespace KUWorkspaceFileSystem {

// The platform's type name of the file system holding the path ("msdos", "smbfs", "ext4", ...);
// nothing, with code -1 "Could not aquire file system", when it cannot be found.
std::optional<QString> fileSystemTypeAtPath(const QString& path, KPError* error);
// The item's creation date; nothing where the file system keeps none.
std::optional<QDateTime> fileCreationDate(const QString& path);

} // namespace KUWorkspaceFileSystem
