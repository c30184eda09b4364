/*
 * Parses LUT text into a cube of four-float entries, prints such a cube back as text, and derives
 * reordered, single-channel and resampled copies from it. Text is walked twice: a counting pass,
 * then begin(), then a pass that hands each line to the comment, value or description hook, and
 * last finish(). The hooks share the scratch floats, the entry counter and the refused flag; a
 * value hook takes a slot from entryForValueLine() and counts it with commitEntry(), and
 * finishEntries() turns a full scratch lattice into the LUT. Once the flag is set, scanning stops
 * and the instance ends up without data.
 */
#include "grading/model/KG3DLUT.h"

#include "logging/KULogger.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPDateFormatter.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Guards gHeaderDate, which is shared by all instances and may be set on one thread while another
// builds a header.
std::mutex gHeaderDateMutex;
QDateTime gHeaderDate;

// Judges single characters, so CR and LF each count as a break; scanLines() joins a CR LF pair
// into one.
bool lutIsLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool lutIsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The line as Latin-1 bytes for the number parsers; numbers past the first 255 characters are
// of no interest (three numbers, the rest ignored).
int lutLatin1(QStringView line, char* out, int capacity)
{
    const int count = int(std::min<qsizetype>(line.size(), capacity));
    const QChar* d = line.data();
    for (int i = 0; i < count; ++i) {
        const char16_t c = d[i].unicode();
        // Cutting a wide character to its low byte could forge a digit: U+0131 would become 0x31,
        // '1'. A '?' makes the number parsers stop there instead.
        out[i] = c < 0x80 ? char(c) : '?';
    }
    return count;
}

const char* lutSkipBlanks(const char* p, const char* end)
{
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    return p;
}

} // namespace

KG3DLUT::~KG3DLUT() = default;

void KG3DLUT::logError(const QString& message, const char* prettyFunction, const char* function) const
{
    QVariantMap metaData = kuCallerMetaData(prettyFunction, function, this);
    if (!mParsePath.isEmpty())
        metaData.insert(QStringLiteral("file"), mParsePath);
    // A line number of 0 means that no line is in hand, so errors raised outside parsing carry no
    // line or text.
    if (mLineNumber > 0) {
        metaData.insert(QStringLiteral("line"), mLineNumber);
        metaData.insert(QStringLiteral("text"), mLineText.toString());
    }
    KULogger::logMessage(message, 0, QStringLiteral("error"), KGGradingModuleName, metaData);
}

bool KG3DLUT::initWithLutString(const QString& text)
{
    mNumberOfLines = 0;
    mRefused = false;
    // The counting pass comes first so that numberOfLines() and whatever countTrimmedLine()
    // gathered are complete when begin() runs.
    scanLines(text, true);
    if (!mRefused)
        begin();
    if (!mRefused)
        scanLines(text, false);
    // Runs after a refusal too, so an override has to cope with a half-filled or absent scratch
    // lattice; finishEntries() does so by checking the refused flag.
    finish();
    mFloatData = std::vector<float>();
    mLineNumber = 0;
    // Both line views point into the caller's text, which may be gone after this call, so they
    // must not outlive it. Resetting the numbers also keeps the size errors logged below from
    // naming a stale line.
    mLineText = {};
    mLastValueLineNumber = 0;
    mLastValueLineText = {};
    if (mRefused) {
        mLutData.clear();
        return false;
    }
    // Brings red-fastest text into the lattice's own order, which curveDataForChannel() and the
    // other readers of mLutData assume. lutString() swaps back when writing.
    if (lutOrder() == 1 && !mLutData.isEmpty())
        mLutData = reorderedLUTData();
    return hasValidSize();
}

