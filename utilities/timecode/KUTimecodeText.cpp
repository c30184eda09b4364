/*
 * Turns frame counts into HH:MM:SS.FF text and reads timecodes and numbers back out of text. The
 * functions share no state apart from one compiled pattern kept by withFullStopFrames. The digit
 * readers walk the text through CodePoints, so digits stored as surrogate pairs are seen whole.
 * leadingDouble and leadingInteger first reduce the text to ASCII with scanNumber and then let
 * std::from_chars convert it, which keeps the result independent of the locale.
 */
#include "utilities/timecode/KUTimecodeText.h"

#include "utilities/text/KUOnigRegex.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace KUTimecodeText {

namespace {

// Walks a string by code points (a surrogate pair is one code point).
class CodePoints
{
public:
    // Holds a reference, so the string must outlive the walker; next() may be called only while
    // hasNext() is true.
    explicit CodePoints(const QString& text) : mText(text) {}
    bool hasNext() const { return mIndex < mText.size(); }
    char32_t next()
    {
        const QChar c = mText[mIndex++];
        if (c.isHighSurrogate() && mIndex < mText.size() && mText[mIndex].isLowSurrogate())
            return QChar::surrogateToUcs4(c, mText[mIndex++]);
        return c.unicode();
    }

private:
    const QString& mText;
    qsizetype mIndex = 0;
};

} // namespace

QString format(double frameCount, double nominalRate, double (*dropConvert)(double))
{
    if (std::isnan(frameCount) || !std::isfinite(nominalRate) || nominalRate < 1)
        return QString();
    QString prefix;
    if (frameCount < 0) {
        prefix = QStringLiteral("-");
        // The absolute value is what gets rounded, so halves go away from zero: -62.5 at 25 gives
        // 63 frames, "-00:00:02.13".
        frameCount = -frameCount;
    }
    if (dropConvert)
        frameCount = dropConvert(frameCount);
    const double seconds = std::floor(frameCount + 0.5) / nominalRate;
    // Infinite counts pass the check at the top and end here; the limit also keeps the hours
    // within an int.
    if (!std::isfinite(seconds) || seconds / 3600 >= double(std::numeric_limits<qint32>::max()))
        return prefix + QStringLiteral("∞");
    const double a = std::fmod(seconds, 3600);
    const int hours = int((seconds - a) / 3600);
    const double b = std::fmod(a, 60);
    const int minutes = int((a - b) / 60);
    const double c = std::fmod(b, 1);
    const int wholeSeconds = int(b - c);
    // The fraction of a second is seldom exact in binary, so it is rounded back to a whole frame:
    // 63 frames at 25 are 2.52 seconds, and 0.52 * 25 gives 13.
    const int frames = int(std::floor(c * nominalRate + 0.5));
    // "%@%2.2d:%2.2d:%2.2d.%2.2d", written directly: lists format many timecodes at a time.
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", hours, minutes, wholeSeconds, frames);
    return prefix + QLatin1String(text, length);
}

namespace {

bool isFramesSeparator(char16_t c)
{
    return c == u':' || c == u';' || c == u'.' || c == u',';
}

} // namespace

bool isPlainTimecode(const QString& text)
{
    if (text.size() != 11)
        return false;
    for (qsizetype i = 0; i < 11; ++i) {
        const char16_t c = text.at(i).unicode();
        // Only the shape is tested, with ASCII digits, so "99:99:99:99" passes.
        const bool ok = i == 2 || i == 5 ? c == u':' : i == 8 ? isFramesSeparator(c) : c >= u'0' && c <= u'9';
        if (!ok)
            return false;
    }
    return true;
}

QString withFullStopFrames(const QString& text)
{
    // A match needs a semicolon, a comma or a third colon; without these the regex is not run.
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char(',')) && text.count(QLatin1Char(':')) < 3)
        return text;
    // The look-around on both sides refuses pieces of longer runs: "1:2:3:4:5" stays as it is.
    static const KUOnigRegex timestamp(
        QStringLiteral(R"((?<![\d:;.,])\d{1,2}:\d{1,2}:\d{1,2}[:;,]\d{1,2}(?![\d:;.,]))"));
    return timestamp.replaceAllMatches(text, [](const QString& match) {
        QString dotted = match;
        // Searched from the end because the earlier separators are colons too: "01:00:10:12"
        // becomes "01:00:10.12".
        for (qsizetype i = dotted.size() - 1; i >= 0; --i)
            if (isFramesSeparator(dotted.at(i).unicode())) {
                dotted[i] = QLatin1Char('.');
                break;
            }
        return dotted;
    });
}

QList<double> digitRuns(const QString& text)
{
    QList<double> runs;
    bool inRun = false;
    // A double, so a long run loses precision instead of overflowing an integer.
    double value = 0;
    CodePoints it(text);
    while (it.hasNext()) {
        const char32_t c = it.next();
        const int digit = QChar::isDigit(c) ? QChar::digitValue(c) : -1;
        if (digit >= 0) {
            value = (inRun ? value * 10 : 0) + digit;
            inRun = true;
        } else if (inRun) {
            runs.append(value);
            inRun = false;
        }
    }
    if (inRun)
        runs.append(value);
    return runs;
}

namespace {

// The number at the start of a text in ASCII ("-12.5"), digits of any script by their value.
std::string scanNumber(const QString& text, bool withFraction)
{
    std::string ascii;
    CodePoints it(text);
    char32_t c = 0;
    bool have = false;
    auto advance = [&] {
        have = it.hasNext();
        c = have ? it.next() : 0;
    };
    advance();
    while (have && QChar::isSpace(c))
        advance();
    if (have && (c == U'-' || c == U'+')) {
        // std::from_chars takes a minus but no plus, so a plus is read and dropped.
        if (c == U'-')
            ascii += '-';
        advance();
    }
    while (have && QChar::isDigit(c)) {
        ascii += char('0' + QChar::digitValue(c));
        advance();
    }
    if (withFraction && have && c == U'.') {
        ascii += '.';
        advance();
        while (have && QChar::isDigit(c)) {
            ascii += char('0' + QChar::digitValue(c));
            advance();
        }
    }
    return ascii;
}

} // namespace

double leadingDouble(const QString& text)
{
    const std::string ascii = scanNumber(text, true);
    double value = 0;
    const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large for a double, or so small that it is 0.
        const std::string whole = ascii.substr(0, ascii.find('.'));
        // from_chars reports both cases alike and leaves value untouched. A nonzero digit before
        // the point means a size of at least 1, hence too large; otherwise it was too small.
        if (whole.find_first_of("123456789") == std::string::npos)
            return 0;
        return ascii.front() == '-' ? -std::numeric_limits<double>::infinity()
                                    : std::numeric_limits<double>::infinity();
    }
    // A text with no number, such as "-" or "abc", fails to convert and gives 0.
    return result.ec == std::errc() ? value : 0;
}

qint64 leadingInteger(const QString& text)
{
    const std::string ascii = scanNumber(text, false);
    qint64 value = 0;
    const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        return ascii.front() == '-' ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return result.ec == std::errc() ? value : 0;
}

} // namespace KUTimecodeText
