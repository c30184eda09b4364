/*
 * Evaluates timecode expressions with a small stack machine driven by a recursive regular
 * expression, and rewrites or colours such expressions. Text first gets its frame separators
 * normalised, then is matched against one of two grammars that differ just in the names of their
 * timestamp groups. Each recorded group goes to reduce(), which pushes a number or a frame count,
 * or replaces the top two values by their result. The PT and PF families give different counts
 * only for timestamps with a rate suffix. Timestamps are counted at the calculator's current rate,
 * so that must be set before evaluating. The display step caches the result as a float and formats
 * that float.
 */
#include "platform/core/KPFormat.h"
#include "utilities/timecode/KUCalc.h"

#include "platform/core/KPAttributedString.h"
#include "utilities/text/KUOnigRegex.h"
#include "utilities/timecode/KUTimecodeText.h"

#include <cmath>

namespace {

// Groups closed by {0} match nothing where they stand and just define a rule; the leading \g<tss>
// starts the match. The (?@...) groups are recorded at each repetition, and their names must agree
// with those tested in reduce(). A plain number starts with 1 to 9, because a leading 0 marks a
// packed timestamp: "10" is the number ten, "010" is ten frames, and "0" or "0.5" alone matches
// nothing.
const QString kGrammarPT = QStringLiteral(
    R"(\g<tss>(?<tss>(\g<tsm>(?:(?@<tss1>\+(\g<tsm>|\g<zm>))|(?@<tss2>\-(\g<tsm>|\g<zm>)))*)|(\g<zm>(?:(?@<tss1>\+(\g<tsm>|\g<zm>))|(?@<tss2>\-(\g<tsm>|\g<zm>)))*)){0})"
    R"((?<tsm>(\g<z>(?@<tsm1>(?@<tsm2>\*\g<z>)*\*\g<ts>(?@<tsm2>\*\g<z>)*))|(\g<ts>(?:(?@<tsm2>\*\g<z>)|(?@<tsm3>/\g<z>))*)){0})"
    R"((?<zm>\g<z>(?:(?@<zm1>\*\g<z>)|(?@<zm2>/\g<z>))*){0})"
    R"((?<ts>(\s*\(\g<tss>\)\s*)|(?@<ts2PT>(\s*0*(?:(?:\d{0,2}:)?\d{0,2})?:\d{1,2}(?:\.\d{1,2}(?:(?:\|24)|(?:\|25)|(?:\|30)|(?:\|23d)|(?:\|29d)|(?:\|23n)|(?:\|29n))?)?)\s*|(\s*[123456789]{1,1}\d+(?:(?:\|24)|(?:\|25)|(?:\|30)|(?:\|23d)|(?:\|29d)|(?:\|23n)|(?:\|29n)){1,1})\s*)|(?@<ts1PT>\s*0\d{1,8}(?:(?:\|24)|(?:\|25)|(?:\|30)|(?:\|23d)|(?:\|29d)|(?:\|23n)|(?:\|29n))?)\s*){0})"
    R"((?<z>\(\g<tss>\)|(?@<z2>\s*[123456789]{1}\d*(?:\.\d*)?\s*)){0})");

// Has to stay below kGrammarPT, since constants of one file are initialised from top to bottom.
// replace() edits in place, hence the copy.
const QString kGrammarPF = QString(kGrammarPT)
                               .replace(QLatin1String("ts2PT"), QLatin1String("ts2PF"))
                               .replace(QLatin1String("ts1PT"), QLatin1String("ts1PF"));

// Divisors for rescaling 23n/23d and 29n/29d timestamps in the PT family: 240 labels marked 23n
// become 240 * 24 / k23n, about 240.3 frames, at 24 fps.
constexpr double k23n = 23.97000000000166;
constexpr double k29n = 29.97;

// Plain numbers lie on the stack as text, so that a lone number comes back as written; they are
// converted here once an operator or the display needs them. An invalid value counts as 0.
double valueAsDouble(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return KUTimecodeText::leadingDouble(value.toString());
    return value.isValid() ? value.toDouble() : 0;
}

// The runs of digits read in base 60 from the right: seconds, minutes, hours, …
double sexagesimal(const QList<double>& runs, qsizetype count)
{
    // For runs 1, 2, 3 and a count of 3 this gives 3 + 2 * 60 + 1 * 3600 = 3723. Runs from index
    // count onwards are ignored, and a count of 0 gives 0.
    double seconds = 0;
    double scale = 1;
    for (qsizetype i = count - 1; i >= 0; --i) {
        seconds += runs[i] * scale;
        scale *= 60;
    }
    return seconds;
}

QString withoutSpaces(QString text)
{
    return text.remove(QLatin1Char(' '));
}

// HH:MM:SS.FF of a short timestamp (digits packed from the right), with its rate suffix.
QString longFormOfShortTimestamp(const QString& text, const QString& zeros)
{
    // The zeros in front keep p - 8 from going negative on short input. "0100|25" with nine zeros
    // becomes "0000000000100|25", p is 13, and the result is "00:00:01.00|25". Digits further left
    // than the last eight are dropped.
    const QString padded = zeros + text;
    const qsizetype bar = padded.indexOf(QLatin1Char('|'));
    const qsizetype p = bar >= 0 ? bar : padded.size();
    QString result = padded.mid(p - 8, 2) + QLatin1Char(':') + padded.mid(p - 6, 2) + QLatin1Char(':') +
                     padded.mid(p - 4, 2) + QLatin1Char('.') + padded.mid(p - 2, 2);
    if (bar >= 0)
        result += padded.mid(bar);
    return result;
}

// Converting a double outside the int range is undefined behaviour, so the value is bounded first.
int clampedInt(double value)
{
    return int(qBound(double(INT_MIN), value, double(INT_MAX)));
}

} // namespace

