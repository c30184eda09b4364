#pragma once

#include "platform/core/KPError.h"

#include <QString>
#include <QVariantMap>

// NSFileManager(KUBasics): existence tests and folder creation that may replace what is there.
namespace KUFileManagerBasics {

// With something at the path and overwriting off: true, nothing changes (also for a file).
// With overwriting on the item is removed first.
bool createDirectoryAtPath(const QString& path, bool withIntermediateDirectories, bool overwriteExistingDirectories,
                           const QVariantMap& attributes, KPError* error);
// The longest leading run of components that exists ("path must not be nil" for a null path).
QString existingPathPrefixOfPath(const QString& path);
// Follows links.
bool directoryExistsAtPath(const QString& path);
// Does not follow a final link: true for a dangling link too.
bool fileOrSymbolicLinkExistsAtPath(const QString& path);

} // namespace KUFileManagerBasics
