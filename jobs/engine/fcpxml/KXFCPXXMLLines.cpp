/*
 * Builds the recurring pieces of an FCP X XML document by appending to one string in document
 * order. KXFCPXLine writes straight into that string, so a line has to be ended before the next
 * one is begun. Library text is escaped in the note, annotation and metadata functions, while the
 * plain line helpers append what they are given. fillTemplate joins the pieces with the template
 * and calls the two block writers when it reaches their placeholders.
 */
#include "jobs/engine/fcpxml/KXFCPXXMLLines.h"

#include "extensions/strings/KUStringSequenceCompare.h"
#include "jobs/engine/fcpxml/KXFCPXExtensions.h"
#include "model/KXCuePoint.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"

#include <QFile>
#include <QRegularExpression>
#include <optional>

namespace KXFCPXXMLLines {
namespace {
using namespace Qt::StringLiterals;

// XML 1.0 cannot carry control characters other than tab, line feed and carriage return, nor
// U+FFFE, U+FFFF and unpaired surrogates: those are dropped, as the wildcards drop them from paths.
QString xmlCharacters(const QString& text)
{
    const auto allowed = [](char32_t c) {
        return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
               (c >= 0x10000 && c <= 0x10FFFF);
    };
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype length = text.size();
    QString kept;
    // Until the first refused character nothing is copied, and a text without one is returned as
    // it came.
    bool dropped = false;
    for (qsizetype i = 0; i < length; ++i) {
        // A high surrogate followed by a low one is judged as one code point. A lone surrogate
        // keeps its own value, between 0xD800 and 0xDFFF, which the test above refuses.
        const bool pair = QChar::isHighSurrogate(units[i]) && i + 1 < length && QChar::isLowSurrogate(units[i + 1]);
        const char32_t c = pair ? QChar::surrogateToUcs4(units[i], units[i + 1]) : char32_t(units[i]);
        const qsizetype width = pair ? 2 : 1;
        if (!allowed(c)) {
            // Runs at the first refused character only and takes over all text before it; later
            // characters are appended one at a time. For "a", U+0001, "b" this copies "a", and "b"
            // follows in the branch below.
            if (!dropped)
                kept = text.left(i);
            dropped = true;
        } else if (dropped) {
            kept.append(text.constData() + i, width);
        }
        // The loop adds 1 itself, so a pair moves on by 2 units in total and its second half is
        // not judged again.
        i += width - 1;
    }
    return dropped ? kept : text;
}

// The value goes in unchanged, so callers must pass escaped text or a literal that needs no
// escaping.
void appendTimedLine(QString& text, int tabs, QLatin1StringView opening, const QString& start, const QString& duration,
                     QStringView value)
{
    KXFCPXLine(text, tabs, opening).attr("start", start).attr("duration", duration).attr("value", value).end("/>"_L1);
}
} // namespace

QString escaped(const QString& text)
{
    return KUStringSequenceCompare::stringByEscapingXMLCharacters(xmlCharacters(text));
}

void appendLine(QString& text, int tabs, QLatin1StringView line)
{
    KXFCPXLine(text, tabs, line).end({});
}

void appendNote(QString& text, int tabs, const QString& note)
{
    KXFCPXLine line(text, tabs, "<note>"_L1);
    // The note is appended between the line's opening and its end, on the same string the line
    // refers to. An empty note gives an empty element.
    text.append(note);
    line.end("</note>"_L1);
}

QString noteText(const KXVideoVersion& version, const KXVideoClip& clip)
{
    QString note = version.caption();
    const QString comment = clip.comment();
    if (!comment.isEmpty()) {
        if (!note.isEmpty())
            note += QStringLiteral(": ");
        note += comment;
    }
    // Escaped once, over the joined text. Callers pass the result to appendNote as it is; escaping
    // it again would garble it.
    return escaped(note);
}

// Returned unescaped; appendMetadata escapes it. Shot "A" and take "3" give "A - 3".
QString shotText(const KXVideoClip& clip)
{
    const QString shot = clip.shot();
    const QString take = clip.take();
    if (!shot.isEmpty() && !take.isEmpty())
        return shot + QStringLiteral(" - ") + take;
    return shot.isEmpty() ? take : shot;
}

// The order of the values is the order in the document, and they are not escaped yet. ASA 800
// gives "ASA800"; an unset or zero ASA adds nothing.
QStringList basicKeywordValues(const KXVideoClip& clip)
{
    QStringList values;
    if (const qint64 asa = qint64(clip.asa().value_or(0)); asa != 0)
        values.append(QStringLiteral("ASA") + QString::number(asa));
    if (const QString space = clip.colorSpaceString(); !space.isEmpty())
        values.append(space);
    if (const QString look = clip.lookName(); !look.isEmpty())
        values.append(look);
    // Not const because remove() edits the string in place: "5600 K" becomes "5600K".
    if (QString kelvin = clip.whitepointKelvinString(); !kelvin.isEmpty())
        values.append(kelvin.remove(QLatin1Char(' ')));
    // An unset label or label 0 adds no keyword, whatever its name would be.
    if (clip.label().value_or(0) != 0)
        if (const QString label = clip.labelString(); !label.isEmpty())
            values.append(label);
    return values;
}

// start and duration serve the basic keywords and the ratings. The In-Out range and the cue points
// work out their own times from the version and the cue.
void appendAnnotations(QString& text, int tabs, const KXVideoVersion& version, const KXVideoClip& clip, const QString& start,
                       const QString& duration, const KXFCPXAnnotations& annotations)
{
    using namespace KXFCPXExtensions;
    // Either point set: the unset one is the clip's first or last frame, so the range holds.
    if (!(version.inPoint().value_or(-1) == -1 && version.outPointInclusive().value_or(-1) == -1))
        appendTimedLine(text, tabs, "<keyword"_L1, fcpxInPoint(version), fcpxInOutDuration(version), u"In-Out");
    if (annotations.basicKeywords)
        if (const QStringList values = basicKeywordValues(clip); !values.isEmpty())
            appendTimedLine(text, tabs, "<keyword"_L1, start, duration, escaped(values.join(QStringLiteral(", "))));
    if (annotations.singleFrame || annotations.multiFrame) {
        QList<KXCuePointRef> cuePoints = clip.cuePoints();
        // A set in the library; ordered by position so that the document is stable.
        std::stable_sort(cuePoints.begin(), cuePoints.end(), [](const KXCuePointRef& a, const KXCuePointRef& b) {
            // An unset position sorts as 0, and cue points at the same position keep the order in
            // which the clip returned them.
            return a->framePosition().value_or(0) < b->framePosition().value_or(0);
        });
        // Two passes over the sorted list: all markers come first, then all keyword ranges. Cues
        // at 5 (1 frame), 10 (20 frames) and 15 (0 frames) are written in the order 5, 15, 10.
        for (const bool single : {true, false}) {
            if (single ? !annotations.singleFrame : !annotations.multiFrame)
                continue;
            for (const KXCuePointRef& cue : std::as_const(cuePoints)) {
                const qint64 cueDuration = cue->duration().value_or(0);
                // Durations 0 and 1 both count as a single frame, in line with fcpxDuration, which
                // writes 0 as one frame.
                if ((cueDuration == 0 || cueDuration == 1) != single)
                    continue;
                const QString name = cue->name().isEmpty() ? QStringLiteral("Marker") : cue->name();
                appendTimedLine(text, tabs, single ? "<marker"_L1 : "<keyword"_L1, fcpxStartFrame(*cue), fcpxDuration(*cue),
                                escaped(name));
            }
        }
    }
    // The favorite line depends on no option, unlike the reject line below, and a clip can get
    // both.
    if (clip.flag().value_or(false))
        appendTimedLine(text, tabs, "<rating"_L1, start, duration, u"favorite");
    if (annotations.markRejected && clip.rating().value_or(0) == 1)
        appendTimedLine(text, tabs, "<rating"_L1, start, duration, u"reject");
}

void appendMetadata(QString& text, int tabs, const KXVideoClip& clip)
{
    // Escaped as well: a "&" or a quotation mark in camera metadata must not break the file.
    const auto md = [&text, tabs](const char* key, const QString& value) {
        KXFCPXLine(text, tabs, "<md"_L1).attr("key", QLatin1StringView(key)).attr("value", escaped(value)).end("/>"_L1);
    };
    appendLine(text, tabs, "<metadata>"_L1);
    // Each key is written even when its value is empty, so the block has the same four lines for
    // every clip.
    md("com.apple.proapps.studio.reel", clip.reelName());
    md("com.apple.proapps.studio.scene", clip.scene());
    md("com.apple.proapps.mio.cameraName", clip.camera());
    md("com.apple.proapps.studio.shot", shotText(clip));
    appendLine(text, tabs, "</metadata>"_L1);
}

// The writers receive the whole document so far and may only append to it: the ranges remembered
// below are positions in it and would shift if earlier text changed.
QString fillTemplate(const QString& text, const QString& binName, const QString& binUID,
                     const std::function<void(QString&)>& writeResources, const std::function<void(QString&)>& writeClips,
                     qsizetype expectedSize)
{
    // The clips placeholder has a second underscore before the percent signs: "%%_CLIPS__%%".
    static const QRegularExpression placeholder(QStringLiteral("%%_(BIN_UUID|BIN_NAME|RESOURCES|CLIPS_)_%%"));
    QString document;
    // The expected size only spares reallocations; a wrong estimate does not change the result.
    document.reserve(text.size() + expectedSize + binName.size() + binUID.size());
    qsizetype done = 0;
    std::optional<std::pair<qsizetype, qsizetype>> resources, clips;
    const auto written = [&document](std::optional<std::pair<qsizetype, qsizetype>>& range,
                                     const std::function<void(QString&)>& write) {
        if (range) {
            // toString() makes a separate copy first, because append may move the buffer that the
            // view points into.
            document.append(QStringView(document).mid(range->first, range->second).toString());
            return;
        }
        const qsizetype start = document.size();
        write(document);
        // The range is kept even when the writer added nothing, so no writer is called twice.
        range.emplace(start, document.size() - start);
    };
    for (QRegularExpressionMatchIterator it = placeholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        document.append(QStringView(text).mid(done, match.capturedStart() - done));
        const QStringView which = match.capturedView(1);
        if (which == u"BIN_UUID")
            document.append(binUID);
        else if (which == u"BIN_NAME")
            document.append(binName);
        else if (which == u"RESOURCES")
            written(resources, writeResources);
        else
            written(clips, writeClips);
        done = match.capturedEnd();
    }
    // The rest after the last placeholder; without any placeholder this is the whole template.
    document.append(QStringView(text).mid(done));
    return document;
}

QString templateText(const QString& name)
{
    // The path begins with ":/", so the file is read from the resources compiled into the program,
    // not from disk.
    QFile file(QStringLiteral(":/jobs/engine/") + name + QStringLiteral(".xml"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace KXFCPXXMLLines
