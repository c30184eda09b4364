/*
 * Turns a range's frame numbers into timecode texts and back. The text getters meet in
 * timecodeOfFrame(), which takes the rate and drop flag from calcValues(), locks the one
 * calculator of the process, sets it and converts. calcValues() keeps a copy of the stored values,
 * which initialize(), setValueForKey() and willTurnIntoFault() invalidate. The derived values can
 * also be read by key, and a second table tells observers which stored keys they depend on.
 */
#include "model/KXTimecodeRange.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "utilities/timecode/KUCalc.h"

#include <QHash>
#include <cmath>

KP_REGISTER_CLASS(KXTimecodeRange, KDManagedObject);

namespace {
// Bundles the calculator with its lock and the memory of its last setting. prepare() does not
// lock, so its caller must hold the mutex until the conversion is done.
struct KXSharedTimecodeCalc
{
    KUCalc calc;
    std::mutex mutex;
    // The rate and drop flag last set here, and the code the calculator chose for them: a
    // conversion at the same rate skips choosing the code again (the code check notices a
    // calculator that someone else set meanwhile).
    float rate = -1;
    bool drop = false;
    KUCalcRateCode code = -1;

    void prepare(float newRate, bool newDrop)
    {
        // The starting rate of -1 matches no real frame rate, so the first conversion always sets
        // the calculator.
        if (newRate == rate && newDrop == drop && calc.fps() == code)
            return;
        calc.setFrameRate(newRate, newDrop);
        rate = newRate;
        drop = newDrop;
        code = calc.fps();
    }
};

// Made on first use and never released: every range of the process converts through it.
KXSharedTimecodeCalc& kxSharedTimecodeCalc()
{
    // The pointer is never deleted, so no destructor runs at exit and a late conversion still
    // finds the calculator. The language makes the first initialisation safe across threads.
    static KXSharedTimecodeCalc* shared = new KXSharedTimecodeCalc;
    return *shared;
}

QString kxColonTimecode(QString text)
{
    // "01:00:00.12" becomes "01:00:00:12"; a text without a dot comes back unchanged.
    return text.replace(QLatin1Char('.'), QLatin1Char(':'));
}

// Whether a rate lies strictly inside one of the fractional bands (23–24, 29–30, 59–60).
bool kxFractionalRateBand(double rate)
{
    // 23.976, 29.97 and 59.94 match, while the whole rates 24, 30 and 60 do not.
    return (rate > 23 && rate < 24) || (rate > 29 && rate < 30) || (rate > 59 && rate < 60);
}
} // namespace

KUCalc& KXTimecodeRange::sharedCalc()
{
    return kxSharedTimecodeCalc().calc;
}

std::mutex& KXTimecodeRange::calcMutex()
{
    return kxSharedTimecodeCalc().mutex;
}

void KXTimecodeRange::initialize()
{
    // Makes sure the calculator exists and ends the suspension that willTurnIntoFault() began. The
    // copy starts out invalid, so the next conversion reads the stored values.
    kxSharedTimecodeCalc();
    mCalcValuesValid = false;
    mCalcValuesSuspended = false;
}

void KXTimecodeRange::willTurnIntoFault()
{
    // Suspended before the base call, so that nothing read while the object turns into a fault is
    // kept.
    mCalcValuesValid = false;
    mCalcValuesSuspended = true;
    KDManagedObject::willTurnIntoFault();
}

void KXTimecodeRange::setValueForKey(const QVariant& value, const QString& key)
{
    // Invalidated on both sides of the set: before it, so that a reader called during the set does
    // not get the old copy, and after it, in case such a reader filled the copy again too early.
    mCalcValuesValid = false;
    KDManagedObject::setValueForKey(value, key);
    mCalcValuesValid = false;
}

const KXTimecodeRange::CalcValues& KXTimecodeRange::calcValues() const
{
    // While the object is a fault, suspended or has unsaved changes, each call reads the values
    // afresh. Reading a fault loads it, so the call that loads it does not keep its copy, but a
    // later one can.
    const bool keep = !mCalcValuesSuspended && !isFault() && !hasChanges();
    if (!keep || !mCalcValuesValid) {
        CalcValues values;
        // Unset values count as frame 0, rate 0 and no drop.
        values.start = startFrame().value_or(0);
        values.end = endFrameInclusive().value_or(0);
        values.fps = float(fps().value_or(0));
        values.drop = dropFlag().value_or(false);
        mCalcValues = values;
        mCalcValuesValid = keep && !isFault();
    }
    // The reference points at the member, so a later call may overwrite what it shows.
    return mCalcValues;
}