const QString& KUCalc::calcRegexPT()
{
    return kGrammarPT;
}

const QString& KUCalc::calcRegexPF()
{
    return kGrammarPF;
}

KPAttributedString KUCalc::colorizeLazyEvaluatedString(const KPAttributedString& text) const
{
    static constexpr KPColor kRed = KPColor::calibratedRGB(1, 0, 0);
    static constexpr KPColor kBlack = KPColor::calibratedRGB(0, 0, 0);
    KPAttributedString result = text;
    KPTextAttributes red;
    red.foregroundColor = kRed;
    // Red goes on the whole text first, so that the black added below replaces it in the matched
    // range alone.
    result.addAttributes(red);
    // Read as the evaluation reads: "HH:MM:SS:FF" is a timestamp too (the rewrite keeps every position).
    const KUOnigRegex::Range match = grammar(Family::PT).firstMatch(KUTimecodeText::withFullStopFrames(text.string()));
    if (match.isValid() && match.length > 0) {
        KPTextAttributes black;
        black.foregroundColor = kBlack;
        result.addAttributes(match.location, match.length, black);
    }
    return result;
}

// Each calculator compiles a grammar on its first use and keeps it. A grammar that does not
// compile is logged, and the reference is returned all the same.
const KUOnigRegex& KUCalc::grammar(Family family) const
{
    std::once_flag& once = family == Family::PT ? mGrammarPTOnce : mGrammarPFOnce;
    std::unique_ptr<KUOnigRegex>& regex = family == Family::PT ? mGrammarPT : mGrammarPF;
    // Capture history is needed because an ordinary group keeps only its last repetition: "1+2+3"
    // has to report tss1 twice, once for each addition.
    std::call_once(once, [&] {
        regex = std::make_unique<KUOnigRegex>(family == Family::PT ? kGrammarPT : kGrammarPF,
                                              KUOnigRegex::RubyCaptureHistory);
        if (!regex->isValid())
            qCritical("%s", qPrintable(kpFormat("Timecode grammar does not compile: %@", regex->errorText())));
    });
    return *regex;
}

