#pragma once

#include <QString>
#include <optional>

// NSString(KUPathHelper): pure string work on paths (see KPPathString for the component rules).
namespace KUStringPathHelper {

// "/" for an absolute path; std::nullopt for a string without components.
std::optional<QString> firstPathComponent(const QString& path);

// The argument with every "/", ":", "\", "~" and "#" replaced by "_" (safe as one component).
QString stringByReplacingOccurencesOfFileSystemPathSeparators(const QString& string);
// Every ":" replaced by ";".
QString stringByReplacingColons(const QString& string);
QString stringByReplacingColonsInString(const QString& string);

// The last component with at most n of its parent folders in front.
QString relativePathByPreservingPathDepth(const QString& path, quint64 n);
// The path without its last n components (/a/b with 2 gives "/", with 3 the empty string).
QString stringByDeletingLastPathComponents(const QString& path, quint64 n);
// The last n components joined; the path unchanged when it has fewer than n.
QString stringByPreservingLastPathComponents(const QString& path, quint64 n);
// The path without its first n components ("/" counting as the first of an absolute path).
QString stringByDeletingFirstPathComponents(const QString& path, quint64 n);

// The path taken relative to base as an absolute path; std::nullopt when ".." climbs above it.
std::optional<QString> absolutePathFromBaseDirPath(const QString& path, const QString& base);
// The path expressed relative to base ("." when they are the same).
QString relativePathFromBaseDirPath(const QString& path, const QString& base);

// The path followed by "/" unless it ends with one.
QString stringWithTrailingSlash(const QString& path);

} // namespace KUStringPathHelper
