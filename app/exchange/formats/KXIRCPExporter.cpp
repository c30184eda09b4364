/*
 * Builds the text of an IRCP project by filling a template with one shot element per video
 * version. The export method checks the folder, template, records and frame rate first, and each
 * failed check records a message and returns nothing. The template is cut into a head, a shot part
 * and a tail; a first loop resolves the records and adds up the lengths, because the head needs
 * the total, and a second loop appends the shots. Both loops take their frame numbers from one
 * helper, so the running position and the total agree. Grading sections come from a producer with
 * its own small template.
 */
#include "app/exchange/formats/KXIRCPExporter.h"

#include "app/exchange/formats/KXExchangeRecords.h"
#include "app/exchange/formats/KXExchangeText.h"
#include "extensions/strings/KUStringSequenceCompare.h"
#include "inputdevice/KIDGradeSynchronizer.h"
#include "logging/KULogger.h"
#include "model/KXFolder.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"

#include <QHash>

KP_REGISTER_CLASS(KXIRCPExporter, KPObject);

namespace {

// Wraps a name in the template's marker, so "BIN_NAME" gives "%%_BIN_NAME_%%". KXIrcpTemplate
// looks for the same form by hand, so the two must change together.
QString kxIrcpToken(const char* name)
{
    return QStringLiteral("%%_") + QString::fromLatin1(name) + QStringLiteral("_%%");
}

// A value as the document holds it: escaped, without characters XML cannot carry (looked for
// only where the text is not plain ASCII).
QString kxIrcpXML(const QString& text)
{
    // Escaping comes first and the character check runs on its result. The first character below
    // 0x20 (tabs and line breaks included) or from 0x7F up sends the whole text through the slower
    // cleaning call, and plain ASCII returns at once.
    QString escaped = KXExchangeText::xmlEscaped(text);
    for (const QChar c : std::as_const(escaped))
        if (c.unicode() < 0x20 || c.unicode() >= 0x7F)
            return KXExchangeText::withoutControlCharacters(escaped);
    return escaped;
}

} // namespace

// A template read once into its literal pieces and the slots of the names it knows, so that a
// shot is filled by appending: one pass, values never scanned again (as fillPlaceholders does).
class KXIrcpTemplate
{
public:
    // Cuts the text at the known markers. For "a%%_FILE_NAME_%%b" with FILE_NAME first in the
    // names, it stores the piece {"a", 0} and the tail "b". A slot is the name's index in the
    // list, so callers must pass their values in that same order.
    KXIrcpTemplate(const QString& text, const QStringList& names)
    {
        static const QString open = QStringLiteral("%%_");
        qsizetype literalStart = 0;
        qsizetype position = 0;
        while ((position = text.indexOf(open, position)) >= 0) {
            qsizetype end = position + open.size();
            // The scan takes in the marker's closing underscore too, since names may hold
            // underscores themselves. That is why the character before the end is tested below and
            // left out of the name.
            while (end < text.size() && (text.at(end).isUpper() || text.at(end).isDigit() || text.at(end) == QLatin1Char('_')))
                ++end;
            // The last condition demands at least one character of name. In "%%_%%" the opening
            // underscore would otherwise count as the closing one as well.
            const bool closed = end + 1 < text.size() && text.at(end) == QLatin1Char('%') &&
                                text.at(end + 1) == QLatin1Char('%') && text.at(end - 1) == QLatin1Char('_') &&
                                end - 1 > position + 2;
            const int slot = closed ? int(names.indexOf(text.mid(position + 3, end - 1 - position - 3))) : -1;
            if (slot < 0) {
                // An unknown or unclosed marker stays in the literal text, because literalStart
                // does not move. The search goes on just one character later, so a real marker
                // starting inside the rejected text is still found: in "%%_X%%_FILE_NAME_%%" the
                // second one begins at index 4.
                position += 1;
                continue;
            }
            mPieces.append({text.mid(literalStart, position - literalStart), slot});
            position = end + 2;
            literalStart = position;
        }
        mTail = text.mid(literalStart);
        mSize = text.size();
    }
    // Reads values by slot without a bounds check, so the array needs an entry for each name given
    // to the constructor. A marker that occurs twice gets the same value twice.
    void appendTo(QString& out, const QString* values) const
    {
        for (const Piece& piece : mPieces) {
            out += piece.literal;
            out += values[piece.slot];
        }
        out += mTail;
    }
    QString filled(const QString* values) const
    {
        QString out;
        out.reserve(mSize + 64);
        appendTo(out, values);
        return out;
    }

private:
    // The literal text in front of a marker, with the index of the value that follows it. Text
    // after the last marker is kept in mTail, which is the whole template when no marker was
    // found.
    struct Piece
    {
        QString literal;
        int slot;
    };
    QList<Piece> mPieces;
    QString mTail;
    qsizetype mSize = 0;
};