bool KG3DLUT::initWithPath(const QString& path)
{
    mParsePath = path;
    // Clears the path on every return below. It stays set while initWithLutString() runs, so that
    // parse errors name the file.
    struct ClearPath
    {
        QString& path;
        ~ClearPath() { path.clear(); }
    } clearPath{mParsePath};

    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        KG_LOG_PARSE_ERROR(QStringLiteral("no LUT file at this path"));
        return false;
    }
    if (!info.isFile()) {
        KG_LOG_PARSE_ERROR(QStringLiteral("the LUT path is not a file"));
        return false;
    }
    if (info.size() > kMaximumFileSize) {
        KG_LOG_PARSE_ERROR(QStringLiteral("LUT file of %1 bytes refused (at most %2)").arg(info.size()).arg(kMaximumFileSize));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        KG_LOG_PARSE_ERROR(QStringLiteral("can't read LUT file: %1").arg(file.errorString()));
        return false;
    }
    // Asks for one byte more than the limit, so a file that grew after the size check shows up as
    // too long instead of being silently cut off.
    const QByteArray bytes = file.read(kMaximumFileSize + 1);
    if (file.error() != QFileDevice::NoError) {
        KG_LOG_PARSE_ERROR(QStringLiteral("can't read LUT file: %1").arg(file.errorString()));
        return false;
    }
    if (bytes.size() > kMaximumFileSize) {
        KG_LOG_PARSE_ERROR(QStringLiteral("LUT file grew past %1 bytes while being read").arg(kMaximumFileSize));
        return false;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError()) {
        KG_LOG_PARSE_ERROR(QStringLiteral("LUT file is not UTF-8 text"));
        return false;
    }
    if (!initWithLutString(text))
        return false;
    // The name is set only once parsing has succeeded; a failed load leaves it as it was.
    setName(info.fileName());
    return true;
}

bool KG3DLUT::initWithLutData(const QByteArray& data, quint64 size)
{
    // Both members are stored before the check, so they stay set even when the answer is false.
    mLutData = data;
    mLutSize = size;
    return hasValidSize();
}

bool KG3DLUT::hasValidSize() const
{
    const quint64 n = mLutSize;
    // The bound on n comes first because it keeps the product from wrapping: 1024³ × 16 is 2^34,
    // well inside 64 bits. A 33-point lattice needs 35937 × 16 = 574992 bytes.
    const bool fits = n <= 1024 && n * n * n * 16 == quint64(mLutData.size());
    if (!fits) {
        KG_LOG_PARSE_ERROR(
            QStringLiteral("initWithLutData got wrong size (%1) or data (length %2)").arg(qint64(n)).arg(mLutData.size()));
        return false;
    }
    return acceptsSize(n);
}

bool KG3DLUT::acceptsSize(quint64 size) const
{
    const QList<quint64> accepted = acceptsLUTSizes();
    if (accepted.contains(size))
        return true;
    QStringList sizes;
    for (quint64 s : accepted)
        sizes << QString::number(s);
    KG_LOG_PARSE_ERROR(QStringLiteral("lut format %1 does not support size %2 (only %3)")
                           .arg(className())
                           .arg(qint64(size))
                           .arg(sizes.join(QStringLiteral(", "))));
    return false;
}

// Splits the text into lines, skips blank ones and passes the rest on trimmed. Nothing is copied:
// each line is a view into text, which has to stay alive and unchanged throughout both passes.
void KG3DLUT::scanLines(QStringView text, bool counting)
{
    const char16_t* d = reinterpret_cast<const char16_t*>(text.data());
    const qsizetype n = text.size();
    qsizetype i = 0;
    qint64 number = 1;
    // A refusal ends the scan after the current line, so mLineNumber and mLineText still point at
    // the line that caused it when finish() runs.
    while (i < n && !mRefused) {
        const qsizetype start = i;
        while (i < n && !lutIsLineBreak(d[i]))
            ++i;
        const QStringView line = text.mid(start, i - start).trimmed();
        if (!line.isEmpty()) {
            mLineNumber = number;
            mLineText = line;
            if (counting) {
                ++mNumberOfLines;
                const QChar first = line.front();
                // This test has to match the one in processLine(), or the kinds counted here would
                // differ from the lines the value hook later receives.
                const LineKind kind = first == u'#' ? LineKind::Comment
                                      : first.isDigit() || first == u'-' || first == u'+' || first == u'.'
                                          ? LineKind::Value
                                          : LineKind::Description;
                countTrimmedLine(line, kind);
            } else {
                processLine(line);
            }
        }
        if (i < n) {
            if (d[i] == u'\r' && i + 1 < n && d[i + 1] == u'\n')
                ++i;
            ++i;
            ++number;
        }
    }
}

