/*
 * Answers questions about one version of a clip: where its media is, which frames its in and out
 * points cover, how those read as timecode, and which grade applies. The version holds little
 * itself. Most methods fetch the owning clip through videoClip() and combine the clip's duration,
 * rate and timecode range with the version's own points. Points are frame indexes counted from the
 * clip's start, the out point is inclusive, and -1 stands for no point. valueForKey() publishes
 * the results by name, and keyPathsForValuesAffectingValueForKey() tells observers what they
 * depend on, so the two tables must be changed together.
 */
#include "model/KXVideoVersion.h"

#include "model/KXCopyTask.h"
#include "model/KXCustomImageSetting.h"
#include "model/KXGrade.h"
#include "model/KXSearchableProperty.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "extensions/strings/KUStringDuration.h"
#include "logging/KULogger.h"
#include "model/KXModelErrors.h"
#include "model/KXModelLog.h"
#include "model/KXTimecodeRange.h"
#include "model/KXUserInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPError.h"
#include "platform/core/KPFormat.h"
#include "platform/store/predicates/KPStoredAttributeReads.h"
#include "utilities/timecode/KUTimecode.h"

#include <QHash>
#include <QSet>
#include <algorithm>

KP_REGISTER_CLASS(KXVideoVersion, KXVersion);
// valueForKey answers every stored attribute with its stored value (the derived keys and the
// clip's keys below name none of the entity's attributes), so copies and predicates read them in place.
[[maybe_unused]] const bool kxVideoVersionReadsStoredAttributes = kpDeclareStoredAttributeReads<KXVideoVersion>();

namespace {
// A point that is set and not -1.
bool kxPointIsSet(std::optional<qint64> point)
{
    // Null and -1 both mean no point, while 0 is a set one: a plain test against zero would lose a
    // range that starts at the first frame.
    return point && *point != -1;
}

QVariant kxObjectVariant(const KPObjectRef& object)
{
    // A null object becomes a null variant, so key-value readers need not look inside for an empty
    // pointer.
    return object ? QVariant::fromValue(object) : QVariant();
}
} // namespace

KXVideoClipRef KXVideoVersion::videoClip() const
{
    // An owner that is no video clip gives null as well. The methods below therefore test the clip
    // before each use.
    return std::dynamic_pointer_cast<KXVideoClip>(owner());
}

void KXVideoVersion::setVideoClip(const KXVideoClipRef& clip)
{
    // The clip is kept as the owner alone, which is why the table of affecting keys maps videoClip
    // to owner.
    setOwner(clip);
}

QString KXVideoVersion::fileFormat() const
{
    KXVideoClipRef clip = videoClip();
    return clip ? clip->fileType() : QString();
}

std::optional<qint64> KXVideoVersion::frameCount() const
{
    KXVideoClipRef clip = videoClip();
    // No value means the length is unknown, which differs from a length of 0.
    return clip ? clip->duration() : std::nullopt;
}

QUrl KXVideoVersion::URIIdentifier()
{
    // The URI is made from the permanent ID and not from whatever ID the object has at the moment.
    // shared_from_this() needs a version that is already held by a shared pointer.
    const KPManagedObjectID id =
        KUManagedObjectCopying::permanentObjectID(std::static_pointer_cast<KPManagedObject>(shared_from_this()));
    return id ? id.URIRepresentation() : QUrl();
}

bool KXVideoVersion::isOnline() const
{
    KXVideoClipRef clip = videoClip();
    // One resource that is online and present is enough. The question can reach the disk, so it is
    // not a cheap flag to ask in a tight loop.
    return clip && clip->fastestOnlineVideoResource();
}

QString KXVideoVersion::movieFilePath() const
{
    KXVideoClipRef clip = videoClip();
    // Sequences are turned away first, because absoluteFilePath() would log an error for them.
    // Here a sequence is an ordinary case with a null answer.
    if (!clip || isSequence())
        return QString();
    KXVideoResourceRef resource = clip->primaryOnlineResource();
    return resource ? resource->absoluteFilePath() : QString();
}

QString KXVideoVersion::filePathForSequenceIndex(quint64 index) const
{
    if (!isSequence()) {
        KU_LOG_ERROR(KXModelLogModule, QStringLiteral("can't return filePathForSequenceIndex: for KRPlayingCategoryMovie"));
        return QString();
    }
    KXVideoClipRef clip = videoClip();
    KXVideoResourceRef resource = clip ? clip->primaryOnlineResource() : nullptr;
    // The index counts from 0 at the first frame. One too large for qint64 turns negative and gets
    // a null path from the resource.
    return resource ? resource->absoluteFilePathAtIndex(qint64(index)) : QString();
}

