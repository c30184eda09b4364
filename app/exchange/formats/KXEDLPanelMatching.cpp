/*
 * Finds the library clips that can supply the events of an EDL and works out the cut for a found
 * clip. snapshot copies what is needed from the managed objects into plain structs, and match then
 * compares blocks with these copies without touching the store. For a block, blockFrames gives the
 * frame range, kxBlockKeys the reel and name, and kxMatches applies the tests switched on in the
 * settings. cut and commentText serve the step after a match, where handles come in.
 */
#include "app/exchange/formats/KXEDLPanelMatching.h"

#include "app/exchange/formats/KXEDL.h"
#include "datastore/KDFetchUtility.h"
#include "datastore/KDManagedObjectContext.h"
#include "inputdevice/formats/edl/KIDEDLScanner.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "platform/core/KPUserDefaults.h"

#include <QRegularExpression>

// The position in the table is what the user defaults store, so reordering the rows would change
// the meaning of saved choices. The limit 10 is the index of the last of the eleven rows and must
// grow with the table.
std::optional<KXEDLRate> kxEDLRateForFpsIndex(qint64 index)
{
    static const KXEDLRate rates[] = {{23.976, false}, {24, false},   {25, false},    {29.97, false},
                                      {30, false},     {50, false},   {59.94, false}, {60, false},
                                      {23.976, true},  {29.97, true}, {59.94, true}};
    if (index < 0 || index > 10)
        return std::nullopt;
    return rates[index];
}

QStringList KXEDLPanelSettings::keys()
{
    return {QStringLiteral("matchTimecode"),     QStringLiteral("matchClipname"),      QStringLiteral("matchReelname"),
            QStringLiteral("outPointInclusive"), QStringLiteral("stripFileExtension"), QStringLiteral("addHandles"),
            QStringLiteral("handlesFrames"),     QStringLiteral("edlFpsIndex")};
}

// Every field is overwritten with the store's answer, so the struct's initial values are no
// fallback here; initUserDefaults has to write them to the store first.
KXEDLPanelSettings KXEDLPanelSettings::fromUserDefaults()
{
    KPUserDefaults& d = KPUserDefaults::standardUserDefaults();
    KXEDLPanelSettings s;
    s.matchTimecode = d.boolForKey(QStringLiteral("matchTimecode"));
    s.matchClipname = d.boolForKey(QStringLiteral("matchClipname"));
    s.matchReelname = d.boolForKey(QStringLiteral("matchReelname"));
    s.outPointInclusive = d.boolForKey(QStringLiteral("outPointInclusive"));
    s.stripFileExtension = d.boolForKey(QStringLiteral("stripFileExtension"));
    s.addHandles = d.boolForKey(QStringLiteral("addHandles"));
    s.handlesFrames = d.integerForKey(QStringLiteral("handlesFrames"));
    s.edlFpsIndex = d.integerForKey(QStringLiteral("edlFpsIndex"));
    return s;
}

void KXEDLPanelSettings::initUserDefaults()
{
    KPUserDefaults& d = KPUserDefaults::standardUserDefaults();
    // This one key stands for the whole set: when it is present nothing is written, even if
    // another key is absent.
    if (d.persistentDomain().contains(QStringLiteral("matchTimecode")))
        return;
    const KXEDLPanelSettings s;
    d.setBool(s.matchTimecode, QStringLiteral("matchTimecode"));
    d.setBool(s.matchClipname, QStringLiteral("matchClipname"));
    d.setBool(s.matchReelname, QStringLiteral("matchReelname"));
    d.setBool(s.outPointInclusive, QStringLiteral("outPointInclusive"));
    d.setBool(s.stripFileExtension, QStringLiteral("stripFileExtension"));
    d.setBool(s.addHandles, QStringLiteral("addHandles"));
    d.setInteger(s.handlesFrames, QStringLiteral("handlesFrames"));
    d.setInteger(s.edlFpsIndex, QStringLiteral("edlFpsIndex"));
}

// The handles are left out because match does not use them; they matter in cut and commentText, so
// changing them needs no new pass.
bool KXEDLPanelSettings::sameMatching(const KXEDLPanelSettings& o) const
{
    return matchTimecode == o.matchTimecode && matchClipname == o.matchClipname && matchReelname == o.matchReelname &&
           outPointInclusive == o.outPointInclusive && stripFileExtension == o.stripFileExtension &&
           edlFpsIndex == o.edlFpsIndex;
}