void KG3DLUT::countTrimmedLine(QStringView, LineKind) {}

void KG3DLUT::processLine(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return;
    const QChar first = trimmed.front();
    if (first == u'#') {
        processTrimmedCommentLine(trimmed);
    } else if (first.isDigit() || first == u'-' || first == u'+' || first == u'.') {
        // Remembered for finishEntries(): a wrong entry count is noticed at the end of the text,
        // where the current line may be a trailing comment.
        mLastValueLineNumber = mLineNumber;
        mLastValueLineText = mLineText;
        processTrimmedValueLine(trimmed);
    } else {
        processTrimmedDescriptionLine(trimmed);
    }
}

bool KG3DLUT::reserveFloatData(quint64 size)
{
    mLutSize = size;
    // The size is checked before it is cubed, so the allocation is limited to sizes the format
    // lists. The size stays set even when it is refused.
    if (!acceptsSize(size)) {
        refuse();
        return false;
    }
    mEntryCounter = 0;
    // Size 33 gives 33³ × 4 = 143748 floats. They start at zero, alpha included, so a value hook
    // that wants another alpha has to write it.
    mFloatData.assign(size_t(size * size * size * 4), 0.0f);
    return true;
}

float* KG3DLUT::entryForValueLine()
{
    if (mFloatData.empty()) {
        KG_LOG_PARSE_ERROR(QStringLiteral("can't read LUT into empty memory"));
        refuse();
        return nullptr;
    }
    // The counter is the index of the next free entry, so reaching the capacity means full. At
    // size 2 there are 8 entries, and a ninth value line logs "parsed 9 lines, but expected 8".
    if (quint64(mEntryCounter) >= entryCapacity()) {
        KG_LOG_PARSE_ERROR(QStringLiteral("parsed %1 lines, but expected %2 (lut dim %3)")
                               .arg(mEntryCounter + 1)
                               .arg(qint64(entryCapacity()))
                               .arg(qint64(mLutSize)));
        refuse();
        return nullptr;
    }
    // The counter doesn't move here: without commitEntry() the next value line gets the same slot
    // again. The pointer is valid only until the scratch lattice is reserved anew or released.
    return mFloatData.data() + 4 * mEntryCounter;
}

void KG3DLUT::refuseInvalidValueLine()
{
    // The number in this message is the count of entries stored so far, not the line in the text;
    // logError() adds that one separately.
    KG_LOG_PARSE_ERROR(QStringLiteral("invalid format in 3Dlut line %1").arg(mEntryCounter));
    refuse();
}

void KG3DLUT::pointAtLastValueLine()
{
    if (mLastValueLineNumber > 0) {
        mLineNumber = mLastValueLineNumber;
        mLineText = mLastValueLineText;
    }
}

void KG3DLUT::finishEntries()
{
    if (!mRefused) {
        const qint64 expected = qint64(entryCapacity());
        // The count must match exactly. The test for an empty scratch lattice catches text that
        // never reserved one, where size 0 would otherwise expect, and get, 0 entries.
        if (mEntryCounter == expected && !mFloatData.empty()) {
            mLutData = QByteArray(reinterpret_cast<const char*>(mFloatData.data()), qsizetype(floatDataSize()));
        } else {
            pointAtLastValueLine();
            KG_LOG_PARSE_ERROR(QStringLiteral("parsed %1 lines, but expected %2 (lut dim %3)")
                                   .arg(mEntryCounter)
                                   .arg(expected)
                                   .arg(qint64(mLutSize)));
            refuse();
        }
    }
    // Assigning a new vector gives the memory back, whereas clear() would keep the capacity. The
    // LUT holds its own copy by now.
    mFloatData = std::vector<float>();
}