// Nested groups have to be visited before the group around them, so that operands are on the stack
// when their operator is reduced. At 24 fps "2*00:00:01.00" pushes "2", then 24, and tsm1 replaces
// both with 48.
QVariant KUCalc::evaluate(Family family, const QString& written, bool lazy)
{
    // "HH:MM:SS:FF", "HH:MM:SS;FF" and "HH:MM:SS,FF" are timestamps too.
    const QString expression = KUTimecodeText::withFullStopFrames(written);
    const qsizetype depth = _stack.size();
    const KUOnigRegex::Range match = grammar(family).visitCaptureHistory(
        expression, !lazy, [&](const KUOnigRegex::CaptureNode& node) {
            if (!node.name.isEmpty())
                reduce(family, node.name, expression.mid(node.range.location, node.range.length));
        });
    if (!match.isValid())
        return QVariant();
    const QVariant result = pop();
    // Whatever a reduction left behind belongs to this evaluation only.
    while (_stack.size() > depth)
        _stack.removeLast();
    return result;
}

void KUCalc::reduce(Family family, const QString& name, const QString& text)
{
    const auto binary = [this](auto operation) {
        // The right operand was pushed last and so comes off first; swapping these lines would
        // turn "10-4" into -6. Dividing by zero is not stopped here: "10/(1-1)" yields infinity,
        // which display() shows as "∞".
        const double b = valueAsDouble(pop());
        const double a = valueAsDouble(pop());
        push(operation(a, b));
    };
    if (name == QLatin1String("tss1") || name == QLatin1String("zs1"))
        binary([](double a, double b) { return a + b; });
    else if (name == QLatin1String("tss2") || name == QLatin1String("zs2"))
        binary([](double a, double b) { return a - b; });
    else if (name == QLatin1String("tsm1") || name == QLatin1String("tsm2") || name == QLatin1String("zm1"))
        binary([](double a, double b) { return a * b; });
    else if (name == QLatin1String("tsm3") || name == QLatin1String("zm2"))
        binary([](double a, double b) { return a / b; });
    else if (name == QLatin1String("z2"))
        push(text);
    else if (name == QLatin1String("ts2PT") || name == QLatin1String("ts2PF"))
        push(framecountFromLongString(family, text));
    else if (name == QLatin1String("ts1PT") || name == QLatin1String("ts1PF"))
        push(family == Family::PT ? framecountPTFromShortString(text) : framecountPFFromShortString(text));
}

QVariant KUCalc::evalPTToFrames(const QString& expression)
{
    return evaluate(Family::PT, expression, false);
}

QVariant KUCalc::evalPFToFrames(const QString& expression)
{
    // Callers may already hold this lock to keep the rate fixed during the evaluation, which works
    // because the mutex is recursive.
    std::lock_guard<std::recursive_mutex> guard(mLock);
    return evaluate(Family::PF, expression, false);
}

QVariant KUCalc::lazyevalPTToFrames(const QString& expression)
{
    return evaluate(Family::PT, expression, true);
}

QVariant KUCalc::lazyevalPFToFrames(const QString& expression)
{
    return evaluate(Family::PF, expression, true);
}

QString KUCalc::display(Family family, const QString& expression, KUCalcDisplayMode mode, bool lazy)
{
    QVariant result;
    // Whole-string PF evaluation goes through the public method to take the lock; the other three
    // combinations run without it.
    if (family == Family::PF && !lazy)
        result = evalPFToFrames(expression);
    else
        result = evaluate(family, expression, lazy);
    if (!result.isValid())
        return QString();
    // The text is built from the narrowed value, so counts above 2^24 can be rounded: 16777217 is
    // shown as 16777216. The cache is set before the range checks and so may hold an infinity or
    // NaN; an expression that does not evaluate leaves it as it was.
    const float narrowed = float(valueAsDouble(result));
    (family == Family::PT ? mCachedResultPT : mCachedResultPF) = narrowed;
    // The bounds are compared exactly, not as floats (86400751 must be above 86400750).
    const double value = narrowed;
    // A result that is no number (0/0) has no text in any mode.
    if (std::isnan(value))
        return QString();
    const QString infinity = QStringLiteral("∞");
    const QString negativeInfinity = QStringLiteral("-∞");
    if (mode == 0 || mode == -2) {
        if (value > 86400750)
            return infinity;
        if (value < -86400750)
            return negativeInfinity;
        return stringFromFramecount(value);
    }
    if (mode == -1) {
        if (value > 52000000)
            return infinity;
        if (value < -5200004)
            return negativeInfinity;
        // For example, 5200 frames come to 99.9999 and are shown as "100.00 m".
        return kpFormat("%.2f m", value * 0.01923075);
    }
    // Whole-string results show at most nine digits, lazy ones at most ten.
    const double bound = lazy ? 9999999999.0 : 999999999.0;
    if (value > bound)
        return infinity;
    if (value < -bound)
        return negativeInfinity;
    return kpFormat("%.0f", value);
}