namespace {
// Any of the three separators is accepted at each place, and a semicolon does not switch on drop
// frame: that comes from the rate alone. Empty or partial text gives none.
std::optional<qint64> kxFramesOfText(const QString& text, const KXEDLRate& rate)
{
    static const QRegularExpression timecode(QStringLiteral("^(\\d+)[:;.](\\d+)[:;.](\\d+)[:;.](\\d+)$"));
    const QRegularExpressionMatch m = timecode.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return KIDEDLScanner::frameIndex(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                                     m.captured(4).toInt(), rate.fps, rate.drop);
}

// A dot in first place does not count as an extension: "a.b.mov" becomes "a.b", while ".mov" stays
// whole.
QString kxWithoutExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}
} // namespace

QList<QVariantMap> KXEDLPanelMatching::listedBlocks(const QList<QVariantMap>& blocks)
{
    QList<QVariantMap> listed;
    for (const QVariantMap& block : blocks) {
        const QString type = block.value(KXEDL::typeKey).toString();
        // The test is for a capital V anywhere in the type, so "AA/V" is listed and "A" is not.
        if (type.isEmpty() || type.contains(QLatin1Char('V')))
            listed.append(block);
    }
    return listed;
}

std::optional<std::pair<qint64, qint64>> KXEDLPanelMatching::blockFrames(const QVariantMap& block, const KXEDLRate& rate,
                                                                         bool outPointInclusive)
{
    if (block.value(KXEDL::unreadableKey).toBool() || rate.fps < 1)
        return std::nullopt;
    const std::optional<qint64> in = kxFramesOfText(block.value(KXEDL::tcInKey).toString(), rate);
    std::optional<qint64> out = kxFramesOfText(block.value(KXEDL::tcOutKey).toString(), rate);
    if (!in || !out)
        return std::nullopt;
    // When the EDL's out point is exclusive, the last frame is one earlier: in 100 and out 148
    // give 100 to 147, which is 48 frames. With an inclusive out point, 148 stays.
    return std::make_pair(*in, *out - (outPointInclusive ? 0 : 1));
}

namespace {
// What the tests need of a block, worked out once per block.
struct KXEDLBlockKeys
{
    QString reel;
    QString name;
};

KXEDLBlockKeys kxBlockKeys(const QVariantMap& block, const KXEDLPanelSettings& settings)
{
    KXEDLBlockKeys keys;
    const QString longReel = block.value(KXEDL::longReelKey).toString();
    // A long reel of "?" counts as missing, so the short reel is used instead.
    keys.reel = !longReel.isEmpty() && longReel != QLatin1String("?") ? longReel : block.value(KXEDL::shortReelKey).toString();
    keys.name = block.value(KXEDL::nameKey).toString().trimmed();
    // Trimming comes first, so that trailing blanks do not end up in the extension. The clip's
    // name is not shortened; it is compared as the library holds it.
    if (settings.stripFileExtension)
        keys.name = kxWithoutExtension(keys.name);
    return keys;
}

bool kxMatches(const KXEDLClipSnapshot& clip, const KXEDLBlockKeys& keys, qint64 in, qint64 out,
               const KXEDLPanelSettings& settings)
{
    // A zero-length event (the cut written before a dissolve) ends before it starts.
    if (out < in)
        return false;
    // With timecode matching the clip must cover the whole event, and a clip lacking either end
    // frame is refused. Without it the clip just has to be long enough: an event from 100 to 147
    // needs a duration of at least 48.
    if (settings.matchTimecode) {
        if (!clip.startFrame || !clip.endFrameInclusive || *clip.startFrame > in || *clip.endFrameInclusive < out)
            return false;
    } else if (clip.duration < out - in + 1) {
        return false;
    }
    // Two empty reels compare as equal and pass, whereas an event without a name fails the name
    // test below.
    if (settings.matchReelname && clip.reelName.compare(keys.reel, Qt::CaseInsensitive) != 0)
        return false;
    if (settings.matchClipname && (keys.name.isEmpty() || clip.name.compare(keys.name, Qt::CaseInsensitive) != 0))
        return false;
    return true;
}
} // namespace

// Tests a single pair with the same rules as match, but derives the block's keys on every call;
// match derives them once per block.
bool KXEDLPanelMatching::clipMatches(const KXEDLClipSnapshot& clip, const QVariantMap& block, qint64 in, qint64 out,
                                     const KXEDLPanelSettings& settings)
{
    return kxMatches(clip, kxBlockKeys(block, settings), in, out, settings);
}

