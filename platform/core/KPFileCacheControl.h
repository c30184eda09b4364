#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Per-file cache control for reading the head of a file (a frame header), the Linux form of
// "data cache off, read-ahead on": the read takes what the page cache already holds without
// evicting it, asks for sequential read-ahead for the rest, and drops the pages that the read
// itself brought in (POSIX_FADV_DONTNEED over that range; over the whole file, read-ahead
// included, when none of it was cached), so that reading the first frame of many clips neither
// fills the cache nor empties it of what others keep there. The results of the hints are not
// looked at.
//
// Up to length bytes from the start of the file. std::nullopt when the file cannot be opened
// (the errno in *error); a null QByteArray when the read fails; fewer bytes than asked for when
// the file is shorter.
std::optional<QByteArray> kpReadFileHeadUncached(const QString& path, qint64 length, int* error = nullptr);