// Elements of out past the returned count are left untouched. Blanks between numbers are optional,
// so "0.1-0.2" reads as two numbers, while a comma ends the reading.
int KG3DLUT::scanFloats(QStringView line, float* out, bool* finite)
{
    char buffer[256];
    const int length = lutLatin1(line, buffer, int(sizeof buffer));
    const char* p = buffer;
    const char* end = buffer + length;
    *finite = true;
    for (int k = 0; k < 3; ++k) {
        p = lutSkipBlanks(p, end);
        // std::from_chars doesn't accept a leading plus. It is skipped only in front of a digit or
        // point, so "+-1" still fails to parse.
        if (p < end && *p == '+' && p + 1 < end && (lutIsAsciiDigit(p[1]) || p[1] == '.'))
            ++p;
        float value = 0.0f;
        auto result = std::from_chars(p, end, value, std::chars_format::general);
        if (result.ec == std::errc::invalid_argument)
            return k;
        // On this error value is left unset, so the text is read again as a double: 1e-50 becomes
        // 0, while 1e39 exceeds the largest float and clears *finite.
        if (result.ec == std::errc::result_out_of_range) {
            // Underflow reads as the nearest float; overflow is not a finite value.
            double wide = 0.0;
            const auto again = std::from_chars(p, end, wide, std::chars_format::general);
            if (again.ec != std::errc() || std::fabs(wide) > double(std::numeric_limits<float>::max()))
                *finite = false;
            value = float(wide);
        }
        // std::from_chars also accepts "inf" and "nan", which can turn up as the second or third
        // number of a line.
        if (!std::isfinite(value))
            *finite = false;
        out[k] = value;
        p = result.ptr;
    }
    return 3;
}

int KG3DLUT::scanIntegers(QStringView line, qint64* out)
{
    char buffer[256];
    const int length = lutLatin1(line, buffer, int(sizeof buffer));
    const char* p = buffer;
    const char* end = buffer + length;
    for (int k = 0; k < 3; ++k) {
        p = lutSkipBlanks(p, end);
        if (p < end && *p == '+' && p + 1 < end && lutIsAsciiDigit(p[1]))
            ++p;
        // A fraction ends the reading: "12.5 3" yields 12, then fails at ".5" and answers 1. An
        // integer too large for 64 bits ends it as well.
        const auto result = std::from_chars(p, end, out[k]);
        if (result.ec != std::errc())
            return k;
        p = result.ptr;
    }
    return 3;
}

QString KG3DLUT::lutHeader() const
{
    return QStringLiteral("# no lut format\n");
}

QString KG3DLUT::lutFooter() const
{
    return QString();
}

int KG3DLUT::printLutEntry(const float* values, char* line) const
{
    char* p = line;
    char* end = line + kEntryCapacity;
    for (int k = 0; k < 3; ++k) {
        const float scaled = values[k] * 4095.0f;
        // Truncates, so 0.5 gives 2047.5 and prints 2047. Negative values and NaN fail the
        // comparisons and print 0, and the upper bound stays below 2^64, beyond which the cast
        // would be undefined. Values above 1 aren't clamped: 2.0 prints 8190.
        const quint64 code = scaled >= 0.0f && scaled < 1.8e19f ? quint64(scaled) : 0;
        p = std::to_chars(p, end, code).ptr;
        *p++ = k < 2 ? ' ' : '\n';
    }
    return int(p - line);
}

int KG3DLUT::printFloatEntry(const float* values, int decimals, char* line)
{
    char* p = line;
    char* end = line + kEntryCapacity;
    for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(values[k]))
            return -1;
        // The limit end - 1 leaves room for the separator. The largest float has 39 integer
        // digits, so with 6 decimals a line takes at most 3 × 48 = 144 bytes.
        p = std::to_chars(p, end - 1, values[k], std::chars_format::fixed, decimals).ptr;
        *p++ = k < 2 ? ' ' : '\n';
    }
    return int(p - line);
}

int KG3DLUT::printCodeEntry(const double* scaled, int maximum, char* line)
{
    char* p = line;
    char* end = line + kEntryCapacity;
    for (int k = 0; k < 3; ++k) {
        // NaN is handled first because std::clamp would pass it through, and converting it to int
        // is undefined. Infinities clamp to the ends of the range. The maximum must not be
        // negative, as std::clamp needs its bounds in order.
        const double v = std::isnan(scaled[k]) ? 0.0 : std::clamp(scaled[k], 0.0, double(maximum));
        p = std::to_chars(p, end - 1, int(v)).ptr;
        *p++ = k < 2 ? ' ' : '\n';
    }
    return int(p - line);
}

