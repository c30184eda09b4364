// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXVideoClipProperties.h"

#include "model/KXCameraInfo.h"
#include "model/KXGrade.h"
#include "model/KXProcessingInfo.h"
#include "model/KXProductionInfo.h"
#include "model/KXSearchableProperty.h"
#include "model/KXSidecar.h"
#include "model/KXTimecodeRange.h"
#include "model/KXWorkflowInfo.h"

// Exposes the stored data of a clip as typed accessors over string keys in KDManagedObject. Text,
// dates and optional numbers are read as QVariant and converted on the way out, and setters write
// back under the same key. Related objects such as the grade or camera info are fetched as base
// objects and downcast, and two collections, searchable properties and sidecars, can be replaced
// whole or edited object by object. Nothing is cached or derived in this class, so each getter
// call asks the store again and related values are not kept in step with one another.
QString KXVideoClipProperties::identifier() const
{
    // The class qualifier turns off virtual dispatch for this read, so an override of valueForKey
    // further down the hierarchy is not run. The other plain-value getters here do the same, while
    // the setters go through ordinary lookup; an override meant to affect both directions would
    // only see the writes.
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("identifier"));
    return v.toString();
}

void KXVideoClipProperties::setIdentifier(const QString& value)
{
    setValueForKey(value, QStringLiteral("identifier"));
}

QString KXVideoClipProperties::codec() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("codec"));
    // A null QString results when the variant is invalid, so a missing codec and an empty one both
    // satisfy isEmpty().
    return v.toString();
}

void KXVideoClipProperties::setCodec(const QString& value)
{
    setValueForKey(value, QStringLiteral("codec"));
}

std::optional<qint64> KXVideoClipProperties::colorSpace() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("colorSpace"));
    // Callers get the raw number and must map it to a colour space themselves; an empty optional
    // is a separate case from 0.
    return kxOptionalInteger(v);
}

void KXVideoClipProperties::setColorSpace(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("colorSpace"));
}

std::optional<qint64> KXVideoClipProperties::pixelWidth() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("pixelWidth"));
    return kxOptionalInteger(v);
}

// Width and height are written separately. setPixelWidth(1920) leaves the old height in place, so
// a change of frame size needs both calls.
void KXVideoClipProperties::setPixelWidth(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("pixelWidth"));
}

std::optional<qint64> KXVideoClipProperties::pixelHeight() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("pixelHeight"));
    return kxOptionalInteger(v);
}

void KXVideoClipProperties::setPixelHeight(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("pixelHeight"));
}

// The integer is returned unscaled and is not computed from fps() or the timecode range, so it
// must be updated when those change.
std::optional<qint64> KXVideoClipProperties::duration() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("duration"));
    return kxOptionalInteger(v);
}

void KXVideoClipProperties::setDuration(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("duration"));
}

// Separate from sensorFps(): after setFps(24.0) and setSensorFps(48.0), each getter reads its own
// key and no ratio between them is stored here.
std::optional<double> KXVideoClipProperties::fps() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("fps"));
    return kxOptionalReal(v);
}

void KXVideoClipProperties::setFps(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("fps"));
}

// Read from the clip itself, not from the object that timecodeRange() returns. Replacing that
// object does not update this number.
std::optional<qint64> KXVideoClipProperties::clipStartFrame() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("clipStartFrame"));
    return kxOptionalInteger(v);
}

void KXVideoClipProperties::setClipStartFrame(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("clipStartFrame"));
}

QString KXVideoClipProperties::scene() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("scene"));
    return v.toString();
}

void KXVideoClipProperties::setScene(const QString& value)
{
    setValueForKey(value, QStringLiteral("scene"));
}

QString KXVideoClipProperties::shot() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("shot"));
    return v.toString();
}

void KXVideoClipProperties::setShot(const QString& value)
{
    setValueForKey(value, QStringLiteral("shot"));
}

// Takes are text, so "3" and "03" are different values and sort as strings; the same holds for
// scene and shot.
QString KXVideoClipProperties::take() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("take"));
    return v.toString();
}

void KXVideoClipProperties::setTake(const QString& value)
{
    setValueForKey(value, QStringLiteral("take"));
}

QString KXVideoClipProperties::camera() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("camera"));
    return v.toString();
}

// Sets a text value under "camera"; the object returned by cameraInfo() is stored under a
// different key and stays as it is.
void KXVideoClipProperties::setCamera(const QString& value)
{
    setValueForKey(value, QStringLiteral("camera"));
}

QString KXVideoClipProperties::lens() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("lens"));
    return v.toString();
}

void KXVideoClipProperties::setLens(const QString& value)
{
    setValueForKey(value, QStringLiteral("lens"));
}

QString KXVideoClipProperties::filter() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("filter"));
    return v.toString();
}

void KXVideoClipProperties::setFilter(const QString& value)
{
    setValueForKey(value, QStringLiteral("filter"));
}

QString KXVideoClipProperties::lookName() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("lookName"));
    return v.toString();
}

// Changing the name does not switch the look on or off, since lookEnabled has its own key.
void KXVideoClipProperties::setLookName(const QString& value)
{
    setValueForKey(value, QStringLiteral("lookName"));
}

