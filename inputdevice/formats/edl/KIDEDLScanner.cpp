/*
 * Turns the bytes of a CMX 3600 list into events in list order. scanFile reads the file, decode
 * picks the text encoding, and scan goes through the text once, each line held in a small cursor
 * that is copied before a keyword is tried. An event line opens a pending event; the comment lines
 * below it add names and reels, and the next event line or the end of the text stores it.
 * frameIndex and niceReel keep no state and work on values already scanned.
 */
#include "inputdevice/formats/edl/KIDEDLScanner.h"

#include "utilities/timecode/KUCalc.h"

#include <QFile>
#include <QStringDecoder>
#include <cmath>

namespace {

bool kidIsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// A cursor over one line.
struct KIDLine
{
    QStringView text;
    qsizetype at = 0;

    bool atEnd() const { return at >= text.size(); }
    void skipBlanks()
    {
        while (!atEnd() && kidIsBlank(text[at]))
            ++at;
    }
    // The keyword ignoring case (after blanks); moves past it when found.
    bool keyword(QStringView word)
    {
        // No word boundary is asked for after the match, so "TITLE:Reel" is found as well as
        // "TITLE: Reel". On failure the blanks stay skipped.
        skipBlanks();
        if (text.size() - at < word.size() || text.mid(at, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        at += word.size();
        return true;
    }
    // "*" then the keyword, the blank between them optional.
    bool comment(QStringView word)
    {
        const qsizetype start = at;
        skipBlanks();
        if (atEnd() || text[at] != QLatin1Char('*')) {
            at = start;
            return false;
        }
        ++at;
        if (keyword(word))
            return true;
        at = start;
        return false;
    }
    QString rest()
    {
        skipBlanks();
        return text.mid(at).toString();
    }
    QStringView token()
    {
        skipBlanks();
        const qsizetype start = at;
        while (!atEnd() && !kidIsBlank(text[at]))
            ++at;
        return text.mid(start, at - start);
    }
    QStringView peekToken() const
    {
        KIDLine copy = *this;
        return copy.token();
    }
};

bool kidAllDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (!c.isDigit())
            return false;
    return true;
}

bool kidIsTransition(QStringView token)
{
    if (token.isEmpty())
        return false;
    // "C" and "CC" are cuts, "D" stands alone, "W" may carry digits as in "W001", and "K" may have
    // one more character, as in "KB". "DX" or "W1A" is no transition and is left to the channel
    // column.
    const QChar first = token[0].toUpper();
    if (first == QLatin1Char('C')) {
        for (QChar c : token)
            if (c.toUpper() != QLatin1Char('C'))
                return false;
        return true;
    }
    if (first == QLatin1Char('D'))
        return token.size() == 1;
    if (first == QLatin1Char('W'))
        return token.size() == 1 || kidAllDigits(token.mid(1));
    if (first == QLatin1Char('K'))
        return token.size() <= 2;
    return false;
}

// "HH:MM:SS:FF" with ":", ";" or "." between fields; `drop` when ";" comes before the frames.
bool kidTimecode(QStringView token, int* fields, bool* drop)
{
    int field = 0;
    qsizetype at = 0;
    while (field < 4) {
        const qsizetype start = at;
        while (at < token.size() && token[at].isDigit())
            ++at;
        // One to three digits per field: an empty field or a fourth digit ends the scan. Fields
        // before it have already been written, so the caller must not use the array after false.
        if (at == start || at - start > 3)
            return false;
        fields[field] = token.mid(start, at - start).toInt();
        ++field;
        if (field == 4)
            break;
        if (at >= token.size())
            return false;
        const QChar separator = token[at];
        if (separator != QLatin1Char(':') && separator != QLatin1Char(';') && separator != QLatin1Char('.'))
            return false;
        // field was already raised, so 3 means the separator after the seconds: "01:00:10;05" sets
        // drop, "01;00:10:05" does not. The flag is never cleared here, so one variable can serve
        // both timecodes of an event.
        if (field == 3 && separator == QLatin1Char(';'))
            *drop = true;
        ++at;
    }
    return at == token.size();
}

// A leading integer (optional sign, digits) after blanks.
std::optional<qint64> kidLeadingInteger(KIDLine& line, QString* text)
{
    line.skipBlanks();
    qsizetype at = line.at;
    if (at < line.text.size() && (line.text[at] == QLatin1Char('+') || line.text[at] == QLatin1Char('-')))
        ++at;
    const qsizetype digits = at;
    while (at < line.text.size() && line.text[at].isDigit())
        ++at;
    if (at == digits)
        return std::nullopt;
    // "01:00:…" at the start of a line is no event number.
    if (at < line.text.size() && !kidIsBlank(line.text[at]))
        return std::nullopt;
    *text = line.text.mid(line.at, at - line.at).toString();
    // The cursor moves before the conversion, so a number too large for 64 bits gives none but
    // leaves it moved; scan passes in a copy for this reason.
    line.at = at;
    bool ok = false;
    const qint64 number = text->toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

} // namespace

QString KIDEDLScannedEvent::effectiveName() const
{
    // With "D" and both names set the incoming one wins; with "C" or no transition the clip name
    // stays.
    if (!toClipName.isEmpty() && !transition.isEmpty() && transition[0].toUpper() != QLatin1Char('C'))
        return toClipName;
    return clipName;
}

QString KIDEDLScanner::decode(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end of the bytes an error too, instead of state
    // held for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

KIDEDLScan KIDEDLScanner::scan(const QString& text)
{
    KIDEDLScan scan;
    // -1 stands until a DIGITAL TV line gives a number; a later such line without one repeats the
    // last number found.
    float workingFps = -1;
    bool started = false;
    std::optional<KIDEDLScannedEvent> pending;
    qint32 lineNumber = 0;
    qsizetype from = 0;
    const QStringView all(text);
    // The <= lets an empty text or a last line without a line end through; once end reaches the
    // size, next is size + 1 and the loop stops.
    while (from <= all.size()) {
        qsizetype end = from;
        while (end < all.size() && all[end] != QLatin1Char('\n') && all[end] != QLatin1Char('\r'))
            ++end;
        ++lineNumber;
        // "\r\n" is one line end.
        const qsizetype next =
            (end < all.size() && all[end] == QLatin1Char('\r') && end + 1 < all.size() && all[end + 1] == QLatin1Char('\n'))
                ? end + 2
                : end + 1;
        KIDLine line{all.mid(from, end - from)};
        from = next;
        line.skipBlanks();
        if (line.atEnd())
            continue;
        if (!started) {
            KIDLine probe = line;
            if (probe.keyword(u"TITLE:")) {
                scan.title = probe.rest();
                scan.hasTitle = true;
                continue;
            }
            probe = line;
            if (probe.keyword(u"FCM:")) {
                const QString value = probe.rest().trimmed();
                // Unlike the keyword, the value is compared with its case; any other value leaves
                // the flag as it was.
                if (value == QLatin1String("NON-DROP FRAME"))
                    scan.drop = false;
                else if (value == QLatin1String("DROP FRAME"))
                    scan.drop = true;
                continue;
            }
            probe = line;
            if (probe.comment(u"FCM:") && probe.keyword(u"DIGITAL TV")) {
                probe.skipBlanks();
                const QString number = probe.token().toString();
                bool ok = false;
                const float value = number.toFloat(&ok);
                if (ok)
                    workingFps = value;
                scan.fps = workingFps;
                continue;
            }
        }
        KIDLine event = line;
        QString numberText;
        // Two lines with the same number, such as the two of a dissolve, stay two events: numbers
        // are never compared.
        if (const std::optional<qint64> number = kidLeadingInteger(event, &numberText)) {
            started = true;
            if (pending)
                scan.events.append(*pending);
            pending = KIDEDLScannedEvent();
            pending->number = *number;
            pending->numberText = numberText;
            pending->line = lineNumber;
            pending->reel = event.token().toString();
            // The channel column, unless the line goes on with its transition or timecodes.
            {
                // In "001 AX V C 01:00:00:00" the channel is V; in "001 AX C 01:00:00:00" the
                // third column is already the transition, so type stays empty.
                const QStringView channel = event.peekToken();
                int fields[4];
                bool drop = false;
                if (!channel.isEmpty() && !kidIsTransition(channel) && !kidTimecode(channel, fields, &drop))
                    pending->type = event.token().toString();
            }
            if (kidIsTransition(event.peekToken())) {
                pending->transition = event.token().toString();
                // Every transition but a cut carries its duration.
                if (kidAllDigits(event.peekToken()))
                    event.token();
            }
            // The first four numbers are the in point, the last four the out: "01:00:00:00
            // 01:00:05:12" gives 1, 0, 0, 0, 1, 0, 5, 12. Timecodes further along the line are not
            // read.
            std::array<int, 8> numbers{};
            bool drop = false;
            const bool in = kidTimecode(event.token(), numbers.data(), &drop);
            const bool out = in && kidTimecode(event.token(), numbers.data() + 4, &drop);
            if (in && out) {
                pending->source = numbers;
                // A single drop-frame event marks the whole list, even after an FCM line that said
                // non-drop; a ":" timecode does not take it back.
                if (drop)
                    scan.drop = true;
            }
            continue;
        }
        if (!started || !pending)
            continue;
        KIDLine comment = line;
        if (comment.comment(u"FROM CLIP NAME:")) {
            pending->clipName = comment.rest();
            continue;
        }
        comment = line;
        if (comment.comment(u"TO CLIP NAME:")) {
            pending->toClipName = comment.rest();
            continue;
        }
        comment = line;
        if (comment.comment(u"FINAL CUT PRO REEL:") || (comment = line, comment.keyword(u"FINAL CUT PRO REEL:"))) {
            const QString rest = comment.rest();
            const qsizetype replaced = rest.indexOf(QLatin1String(" REPLACED BY:"), 0, Qt::CaseInsensitive);
            if (replaced < 0)
                continue;
            const QString longReel = rest.left(replaced);
            // 13 is the length of " REPLACED BY:" with its leading blank. "Long Tape REPLACED BY:
            // AX" splits into "Long Tape" and "AX"; the long reel is kept only when the event's
            // reel is exactly AX, so a line about another reel changes nothing.
            KIDLine shortPart{QStringView(rest).mid(replaced + 13)};
            if (shortPart.rest().trimmed() == pending->reel)
                pending->longReel = longReel;
            continue;
        }
    }
    if (pending)
        scan.events.append(*pending);
    return scan;
}

std::optional<KIDEDLScan> KIDEDLScanner::scanFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return scan(decode(file.readAll()));
}

QString KIDEDLScanner::niceReel(const QString& longReel, const QString& reel)
{
    const bool hasLong = !longReel.isEmpty() && longReel != QLatin1String("?");
    const bool hasReel = !reel.isEmpty() && reel != QLatin1String("?");
    if (hasLong && hasReel)
        return QStringLiteral("%1 (%2)").arg(longReel, reel);
    if (hasLong)
        return longReel;
    if (hasReel)
        return reel;
    return QStringLiteral("?");
}

qint64 KIDEDLScanner::frameIndex(int hours, int minutes, int seconds, int frames, double fps, bool drop)
{
    // Labels count at the whole rate: 29.97 becomes 30, so 01:00:00:00 is label 108000. Widening
    // hours first keeps the product out of int.
    const qint64 nominal = qint64(std::llround(fps));
    const qint64 labels = ((qint64(hours) * 60 + minutes) * 60 + seconds) * nominal + frames;
    if (!drop)
        return labels;
    // Drop-frame numbering skips labels, so the label count runs ahead of the real frames and has
    // to be converted. The tolerance also takes in 30000/1001 and a plain 30. At rates that match
    // none of the three, such as 25, the flag makes no difference.
    if (std::abs(fps - 29.97) < 0.05)
        return qint64(std::llround(KUCalc::realFCfrom29dropFC(double(labels))));
    if (std::abs(fps - 23.976) < 0.05)
        return qint64(std::llround(KUCalc::realFCfrom23dropFC(double(labels))));
    if (std::abs(fps - 59.94) < 0.05)
        return qint64(std::llround(KUCalc::realFCfrom59dropFC(double(labels))));
    return labels;
}
