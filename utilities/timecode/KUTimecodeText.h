#pragma once

#include <QList>
#include <QString>

// Text and number helpers shared by the timecode calculator, the timecode value and the
// transformers.
namespace KUTimecodeText {

// HH:MM:SS.FF of a frame count at a nominal whole rate, "-" first for a negative count;
// dropConvert (when given) turns the absolute count into drop-frame labels first. A rate below 1
// or NaN gives a null string; a count whose hours leave the 32-bit range gives "∞" or "-∞".
QString format(double frameCount, double nominalRate, double (*dropConvert)(double) = nullptr);

// Whether the text is exactly "HH:MM:SS" and then ":", ";" (drop frame), "." or "," before two
// digits of frames: the forms cameras, movie files and FFmpeg write.
bool isPlainTimecode(const QString& text);
// The text with the frames separator of each such timestamp in it (one or two digits a field)
// written as ".", the form the calculator's grammar reads; the length stays the same.
QString withFullStopFrames(const QString& text);

// Every run of decimal digits (any script's digits, read by their value), in order.
QList<double> digitRuns(const QString& text);

// The platform's reading of a number at the start of a text: white space, a sign, digits,
// optionally "." and digits; 0 when there is none. Unlike kpDoubleValue, digits of any script
// count (by their value) and there is no exponent, as the calculator's grammar reads them.
double leadingDouble(const QString& text);
// The same for integers, saturating at the 64-bit bounds.
qint64 leadingInteger(const QString& text);

} // namespace KUTimecodeText
