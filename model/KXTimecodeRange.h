#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXTimecodeRangeProperties.h"

#include <mutex>

class KUCalc;
class XBHeaderInfo;

// The library entity "TimecodeRange".
class KXTimecodeRange : public KXTimecodeRangeProperties
{
    KP_OBJECT(KXTimecodeRange)
public:
    // Timecode texts through the one calculator of the process; each conversion sets the
    // calculator to this range's rate and drop flag and converts under one lock.
    qint64 tcDuration() const;
    QString tcStringAtIndex(qint64 index) const;
    // The frame index of a timecode text (drop-frame texts read back as they were written).
    qint64 indexForTCString(const QString& text) const;
    QString startTC() const;
    QString endTCInclusive() const;
    QString endTCExclusive() const;
    QString durationTC() const;
    QString startTCColons() const;
    QString endTCColonsInclusive() const;
    QString endTCColonsExclusive() const;
    QString durationTCColons() const;
    QString fpsString() const;
    QString dropString() const;
    QString shortFpsString() const;
    bool fpsNtsc() const;
    qint64 roundedFps() const;
    // Sets the shared calculator to this range's rate and drop flag (callers hold calcMutex()).
    void prepareCalc() const;
    // The calculator every range shares and the lock around each prepare-and-convert pair.
    static KUCalc& sharedCalc();
    static std::mutex& calcMutex();

    // XMTransfer: the start and end timecodes of the header, else -1, -1, the clip rate (24
    // without one), no drop and "No Reel".
    void transferTimecodeFromHeaderInfo(const XBHeaderInfo& info);

    void initialize() override;
    void willTurnIntoFault() override;
    void setValueForKey(const QVariant& value, const QString& key) override;
    QVariant valueForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

private:
    // The four values the conversions read, kept only while the object is loaded and has no
    // unsaved changes (so a rollback never meets a kept value), dropped when one is set, and
    // not used from the start of a merge or refresh (willTurnIntoFault) until the object wakes
    // again. A primitive set bypasses it, as it bypasses every observer.
    struct CalcValues
    {
        qint64 start = 0;
        qint64 end = 0;
        float fps = 0;
        bool drop = false;
    };
    const CalcValues& calcValues() const;
    QString timecodeOfFrame(qint64 frame) const;

    mutable CalcValues mCalcValues;
    mutable bool mCalcValuesValid = false;
    bool mCalcValuesSuspended = false;
};