QString KUCalc::evalPT(const QString& expression, KUCalcDisplayMode mode)
{
    return display(Family::PT, expression, mode, false);
}

QString KUCalc::evalPF(const QString& expression, KUCalcDisplayMode mode)
{
    return display(Family::PF, expression, mode, false);
}

QString KUCalc::lazyevalPT(const QString& expression, KUCalcDisplayMode mode)
{
    return display(Family::PT, expression, mode, true);
}

QString KUCalc::lazyevalPF(const QString& expression, KUCalcDisplayMode mode)
{
    return display(Family::PF, expression, mode, true);
}

double KUCalc::framecountPTFromString(const QString& text) const
{
    return framecountFromLongString(Family::PT, text);
}

double KUCalc::framecountPFFromString(const QString& text) const
{
    return framecountFromLongString(Family::PF, text);
}

// Splits the text into runs of digits and counts labels from them. With a suffix the last run is
// the rate and the one before it the frames: "00:00:02.00|25" gives 2 * 25 + 0 = 50 labels. At 24
// fps PF returns those 50, while PT returns 50 * 24 / 25 = 48, the same two seconds.
double KUCalc::framecountFromLongString(Family family, const QString& text) const
{
    // The grammar's captures include surrounding blanks, and a trailing one would make the suffix
    // comparison below fail.
    const QString t = withoutSpaces(text);
    const QList<double> runs = KUTimecodeText::digitRuns(t);
    const qsizetype n = runs.size();
    const double nominal = std::floor(mFramerate + 0.5);
    const qsizetype bar = t.indexOf(QLatin1Char('|'));
    KUCalcRateCode code = mFps;
    double m = 0;
    if (bar >= 0) {
        const QString suffix = t.mid(bar + 1);
        const double frames = n >= 2 ? runs[n - 2] : 0;
        const double seconds = sexagesimal(runs, qMax<qsizetype>(n - 2, 0));
        KUCalcRateCode suffixCode = -1;
        // Codes 0 to 6 are the suffixes the grammar accepts. For any other suffix suffixCode stays
        // -1 and the labels are counted at the calculator's own nominal rate.
        for (KUCalcRateCode c = 0; c <= 6; ++c)
            if (suffix == suffixForRateCode(c))
                suffixCode = c;
        const double labelRate = suffixCode >= 0 ? std::floor(framerateForRateCode(suffixCode) + 0.5) : nominal;
        const double labels = seconds * labelRate + frames;
        if (family == Family::PF) {
            // The count stays as written, but it has to be read under the written rate's
            // drop-frame rule, so the suffix replaces the calculator's code for the last step:
            // "00:01:00.02|29d" is label 1802 and gives real frame 1800.
            m = labels;
            if (suffixCode >= 0)
                code = suffixCode;
        } else {
            switch (suffixCode) {
            case 0:
            case 1:
            case 2:
                m = labels * mFramerate / labelRate;
                break;
            case 5:
                m = labels * mFramerate / k23n;
                break;
            case 6:
                m = labels * mFramerate / k29n;
                break;
            case 3:
                // The last step turns labels into real frames whenever the calculator itself is
                // drop frame. A value rescaled between 23d and 29d is therefore put back into
                // labels first, and one already at the calculator's code passes through unchanged.
                if (mFps == 4)
                    m = dropFCfrom29realFC(realFCfrom23dropFC(labels) * k29n / k23n);
                else if (mFps == 3)
                    m = labels;
                else
                    m = realFCfrom23dropFC(labels) * mFramerate / k23n;
                break;
            case 4:
                if (mFps == 3)
                    m = dropFCfrom23realFC(realFCfrom29dropFC(labels) * k23n / k29n);
                else if (mFps == 4)
                    m = labels;
                else
                    m = realFCfrom29dropFC(labels) * mFramerate / k29n;
                break;
            default:
                m = labels;
                break;
            }
        }
    } else if (t.contains(QLatin1Char('.'))) {
        // Without a suffix the last run is the frames.
        m = sexagesimal(runs, qMax<qsizetype>(n - 1, 0)) * nominal + (n >= 1 ? runs[n - 1] : 0);
    } else {
        // With no full stop every run is part of the time: "1:30" is 90 seconds, or 2160 frames at
        // 24 fps.
        m = sexagesimal(runs, n) * nominal;
    }
    // Timestamps in a drop-frame count are labels.
    if (double (*toReal)(double) = realConversionForRateCode(code))
        m = toReal(m);
    return m;
}

