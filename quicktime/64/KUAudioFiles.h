#pragma once

#include <QMetaType>
#include <QVariantMap>
#include <memory>

class KPMovie;
Q_DECLARE_METATYPE(std::shared_ptr<KPMovie>)

// QTMovie(KUAudioFiles)
namespace KUAudioFiles {
// Opens the file under "filePath" (MOV, MP4, M4A, WAV, BWF, AIFF, AIFC) and stores the movie
// under "movie", or the error under "error" with two console lines.
void loadAudioFile(QVariantMap& dictionary);
} // namespace KUAudioFiles