namespace {

// A key that is absent gives an invalid variant, which reads as false, so options are off unless
// set.
bool kxIrcpOption(const QVariantMap& options, const char* key)
{
    return options.value(QString::fromLatin1(key)).toBool();
}

// The shot's first frame, its end frame and its length on the timeline. A point that was never
// set (stored as nothing, or -1) is no point: a version without points lasts its clip's length
// and keeps the long-standing end frame (length - 1) that earlier projects hold; an in point
// alone runs to the clip's last frame, never backwards.
struct KXShotFrames
{
    qint64 start = 0;
    qint64 end = 0;
    qint64 length = 0;
};

// Turns an inclusive out point into an exclusive end when both points are set: in 10 and out 19
// give start 10, end 20, length 10.
KXShotFrames kxShotFrames(const KXVideoVersion& version, const KXVideoClip& clip)
{
    const qint64 in = version.inPoint().value_or(-1);
    const qint64 out = version.outPointInclusive().value_or(-1);
    const qint64 duration = clip.duration().value_or(0);
    KXShotFrames frames;
    if (in == -1) {
        frames.length = duration;
        frames.end = out != -1 ? out + 1 : duration - 1;
    } else if (out == -1) {
        frames.start = in;
        // In point 20 in a clip of 100 frames gives end 100 and length 80. An in point of 120 in
        // that clip gives end 120 and length 0 instead of a negative length.
        frames.end = std::max(in, duration);
        frames.length = frames.end - in;
    } else {
        frames.start = in;
        frames.end = out + 1;
        // An out point before the in point counts as length 0, so the timeline position of later
        // shots never moves back.
        frames.length = std::max<qint64>(0, out - in + 1);
    }
    return frames;
}

} // namespace

std::optional<KXIRCPGradingProducer> KXIRCPGradingProducer::create()
{
    const std::optional<QString> text =
        KXExchangeText::loadResource(QStringLiteral("ircpexport_grading_template"), QStringLiteral("txt"));
    if (!text) {
        KU_LOG_FUNCTION(0, "error", QStringLiteral("xandorack"), QStringLiteral("Can't init KXIRCPGradingProducer"));
        return std::nullopt;
    }
    // Trailing line feeds would be repeated in every shot, as the section is put into the shot
    // text as it stands.
    QString trimmed = *text;
    while (trimmed.endsWith(QLatin1Char('\n')))
        trimmed.chop(1);
    return KXIRCPGradingProducer(trimmed);
}

QString KXIRCPGradingProducer::gradingSectionWithFileName(const QString& fileName, const QString& lutName) const
{
    // The template is compiled on first use and kept, so a run of many shots parses it once. This
    // const method writes the member without a lock, so a producer must not be shared between
    // threads.
    if (!mCompiled)
        mCompiled = std::make_shared<KXIrcpTemplate>(mTemplate,
                                                     QStringList{QStringLiteral("FILE_NAME"), QStringLiteral("LUT_NAME")});
    const QString values[2] = {kxIrcpXML(fileName), kxIrcpXML(lutName)};
    return mCompiled->filled(values);
}

void KXIRCPExporter::fail(const QString& message)
{
    mLastErrorMessage = message;
    KU_LOG_FUNCTION(0, "error", QStringLiteral("xandorack"), message);
}

QString KXIRCPExporter::saveReplace(const QString& placeholder, const std::optional<QString>& value, const QString& text)
{
    // QString::replace matches an empty search text at every position, which would scatter the
    // value through the whole text.
    if (placeholder.isEmpty())
        return text;
    QString replaced = text;
    return replaced.replace(placeholder, value.value_or(QString()));
}

// Drops each "#" that follows another one, then the one left at the end: "shot_####.dpx" gives
// "shot_#.dpx" and "shot_####" gives "shot_".
QString KXIRCPExporter::shortenHashes(const QString& text)
{
    QString shortened;
    shortened.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('#') && shortened.endsWith(QLatin1Char('#')))
            continue;
        shortened.append(c);
    }
    if (shortened.endsWith(QLatin1Char('#')))
        shortened.chop(1);
    return shortened;
}