QString KXVideoVersion::timecodeForFrameIndex(quint64 index) const
{
    KXVideoClipRef clip = videoClip();
    if (KXTimecodeRangeRef range = clip ? clip->timecodeRange() : nullptr)
        return range->tcStringAtIndex(qint64(index));
    // Without a timecode range frames are numbered from 1 for display: index 0 reads "#1".
    return kpFormat("#%d", qint64(index) + 1);
}

qint64 KXVideoVersion::frameIndexForTimecode(const QString& timecode) const
{
    KXVideoClipRef clip = videoClip();
    if (KXTimecodeRangeRef range = clip ? clip->timecodeRange() : nullptr)
        return range->indexForTCString(timecode);
    // Without a timecode range the text is read as a plain number, so " 7 " gives 7. Text that is
    // no number gives 0.
    return timecode.trimmed().toLongLong();
}

KXGradeRef KXVideoVersion::grade() const
{
    const KPEntityDescription* e = entity();
    if (!e)
        return nullptr;
    // The entity decides where the grade lives. With a versionGrade relationship the version's own
    // grade wins and the clip's is the fallback.
    if (e->relationshipNamed(QStringLiteral("versionGrade"))) {
        if (KXGradeRef own = versionGrade())
            return own;
        KXVideoClipRef clip = videoClip();
        return clip ? clip->grade() : nullptr;
    }
    // Here there is no fallback to the clip. The relationship is read with objectForKey() because
    // valueForKey("grade") would lead straight back into this method.
    if (e->relationshipNamed(QStringLiteral("grade")))
        return std::dynamic_pointer_cast<KXGrade>(objectForKey(QStringLiteral("grade")));
    return nullptr;
}

bool KXVideoVersion::isGraded() const
{
    if (grade())
        return true;
    // Needed for entities where grade() does not fall back to the clip: a graded clip makes its
    // versions graded there too.
    KXVideoClipRef clip = videoClip();
    return clip && clip->grade();
}

QString KXVideoVersion::binTypeImageName() const
{
    // Tested before the grade, so an original keeps its own image even when its clip is graded.
    if (isOriginal())
        return QStringLiteral("lib_importRoll_flipped.png");
    return isGraded() ? QStringLiteral("lib_colorball_flipped.png") : QStringLiteral("lib_mediabin_flipped.png");
}

bool KXVideoVersion::validateGrade(const KXGradeRef& grade, KPError* error) const
{
    // Only checks and changes nothing. Taking a grade away (null) is valid for any version;
    // setting one is refused for an original.
    if (!grade || !isOriginal())
        return true;
    kpSetError(error, KPError(KXErrorDomain, KXValidationErrorCode,
                              {{KPLocalizedDescriptionKey,
                                QStringLiteral("Grade must be nil if video version is an original")}}));
    return false;
}

QString KXVideoVersion::pointTC(std::optional<qint64> point) const
{
    // An unset optional reads as frame 0 here, so only a stored -1 gives the empty text.
    const qint64 frame = point.value_or(0);
    if (frame == -1)
        return QString(QLatin1String(""));
    KXVideoClipRef clip = videoClip();
    KXTimecodeRangeRef range = clip ? clip->timecodeRange() : nullptr;
    if (!range)
        return QString(QLatin1String(""));
    // The point is relative to the clip, so the range's start frame is added. With a start frame
    // of 86400 at 24 fps, point 10 becomes frame 86410, one hour and ten frames.
    return KUTimecode(frame + range->startFrame().value_or(0), float(range->fps().value_or(0)),
                      range->dropFlag().value_or(false))
        .timecodeString();
}

QString KXVideoVersion::inPointTC() const
{
    return pointTC(inPoint());
}

QString KXVideoVersion::outPointTC() const
{
    // The timecode of the last frame inside the range, not of the one after it.
    return pointTC(outPointInclusive());
}

