/*
 * Gives a clip its derived display values and keeps it observing its cue points. A cue point is
 * registered for a fixed list of keys, and a change in one that belongs to the clip posts
 * KXVideoClipCuePointPropertyChangedNotification. The clip's mObservedCuePoints and the cue
 * point's mObservingClip record the same registration and have to change together. Cue points that
 * wake while the clip is a fault wait in mPendingCuePoints until initialize takes them up. The
 * remaining getters build texts for resolution, rate, shutter and the like, which valueForKey
 * serves by key.
 */
#include "model/KXVideoClip.h"

#include "model/KXCameraInfo.h"
#include "model/KXCuePoint.h"
#include "model/KXGrade.h"
#include "model/KXProcessingInfo.h"
#include "model/KXProductionInfo.h"
#include "model/KXSearchableProperty.h"
#include "model/KXSidecar.h"
#include "model/KXTimecodeRange.h"
#include "model/KXWorkflowInfo.h"
#include "extensions/strings/KUStringDuration.h"
#include "extensions/strings/KUStringSequenceCompare.h"
#include "model/KXMetadata.h"
#include "model/KXSearchablePropertyKey.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPNotificationCenter.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

KP_REGISTER_CLASS(KXVideoClip, KXResourceOwner);

QList<KXCuePointRef> KXVideoClip::cuePoints() const
{
    return kxCastObjects<KXCuePoint>(objectsForKey(QStringLiteral("cuePoints")));
}

void KXVideoClip::setCuePoints(const QList<KXCuePointRef>& values)
{
    // Registers nothing itself: a reported change of cuePoints reaches observeValueForKeyPath, and
    // syncCuePointObservations then matches the registrations to the new set.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("cuePoints"));
}

void KXVideoClip::addCuePointsObject(const KXCuePointRef& value)
{
    // Registration comes before the addition. When the change is then reported, the sync finds the
    // cue point already observed and leaves it alone.
    startObservingCuePoint(value);
    addObjectForKey(value, QStringLiteral("cuePoints"));
}

void KXVideoClip::removeCuePointsObject(const KXCuePointRef& value)
{
    // Observation ends first, so what the removal changes on the cue point is no longer handled by
    // this clip.
    stopObservingCuePoint(value.get());
    removeObjectForKey(value, QStringLiteral("cuePoints"));
}

void KXVideoClip::addCuePoints(const QList<KXCuePointRef>& values)
{
    // If the first addition is reported at once, the sync drops the values that are not members
    // yet, and the report of their own addition registers them again. The set is therefore settled
    // only after the last addition.
    for (const KXCuePointRef& value : values)
        startObservingCuePoint(value);
    for (const KXCuePointRef& value : values)
        addObjectForKey(value, QStringLiteral("cuePoints"));
}

void KXVideoClip::removeCuePoints(const QList<KXCuePointRef>& values)
{
    // The mirror case of addCuePoints: a sync between two removals can register a value that is
    // still a member, and the sync after its own removal drops it again.
    for (const KXCuePointRef& value : values)
        stopObservingCuePoint(value.get());
    for (const KXCuePointRef& value : values)
        removeObjectForKey(value, QStringLiteral("cuePoints"));
}