std::optional<bool> KXVideoClipProperties::lookEnabled() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("lookEnabled"));
    // The inner value and its presence are different questions: an optional holding false is still
    // true in a bare if, so compare with value_or() or dereference after checking.
    return kxOptionalBool(v);
}

void KXVideoClipProperties::setLookEnabled(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("lookEnabled"));
}

// Held as a real number, so callers that need an integer must round it themselves.
std::optional<double> KXVideoClipProperties::asa() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("asa"));
    return kxOptionalReal(v);
}

void KXVideoClipProperties::setAsa(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("asa"));
}

// Belongs to the clip. A grade reached through grade() may hold its own value under the same key
// name, but on another object, so setting one does not change the other.
std::optional<double> KXVideoClipProperties::exposure() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("exposure"));
    return kxOptionalReal(v);
}

void KXVideoClipProperties::setExposure(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("exposure"));
}

std::optional<double> KXVideoClipProperties::whitepointKelvin() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("whitepointKelvin"));
    return kxOptionalReal(v);
}

// Kelvin and CC shift form two keys. Setting a new temperature keeps the earlier shift until
// setWhitepointCCShift() is called as well.
void KXVideoClipProperties::setWhitepointKelvin(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("whitepointKelvin"));
}

std::optional<double> KXVideoClipProperties::whitepointCCShift() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("whitepointCCShift"));
    return kxOptionalReal(v);
}

void KXVideoClipProperties::setWhitepointCCShift(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("whitepointCCShift"));
}

std::optional<double> KXVideoClipProperties::fStop() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("fStop"));
    return kxOptionalReal(v);
}

void KXVideoClipProperties::setFStop(std::optional<double> value)
{
    // The key starts with a lower-case f although the method is spelled setFStop; the string has
    // to match the getter's exactly.
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("fStop"));
}

std::optional<double> KXVideoClipProperties::shutter() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("shutter"));
    // Passed through without conversion, so whether it is an angle or a time cannot be told from
    // the type.
    return kxOptionalReal(v);
}

void KXVideoClipProperties::setShutter(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("shutter"));
}

std::optional<double> KXVideoClipProperties::sensorFps() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("sensorFps"));
    return kxOptionalReal(v);
}

void KXVideoClipProperties::setSensorFps(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("sensorFps"));
}

QDateTime KXVideoClipProperties::shootingDate() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("shootingDate"));
    // Conversion failure gives an invalid QDateTime, not an exception, so test isValid() before
    // sorting or formatting.
    return v.toDateTime();
}

void KXVideoClipProperties::setShootingDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("shootingDate"));
}

// Independent of pixelWidth(): the raw and the plain size can differ, and neither setter adjusts
// the other.
std::optional<qint64> KXVideoClipProperties::rawPixelWidth() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("rawPixelWidth"));
    return kxOptionalInteger(v);
}

void KXVideoClipProperties::setRawPixelWidth(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("rawPixelWidth"));
}

std::optional<qint64> KXVideoClipProperties::rawPixelHeight() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("rawPixelHeight"));
    return kxOptionalInteger(v);
}

void KXVideoClipProperties::setRawPixelHeight(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("rawPixelHeight"));
}

// An origin of 0 is a real coordinate, so value_or(0) would hide the difference between a crop
// starting at the edge and no stored origin. Use has_value() where that matters.
std::optional<qint64> KXVideoClipProperties::rawCropOriginX() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("rawCropOriginX"));
    return kxOptionalInteger(v);
}

void KXVideoClipProperties::setRawCropOriginX(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("rawCropOriginX"));
}

std::optional<qint64> KXVideoClipProperties::rawCropOriginY() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("rawCropOriginY"));
    return kxOptionalInteger(v);
}

void KXVideoClipProperties::setRawCropOriginY(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("rawCropOriginY"));
}

// Guard against an empty optional and against 0 before dividing by this, as neither is filtered
// out here.
std::optional<qint64> KXVideoClipProperties::keyFrameInterval() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("keyFrameInterval"));
    return kxOptionalInteger(v);
}

void KXVideoClipProperties::setKeyFrameInterval(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("keyFrameInterval"));
}

QString KXVideoClipProperties::importPluginIdentifier() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("importPluginIdentifier"));
    return v.toString();
}

// Stores the text only; no plug-in is looked up or checked at this point.
void KXVideoClipProperties::setImportPluginIdentifier(const QString& value)
{
    setValueForKey(value, QStringLiteral("importPluginIdentifier"));
}

KXTimecodeRangeRef KXVideoClipProperties::timecodeRange() const
{
    // The downcast checks the run-time class, so null covers both a missing object and one of
    // another type. It needs the full class definition, which is why the related headers are
    // included above.
    return std::dynamic_pointer_cast<KXTimecodeRange>(objectForKey(QStringLiteral("timecodeRange")));
}

void KXVideoClipProperties::setTimecodeRange(const KXTimecodeRangeRef& value)
{
    setObjectForKey(value, QStringLiteral("timecodeRange"));
}