qint64 KXVideoVersion::inOutDuration() const
{
    const qint64 in = inPoint().value_or(0);
    // With an in point of -1 the whole clip counts and the out point is not looked at.
    if (in == -1) {
        KXVideoClipRef clip = videoClip();
        return clip ? clip->duration().value_or(0) : 0;
    }
    // An unset out point (-1) counts as the clip's last frame, so an in point alone never gives a negative length.
    const qint64 out = outPointInclusive().value_or(0);
    // In a clip of 100 frames an in point of 20 gives 80, the frames 20 to 99. The lower bound of
    // 0 catches an in point beyond the clip's end.
    if (out == -1) {
        KXVideoClipRef clip = videoClip();
        return std::max<qint64>(0, (clip ? clip->duration().value_or(0) : 0) - in);
    }
    // Both ends belong to the range, hence the + 1: 10 to 19 are 10 frames.
    return out - in + 1;
}

qint64 KXVideoVersion::frameCountByRestrictingToInOutPoints(bool restrict) const
{
    KXVideoClipRef clip = videoClip();
    if (restrict) {
        const qint64 in = inPoint().value_or(0);
        const qint64 out = outPointInclusive().value_or(0);
        const qint64 start = in < 0 ? 0 : in;
        // The end is exclusive here, so an out point gets + 1 and the duration is used as it is.
        // With 100 frames and an in point of 20, no out point gives 100 - 20 = 80 and out point 49
        // gives 50 - 20 = 30. Any negative point counts as unset.
        const qint64 end = out < 0 ? (clip ? clip->duration().value_or(0) : 0) : out + 1;
        return end - start;
    }
    // Unrestricted, the length comes from the timecode range and not from the clip's duration, and
    // is 0 without a range.
    KXTimecodeRangeRef range = clip ? clip->timecodeRange() : nullptr;
    return range ? range->tcDuration() : 0;
}

double KXVideoVersion::durationInSecondsRespectingInOutPoints() const
{
    KXVideoClipRef clip = videoClip();
    const std::optional<qint64> in = inPoint();
    const std::optional<qint64> out = outPointInclusive();
    const qint64 first = kxPointIsSet(in) ? *in : 0;
    // The duration is a count, so the last index is one less. A clip of 48 frames without points
    // runs from 0 to 47.
    const qint64 last = kxPointIsSet(out) ? *out : (clip ? clip->duration().value_or(0) : 0) - 1;
    float rate = clip ? float(clip->fps().value_or(0)) : 0.0f;
    // A missing or zero rate would divide by zero, so 24 stands in. At that rate 48 frames last 2
    // seconds.
    if (rate == 0)
        rate = 24;
    // The division is done in float, so the double carries no more than float precision.
    return double(float(last - first + 1) / rate);
}

QString KXVideoVersion::durationStringIncludingInOutPointDuration() const
{
    KXVideoClipRef clip = videoClip();
    const qint64 duration = clip ? clip->duration().value_or(0) : 0;
    // The duration is raised to at least 0 before the cast, since a negative one would become a
    // huge unsigned count.
    QString text = KUStringDuration::humanReadableStringForFrames(quint64(std::max<qint64>(duration, 0)),
                                                                  clip ? float(clip->fps().value_or(0)) : 0.0f);
    // The length of the range follows in brackets only when a point is set. Otherwise it would
    // repeat the clip's length.
    if (kxPointIsSet(inPoint()) || kxPointIsSet(outPointInclusive()))
        text += kpFormat(" (%@)", KUStringDuration::humanReadableStringForDuration(
                                      float(durationInSecondsRespectingInOutPoints())));
    return text;
}

QString KXVideoVersion::clipStartOrVersionInPointTC() const
{
    const QString tc = inPointTC();
    // An empty text means the in point is -1 or the clip has no timecode range. In the first case
    // the clip's own start stands in; in the second the result is a null string.
    if (!tc.isEmpty())
        return tc;
    KXVideoClipRef clip = videoClip();
    KXTimecodeRangeRef range = clip ? clip->timecodeRange() : nullptr;
    return range ? range->startTC() : QString();
}

QString KXVideoVersion::clipEndOrVersionOutPointTC() const
{
    const QString tc = outPointTC();
    // The out point falls back in the same way, to the clip's last frame and not the one after it.
    if (!tc.isEmpty())
        return tc;
    KXVideoClipRef clip = videoClip();
    KXTimecodeRangeRef range = clip ? clip->timecodeRange() : nullptr;
    return range ? range->endTCInclusive() : QString();
}

