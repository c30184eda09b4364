#pragma once

#include "platform/core/KPError.h"

#include <QString>
#include <QStringList>
#include <memory>

class KPMovie;
class KPTrack;
class KQTimecodeRecord;

// QTMovie(KUExtensions_32bit): changes a movie in memory; the caller saves it
// (KPMovie::updateMovieFile).
namespace KUExtensions_32bit {
// Adds a 'tmcd' track with one sample, the record's frame number, spanning the whole movie; the
// name becomes the source (reel) name, the user data the track's 'kgtt' label, and the first
// video track refers to it. The track is built whole before it joins the movie: on any failure
// nothing is added, the failed step is logged and the result is none.
std::shared_ptr<KPTrack> addTimeCodeTrackWithTimecodeRecord(const std::shared_ptr<KPMovie>& movie,
                                                            const KQTimecodeRecord& record, const QString& name,
                                                            const QString& userData);
// Sound tracks referring to the audio files (WAV, AIFF, MOV, M4A), each file from movie time 0,
// its tracks one after another when successive; nothing reaches past the movie's end. A null
// error on success, else the first failing file's or track's error (tracks added before it
// stay). An empty list raises an invalid-argument exception "No audioFiles specified". The files
// are opened under one process-wide lock, on the main thread when the application's event loop
// runs there, else on the calling thread.
KPError addAudioTrackFromAudioFiles(const std::shared_ptr<KPMovie>& movie, const QStringList& audioFiles,
                                    bool successive);
// Sets the editable flag; nothing draws here. A file that can't be written fails at the save.
bool makeEditable(const std::shared_ptr<KPMovie>& movie);
qint32 timeScale(const std::shared_ptr<KPMovie>& movie);
// Rescales the movie when the scale differs; logs "Could change movie time scale from %d to %d"
// and keeps the old scale when a duration would overflow.
void setTimeScale(const std::shared_ptr<KPMovie>& movie, qint32 timeScale);
// Only the idling flag: on for the main thread, off for a background thread.
void attachToMainThread(const std::shared_ptr<KPMovie>& movie);
void attachToBackgroundThread(const std::shared_ptr<KPMovie>& movie);
} // namespace KUExtensions_32bit