QString KG3DLUT::lutEntryForValues(const float* values) const
{
    char line[kEntryCapacity];
    const int length = printLutEntry(values, line);
    return length < 0 ? QString() : QString::fromLatin1(line, length);
}

QString KG3DLUT::lutString() const
{
    const QByteArray entries = lutOrder() != 0 ? reorderedLUTData() : mLutData;
    const auto* values = reinterpret_cast<const float*>(entries.constData());
    const qsizetype count = entries.size() / 16;
    QByteArray body;
    // 32 bytes per line is only an estimate to save reallocations; longer lines make the array
    // grow.
    body.reserve(count * 32);
    char line[kEntryCapacity];
    for (qsizetype i = 0; i < count; ++i) {
        const int length = printLutEntry(values + 4 * i, line);
        if (length < 0) {
            KU_LOG_ERROR(KGGradingModuleName,
                         QStringLiteral("lut entry %1 is not a finite colour, can't write the LUT").arg(i));
            return QString();
        }
        body.append(line, length);
    }
    return lutHeader() + QString::fromLatin1(body) + lutFooter();
}

QByteArray KG3DLUT::reorderedLUTData() const
{
    const quint64 n = mLutSize;
    if (n == 0 || n * n * n * 16 != quint64(mLutData.size()))
        return QByteArray();
    QByteArray out(mLutData.size(), Qt::Uninitialized);
    const char* src = mLutData.constData();
    char* dst = out.data();
    for (quint64 k = 0; k < n; ++k)
        for (quint64 j = 0; j < n; ++j)
            for (quint64 i = 0; i < n; ++i)
                std::memcpy(dst + 16 * (k + n * j + n * n * i), src + 16 * (i + n * j + n * n * k), 16);
    return out;
}

QByteArray KG3DLUT::curveDataForChannel(int channel) const
{
    const quint64 n = mLutSize;
    if (channel < 0 || channel > 2 || n == 0 || n * n * n * 16 != quint64(mLutData.size()))
        return QByteArray();
    // The distance in entries between neighbours on the channel's axis. With 33 points red steps
    // by 1089, green by 33 and blue by 1.
    const quint64 stride = channel == 0 ? n * n : channel == 1 ? n : 1;
    const auto* values = reinterpret_cast<const float*>(mLutData.constData());
    QByteArray out(qsizetype(n * 2), Qt::Uninitialized);
    auto* codes = reinterpret_cast<quint16*>(out.data());
    for (quint64 i = 0; i < n; ++i) {
        // Rounds where printLutEntry() truncates, so 0.5 becomes 2048 here. The limits below are
        // tested before the narrowing cast, and NaN fails both and gives 0.
        const double scaled = std::round(double(values[4 * stride * i + quint64(channel)]) * 4095.0);
        codes[i] = scaled >= 65535.0 ? 65535 : scaled > 0.0 ? quint16(scaled) : 0;
    }
    return out;
}

QByteArray KG3DLUT::lutDataOfSize(quint64 size) const
{
    // Comes before the range check, so the lattice's own size is answered even above 128, with its
    // alpha unchanged.
    if (size == mLutSize)
        return mLutData;
    if (size < 2 || size > 128 || mLutSize < 2 || mLutSize * mLutSize * mLutSize * 16 != quint64(mLutData.size()))
        return QByteArray();
    if (size == 32) {
        // Readers on several threads may ask at once; call_once lets one of them compute while the
        // others wait. The copy is never renewed, so the lattice must not change after the first
        // call.
        std::call_once(mResample32Once, [this] { mResample32 = resampled(32); });
        return mResample32;
    }
    return resampled(size);
}