QString KXIRCPExporter::lookFileBaseName(const QString& lookName)
{
    QString name = KUStringSequenceCompare::asciiStringWithoutWhitespace(lookName);
    for (QChar& c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c == QChar(0))
            c = QLatin1Char('_');
    }
    return name;
}

std::optional<QString>
KXIRCPExporter::ircpXmlForVideoVersionIDs(const std::optional<QList<KPManagedObjectID>>& videoVersionIDs,
                                          const std::optional<QList<KPManagedObjectID>>& videoResourceIDs,
                                          const KPManagedObjectID& folderID, const QVariantMap& options)
{
    // Cleared first, so that after a successful run the message of an earlier failure is not left
    // standing.
    mLastErrorMessage.clear();
    QString missing;
    const KXFolderRef folder = KXExchangeRecords::exportFolder(QStringLiteral("ircp"), videoVersionIDs, videoResourceIDs,
                                                               folderID, mContext, &missing);
    if (!folder) {
        fail(missing);
        return std::nullopt;
    }
    KDManagedObjectContext* context = mContext ? mContext : KXExchangeRecords::mainContext();

    std::optional<QString> templateText = mTemplateString;
    // Null and empty differ here: an empty template that was set is used as it is and then fails
    // at the split below, while a null one loads the resource.
    if (mTemplateString.isNull())
        templateText = KXExchangeText::loadResource(QStringLiteral("ircpexport_template_v4"), QStringLiteral("ircp"));
    if (!templateText) {
        fail(QStringLiteral("couldn't load ircp template"));
        return std::nullopt;
    }
    // Two pieces mean exactly one opening tag. None gives one piece and two give three, and both
    // are refused. The tag is matched as plain text, so one with attributes does not count.
    const QStringList first = templateText->split(QStringLiteral("<shot>"));
    if (first.size() != 2) {
        fail(QStringLiteral("couldn't parse1 ircp template"));
        return std::nullopt;
    }
    const QStringList second = first[1].split(QStringLiteral("</shot>"));
    if (second.size() != 2) {
        fail(QStringLiteral("couldn't parse2 ircp template"));
        return std::nullopt;
    }
    // Splitting removed both tags, so they are put back around the part that is repeated.
    const QString shotTemplate = QStringLiteral("<shot>") + second[0] + QStringLiteral("</shot>");
    if (videoVersionIDs->isEmpty()) {
        fail(QStringLiteral("can't export ircp for 0 clips"));
        return std::nullopt;
    }

    const std::optional<KXExchangeRecords::VersionsAndResources> records =
        KXExchangeRecords::versionsAndResources(context, *videoVersionIDs, *videoResourceIDs, &missing);
    if (!records) {
        fail(missing);
        return std::nullopt;
    }
    struct Shot
    {
        KXVideoVersionRef version;
        KXVideoClipRef clip;
        KXVideoResourceRef resource;
    };
    QList<Shot> shots;
    shots.reserve(records->versions.size());
    float baseRate = 0.0f;
    qint64 total = 0;
    for (qsizetype i = 0; i < records->versions.size(); ++i) {
        Shot shot{std::dynamic_pointer_cast<KXVideoVersion>(records->versions.at(i)), nullptr,
                  std::dynamic_pointer_cast<KXVideoResource>(records->resources.at(i))};
        shot.clip = shot.version ? shot.version->videoClip() : nullptr;
        // One incomplete entry ends the whole export; no shot is skipped silently. The casts give
        // null for a record of another class, which ends here too.
        if (!shot.version || !shot.resource || !shot.clip) {
            fail(QStringLiteral("can't create ircp for a version without clip or media file"));
            return std::nullopt;
        }
        // The project's rate is the first rate there is: a rate of 0 would make every time in it
        // meaningless.
        if (baseRate <= 0.0f)
            baseRate = float(shot.clip->fps().value_or(0.0));
        total += kxShotFrames(*shot.version, *shot.clip).length;
        shots.append(shot);
    }
    // Written as a negation so that a rate that is not a number is refused as well. Passing this
    // check also proves that at least one shot was added, which shots.first() below relies on.
    if (!(baseRate > 0.0f)) {
        fail(QStringLiteral("The clips have no frame rate"));
        return std::nullopt;
    }
    const KXTimecodeRangeRef firstRange = shots.first().clip->timecodeRange();
    const bool drop = firstRange && firstRange->dropFlag().value_or(false);

    // A grading template that cannot be loaded does not stop the export: the producer is then
    // empty and the shots get empty grading sections.
    const std::optional<KXIRCPGradingProducer> producer =
        mGradingTemplateString.isNull() ? KXIRCPGradingProducer::create()
                                        : std::optional<KXIRCPGradingProducer>(KXIRCPGradingProducer(mGradingTemplateString));
    const bool lumbrel = kxIrcpOption(options, "includeLumbrel");
    const bool cinestyle = kxIrcpOption(options, "includeCinestyle");
    const bool looks = kxIrcpOption(options, "includeAlexaLooks");

    QString document = KXExchangeText::fillPlaceholders(
        first[0], {{kxIrcpToken("BIN_NAME"), kxIrcpXML(folder->name())},
                   {kxIrcpToken("BASE_FPS"), KXExchangeText::cNumber(double(baseRate))},
                   {kxIrcpToken("DROP"), drop ? QStringLiteral("1") : QStringLiteral("0")},
                   {kxIrcpToken("SECONDS_SHOWN"), KXExchangeText::cNumber(double(float(total) / baseRate), 2)}});
    document.reserve(document.size() + shots.size() * (shotTemplate.size() + 128) + second[1].size());
    const KXIrcpTemplate shot(shotTemplate,
                              {QStringLiteral("REEL_NAME"), QStringLiteral("FOLDER_PATH"), QStringLiteral("FILE_NAME"),
                               QStringLiteral("TIMELINE_POSITION"), QStringLiteral("START_FRAME"),
                               QStringLiteral("END_FRAME"), QStringLiteral("GRADING_SECTION")});
    qint64 position = 0;
    for (const Shot& entry : shots) {
        const KXVideoClip& clip = *entry.clip;
        const QString path = entry.resource->absolutePath();
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        // "/a/b.mov" gives the folder "/a", "/b.mov" gives "/" and "b.mov" gives an empty folder.
        const QString folderPath = slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : path.left(slash);
        const QString lastComponent = slash < 0 ? path : path.mid(slash + 1);
        // A sequence is named by its pattern, with "#" in place of the frame number. The grading
        // section below still gets the last path component.
        const QString fileName = entry.resource->isSequence()
                                     ? entry.resource->shortPrefix() + QLatin1Char('#') + entry.resource->postfix()
                                     : lastComponent;
        const KXTimecodeRangeRef range = clip.timecodeRange();
        const KXShotFrames frames = kxShotFrames(*entry.version, clip);

        QString grading;
        if (producer) {
            const qint64 colorSpace = clip.colorSpace().value_or(-1);
            // A clip without a colour space counts as -1 and matches none of the cases. A shot has
            // one grading section at most: the look is tried last, so it replaces the LUT chosen
            // by "includeLumbrel" when both apply.
            const bool logC = colorSpace == 1 || colorSpace == 2;
            if (lumbrel && logC)
                grading = producer->gradingSectionWithFileName(lastComponent, lumbrelLUTName);
            if (cinestyle && colorSpace == 4)
                grading = producer->gradingSectionWithFileName(lastComponent, cinestyleLUTName);
            if (looks && logC && !clip.lookName().isEmpty()) {
                const KXGradeRef grade = entry.version->grade();
                // Without a grade or its shared proxy the look is left out, and a section set
                // above stays in place.
                if (grade && KIDGradeSynchronizer::sharedProxyForGrade(grade))
                    grading = producer->gradingSectionWithFileName(lastComponent, lookFileBaseName(clip.lookName()) +
                                                                                      QStringLiteral(".cube"));
            }
        }
        // The order must match the name list given to the shot template. The grading section is
        // the one text not escaped here: it is markup whose values the producer has already
        // escaped, and a second pass would turn its tags into plain text.
        const QString values[7] = {kxIrcpXML(range ? range->reelName() : QString()),
                                   kxIrcpXML(folderPath),
                                   kxIrcpXML(fileName),
                                   QString::number(position),
                                   QString::number(frames.start),
                                   QString::number(frames.end),
                                   grading};
        document += QStringLiteral("\n      ");
        shot.appendTo(document, values);
        document += QLatin1Char('\n');
        // Shots lie end to end: lengths of 80 and 10 put the first three shots at 0, 80 and 90.
        position += frames.length;
    }
    document += second[1];
    return document;
}
