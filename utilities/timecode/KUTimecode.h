#pragma once

#include "platform/core/KPObject.h"

#include <QString>
#include <memory>
#include <optional>

class KUCalc;

// A frame count with its frame rate and drop-frame flag; hours, minutes, seconds and frames are
// derived from the count. Used as a value.
class KUTimecode : public KPObject
{
    KP_OBJECT(KUTimecode)
public:
    KUTimecode() = default;
    KUTimecode(qint64 frame, float fps, bool drop);
    // ((hours × 60 + minutes) × 60 + seconds) × the rate rounded to whole frames, plus frames;
    // no drop-frame conversion (29.97 counts as 30).
    KUTimecode(qint32 hours, qint32 minutes, qint32 seconds, qint32 frames, float fps, bool drop);
    // Reads "HH:MM:SS:FF", "HH:MM:SS;FF", "HH:MM:SS.FF" or "HH:MM:SS,FF", else evaluates a
    // timecode expression at this rate, keeping frame counts; text that is neither gives frame 0
    // and a log line.
    KUTimecode(const QString& string, float fps, bool drop);

    static std::shared_ptr<KUTimecode> timecodeWithFrame(qint64 frame, float fps, bool drop);
    // As the constructor, but text that is neither timecode text nor an expression is refused:
    // null, with a log line.
    static std::shared_ptr<KUTimecode> timecodeWithString(const QString& string, float fps, bool drop);
    // The frame count of such a text at the rate; none, with a log line, for any other text.
    static std::optional<qint64> frameOfString(const QString& string, float fps, bool drop);

    // A new timecode of the two counts added (preservingTime: their durations added and
    // counted at the given rate). Raises "KUUnsupportedParameter" when this timecode is drop
    // frame; null when a rate of 0 or an overflow leaves no frame count.
    std::shared_ptr<KUTimecode> timecodeByAddingTimecode(const KUTimecode& other, bool preservingTime, float fps,
                                                         bool drop) const;

    // The calculator that parses timecode strings for the whole process.
    static KUCalc& sharedCalc();

    // HH:MM:SS.FF at the nominal whole rate, in drop-frame labels at 23.976, 29.97 and 59.94 with
    // drop set; a null string for a rate below 0.5, which has no frames per second to count.
    QString timecodeString() const;
    QString description() const override;

    bool isEqual(const KPObject& other) const;
    bool operator==(const KUTimecode& other) const { return isEqual(other); }

    qint64 frame() const { return mFrame; }
    void setFrame(qint64 frame) { mFrame = frame; }
    float fps() const { return mFps; }
    void setFps(float fps) { mFps = fps; }
    bool drop() const { return mDrop; }
    void setDrop(bool drop) { mDrop = drop; }

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

private:
    qint64 mFrame = 0;
    float mFps = 0;
    bool mDrop = false;
};