namespace {
const QString kKXCuePointsKey = QStringLiteral("cuePoints");

// The path of the playable file of a clip: the file, or the first frame of a sequence.
QString kxPlayableFilePath(const KXVideoClip& clip)
{
    KXVideoResourceRef resource = clip.primaryOnlineResource();
    if (!resource)
        return QString();
    // A sequence has no single file, so its frame at index 0 stands for it when the owner or the
    // date is read.
    return resource->isSequence() ? resource->absoluteFilePathAtIndex(0) : resource->absoluteFilePath();
}

QString kxAccountName(uid_t uid)
{
    // sysconf gives -1 when the system states no limit, and the buffer then gets 16384 bytes.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    // An unknown id also returns 0 but leaves found null, so both are tested. The name lies inside
    // buffer and must be copied into the QString before the function returns. An id without an
    // entry is shown as its number, for example 501.
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

QString kxGroupName(gid_t gid)
{
    // Works as kxAccountName does, with the group database and its own size limit.
    long size = sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    group entry{};
    group* found = nullptr;
    if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(gid);
}

bool kxFractionalBand(double rate)
{
    // The bounds are exclusive: 23.976, 29.97 and 59.94 fall inside a band, while 24, 30 and 60 do
    // not, and neither does 47.952.
    return (rate > 23 && rate < 24) || (rate > 29 && rate < 30) || (rate > 59 && rate < 60);
}

// Shutter values exist only for a set, non-zero exposure time.
std::optional<double> kxShutter(const KXVideoClip& clip)
{
    // Zero counts as unset, which also keeps shutterString from dividing by zero.
    const std::optional<double> shutter = clip.shutter();
    if (!shutter || *shutter == 0)
        return std::nullopt;
    return shutter;
}

// The rate of the shutter angle: the sensor rate when one is stored (even 0), else the clip's.
float kxShutterRate(const KXVideoClip& clip)
{
    // A stored sensor rate of 0 wins over a clip rate of 25, and shutterDegree then has no value.
    const std::optional<double> sensor = clip.sensorFps();
    return float(sensor ? *sensor : clip.fps().value_or(0));
}

QVariant kxClipObject(const KPObjectRef& object)
{
    // A null object becomes an invalid QVariant, not a variant that wraps a null pointer.
    return object ? QVariant::fromValue(object) : QVariant();
}

QVariant kxTextOrNothing(const QString& text)
{
    // Tests for null, not for empty: a getter that returns a null string has no value, while an
    // empty text remains a value.
    return text.isNull() ? QVariant() : QVariant(text);
}
} // namespace

KXVersionRef KXVideoClip::firstVideoVersion() const
{
    const QList<KXVersionRef> all = versions();
    // Answers only when the clip has exactly one version; with none, or with two or more, the
    // result is null.
    return all.size() == 1 ? all.first() : nullptr;
}

QString KXVideoClip::reelName() const
{
    KXTimecodeRangeRef range = timecodeRange();
    return range ? range->reelName() : QString();
}

KXVideoResourceRef KXVideoClip::fastestOnlineVideoResource() const
{
    // Takes the first usable resource in the order of videoResources; no speeds are compared.
    for (const KXVideoResourceRef& resource : videoResources())
        if (resource->isOnlineAndNotMissing())
            return resource;
    return nullptr;
}

bool KXVideoClip::isFlag() const
{
    KXUserInfoRef info = userInfo();
    return info && info->flag().value_or(false);
}

QString KXVideoClip::condensedName() const
{
    return KUStringSequenceCompare::asciiStringWithoutWhitespace(name());
}

QString KXVideoClip::ownerGroupString() const
{
    const QString path = kxPlayableFilePath(*this);
    // stat needs the path in the file system's own byte encoding, hence encodeName. No path or a
    // failed call gives an empty but non-null text.
    struct stat info{};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QString(QLatin1String(""));
    return kxAccountName(info.st_uid) + QLatin1Char(':') + kxGroupName(info.st_gid);
}

QDateTime KXVideoClip::fileModifyDate() const
{
    const QString path = kxPlayableFilePath(*this);
    if (path.isEmpty())
        return QDateTime();
    const QFileInfo info(path);
    return info.exists() ? info.lastModified() : QDateTime();
}

KXSearchablePropertyRef KXVideoClip::searchablePropertyForKey(const QString& key) const
{
    // Properties without a key object are passed over, and if two share a key the first one wins.
    for (const KXSearchablePropertyRef& property : searchableProperties())
        if (KXSearchablePropertyKeyRef k = property->key(); k && k->key() == key)
            return property;
    return nullptr;
}

QVariant KXVideoClip::searchablePropertyValueForKey(const QString& key) const
{
    KXSearchablePropertyRef property = searchablePropertyForKey(key);
    return property ? property->value() : QVariant();
}

bool KXVideoClip::setSearchablePropertyValueForKey(const QVariant& value, const QString& key)
{
    KXSearchablePropertyRef property = searchablePropertyForKey(key);
    // A missing property is not created; false tells the caller that nothing was stored.
    if (!property)
        return false;
    property->setValue(value);
    return true;
}

const QStringList& KXVideoClip::cuePointKeysForObservation()
{
    // Registering and unregistering both walk this one list, so they stay matched. A key added
    // here makes its changes post the clip's notification too.
    static const QStringList keys{QStringLiteral("framePosition"), QStringLiteral("channelIndex"),
                                  QStringLiteral("duration"),      QStringLiteral("version"),
                                  QStringLiteral("type"),          QStringLiteral("name")};
    return keys;
}

bool KXVideoClip::isObservingCuePoint(const KXCuePoint* cuePoint) const
{
    // Only compares addresses and never follows the raw pointer, so it also works for an entry
    // whose cue point has been destroyed.
    return std::any_of(mObservedCuePoints.begin(), mObservedCuePoints.end(),
                       [cuePoint](const ObservedCuePoint& o) { return o.raw == cuePoint; });
}

void KXVideoClip::startObservingCuePoint(const KXCuePointRef& cuePoint)
{
    // Allows one registration per cue point, because stopObservingCuePoint removes each key once.
    if (!cuePoint || isObservingCuePoint(cuePoint.get()))
        return;
    // A cue point moving from another clip leaves that clip's observation first.
    if (KXVideoClipRef previous = cuePoint->mObservingClip.lock(); previous && previous.get() != this)
        previous->stopObservingCuePoint(cuePoint.get());
    for (const QString& key : cuePointKeysForObservation())
        cuePoint->addObserver(this, key);
    // The raw pointer finds the entry even after the cue point is gone, and the weak one tells
    // whether it still exists without keeping it alive.
    mObservedCuePoints.push_back({cuePoint.get(), cuePoint});
    // shared_from_this requires that a shared_ptr already owns the clip, so this must not run from
    // its constructor.
    cuePoint->mObservingClip = std::static_pointer_cast<KXVideoClip>(shared_from_this());
}

void KXVideoClip::stopObservingCuePoint(KXCuePoint* cuePoint)
{
    const auto it = std::find_if(mObservedCuePoints.begin(), mObservedCuePoints.end(),
                                 [cuePoint](const ObservedCuePoint& o) { return o.raw == cuePoint; });
    if (it == mObservedCuePoints.end())
        return;
    // Taken before the erase, which invalidates the iterator. The strong reference also keeps the
    // cue point alive while its observers are removed.
    const std::shared_ptr<KXCuePoint> alive = it->weak.lock();
    mObservedCuePoints.erase(it);
    if (!alive)
        return; // a destroyed cue point took its registrations with it
    for (const QString& key : cuePointKeysForObservation())
        alive->removeObserver(this, key);
    // The back link is cleared only if it still names this clip, so another clip's claim is left
    // in place.
    if (alive->mObservingClip.lock().get() == this)
        alive->mObservingClip.reset();
}

void KXVideoClip::stopObservingAllCuePoints()
{
    // Each call erases one entry, so the loop ends. Taking the last entry each time avoids
    // iterating over a vector that shrinks underneath.
    while (!mObservedCuePoints.empty())
        stopObservingCuePoint(mObservedCuePoints.back().raw);
}

qsizetype KXVideoClip::numberOfObservedCuePoints() const
{
    return qsizetype(mObservedCuePoints.size());
}

void KXVideoClip::syncCuePointObservations()
{
    const QList<KXCuePointRef> current = cuePoints();
    // Deleted cue points count as gone even while the relationship still lists them.
    QSet<const KXCuePoint*> members;
    for (const KXCuePointRef& cuePoint : current)
        if (!cuePoint->isDeleted())
            members.insert(cuePoint.get());
    // Collected first, because stopObservingCuePoint erases from the vector being walked here. An
    // expired entry leaves even when its address is in members, since a new cue point may have
    // taken that address; the loop at the end then registers the new one. With A and B observed
    // and B and C current, A is dropped, B stays and C is added.
    std::vector<KXCuePoint*> leaving;
    for (const ObservedCuePoint& o : mObservedCuePoints)
        if (!members.contains(o.raw) || o.weak.expired())
            leaving.push_back(o.raw);
    for (KXCuePoint* cuePoint : leaving)
        stopObservingCuePoint(cuePoint);
    for (const KXCuePointRef& cuePoint : current)
        if (members.contains(cuePoint.get()))
            startObservingCuePoint(cuePoint);
}

void KXVideoClip::cuePointDidWake(const KXCuePointRef& cuePoint)
{
    if (!cuePoint || cuePoint->isDeleted())
        return;
    // The clip is not loaded yet, so the cue point is only noted here. A repeated entry does no
    // harm, as startObservingCuePoint ignores one it already has.
    if (isFault()) {
        mPendingCuePoints.push_back(cuePoint);
        return;
    }
    startObservingCuePoint(cuePoint);
}

void KXVideoClip::initialize()
{
    KXResourceOwner::initialize();
    // initialize can run again after the clip has been a fault, and the flag keeps the clip from
    // registering with itself twice.
    if (!mObservesOwnCuePoints) {
        addObserver(this, kKXCuePointsKey);
        mObservesOwnCuePoints = true;
    }
    // The cue points already in memory; those loaded later announce themselves when they wake.
    std::vector<std::weak_ptr<KXCuePoint>> pending;
    // The swap empties the member first, so a cue point noted during the loop lands in the new
    // list and does not disturb this iteration.
    pending.swap(mPendingCuePoints);
    // While it waited, a cue point may have been destroyed, deleted or given to another clip; such
    // entries are dropped.
    for (const std::weak_ptr<KXCuePoint>& weak : pending)
        if (KXCuePointRef cuePoint = weak.lock(); cuePoint && !cuePoint->isDeleted() && cuePoint->videoClip().get() == this)
            startObservingCuePoint(cuePoint);
}

void KXVideoClip::willTurnIntoFault()
{
    // The observed cue points go back on the waiting list so that the next initialize can register
    // them again. This has to happen before the call that empties mObservedCuePoints. A deleted
    // clip keeps none.
    if (!isDeleted())
        for (const ObservedCuePoint& o : mObservedCuePoints)
            mPendingCuePoints.push_back(o.weak);
    stopObservingAllCuePoints();
    // The clip keeps observing its own cue points: that observation reads no stored value, and
    // leaving and taking it again cost every refresh of a clip (each merge of a save that gave
    // it a version) and every context teardown two registrations.
    mShortResolutionString = QString();
    // A null text means not computed yet, so the next call reads the pixel sizes again.
    mResolutionString = QString();
    mWideResolutionString = QString();
    KXResourceOwner::willTurnIntoFault();
}

void KXVideoClip::observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change)
{
    if (object == this) {
        // A prior report comes before the change, when the relationship still holds the old set. A
        // fault or a clip without a context is skipped, because the sync has to read the
        // relationship.
        if (keyPath == kKXCuePointsKey && !change.isPrior && !isFault() && managedObjectContext())
            syncCuePointObservations();
        return;
    }
    auto* cuePoint = dynamic_cast<KXCuePoint*>(object);
    // Ignores reports from other kinds of object, from deleted cue points and from those this clip
    // has already dropped.
    if (!cuePoint || cuePoint->isDeleted() || !isObservingCuePoint(cuePoint))
        return;
    // Observation can begin before the cue point joins the relationship, as in addCuePointsObject,
    // so membership is checked and changes made before joining post nothing. Only addresses are
    // compared, so the objects need no cast.
    const QList<KPManagedObjectRef> members = objectsForKey(kKXCuePointsKey);
    const bool member = std::any_of(members.begin(), members.end(),
                                    [cuePoint](const KPManagedObjectRef& m) { return m.get() == cuePoint; });
    if (member)
        KPNotificationCenter::defaultCenter().post(KXVideoClipCuePointPropertyChangedNotification, this);
}

