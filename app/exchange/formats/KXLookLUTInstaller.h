#pragma once

#include <QString>

// Installs a look LUT that arrived as a zip archive. Only a regular entry whose name (after a
// leading "./") is relative, has no ".." component and ends in ".cube" is considered; the first
// such entry of at most 64 MiB is unpacked into a hidden temporary file beside the LUT, read by
// the ".cube" reader (a LUT that does not read is refused) and renamed to the LUT's name. The
// archive and the temporary file are removed in every case. Any thread.
namespace KXLookLUTInstaller {

inline constexpr qint64 kMaximumEntrySize = 64 * 1024 * 1024;

enum class Outcome {
    Installed,
    // A LUT of that name was there and is kept (replacing was not asked for).
    KeptExisting,
    Failed,
};

// `lutPath` is "<LUT folder>/<look>.cube"; `failure` says why nothing was installed.
Outcome installLUTFromArchive(const QString& archivePath, const QString& lutPath, bool replaceExisting, QString* failure);

// Whether a zip entry name may be unpacked: relative, without "..", ending in ".cube".
bool isAcceptableEntryName(const QString& name);

} // namespace KXLookLUTInstaller
