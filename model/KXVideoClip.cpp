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
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXVideoClip, KXResourceOwner);

QString KXVideoClip::identifier() const
{
    const QVariant v = valueForKey(QStringLiteral("identifier"));
    return v.toString();
}

void KXVideoClip::setIdentifier(const QString& value)
{
    setValueForKey(value, QStringLiteral("identifier"));
}

QString KXVideoClip::codec() const
{
    const QVariant v = valueForKey(QStringLiteral("codec"));
    return v.toString();
}

void KXVideoClip::setCodec(const QString& value)
{
    setValueForKey(value, QStringLiteral("codec"));
}

std::optional<qint64> KXVideoClip::colorSpace() const
{
    const QVariant v = valueForKey(QStringLiteral("colorSpace"));
    return kxOptionalInteger(v);
}

void KXVideoClip::setColorSpace(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("colorSpace"));
}

std::optional<qint64> KXVideoClip::pixelWidth() const
{
    const QVariant v = valueForKey(QStringLiteral("pixelWidth"));
    return kxOptionalInteger(v);
}

void KXVideoClip::setPixelWidth(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("pixelWidth"));
}

std::optional<qint64> KXVideoClip::pixelHeight() const
{
    const QVariant v = valueForKey(QStringLiteral("pixelHeight"));
    return kxOptionalInteger(v);
}

void KXVideoClip::setPixelHeight(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("pixelHeight"));
}

std::optional<qint64> KXVideoClip::duration() const
{
    const QVariant v = valueForKey(QStringLiteral("duration"));
    return kxOptionalInteger(v);
}

void KXVideoClip::setDuration(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("duration"));
}

std::optional<double> KXVideoClip::fps() const
{
    const QVariant v = valueForKey(QStringLiteral("fps"));
    return kxOptionalReal(v);
}

void KXVideoClip::setFps(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("fps"));
}

std::optional<qint64> KXVideoClip::clipStartFrame() const
{
    const QVariant v = valueForKey(QStringLiteral("clipStartFrame"));
    return kxOptionalInteger(v);
}

void KXVideoClip::setClipStartFrame(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("clipStartFrame"));
}

QString KXVideoClip::scene() const
{
    const QVariant v = valueForKey(QStringLiteral("scene"));
    return v.toString();
}

void KXVideoClip::setScene(const QString& value)
{
    setValueForKey(value, QStringLiteral("scene"));
}

QString KXVideoClip::shot() const
{
    const QVariant v = valueForKey(QStringLiteral("shot"));
    return v.toString();
}

void KXVideoClip::setShot(const QString& value)
{
    setValueForKey(value, QStringLiteral("shot"));
}

QString KXVideoClip::take() const
{
    const QVariant v = valueForKey(QStringLiteral("take"));
    return v.toString();
}

void KXVideoClip::setTake(const QString& value)
{
    setValueForKey(value, QStringLiteral("take"));
}

QString KXVideoClip::camera() const
{
    const QVariant v = valueForKey(QStringLiteral("camera"));
    return v.toString();
}

void KXVideoClip::setCamera(const QString& value)
{
    setValueForKey(value, QStringLiteral("camera"));
}

QString KXVideoClip::lens() const
{
    const QVariant v = valueForKey(QStringLiteral("lens"));
    return v.toString();
}

void KXVideoClip::setLens(const QString& value)
{
    setValueForKey(value, QStringLiteral("lens"));
}

QString KXVideoClip::filter() const
{
    const QVariant v = valueForKey(QStringLiteral("filter"));
    return v.toString();
}

void KXVideoClip::setFilter(const QString& value)
{
    setValueForKey(value, QStringLiteral("filter"));
}

QString KXVideoClip::lookName() const
{
    const QVariant v = valueForKey(QStringLiteral("lookName"));
    return v.toString();
}

void KXVideoClip::setLookName(const QString& value)
{
    setValueForKey(value, QStringLiteral("lookName"));
}

std::optional<bool> KXVideoClip::lookEnabled() const
{
    const QVariant v = valueForKey(QStringLiteral("lookEnabled"));
    return kxOptionalBool(v);
}

void KXVideoClip::setLookEnabled(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("lookEnabled"));
}

std::optional<double> KXVideoClip::asa() const
{
    const QVariant v = valueForKey(QStringLiteral("asa"));
    return kxOptionalReal(v);
}

