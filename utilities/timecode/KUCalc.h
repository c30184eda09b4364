#pragma once

#include "platform/core/KPObject.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <mutex>

class KPAttributedString;
class KUOnigRegex;

// Rate codes: 0 "24", 1 "25", 2 "30", 3 "23d" (23.976 drop frame), 4 "29d" (29.97 drop frame),
// 5 "23n", 6 "29n", 7 "50", 8 "60", 9 "59n", 10 "59d". 3, 4 and 10 count in drop-frame labels.
using KUCalcRateCode = qint32;
// 0 and -2: timecode text; -1: metres of film; anything else: a frame count.
using KUCalcDisplayMode = qint32;

// The timecode calculator: formats frame counts as timecode text at its rate and evaluates
// timecode expressions ("01:00:00.00+12", "2*00:00:01.00", "01:00:00.00|24") to frame counts.
// A calculator serves one thread at a time; evalPFToFrames holds the calculator's lock.
class KUCalc : public KPObject
{
    KP_OBJECT(KUCalc)
public:
    KUCalc();
    ~KUCalc() override;

    // Drop-frame label counts (labels at the nominal 30 or 24) from real frame counts at 29.97
    // or 23.976, and back. The two labels that drop frame skips map to the real frame before
    // them. Counts that are not finite or beyond 2^53 are returned as they are.
    static double dropFCfrom29realFC(double realFrameCount);
    static double realFCfrom29dropFC(double dropFrameCount);
    static double dropFCfrom23realFC(double realFrameCount);
    static double realFCfrom23dropFC(double dropFrameCount);
    // The same at 59.94 with labels at the nominal 60: four labels skipped each minute but every
    // tenth (36 per ten minutes), as SMPTE ST 12-1 counts it.
    static double dropFCfrom59realFC(double realFrameCount);
    static double realFCfrom59dropFC(double dropFrameCount);
    // The conversions of a drop-frame rate code (3, 4, 10); null for any other code.
    static double (*dropConversionForRateCode(KUCalcRateCode code))(double);
    static double (*realConversionForRateCode(KUCalcRateCode code))(double);

    // The suffix of a rate code ("24", "29d", …); empty for a code outside 0..10.
    static QString suffixForRateCode(KUCalcRateCode code);
    // The arithmetic rate of a code (the nominal whole rate for drop frame); 0 outside 0..10.
    static double framerateForRateCode(KUCalcRateCode code);

    // Sets the code and its rate; a code outside 0..10 is stored and keeps the rate as it was.
    KUCalcRateCode setFps(KUCalcRateCode code);
    KUCalcRateCode fps() const { return mFps; }
    double framerate() const { return mFramerate; }
    // Chooses the code for a measured rate; an unknown rate falls back to 24 fps and is
    // reported once per process.
    void setFrameRate(float fps, bool drop);

    // HH:MM:SS.FF at the current rate; drop-frame labels at codes 3, 4 and 10. An infinite count or
    // one whose hours leave the 32-bit range gives "∞" or "-∞", NaN a null string.
    QString stringFromFramecount(double frameCount) const;
    // The frame count of HH:MM:SS.FF text (":", ";" or "," before the frames read as ".") at the
    // current rate, without drop-frame conversion.
    // A field that does not parse counts as -1.
    double framecountFromTCString(const QString& text) const;

    // Whole-string evaluations: a frame count at the calculator's rate, the text of a plain
    // number, or an invalid value when the grammar does not match the whole text. PT keeps the
    // time of values written at another rate ("|25"); PF keeps their frame count. A timestamp's
    // frames may follow ":", ";" or "," as well as ".".
    QVariant evalPTToFrames(const QString& expression);
    QVariant evalPFToFrames(const QString& expression);
    // The first match anywhere in the text.
    QVariant lazyevalPTToFrames(const QString& expression);
    QVariant lazyevalPFToFrames(const QString& expression);

    // Evaluate, store the result as the family's cached result and format it for the display
    // mode; a null string when the expression does not evaluate.
    QString evalPT(const QString& expression, KUCalcDisplayMode mode);
    QString evalPF(const QString& expression, KUCalcDisplayMode mode);
    QString lazyevalPT(const QString& expression, KUCalcDisplayMode mode);
    QString lazyevalPF(const QString& expression, KUCalcDisplayMode mode);
    float cachedResultPT() const { return mCachedResultPT; }
    float cachedResultPF() const { return mCachedResultPF; }

    // Timestamp readers: long (HH:MM:SS.FF with an optional rate suffix, or a frame count with
    // one) and short (0HHMMSSFF packed from the right).
    double framecountPTFromString(const QString& text) const;
    double framecountPFFromString(const QString& text) const;
    double framecountPTFromShortString(const QString& text) const;
    double framecountPFFromShortString(const QString& text) const;

    // The evaluation stack: numbers, or texts of plain numbers.
    void push(const QVariant& value);
    QVariant pop();

    // Every timestamp of an expression rewritten as HH:MM:SS.FF|rate.
    QString beautifyExpression(const QString& expression) const;
    QString beautifyTimestampString(const QString& text) const;
    QString beautifyShortTimestampString(const QString& text) const;

    // colorizeLazyEvaluatedString:: the first match of the time-preserving pattern in black, the
    // text before and after it in red (each character keeps its other attributes); all red
    // without a match.
    KPAttributedString colorizeLazyEvaluatedString(const KPAttributedString& text) const;

    // The grammar patterns of the two families.
    static const QString& calcRegexPT();
    static const QString& calcRegexPF();

    // The calculator's lock, held by evalPFToFrames; recursive.
    std::recursive_mutex& lock() const { return mLock; }

private:
    enum class Family { PT, PF };
    QVariant evaluate(Family family, const QString& expression, bool lazy);
    QString display(Family family, const QString& expression, KUCalcDisplayMode mode, bool lazy);
    double framecountFromLongString(Family family, const QString& text) const;
    void reduce(Family family, const QString& name, const QString& text);
    const KUOnigRegex& grammar(Family family) const;

    QVariantList _stack;
    double mFramerate = 24.0;
    KUCalcRateCode mFps = 0;
    float mCachedResultPT = 0;
    float mCachedResultPF = 0;
    mutable std::recursive_mutex mLock;
    mutable std::once_flag mGrammarPTOnce, mGrammarPFOnce;
    mutable std::unique_ptr<KUOnigRegex> mGrammarPT, mGrammarPF;
};
