#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Per-file cache control for reading the head of a file (a frame header): Linux has no per-file
// "data cache off", so the read asks for sequential read-ahead and drops the file's cached pages
// of the range afterwards. The results of the hints are not looked at.
//
// Up to length bytes from the start of the file, read with one positioned read (repeated only
// when the system returns fewer bytes before the end of the file). std::nullopt when the file
// cannot be opened (the errno in *error); a null QByteArray when the read fails; fewer bytes
// than asked for when the file is shorter.
std::optional<QByteArray> kpReadFileHeadUncached(const QString& path, qint64 length, int* error = nullptr);