void KXTimecodeRange::prepareCalc() const
{
    if (isFault())
        (void)fps(); // reading a value fulfils the fault
    Q_ASSERT(!isFault());
    // Reads the properties directly instead of the kept copy, and leaves the locking to the
    // caller.
    kxSharedTimecodeCalc().prepare(float(fps().value_or(0)), dropFlag().value_or(false));
}

QString KXTimecodeRange::timecodeOfFrame(qint64 frame) const
{
    // The object's values are read before the lock: a fault fulfilled under the calculator's
    // lock would hold it through a store read.
    const CalcValues& values = calcValues();
    KXSharedTimecodeCalc& shared = kxSharedTimecodeCalc();
    // The mutex is not recursive: code that holds calcMutex() must not call this method or a text
    // getter built on it, or it would deadlock.
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.prepare(values.fps, values.drop);
    return shared.calc.stringFromFramecount(double(frame));
}

qint64 KXTimecodeRange::tcDuration() const
{
    // Both ends count, so frames 100 to 109 make 10. With both ends unset the result is 1.
    return endFrameInclusive().value_or(0) - startFrame().value_or(0) + 1;
}

QString KXTimecodeRange::tcStringAtIndex(qint64 index) const
{
    // Index 0 is the start frame; with a start of 100, index 5 gives frame 105. The index is not
    // checked against the end.
    return timecodeOfFrame(calcValues().start + index);
}

qint64 KXTimecodeRange::indexForTCString(const QString& text) const
{
    const CalcValues& values = calcValues();
    // Everything needed from the object is read before the lock is taken, as in timecodeOfFrame().
    const qint64 start = values.start;
    double frames = 0;
    {
        KXSharedTimecodeCalc& shared = kxSharedTimecodeCalc();
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.prepare(values.fps, values.drop);
        // At 29.97 drop, the label one minute and two frames counts as 1802, but it belongs to
        // real frame 1800, as two labels are skipped at that minute. Rates without a conversion
        // function keep the label count.
        frames = shared.calc.framecountFromTCString(text);
        // The calculator writes drop-frame labels but reads texts as label counts: the count of
        // real frames makes the text read back to the frame it was written for.
        if (double (*toReal)(double) = KUCalc::realConversionForRateCode(shared.calc.fps()))
            frames = toReal(frames);
    }
    // Relative to the start: with a start of 100, the text of frame 105 gives 5. A text before the
    // start gives a negative index.
    return qint64(frames - double(start));
}

QString KXTimecodeRange::startTC() const
{
    return timecodeOfFrame(startFrame().value_or(0));
}

QString KXTimecodeRange::endTCInclusive() const
{
    return timecodeOfFrame(endFrameInclusive().value_or(0));
}

QString KXTimecodeRange::endTCExclusive() const
{
    // The frame after the last one: an inclusive end of 109 gives the text of frame 110.
    return timecodeOfFrame(endFrameInclusive().value_or(0) + 1);
}

QString KXTimecodeRange::durationTC() const
{
    // Converts the last index of the range, counted from zero: frames 100 to 109 give the text of
    // frame 9.
    return timecodeOfFrame(tcDuration() - 1);
}

QString KXTimecodeRange::startTCColons() const
{
    return kxColonTimecode(startTC());
}

QString KXTimecodeRange::endTCColonsInclusive() const
{
    return kxColonTimecode(endTCInclusive());
}

QString KXTimecodeRange::endTCColonsExclusive() const
{
    return kxColonTimecode(endTCExclusive());
}

QString KXTimecodeRange::durationTCColons() const
{
    return kxColonTimecode(durationTC());
}

QString KXTimecodeRange::dropString() const
{
    return dropFlag().value_or(false) ? QStringLiteral("drop") : QStringLiteral("non-drop");
}

QString KXTimecodeRange::fpsString() const
{
    // A rate of 29.97 with drop reads "29.97 (drop)"; an unset rate reads as 0.00.
    return kpFormat("%.2f (%@)", fps().value_or(0), dropString());
}

QString KXTimecodeRange::shortFpsString() const
{
    // Fractional rates are cut down and get the first letter of the drop text: 23.976 gives "23n"
    // and 29.97 with drop gives "29d". Other rates are rounded and get no letter, so 25 gives
    // "25".
    const double rate = fps().value_or(0);
    if (kxFractionalRateBand(rate))
        return kpFormat("%.0f%@", std::floor(float(rate)), dropString().left(1));
    return kpFormat("%.0f", std::round(rate));
}

bool KXTimecodeRange::fpsNtsc() const
{
    // Narrowing to float first lets a rate that is off by a tiny fraction, such as 24.00000001,
    // count as whole. Any other fractional rate answers true, 12.5 included.
    const float rate = float(fps().value_or(0));
    return rate != std::round(rate);
}

