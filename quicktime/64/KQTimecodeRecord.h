#pragma once

#include "quicktime/64/KQTimecodeDefinition.h"

// One timecode value: hours, minutes, seconds and frames with a sign, or a counter, as the
// definition says.
class KQTimecodeRecord : public KPObject
{
    KP_OBJECT(KQTimecodeRecord)
public:
    // Raise invalid-argument exceptions for a counter definition, or a negative value that the
    // definition forbids (the counter check first).
    KQTimecodeRecord(KQTimecodeDefinitionRef definition, quint8 hours, quint8 minutes, quint8 seconds, quint8 frames,
                     bool isNegative);
    KQTimecodeRecord(KQTimecodeDefinitionRef definition, qint64 counter);

    // "HH:MM:SS.FF", no sign.
    QString timecodeStartString() const;
    QString description() const override;

    KQTimecodeDefinitionRef timeCodeDefinition() const;
    void setTimeCodeDefinition(KQTimecodeDefinitionRef definition);
    quint8 hours() const { return mHours; }
    void setHours(quint8 value) { mHours = value; }
    quint8 minutes() const { return mMinutes; }
    void setMinutes(quint8 value) { mMinutes = value; }
    quint8 seconds() const { return mSeconds; }
    void setSeconds(quint8 value) { mSeconds = value; }
    quint8 frames() const { return mFrames; }
    void setFrames(quint8 value) { mFrames = value; }
    bool isNegative() const { return mIsNegative; }
    void setIsNegative(bool value) { mIsNegative = value; }
    qint64 counter() const { return mCounter; }
    void setCounter(qint64 value) { mCounter = value; }

private:
    mutable std::mutex mLock;
    KQTimecodeDefinitionRef mDefinition;
    quint8 mHours = 0;
    quint8 mMinutes = 0;
    quint8 mSeconds = 0;
    quint8 mFrames = 0;
    bool mIsNegative = false;
    qint64 mCounter = 0;
};
using KQTimecodeRecordRef = std::shared_ptr<KQTimecodeRecord>;