QByteArray KG3DLUT::resampled(quint64 size) const
{
    const qsizetype n = qsizetype(mLutSize);
    const qsizetype N = qsizetype(size);
    // Maps the first and last output points onto the first and last lattice points. From 3 points
    // to 5, s is 0.5: output 1 lies at 0.5, between lattice points 0 and 1 with weight 0.5.
    const float s = float(n - 1) / float(N - 1);
    std::vector<qsizetype> lower(static_cast<size_t>(N)), upper(static_cast<size_t>(N));
    std::vector<float> weight(static_cast<size_t>(N));
    for (qsizetype a = 0; a < N; ++a) {
        const float x = float(a) * s;
        // Float rounding may put the last position slightly off the end, so the index is capped.
        // At the last point upper equals lower, which keeps the reads inside the lattice.
        qsizetype i0 = std::min<qsizetype>(qsizetype(std::floor(x)), n - 1);
        lower[size_t(a)] = i0;
        upper[size_t(a)] = i0 < n - 1 ? i0 + 1 : i0;
        weight[size_t(a)] = x - float(i0);
    }
    const auto* L = reinterpret_cast<const float*>(mLutData.constData());
    QByteArray out(N * N * N * 16, Qt::Uninitialized);
    auto* o = reinterpret_cast<float*>(out.data());
    const qsizetype n2 = n * n;
    for (qsizetype c = 0; c < N; ++c) {
        const qsizetype k0 = lower[size_t(c)] * n2, k1 = upper[size_t(c)] * n2;
        const float fc = weight[size_t(c)];
        for (qsizetype b = 0; b < N; ++b) {
            const qsizetype j0 = lower[size_t(b)] * n, j1 = upper[size_t(b)] * n;
            const float fb = weight[size_t(b)];
            // The four lattice rows around the output row, each running along the fastest axis.
            // The first digit picks the lower or upper neighbour on the middle axis, the second on
            // the slowest.
            const float* p00 = L + 4 * (j0 + k0);
            const float* p10 = L + 4 * (j1 + k0);
            const float* p01 = L + 4 * (j0 + k1);
            const float* p11 = L + 4 * (j1 + k1);
            for (qsizetype a = 0; a < N; ++a) {
                const qsizetype i0 = 4 * lower[size_t(a)], i1 = 4 * upper[size_t(a)];
                const float fa = weight[size_t(a)];
                float* e = o + 4 * (a + N * b + N * N * c);
                for (int k = 0; k < 3; ++k) {
                    // Blends along the fastest axis in each of the four rows; the sum below then
                    // blends across the middle axis and last the slowest.
                    const float c00 = p00[i0 + k] * (1 - fa) + p00[i1 + k] * fa;
                    const float c10 = p10[i0 + k] * (1 - fa) + p10[i1 + k] * fa;
                    const float c01 = p01[i0 + k] * (1 - fa) + p01[i1 + k] * fa;
                    const float c11 = p11[i0 + k] * (1 - fa) + p11[i1 + k] * fa;
                    e[k] = (c00 * (1 - fb) + c10 * fb) * (1 - fc) + (c01 * (1 - fb) + c11 * fb) * fc;
                }
                // Alpha is set to opaque, not interpolated, so the lattice's own alpha doesn't
                // carry over into a resample.
                e[3] = 1.0f;
            }
        }
    }
    return out;
}

QString KG3DLUT::description() const
{
    return KPObject::description() + QStringLiteral(" (%1 x %1 x %1)").arg(qint64(mLutSize));
}

bool KG3DLUT::isEqual(const KGLookupTable* other) const
{
    // A null or non-3D table fails the cast and compares unequal. Lattices are compared byte by
    // byte, so 0.0 and -0.0 differ.
    const auto* lut = dynamic_cast<const KG3DLUT*>(other);
    return lut && (lut == this || (lut->className() == className() && lut->mLutSize == mLutSize && lut->mLutData == mLutData));
}

QString KG3DLUT::headerVersion()
{
    return KPBundle::mainBundle().objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString();
}

QString KG3DLUT::headerDate()
{
    QDateTime date;
    {
        // Only the copy is made under the lock; formatting happens outside it. The date starts out
        // invalid, so the real clock is used until one is pinned.
        std::lock_guard lock(gHeaderDateMutex);
        date = gHeaderDate;
    }
    if (!date.isValid())
        date = QDateTime::currentDateTime();
    return KPDateFormatter::stringWithPattern(date, QStringLiteral("yyyy-MM-dd HH:mm:ss Z"));
}

void KG3DLUT::setHeaderDateForTesting(const QDateTime& date)
{
    std::lock_guard lock(gHeaderDateMutex);
    gHeaderDate = date;
}