void KXVideoClip::setAsa(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("asa"));
}

std::optional<double> KXVideoClip::exposure() const
{
    const QVariant v = valueForKey(QStringLiteral("exposure"));
    return kxOptionalReal(v);
}

void KXVideoClip::setExposure(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("exposure"));
}

std::optional<double> KXVideoClip::whitepointKelvin() const
{
    const QVariant v = valueForKey(QStringLiteral("whitepointKelvin"));
    return kxOptionalReal(v);
}

void KXVideoClip::setWhitepointKelvin(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("whitepointKelvin"));
}

std::optional<double> KXVideoClip::whitepointCCShift() const
{
    const QVariant v = valueForKey(QStringLiteral("whitepointCCShift"));
    return kxOptionalReal(v);
}

void KXVideoClip::setWhitepointCCShift(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("whitepointCCShift"));
}

std::optional<double> KXVideoClip::fStop() const
{
    const QVariant v = valueForKey(QStringLiteral("fStop"));
    return kxOptionalReal(v);
}

void KXVideoClip::setFStop(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("fStop"));
}

std::optional<double> KXVideoClip::shutter() const
{
    const QVariant v = valueForKey(QStringLiteral("shutter"));
    return kxOptionalReal(v);
}

void KXVideoClip::setShutter(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("shutter"));
}

std::optional<double> KXVideoClip::sensorFps() const
{
    const QVariant v = valueForKey(QStringLiteral("sensorFps"));
    return kxOptionalReal(v);
}

void KXVideoClip::setSensorFps(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("sensorFps"));
}

QDateTime KXVideoClip::shootingDate() const
{
    const QVariant v = valueForKey(QStringLiteral("shootingDate"));
    return v.toDateTime();
}

void KXVideoClip::setShootingDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("shootingDate"));
}

std::optional<qint64> KXVideoClip::rawPixelWidth() const
{
    const QVariant v = valueForKey(QStringLiteral("rawPixelWidth"));
    return kxOptionalInteger(v);
}

void KXVideoClip::setRawPixelWidth(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("rawPixelWidth"));
}

std::optional<qint64> KXVideoClip::rawPixelHeight() const
{
    const QVariant v = valueForKey(QStringLiteral("rawPixelHeight"));
    return kxOptionalInteger(v);
}

void KXVideoClip::setRawPixelHeight(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("rawPixelHeight"));
}

std::optional<qint64> KXVideoClip::rawCropOriginX() const
{
    const QVariant v = valueForKey(QStringLiteral("rawCropOriginX"));
    return kxOptionalInteger(v);
}

void KXVideoClip::setRawCropOriginX(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("rawCropOriginX"));
}

std::optional<qint64> KXVideoClip::rawCropOriginY() const
{
    const QVariant v = valueForKey(QStringLiteral("rawCropOriginY"));
    return kxOptionalInteger(v);
}

void KXVideoClip::setRawCropOriginY(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("rawCropOriginY"));
}

std::optional<qint64> KXVideoClip::keyFrameInterval() const
{
    const QVariant v = valueForKey(QStringLiteral("keyFrameInterval"));
    return kxOptionalInteger(v);
}

void KXVideoClip::setKeyFrameInterval(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("keyFrameInterval"));
}

QString KXVideoClip::importPluginIdentifier() const
{
    const QVariant v = valueForKey(QStringLiteral("importPluginIdentifier"));
    return v.toString();
}

void KXVideoClip::setImportPluginIdentifier(const QString& value)
{
    setValueForKey(value, QStringLiteral("importPluginIdentifier"));
}

QList<KXCuePointRef> KXVideoClip::cuePoints() const
{
    return kxCastObjects<KXCuePoint>(objectsForKey(QStringLiteral("cuePoints")));
}

void KXVideoClip::setCuePoints(const QList<KXCuePointRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("cuePoints"));
}

void KXVideoClip::addCuePointsObject(const KXCuePointRef& value)
{
    addObjectForKey(value, QStringLiteral("cuePoints"));
}

void KXVideoClip::removeCuePointsObject(const KXCuePointRef& value)
{
    removeObjectForKey(value, QStringLiteral("cuePoints"));
}

void KXVideoClip::addCuePoints(const QList<KXCuePointRef>& values)
{
    for (const KXCuePointRef& value : values)
        addObjectForKey(value, QStringLiteral("cuePoints"));
}