QString KXVideoClip::countCuePoints() const
{
    // Counts the stored objects without casting them. Only 1 takes the singular; none gives "0 cue
    // points".
    const qsizetype count = objectsForKey(kKXCuePointsKey).size();
    return count == 1 ? kpFormat("%i cue point", int(count)) : kpFormat("%i cue points", int(count));
}

QString KXVideoClip::cuePointsSummary() const
{
    // Keeps the first appearance of each non-empty name. Four cue points named A, B, A and one
    // without a name give "4 cue points (A, B)".
    QStringList names;
    for (const KXCuePointRef& cuePoint : cuePoints()) {
        const QString name = cuePoint->name();
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    const QString joined = names.join(QStringLiteral(", "));
    // When no cue point has a name, the count stands alone without empty brackets.
    if (joined.isEmpty())
        return countCuePoints();
    return kpFormat("%@ (%@)", countCuePoints(), joined);
}

// The position in this list is the number stored in colorSpace, so 1 means LogC. Inserting or
// reordering names would change what existing clips show; new ones belong at the end.
QStringList KXVideoClip::sourceColorSpaces()
{
    return {QStringLiteral("Rec. 709"), QStringLiteral("LogC"),      QStringLiteral("LogC with Film Style Matrix"),
            QStringLiteral("Dci P3"),   QStringLiteral("Cinestyle"), QStringLiteral("SLog"),
            QStringLiteral("CLog")};
}

QString KXVideoClip::shortResolutionString() const
{
    // A size without a short name is cached as an empty, non-null text, so it is not worked out
    // again on each call.
    if (mShortResolutionString.isNull()) {
        const qint64 width = pixelWidth().value_or(0);
        const qint64 height = pixelHeight().value_or(0);
        QString text(QLatin1String(""));
        // Widths must match exactly: 1920 gives "HD", while 1919 gives an empty text.
        switch (width) {
        case 1024:
            text = QStringLiteral("1K");
            break;
        case 1920:
            text = QStringLiteral("HD");
            break;
        case 2048:
            text = QStringLiteral("2k");
            break;
        case 2880:
        case 3072:
            text = QStringLiteral("3K");
            break;
        case 4096:
            text = QStringLiteral("4K");
            break;
        case 720:
            // A width of 720 does not settle the name, so the height decides; any height but 576
            // or 480 leaves it empty.
            if (height == 576)
                text = QStringLiteral("PAL");
            else if (height == 480)
                text = QStringLiteral("NSTC");
            break;
        default:
            break;
        }
        mShortResolutionString = text;
    }
    return mShortResolutionString;
}

QString KXVideoClip::resolutionString() const
{
    // Computed on first use and kept until the clip turns into a fault. 1920 by 1080 gives
    // "1920x1080", and unset sizes count as 0.
    if (mResolutionString.isNull())
        mResolutionString = kpFormat("%ix%i", int(pixelWidth().value_or(0)), int(pixelHeight().value_or(0)));
    return mResolutionString;
}

QString KXVideoClip::wideResolutionString() const
{
    if (mWideResolutionString.isNull())
        mWideResolutionString = kpFormat("%i x %i", int(pixelWidth().value_or(0)), int(pixelHeight().value_or(0)));
    return mWideResolutionString;
}

QString KXVideoClip::rateText(double rate)
{
    if (rate > 9999 || rate < 0)
        return QString(QLatin1String(""));
    // Rates in a fractional band keep two decimals, so 23.976 becomes "23.98". Others are rounded
    // whole: 25 gives "25" and 47.952 gives "48".
    if (kxFractionalBand(rate))
        return kpFormat("%.2f", float(rate));
    return kpFormat("%.0f", std::round(float(rate)));
}

QString KXVideoClip::shortFpsString() const
{
    return rateText(fps().value_or(0));
}

QString KXVideoClip::shortSensorFpsString() const
{
    return rateText(sensorFps().value_or(0));
}

bool KXVideoClip::fpsNtsc() const
{
    const float rate = float(fps().value_or(0));
    // True for any rate that is not a whole number: 29.97 and 12.5 both count, 30 does not.
    return rate != std::round(rate);
}

qint64 KXVideoClip::roundedFps() const
{
    return qint64(std::llround(fps().value_or(0)));
}

QString KXVideoClip::roundedDurationString() const
{
    // A negative duration is raised to 0 first, because the cast to an unsigned type would turn it
    // into a huge frame count.
    return KUStringDuration::humanReadableStringForFrames(quint64(std::max<qint64>(duration().value_or(0), 0)),
                                                          float(fps().value_or(0)));
}

QString KXVideoClip::whitepointKelvinString() const
{
    const std::optional<double> kelvin = whitepointKelvin();
    // The cast cuts off the fraction, so 5600.9 shows as "5600 K". An unset value gives a null
    // text.
    return kelvin ? kpFormat("%i K", int(*kelvin)) : QString();
}

QString KXVideoClip::fStopString() const
{
    const std::optional<double> stop = fStop();
    // A stop of 0 is treated like an unset one and gives a null text.
    return stop && *stop != 0 ? kpFormat("ƒ%.1f", *stop) : QString();
}

QString KXVideoClip::colorSpaceString() const
{
    static const QStringList names = sourceColorSpaces();
    const qint64 index = colorSpace().value_or(0);
    // An unset colour space counts as 0 and shows the first name; a number outside the list gives
    // a null text.
    return index >= 0 && index < names.size() ? names.at(index) : QString();
}

std::optional<float> KXVideoClip::shutterMs() const
{
    const std::optional<double> shutter = kxShutter(*this);
    // The exposure time is held in seconds, so 0.02 becomes 20.
    return shutter ? std::optional<float>(float(*shutter * 1000)) : std::nullopt;
}

QString KXVideoClip::shutterMsString() const
{
    const std::optional<double> shutter = kxShutter(*this);
    return shutter ? kpFormat("%.1fms", *shutter * 1000) : QString();
}

QString KXVideoClip::shutterString() const
{
    const std::optional<double> shutter = kxShutter(*this);
    // Shows the reciprocal rounded to a whole number: 0.02 gives "1/50s".
    return shutter ? kpFormat("1/%lis", long(std::lround(1 / *shutter))) : QString();
}

std::optional<float> KXVideoClip::shutterDegree() const
{
    const std::optional<double> shutter = kxShutter(*this);
    const float rate = kxShutterRate(*this);
    // A rate of 0 has no frame time to compare the exposure with, so there is no angle.
    if (!shutter || rate == 0)
        return std::nullopt;
    // The exposure as a share of one frame's time, scaled to a full turn. At 0.02 s and 25 fps a
    // frame lasts 0.04 s, the share is 0.5 and the angle is 180 degrees.
    const float exposureOfFrame = float(*shutter) / (1.0f / rate);
    return float(double(exposureOfFrame) * 360.0);
}

QString KXVideoClip::shutterDegreeString() const
{
    const std::optional<float> degree = shutterDegree();
    if (!degree)
        return QString();
    const float rate = kxShutterRate(*this);
    // Formats the rate with the same bands as rateText but without its range limits. The example
    // above gives "180.0° @ 25fps".
    const QString rateString =
        kxFractionalBand(rate) ? kpFormat("%.2f", rate) : kpFormat("%.0f", std::round(rate));
    return kpFormat("%.1f° @ %@fps", *degree, rateString);
}

QString KXVideoClip::shutterLongString() const
{
    // A time of 0.02 s at 25 fps gives "1/50s (20.0ms, 180.0° @ 25fps)"; without a usable rate the
    // angle is left out.
    if (!kxShutter(*this))
        return QString();
    const QString degree = shutterDegreeString();
    if (!degree.isNull())
        return kpFormat("%@ (%@, %@)", shutterString(), shutterMsString(), degree);
    return kpFormat("%@ (%@)", shutterString(), shutterMsString());
}

QVariant KXVideoClip::valueForKey(const QString& key) const
{
    using Getter = QVariant (*)(const KXVideoClip&);
    // Built once for all clips, so the entries take the clip as an argument. videoVersions is
    // another name for the base class's versions key. Getters that can return a null text go
    // through kxTextOrNothing, so that a missing value reads as no value and not as an empty text.
    static const QHash<QString, Getter> derived = {
        {QStringLiteral("videoVersions"), [](const KXVideoClip& c) { return c.KXResourceOwner::valueForKey(QStringLiteral("versions")); }},
        {QStringLiteral("firstVideoVersion"), [](const KXVideoClip& c) { return kxClipObject(c.firstVideoVersion()); }},
        {QStringLiteral("reelName"), [](const KXVideoClip& c) { return QVariant(c.reelName()); }},
        {QStringLiteral("headerMetadata"), [](const KXVideoClip& c) { return kxClipObject(c.headerMetadata()); }},
        {QStringLiteral("fastestOnlineVideoResource"),
         [](const KXVideoClip& c) { return kxClipObject(c.fastestOnlineVideoResource()); }},
        {QStringLiteral("isFlag"), [](const KXVideoClip& c) { return QVariant(c.isFlag()); }},
        {QStringLiteral("condensedName"), [](const KXVideoClip& c) { return QVariant(c.condensedName()); }},
        {QStringLiteral("ownerGroupString"), [](const KXVideoClip& c) { return QVariant(c.ownerGroupString()); }},
        {QStringLiteral("fileModifyDate"),
         [](const KXVideoClip& c) {
             const QDateTime date = c.fileModifyDate();
             // An invalid date, from a clip without a reachable file, is turned into no value.
             return date.isValid() ? QVariant(date) : QVariant();
         }},
        {QStringLiteral("countCuePoints"), [](const KXVideoClip& c) { return QVariant(c.countCuePoints()); }},
        {QStringLiteral("cuePointsSummary"), [](const KXVideoClip& c) { return QVariant(c.cuePointsSummary()); }},
        {QStringLiteral("shortResolutionString"), [](const KXVideoClip& c) { return QVariant(c.shortResolutionString()); }},
        {QStringLiteral("resolutionString"), [](const KXVideoClip& c) { return QVariant(c.resolutionString()); }},
        {QStringLiteral("wideResolutionString"), [](const KXVideoClip& c) { return QVariant(c.wideResolutionString()); }},
        {QStringLiteral("shortFpsString"), [](const KXVideoClip& c) { return QVariant(c.shortFpsString()); }},
        {QStringLiteral("shortSensorFpsString"), [](const KXVideoClip& c) { return QVariant(c.shortSensorFpsString()); }},
        {QStringLiteral("fpsNtsc"), [](const KXVideoClip& c) { return QVariant(c.fpsNtsc()); }},
        {QStringLiteral("roundedFps"), [](const KXVideoClip& c) { return QVariant(c.roundedFps()); }},
        {QStringLiteral("roundedDurationString"), [](const KXVideoClip& c) { return QVariant(c.roundedDurationString()); }},
        {QStringLiteral("whitepointKelvinString"),
         [](const KXVideoClip& c) { return kxTextOrNothing(c.whitepointKelvinString()); }},
        {QStringLiteral("fStopString"), [](const KXVideoClip& c) { return kxTextOrNothing(c.fStopString()); }},
        {QStringLiteral("colorSpaceString"), [](const KXVideoClip& c) { return kxTextOrNothing(c.colorSpaceString()); }},
        {QStringLiteral("shutterMs"), [](const KXVideoClip& c) { return kxVariantFromOptional(c.shutterMs()); }},
        {QStringLiteral("shutterMsString"), [](const KXVideoClip& c) { return kxTextOrNothing(c.shutterMsString()); }},
        {QStringLiteral("shutterString"), [](const KXVideoClip& c) { return kxTextOrNothing(c.shutterString()); }},
        {QStringLiteral("shutterDegree"), [](const KXVideoClip& c) { return kxVariantFromOptional(c.shutterDegree()); }},
        {QStringLiteral("shutterDegreeString"),
         [](const KXVideoClip& c) { return kxTextOrNothing(c.shutterDegreeString()); }},
        {QStringLiteral("shutterLongString"), [](const KXVideoClip& c) { return kxTextOrNothing(c.shutterLongString()); }},
    };
    // Derived keys are answered here first; the base class sees only the others.
    const auto it = derived.constFind(key);
    if (it != derived.constEnd())
        return it.value()(*this);
    return KXResourceOwner::valueForKey(key);
}

QStringList KXVideoClip::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // The angle may use either rate, as kxShutterRate chooses, so both are listed beside the
    // shutter. The plain shutter texts depend on the shutter alone.
    static const QStringList shutterKeys{QStringLiteral("shutter"), QStringLiteral("sensorFps"), QStringLiteral("fps")};
    static const QHash<QString, QStringList> affecting = {
        {QStringLiteral("videoVersions"), {QStringLiteral("versions")}},
        {QStringLiteral("firstVideoVersion"), {QStringLiteral("versions")}},
        {QStringLiteral("condensedName"), {QStringLiteral("name")}},
        {QStringLiteral("countCuePoints"), {kKXCuePointsKey}},
        {QStringLiteral("cuePointsSummary"), {kKXCuePointsKey}},
        {QStringLiteral("shortFpsString"), {QStringLiteral("fps")}},
        {QStringLiteral("shortSensorFpsString"), {QStringLiteral("sensorFps")}},
        {QStringLiteral("fpsNtsc"), {QStringLiteral("fps")}},
        {QStringLiteral("roundedFps"), {QStringLiteral("fps")}},
        {QStringLiteral("roundedDurationString"), {QStringLiteral("duration"), QStringLiteral("fps")}},
        {QStringLiteral("whitepointKelvinString"), {QStringLiteral("whitepointKelvin")}},
        {QStringLiteral("fStopString"), {QStringLiteral("fStop")}},
        {QStringLiteral("colorSpaceString"), {QStringLiteral("colorSpace")}},
        {QStringLiteral("shutterMs"), {QStringLiteral("shutter")}},
        {QStringLiteral("shutterMsString"), {QStringLiteral("shutter")}},
        {QStringLiteral("shutterString"), {QStringLiteral("shutter")}},
        {QStringLiteral("shutterDegree"), shutterKeys},
        {QStringLiteral("shutterDegreeString"), shutterKeys},
        {QStringLiteral("shutterLongString"), shutterKeys},
    };
    // A derived key without an entry, such as fileModifyDate, is left to the base class.
    const auto it = affecting.constFind(key);
    if (it != affecting.constEnd())
        return it.value();
    return KXResourceOwner::keyPathsForValuesAffectingValueForKey(key);
}