float KXVideoVersion::inPointInPercent() const
{
    const std::optional<qint64> in = inPoint();
    KXVideoClipRef clip = videoClip();
    const qint64 duration = clip ? clip->duration().value_or(0) : 0;
    // A clip of one frame has no distance to measure, and duration - 1 would divide by zero.
    if (!kxPointIsSet(in) || duration <= 1)
        return 0.0f;
    // The result is a fraction, not a number up to 100: frame 25 of 101 frames gives 25 / 100 =
    // 0.25.
    return float(*in) / float(duration - 1);
}

float KXVideoVersion::outPointInPercent() const
{
    const std::optional<qint64> out = outPointInclusive();
    KXVideoClipRef clip = videoClip();
    const qint64 duration = clip ? clip->duration().value_or(0) : 0;
    // Without an out point the range reaches the clip's end, so the default is 1 where the in
    // point's is 0.
    if (!kxPointIsSet(out) || duration <= 1)
        return 1.0f;
    return float(*out) / float(duration - 1);
}

QVariant KXVideoVersion::valueForKey(const QString& key) const
{
    using Getter = QVariant (*)(const KXVideoVersion&);
    // The clip's own values by the same key.
    static const QSet<QString> clipKeys = {
        QStringLiteral("codec"), QStringLiteral("fps"),    QStringLiteral("pixelWidth"),
        QStringLiteral("pixelHeight"), QStringLiteral("scene"), QStringLiteral("take"),
        QStringLiteral("shot"),  QStringLiteral("camera"), QStringLiteral("reelName"),
        QStringLiteral("importPluginIdentifier"), QStringLiteral("rating"), QStringLiteral("comment"),
        QStringLiteral("label"), QStringLiteral("flag"),
    };
    // Names in this table win over the clip's keys and the base class. The lambdas capture
    // nothing, which lets them be stored as plain function pointers; a getter with state of its
    // own would not fit.
    static const QHash<QString, Getter> derived = {
        {QStringLiteral("videoClip"), [](const KXVideoVersion& v) { return kxObjectVariant(v.videoClip()); }},
        {QStringLiteral("fileFormat"), [](const KXVideoVersion& v) { return QVariant(v.fileFormat()); }},
        {QStringLiteral("frameCount"), [](const KXVideoVersion& v) { return kxVariantFromOptional(v.frameCount()); }},
        {QStringLiteral("name"), [](const KXVideoVersion& v) { return QVariant(v.name()); }},
        {QStringLiteral("isOnline"), [](const KXVideoVersion& v) { return QVariant(v.isOnline()); }},
        {QStringLiteral("selected"), [](const KXVideoVersion& v) { return QVariant(v.selected()); }},
        {QStringLiteral("movieFilePath"), [](const KXVideoVersion& v) { return QVariant(v.movieFilePath()); }},
        {QStringLiteral("filePathForMovie"), [](const KXVideoVersion& v) { return QVariant(v.movieFilePath()); }},
        {QStringLiteral("grade"), [](const KXVideoVersion& v) { return kxObjectVariant(v.grade()); }},
        {QStringLiteral("isGraded"), [](const KXVideoVersion& v) { return QVariant(v.isGraded()); }},
        {QStringLiteral("inPointTC"), [](const KXVideoVersion& v) { return QVariant(v.inPointTC()); }},
        {QStringLiteral("outPointTC"), [](const KXVideoVersion& v) { return QVariant(v.outPointTC()); }},
        {QStringLiteral("inOutDuration"), [](const KXVideoVersion& v) { return QVariant(v.inOutDuration()); }},
        {QStringLiteral("durationInSecondsRespectingInOutPoints"),
         [](const KXVideoVersion& v) { return QVariant(v.durationInSecondsRespectingInOutPoints()); }},
        {QStringLiteral("durationStringIncludingInOutPointDuration"),
         [](const KXVideoVersion& v) { return QVariant(v.durationStringIncludingInOutPointDuration()); }},
        {QStringLiteral("clipStartOrVersionInPointTC"),
         [](const KXVideoVersion& v) { return QVariant(v.clipStartOrVersionInPointTC()); }},
        {QStringLiteral("clipEndOrVersionOutPointTC"),
         [](const KXVideoVersion& v) { return QVariant(v.clipEndOrVersionOutPointTC()); }},
        {QStringLiteral("inPointInPercent"), [](const KXVideoVersion& v) { return QVariant(v.inPointInPercent()); }},
        {QStringLiteral("outPointInPercent"), [](const KXVideoVersion& v) { return QVariant(v.outPointInPercent()); }},
    };
    const auto it = derived.constFind(key);
    if (it != derived.constEnd())
        return it.value()(*this);
    // The version answers these with the clip's value. Without a clip the answer is null, and the
    // base class is not asked.
    if (clipKeys.contains(key)) {
        KXVideoClipRef clip = videoClip();
        return clip ? clip->valueForKey(key) : QVariant();
    }
    return KXVersion::valueForKey(key);
}

