#pragma once

#include <QString>

class KXVideoClip;

// The sound file of a clip in the folder of WAV files named by "kxArchiveSoundFilePath":
// "<name>L#<nn>.wav" with nn from 10 down to 1, the clip's full name and its name shortened
// by one to three characters tried for each nn in turn.
namespace KXSoundFiles {

// Null when no folder is set (the file system is not asked) or no candidate exists.
QString soundFilePath(const KXVideoClip& clip);
QString soundFilename(const KXVideoClip& clip);
// The same search for a clip name in a folder.
QString soundFilePathInFolder(const QString& folder, const QString& clipName);
// The candidates in the order they are tried.
QStringList candidatePaths(const QString& folder, const QString& clipName);

} // namespace KXSoundFiles
