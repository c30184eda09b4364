#pragma once

#include "platform/core/KPError.h"

#include <QString>

// The timecode track that kvntimecode adds to a movie and kvnrender to the movies it renders.
namespace KVTimecodeTrack {

// Null when the values make a timecode, else an error of code 12: a rate that is no positive
// number, drop frame at a rate other than 23.976, 29.97 or 59.94, a negative start or one at
// 256 hours or later (the record's hours are 8 bits).
KPError checkValues(double fps, bool drop, qint64 startFrame);
// "HH:MM:SS.FF" of the start frame: the calculator's text at the rates it knows (drop-frame
// labels with the drop flag), counted directly without drop at the rate rounded to whole
// frames otherwise (48, 12, 120, …).
QString timecodeText(double fps, bool drop, qint64 startFrame);
// Adds a track starting at the start frame's timecode, the reel as its name and the user data as
// its label, to the movie and saves it in place with one save. With removeExistingTracks every
// timecode track the movie has is dropped first (in the same save); twentyFourHoursMax marks the
// definition so and refuses a start at 24 hours or later (12). Errors: the movie layer's for
// opening and saving, 10 for a timecode text of the wrong shape, 13 when the track cannot be
// added; the file stays as it was on failure.
KPError addTimecodeTrack(const QString& moviePath, double fps, bool drop, qint64 startFrame, const QString& reelName,
                         bool removeExistingTracks, const QString& userData, bool twentyFourHoursMax);
// Reads the movie anew and checks that it holds exactly one timecode track, starting at the
// start frame's timecode with the reel as its source name; else an error of code 14 saying what
// was found (or the movie layer's for opening).
KPError verifyTimecodeTrack(const QString& moviePath, double fps, bool drop, qint64 startFrame, const QString& reelName);

} // namespace KVTimecodeTrack