KXGradeRef KXVideoClipProperties::grade() const
{
    // The target is the base class, so a more specific grade passes the cast and keeps its
    // run-time type. A caller that needs values found only in a subclass must cast the result
    // again.
    return std::dynamic_pointer_cast<KXGrade>(objectForKey(QStringLiteral("grade")));
}

void KXVideoClipProperties::setGrade(const KXGradeRef& value)
{
    setObjectForKey(value, QStringLiteral("grade"));
}

QList<KXSearchablePropertyRef> KXVideoClipProperties::searchableProperties() const
{
    // Returns a new list by value. Appending to it or removing from it does not alter the clip;
    // use the add, remove or set methods for that.
    return kxCastObjects<KXSearchableProperty>(objectsForKey(QStringLiteral("searchableProperties")));
}

void KXVideoClipProperties::setSearchableProperties(const QList<KXSearchablePropertyRef>& values)
{
    // Replaces the whole collection in one call, after the typed pointers are turned into a list
    // of base objects. To keep existing entries, add to them instead.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("searchableProperties"));
}

void KXVideoClipProperties::addSearchablePropertiesObject(const KXSearchablePropertyRef& value)
{
    addObjectForKey(value, QStringLiteral("searchableProperties"));
}

void KXVideoClipProperties::removeSearchablePropertiesObject(const KXSearchablePropertyRef& value)
{
    removeObjectForKey(value, QStringLiteral("searchableProperties"));
}

void KXVideoClipProperties::addSearchableProperties(const QList<KXSearchablePropertyRef>& values)
{
    // Makes one store call per entry, in list order, so three entries mean three additions.
    // Repeated entries are passed on without being filtered here.
    for (const KXSearchablePropertyRef& value : values)
        addObjectForKey(value, QStringLiteral("searchableProperties"));
}

void KXVideoClipProperties::removeSearchableProperties(const QList<KXSearchablePropertyRef>& values)
{
    // Passing the result of searchableProperties() is fine for the loop, because that list is
    // separate from the collection being changed.
    for (const KXSearchablePropertyRef& value : values)
        removeObjectForKey(value, QStringLiteral("searchableProperties"));
}

QList<KXSidecarRef> KXVideoClipProperties::sidecars() const
{
    // Elements come back typed as KXSidecar references, so callers need no cast of their own.
    return kxCastObjects<KXSidecar>(objectsForKey(QStringLiteral("sidecars")));
}

void KXVideoClipProperties::setSidecars(const QList<KXSidecarRef>& values)
{
    // Use this to replace the set in one step, where removeSidecars() followed by addSidecars()
    // would pass through states with only some of them.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("sidecars"));
}

// The singular form takes one object; addSidecars() uses the same store call for each entry of a
// list.
void KXVideoClipProperties::addSidecarsObject(const KXSidecarRef& value)
{
    addObjectForKey(value, QStringLiteral("sidecars"));
}

void KXVideoClipProperties::removeSidecarsObject(const KXSidecarRef& value)
{
    removeObjectForKey(value, QStringLiteral("sidecars"));
}

void KXVideoClipProperties::addSidecars(const QList<KXSidecarRef>& values)
{
    for (const KXSidecarRef& value : values)
        addObjectForKey(value, QStringLiteral("sidecars"));
}

void KXVideoClipProperties::removeSidecars(const QList<KXSidecarRef>& values)
{
    // Entries outside the given list are not touched, and an empty list does nothing.
    for (const KXSidecarRef& value : values)
        removeObjectForKey(value, QStringLiteral("sidecars"));
}

KXCameraInfoRef KXVideoClipProperties::cameraInfo() const
{
    // Returns the linked object itself and not a copy of its data, so changes made through the
    // pointer are seen by other holders of it.
    return std::dynamic_pointer_cast<KXCameraInfo>(objectForKey(QStringLiteral("cameraInfo")));
}

void KXVideoClipProperties::setCameraInfo(const KXCameraInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("cameraInfo"));
}

KXProductionInfoRef KXVideoClipProperties::productionInfo() const
{
    return std::dynamic_pointer_cast<KXProductionInfo>(objectForKey(QStringLiteral("productionInfo")));
}

// Points the clip at another object; values inside the previous one are not copied across.
void KXVideoClipProperties::setProductionInfo(const KXProductionInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("productionInfo"));
}

KXWorkflowInfoRef KXVideoClipProperties::workflowInfo() const
{
    // Check for null before chaining calls on the result.
    return std::dynamic_pointer_cast<KXWorkflowInfo>(objectForKey(QStringLiteral("workflowInfo")));
}

void KXVideoClipProperties::setWorkflowInfo(const KXWorkflowInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("workflowInfo"));
}

KXProcessingInfoRef KXVideoClipProperties::processingInfo() const
{
    return std::dynamic_pointer_cast<KXProcessingInfo>(objectForKey(QStringLiteral("processingInfo")));
}

// Changes this one link; the camera, production and workflow objects have keys of their own and
// stay linked.
void KXVideoClipProperties::setProcessingInfo(const KXProcessingInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("processingInfo"));
}
