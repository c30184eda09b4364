#pragma once

#include "platform/core/KPObject.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// One folder entry of a fast listing.
class VDFFile : public KPObject
{
    KP_OBJECT(VDFFile)
public:
    VDFFile() = default;
    VDFFile(const QString& path, bool isDirectory) : mPath(path), mIsDirectory(isDirectory) {}

    QString path() const { return mPath; }
    void setPath(const QString& path) { mPath = path; }
    bool isDirectory() const { return mIsDirectory; }
    void setIsDirectory(bool isDirectory) { mIsDirectory = isDirectory; }
    // "<base> - path: <path> is Directory: 0|1".
    QString description() const override;

private:
    QString mPath;
    bool mIsDirectory = false;
};

// NSFileManager(VDFExtensions): listings straight from readdir, the folder flag taken from the
// entry type, so that a folder of many thousands of frames costs no status call per entry.
namespace KUFileManagerVDF {

// Follows links; false (and an error logged) when the status cannot be read.
bool isDirectoryVDF(const QString& path);
// The file's byte size, 0 on any failure.
quint64 filesizeVDF(const QString& path);
// Entries in the order the system gives them, hidden ones included; nothing (and an error
// logged) when the folder cannot be opened.
std::optional<QList<VDFFile>> directoryFilesAtPathVDF(const QString& path);
// Entry names; an empty list when the folder cannot be opened.
QStringList directoryContentsAtPathVDF(const QString& path, bool omitFolders = false);

} // namespace KUFileManagerVDF
