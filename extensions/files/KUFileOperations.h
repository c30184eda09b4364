#pragma once

#include "platform/core/KPError.h"

#include <QString>
#include <functional>

// The platform file manager's item operations on POSIX calls. Nothing replaces an existing
// item, and nothing leaves a half-written file under its final name: files are written to a
// hidden temporary name beside the target and renamed into place once complete.
namespace KUFileOperations {

// An error in the POSIX domain for errno value err, with the path.
KPError posixError(int err, const QString& path);

// Removes a file, a link (not its target) or a whole folder tree.
bool removeItem(const QString& path, KPError* error);
// Copies a file, a link (as a link) or a folder tree; fails when something is at the target.
// Mode and times of files are kept; each copied file is flushed and its size checked.
bool copyItem(const QString& source, const QString& target, KPError* error);
// Renames; across file systems the item is copied completely, its size checked, and only then
// is the source removed. Fails when something is at the target.
bool moveItem(const QString& source, const QString& target, KPError* error);
// Creates a folder (and its parents when asked), mode 0777 less the umask.
bool createDirectory(const QString& path, bool withIntermediateDirectories, KPError* error);

// Calls visit with each entry's name and readdir type (DT_DIR, DT_UNKNOWN, ...), "." and ".."
// left out, until it returns false. False, with errno set, when the folder cannot be opened.
bool forEachEntry(const QString& path, const std::function<bool(const char* name, unsigned char type)>& visit);

// Makes moveItem take its copying path also on one file system (for tests of that path).
void setCrossDeviceFallbackForced(bool forced);

} // namespace KUFileOperations