QStringList KXVideoVersion::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // The values of the clip's range that pointTC() reads. A change in any of them alters the text
    // although the point stays the same.
    static const QStringList rangeKeys{QStringLiteral("videoClip.timecodeRange.startFrame"),
                                       QStringLiteral("videoClip.timecodeRange.fps"),
                                       QStringLiteral("videoClip.timecodeRange.dropFlag")};
    // An entry may name another derived key, as clipStartOrVersionInPointTC does with inPointTC,
    // and so builds on that key's own entry. A derived value that starts to read something new
    // needs it added here, or its observers will not hear of the change.
    static const QHash<QString, QStringList> affecting = {
        {QStringLiteral("videoClip"), {QStringLiteral("owner")}},
        {QStringLiteral("rating"), {QStringLiteral("videoClip.userInfo.rating")}},
        {QStringLiteral("flag"), {QStringLiteral("videoClip.flag")}},
        {QStringLiteral("grade"), {QStringLiteral("versionGrade")}},
        {QStringLiteral("isGraded"), {QStringLiteral("grade"), QStringLiteral("videoClip.grade")}},
        {QStringLiteral("inPointTC"), QStringList{QStringLiteral("inPoint")} + rangeKeys},
        {QStringLiteral("outPointTC"), QStringList{QStringLiteral("outPointInclusive")} + rangeKeys},
        {QStringLiteral("durationInSecondsRespectingInOutPoints"),
         {QStringLiteral("inPoint"), QStringLiteral("outPointInclusive")}},
        {QStringLiteral("durationStringIncludingInOutPointDuration"),
         {QStringLiteral("inPoint"), QStringLiteral("outPointInclusive")}},
        {QStringLiteral("clipStartOrVersionInPointTC"),
         {QStringLiteral("inPointTC"), QStringLiteral("videoClip.timecodeRange.startTC")}},
        {QStringLiteral("clipEndOrVersionOutPointTC"),
         {QStringLiteral("outPointTC"), QStringLiteral("videoClip.timecodeRange.endTCInclusive")}},
        {QStringLiteral("inPointInPercent"), {QStringLiteral("inPoint")}},
        {QStringLiteral("outPointInPercent"), {QStringLiteral("outPointInclusive")}},
    };
    const auto it = affecting.constFind(key);
    // An entry replaces the base class's list for that key and is not merged with it.
    if (it != affecting.constEnd())
        return it.value();
    return KXVersion::keyPathsForValuesAffectingValueForKey(key);
}

bool kxIsTarnwickGradeImportPluginIdentifier(const QString& identifier)
{
    static const QStringList identifiers{QStringLiteral("com.korvane.importPlugin.dng.bolex.digitalbolex"),
                                         QStringLiteral("com.korvane.importPlugin.dng.blackmagic"),
                                         QStringLiteral("com.korvane.importPlugin.dng.indiecam"),
                                         QStringLiteral("com.korvane.importPlugin.canon.magicLantern.raw"),
                                         QStringLiteral("com.korvane.importPlugin.dng.ikonoskop")};
    // The whole identifier must match, upper and lower case included. An empty one is not in the
    // list and gives false.
    return identifiers.contains(identifier);
}

bool KXVideoVersion::isGradeable() const
{
    const KXVideoClipRef clip = videoClip();
    const QString identifier = clip ? clip->importPluginIdentifier() : QString();
    // This one plug-in has rules of its own: an original is refused, and the clip's colour space
    // must be 1 or 2. An unset colour space reads as 0 and is refused too.
    if (identifier == KXAlexaImportPluginIdentifier) {
        if (isOriginal())
            return false;
        const qint64 space = clip->colorSpace().value_or(0);
        return space == 1 || space == 2;
    }
    // For every other plug-in the identifier alone decides, so an original can be gradeable here.
    return kxIsTarnwickGradeImportPluginIdentifier(identifier);
}
