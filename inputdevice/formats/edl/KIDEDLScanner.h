#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <optional>

// One event line of a CMX 3600 list with what its comment lines add.
struct KIDEDLScannedEvent
{
    qint64 number = 0;
    // The event number as written ("001").
    QString numberText;
    // 1-based line of the event line in the file.
    qint32 line = 0;
    QString reel;
    // The channel column as written ("V", "AA/V", "A2", "B", "NONE"); empty when absent.
    QString type;
    // "C", "D", "W001", "K"…; empty when absent.
    QString transition;
    // Source in and out as hours, minutes, seconds, frames; none when the eight numbers do not
    // scan.
    std::optional<std::array<int, 8>> source;
    QString clipName;
    // "* TO CLIP NAME:" of a transition.
    QString toClipName;
    QString longReel;

    bool hasReadableTimecodes() const { return source.has_value(); }
    // The name the event goes by: the incoming clip of a transition, else the clip name.
    QString effectiveName() const;
    // Video when the type holds a "V" or there is none.
    bool isVideo() const { return type.isEmpty() || type.contains(QLatin1Char('V')); }
};

// What a CMX 3600 list holds.
struct KIDEDLScan
{
    QString title;
    bool hasTitle = false;
    // From a "*FCM: DIGITAL TV" line: 0 without one, -1 when it carries no number.
    float fps = 0;
    bool drop = false;
    QList<KIDEDLScannedEvent> events;
};

// The one line scanner of CMX 3600 lists. Keywords are compared ignoring case after leading
// blanks (a tab counts as a blank); header keywords count only before the first event line.
// Timecodes may separate their fields with ":", ";" or "."; ";" before the frames marks the
// list as drop frame.
namespace KIDEDLScanner {
// The text of an EDL's bytes: UTF-8 when they are valid UTF-8, else Latin-1.
QString decode(const QByteArray& bytes);
KIDEDLScan scan(const QString& text);
// The file at the path; none (and the reason) when it cannot be read.
std::optional<KIDEDLScan> scanFile(const QString& path, QString* error = nullptr);
// The reel as shown: "long (short)", the long reel, the reel, else "?" ("?" counts as none).
QString niceReel(const QString& longReel, const QString& reel);
// The absolute frame of a timecode at a rate; drop frame at 23.976, 29.97 and 59.94.
qint64 frameIndex(int hours, int minutes, int seconds, int frames, double fps, bool drop);
} // namespace KIDEDLScanner
