#pragma once

#include <QString>
#include <QStringList>

// Path strings as the platform treats them: "/" separates components, an absolute path starts
// with the component "/", and a trailing "/" shows up as a last component "/". Pure string work:
// nothing here looks at the file system.

// "/a//b/" gives "/", "a", "b", "/"; the empty string gives no components.
QStringList kpPathComponents(const QString& path);
// Joins with kpStringByAppendingPathComponent, starting from the empty string.
QString kpPathWithComponents(const QStringList& components);
// "/tmp/scratch.tiff" gives "scratch.tiff", "/tmp/" gives "tmp", "/" gives "/", "" gives "".
QString kpLastPathComponent(const QString& path);
// "/tmp/lock/" gives "/tmp", "/tmp" gives "/", "/" gives "/", "scratch.tiff" gives "".
QString kpStringByDeletingLastPathComponent(const QString& path);
// Exactly one "/" between the parts; repeated and trailing "/" removed (but a lone "/" kept).
QString kpStringByAppendingPathComponent(const QString& path, const QString& component);
// The extension of the last component without its ".", or "" (".tiff" has none).
QString kpPathExtension(const QString& path);
QString kpStringByDeletingPathExtension(const QString& path);
QString kpStringByAppendingPathExtension(const QString& path, const QString& extension);
bool kpIsAbsolutePath(const QString& path);
// "~" and "~/…" become the home folder ($HOME), "~user/…" that user's home; otherwise unchanged.
QString kpStringByExpandingTildeInPath(const QString& path);
// Tilde expanded, repeated "/", "." components and a trailing "/" removed, ".." resolved against
// the preceding component of an absolute path (never above "/"). No links are resolved.
QString kpStringByStandardizingPath(const QString& path);