QList<KXEDLPanelMatch> KXEDLPanelMatching::match(const QList<QVariantMap>& blocks, const std::vector<KXEDLClipSnapshot>& clips,
                                                 const KXEDLPanelSettings& settings, const KXEDLRate& rate,
                                                 const std::function<bool()>& mayRun)
{
    QList<KXEDLPanelMatch> results;
    results.reserve(blocks.size());
    for (const QVariantMap& block : blocks) {
        // Asked once per block, not per clip, so a stop takes effect after the current block has
        // gone through all clips.
        if (mayRun && !mayRun())
            break;
        KXEDLPanelMatch result;
        if (const auto frames = blockFrames(block, rate, settings.outPointInclusive)) {
            result.inPoint = frames->first;
            result.outPoint = frames->second;
            const KXEDLBlockKeys keys = kxBlockKeys(block, settings);
            for (size_t i = 0; i < clips.size(); ++i)
                if (kxMatches(clips[i], keys, frames->first, frames->second, settings))
                    result.clips.push_back(qsizetype(i));
        }
        // A block without frames is added too, with no clips, so that result i belongs to block i.
        // After an early stop the list is shorter than blocks.
        results.append(result);
    }
    return results;
}

std::vector<KXEDLClipSnapshot> KXEDLPanelMatching::snapshot(KDManagedObjectContext* context)
{
    std::vector<KXEDLClipSnapshot> clips;
    const auto objects = KDFetchUtility::allObjectsForEntity(QStringLiteral("VideoClip"), context, false);
    // A failed fetch gives an empty list, which a caller cannot tell from a library without clips.
    if (!objects)
        return clips;
    clips.reserve(size_t(objects->size()));
    for (const KPManagedObjectRef& object : *objects) {
        const auto clip = std::dynamic_pointer_cast<KXVideoClip>(object);
        if (!clip)
            continue;
        KXEDLClipSnapshot keys;
        keys.objectID = clip->objectID();
        keys.name = clip->name();
        keys.duration = clip->duration().value_or(0);
        // A clip without a timecode range keeps an empty reel and no frames, so it can match only
        // while timecode matching is off.
        if (const KXTimecodeRangeRef range = clip->timecodeRange()) {
            keys.reelName = range->reelName();
            keys.startFrame = range->startFrame();
            keys.endFrameInclusive = range->endFrameInclusive();
        }
        clips.push_back(keys);
    }
    return clips;
}

// Moves the event into the clip's own frame count, starting at 0, and widens it by the handles as
// far as the clip allows. Example: event 105 to 147, clip start 100, 50 frames, handles of 10. The
// in point would be -5, so it becomes 0 with 5 handle frames left; the out point would be 57, so
// it becomes 49 with 10 + 49 - 57 = 2 left.
KXEDLVersionCut KXEDLPanelMatching::cut(qint64 edlIn, qint64 edlOut, qint64 clipStart, qint64 frameCount,
                                        const KXEDLPanelSettings& settings)
{
    KXEDLVersionCut cut;
    const qint64 handle = settings.addHandles ? settings.handlesFrames : 0;
    cut.handlesIn = cut.handlesOut = settings.handlesFrames;
    const qint64 last = frameCount - 1;
    cut.inPoint = edlIn - clipStart - handle;
    if (cut.inPoint < 0) {
        // The in point is still negative here and is used as the shortfall, so this line must run
        // before it is set to 0; the out side below depends on the same order.
        cut.handlesIn = settings.handlesFrames + cut.inPoint;
        cut.inPoint = 0;
        cut.clipped = true;
    }
    cut.outPointInclusive = edlOut - clipStart + handle;
    if (cut.outPointInclusive > last) {
        cut.handlesOut = settings.handlesFrames + last - cut.outPointInclusive;
        cut.outPointInclusive = last;
        cut.clipped = true;
    }
    return cut;
}

QString KXEDLPanelMatching::commentText(const QString& title, const KXEDLVersionCut& cut, const KXEDLPanelSettings& settings)
{
    // A clipped cut takes precedence and names both sides, as in "(handles in 5, out 2 frames)".
    // An unclipped one names the single set length, and only when handles are on.
    QString text = QStringLiteral("Created with EDL %1").arg(title);
    if (cut.clipped)
        text += QStringLiteral(" (handles in %1, out %2 frames)").arg(cut.handlesIn).arg(cut.handlesOut);
    else if (settings.addHandles)
        text += QStringLiteral(" (handles %1 frames)").arg(settings.handlesFrames);
    return text;
}

QString KXEDLPanelMatching::appendedComment(const QString& existing, const QString& text)
{
    return existing.isEmpty() ? text : existing + QLatin1Char('\n') + text;
}