qint64 KXTimecodeRange::roundedFps() const
{
    // 23.976 gives 24 and 29.97 gives 30; an unset rate gives 0.
    return qint64(std::llround(fps().value_or(0)));
}

QVariant KXTimecodeRange::valueForKey(const QString& key) const
{
    using Getter = QVariant (*)(const KXTimecodeRange&);
    // The table is built once and holds functions, not values, so each lookup computes its result
    // from the range it is asked for.
    static const QHash<QString, Getter> derived = {
        {QStringLiteral("tcDuration"), [](const KXTimecodeRange& r) { return QVariant(r.tcDuration()); }},
        {QStringLiteral("startTC"), [](const KXTimecodeRange& r) { return QVariant(r.startTC()); }},
        {QStringLiteral("endTCInclusive"), [](const KXTimecodeRange& r) { return QVariant(r.endTCInclusive()); }},
        {QStringLiteral("endTCExclusive"), [](const KXTimecodeRange& r) { return QVariant(r.endTCExclusive()); }},
        {QStringLiteral("durationTC"), [](const KXTimecodeRange& r) { return QVariant(r.durationTC()); }},
        {QStringLiteral("startTCColons"), [](const KXTimecodeRange& r) { return QVariant(r.startTCColons()); }},
        {QStringLiteral("endTCColonsInclusive"),
         [](const KXTimecodeRange& r) { return QVariant(r.endTCColonsInclusive()); }},
        {QStringLiteral("endTCColonsExclusive"),
         [](const KXTimecodeRange& r) { return QVariant(r.endTCColonsExclusive()); }},
        {QStringLiteral("durationTCColons"), [](const KXTimecodeRange& r) { return QVariant(r.durationTCColons()); }},
        {QStringLiteral("fpsString"), [](const KXTimecodeRange& r) { return QVariant(r.fpsString()); }},
        {QStringLiteral("dropString"), [](const KXTimecodeRange& r) { return QVariant(r.dropString()); }},
        {QStringLiteral("shortFpsString"), [](const KXTimecodeRange& r) { return QVariant(r.shortFpsString()); }},
        {QStringLiteral("fpsNtsc"), [](const KXTimecodeRange& r) { return QVariant(r.fpsNtsc()); }},
        {QStringLiteral("roundedFps"), [](const KXTimecodeRange& r) { return QVariant(r.roundedFps()); }},
    };
    const auto it = derived.constFind(key);
    if (it != derived.constEnd())
        return it.value()(*this);
    return KDManagedObject::valueForKey(key);
}

QStringList KXTimecodeRange::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    static const QStringList rate{QStringLiteral("fps"), QStringLiteral("dropFlag")};
    static const QStringList all{QStringLiteral("startFrame"), QStringLiteral("endFrameInclusive"),
                                 QStringLiteral("fps"), QStringLiteral("dropFlag")};
    // A derived key added to valueForKey() needs its entry here, or its observers miss changes of
    // the stored values. The colon variants name the plain text they are made from, so a new fps
    // reaches startTCColons by way of startTC.
    static const QHash<QString, QStringList> affecting = {
        {QStringLiteral("tcDuration"), {QStringLiteral("startFrame"), QStringLiteral("endFrameInclusive")}},
        {QStringLiteral("startTC"), {QStringLiteral("startFrame"), QStringLiteral("fps"), QStringLiteral("dropFlag")}},
        {QStringLiteral("endTCInclusive"), {QStringLiteral("endFrameInclusive"), QStringLiteral("fps"), QStringLiteral("dropFlag")}},
        {QStringLiteral("endTCExclusive"), {QStringLiteral("endFrameInclusive"), QStringLiteral("fps"), QStringLiteral("dropFlag")}},
        {QStringLiteral("durationTC"), all},
        {QStringLiteral("startTCColons"), {QStringLiteral("startTC")}},
        {QStringLiteral("endTCColonsInclusive"), {QStringLiteral("endTCInclusive")}},
        {QStringLiteral("endTCColonsExclusive"), {QStringLiteral("endTCExclusive")}},
        {QStringLiteral("durationTCColons"), {QStringLiteral("durationTC")}},
        {QStringLiteral("fpsString"), rate},
        {QStringLiteral("dropString"), {QStringLiteral("dropFlag")}},
        {QStringLiteral("shortFpsString"), rate},
        {QStringLiteral("fpsNtsc"), {QStringLiteral("fps")}},
        {QStringLiteral("roundedFps"), {QStringLiteral("fps")}},
    };
    const auto it = affecting.constFind(key);
    if (it != affecting.constEnd())
        return it.value();
    return KDManagedObject::keyPathsForValuesAffectingValueForKey(key);
}