double KUCalc::framecountPTFromShortString(const QString& text) const
{
    // simplified() turns tabs and line breaks into spaces, so the removal after it clears all
    // white space.
    return framecountPTFromString(longFormOfShortTimestamp(text.simplified().remove(QLatin1Char(' ')),
                                                           QStringLiteral("000000000")));
}

double KUCalc::framecountPFFromShortString(const QString& text) const
{
    return framecountPFFromString(longFormOfShortTimestamp(text.simplified().remove(QLatin1Char(' ')),
                                                           QStringLiteral("000000000")));
}

QString KUCalc::beautifyExpression(const QString& expression) const
{
    // Read possessively, the optional groups would keep "1:" of "1:2" and never find the
    // minutes-and-seconds form; as repeats they give it back.
    static const KUOnigRegex longTimestamp(
        QStringLiteral(R"(0*((\d{0,2}:)?+\d{0,2})?+:\d{1,2}(\.\d{1,2}(\|\d{2,2}(d|n)?)?+)?+)"),
        KUOnigRegex::RubyNestedRepeats);
    static const KUOnigRegex shortTimestamp(QStringLiteral(R"(\b0\d{2,8}(\|\d{1,2}(d|n)?)?)"),
                                            KUOnigRegex::RubyNestedRepeats);
    const QString longDone =
        longTimestamp.replaceAllMatches(KUTimecodeText::withFullStopFrames(withoutSpaces(expression)),
                                        [this](const QString& match) { return beautifyTimestampString(match); });
    // The first pass leaves two-digit fields, and this pattern needs a 0 with at least two more
    // digits, so timestamps already rewritten are not matched again.
    return shortTimestamp.replaceAllMatches(
        longDone, [this](const QString& match) { return beautifyShortTimestampString(match); });
}

// Runs are taken off from the right: rate, frames, seconds, minutes, hours. "1:2.5|30" becomes
// "00:01:02.05|30"; a text without a suffix gets the calculator's own, so "1:2" at 25 fps becomes
// "00:01:02.00|25".
QString KUCalc::beautifyTimestampString(const QString& text) const
{
    QList<double> runs = KUTimecodeText::digitRuns(text);
    QString suffix = suffixForRateCode(mFps);
    double frames = 0;
    if (text.contains(QLatin1Char('.'))) {
        const qsizetype bar = text.indexOf(QLatin1Char('|'));
        if (bar >= 0) {
            suffix = text.mid(bar + 1);
            // The digits of the suffix are a run too and must go before the frames are taken.
            if (!runs.isEmpty())
                runs.removeLast();
        }
        if (!runs.isEmpty())
            frames = runs.takeLast();
    }
    double fields[3] = {0, 0, 0}; // hours, minutes, seconds
    for (int i = 2; i >= 0 && !runs.isEmpty(); --i)
        fields[i] = runs.takeLast();
    return kpFormat("%2.2d:%2.2d:%2.2d.%2.2d|%@", clampedInt(fields[0]), clampedInt(fields[1]),
                    clampedInt(fields[2]), clampedInt(frames), suffix);
}

QString KUCalc::beautifyShortTimestampString(const QString& text) const
{
    return beautifyTimestampString(longFormOfShortTimestamp(text, QStringLiteral("00000000")));
}