void KXVideoClip::removeCuePoints(const QList<KXCuePointRef>& values)
{
    for (const KXCuePointRef& value : values)
        removeObjectForKey(value, QStringLiteral("cuePoints"));
}

KXTimecodeRangeRef KXVideoClip::timecodeRange() const
{
    return std::dynamic_pointer_cast<KXTimecodeRange>(objectForKey(QStringLiteral("timecodeRange")));
}

void KXVideoClip::setTimecodeRange(const KXTimecodeRangeRef& value)
{
    setObjectForKey(value, QStringLiteral("timecodeRange"));
}

KXGradeRef KXVideoClip::grade() const
{
    return std::dynamic_pointer_cast<KXGrade>(objectForKey(QStringLiteral("grade")));
}

void KXVideoClip::setGrade(const KXGradeRef& value)
{
    setObjectForKey(value, QStringLiteral("grade"));
}

QList<KXSearchablePropertyRef> KXVideoClip::searchableProperties() const
{
    return kxCastObjects<KXSearchableProperty>(objectsForKey(QStringLiteral("searchableProperties")));
}

void KXVideoClip::setSearchableProperties(const QList<KXSearchablePropertyRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("searchableProperties"));
}

void KXVideoClip::addSearchablePropertiesObject(const KXSearchablePropertyRef& value)
{
    addObjectForKey(value, QStringLiteral("searchableProperties"));
}

void KXVideoClip::removeSearchablePropertiesObject(const KXSearchablePropertyRef& value)
{
    removeObjectForKey(value, QStringLiteral("searchableProperties"));
}

void KXVideoClip::addSearchableProperties(const QList<KXSearchablePropertyRef>& values)
{
    for (const KXSearchablePropertyRef& value : values)
        addObjectForKey(value, QStringLiteral("searchableProperties"));
}

void KXVideoClip::removeSearchableProperties(const QList<KXSearchablePropertyRef>& values)
{
    for (const KXSearchablePropertyRef& value : values)
        removeObjectForKey(value, QStringLiteral("searchableProperties"));
}

QList<KXSidecarRef> KXVideoClip::sidecars() const
{
    return kxCastObjects<KXSidecar>(objectsForKey(QStringLiteral("sidecars")));
}

void KXVideoClip::setSidecars(const QList<KXSidecarRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("sidecars"));
}

void KXVideoClip::addSidecarsObject(const KXSidecarRef& value)
{
    addObjectForKey(value, QStringLiteral("sidecars"));
}

void KXVideoClip::removeSidecarsObject(const KXSidecarRef& value)
{
    removeObjectForKey(value, QStringLiteral("sidecars"));
}

void KXVideoClip::addSidecars(const QList<KXSidecarRef>& values)
{
    for (const KXSidecarRef& value : values)
        addObjectForKey(value, QStringLiteral("sidecars"));
}

void KXVideoClip::removeSidecars(const QList<KXSidecarRef>& values)
{
    for (const KXSidecarRef& value : values)
        removeObjectForKey(value, QStringLiteral("sidecars"));
}

KXCameraInfoRef KXVideoClip::cameraInfo() const
{
    return std::dynamic_pointer_cast<KXCameraInfo>(objectForKey(QStringLiteral("cameraInfo")));
}

void KXVideoClip::setCameraInfo(const KXCameraInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("cameraInfo"));
}

KXProductionInfoRef KXVideoClip::productionInfo() const
{
    return std::dynamic_pointer_cast<KXProductionInfo>(objectForKey(QStringLiteral("productionInfo")));
}

void KXVideoClip::setProductionInfo(const KXProductionInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("productionInfo"));
}

KXWorkflowInfoRef KXVideoClip::workflowInfo() const
{
    return std::dynamic_pointer_cast<KXWorkflowInfo>(objectForKey(QStringLiteral("workflowInfo")));
}

void KXVideoClip::setWorkflowInfo(const KXWorkflowInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("workflowInfo"));
}

KXProcessingInfoRef KXVideoClip::processingInfo() const
{
    return std::dynamic_pointer_cast<KXProcessingInfo>(objectForKey(QStringLiteral("processingInfo")));
}

void KXVideoClip::setProcessingInfo(const KXProcessingInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("processingInfo"));
}
