#include "model/KXVideoVersion.h"

#include "model/KXCopyTask.h"
#include "model/KXCustomImageSetting.h"
#include "model/KXGrade.h"
#include "model/KXSearchableProperty.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXVideoVersion, KXVersion);

QString KXVideoVersion::crop() const
{
    const QVariant v = valueForKey(QStringLiteral("crop"));
    return v.toString();
}

void KXVideoVersion::setCrop(const QString& value)
{
    setValueForKey(value, QStringLiteral("crop"));
}

std::optional<double> KXVideoVersion::pixelAspectRatio() const
{
    const QVariant v = valueForKey(QStringLiteral("pixelAspectRatio"));
    return kxOptionalReal(v);
}

void KXVideoVersion::setPixelAspectRatio(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("pixelAspectRatio"));
}

std::optional<qint64> KXVideoVersion::stackId() const
{
    const QVariant v = valueForKey(QStringLiteral("stackId"));
    return kxOptionalInteger(v);
}

void KXVideoVersion::setStackId(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("stackId"));
}

std::optional<qint64> KXVideoVersion::stackIndex() const
{
    const QVariant v = valueForKey(QStringLiteral("stackIndex"));
    return kxOptionalInteger(v);
}

void KXVideoVersion::setStackIndex(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("stackIndex"));
}

std::optional<qint64> KXVideoVersion::status() const
{
    const QVariant v = valueForKey(QStringLiteral("status"));
    return kxOptionalInteger(v);
}

void KXVideoVersion::setStatus(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("status"));
}

std::optional<qint64> KXVideoVersion::inPoint() const
{
    const QVariant v = valueForKey(QStringLiteral("inPoint"));
    return kxOptionalInteger(v);
}

void KXVideoVersion::setInPoint(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("inPoint"));
}

std::optional<qint64> KXVideoVersion::outPointInclusive() const
{
    const QVariant v = valueForKey(QStringLiteral("outPointInclusive"));
    return kxOptionalInteger(v);
}

void KXVideoVersion::setOutPointInclusive(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("outPointInclusive"));
}

KXGradeRef KXVideoVersion::versionGrade() const
{
    return std::dynamic_pointer_cast<KXGrade>(objectForKey(QStringLiteral("versionGrade")));
}

void KXVideoVersion::setVersionGrade(const KXGradeRef& value)
{
    setObjectForKey(value, QStringLiteral("versionGrade"));
}

QList<KXSearchablePropertyRef> KXVideoVersion::searchableProperties() const
{
    return kxCastObjects<KXSearchableProperty>(objectsForKey(QStringLiteral("searchableProperties")));
}

void KXVideoVersion::setSearchableProperties(const QList<KXSearchablePropertyRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("searchableProperties"));
}

void KXVideoVersion::addSearchablePropertiesObject(const KXSearchablePropertyRef& value)
{
    addObjectForKey(value, QStringLiteral("searchableProperties"));
}

void KXVideoVersion::removeSearchablePropertiesObject(const KXSearchablePropertyRef& value)
{
    removeObjectForKey(value, QStringLiteral("searchableProperties"));
}

void KXVideoVersion::addSearchableProperties(const QList<KXSearchablePropertyRef>& values)
{
    for (const KXSearchablePropertyRef& value : values)
        addObjectForKey(value, QStringLiteral("searchableProperties"));
}

void KXVideoVersion::removeSearchableProperties(const QList<KXSearchablePropertyRef>& values)
{
    for (const KXSearchablePropertyRef& value : values)
        removeObjectForKey(value, QStringLiteral("searchableProperties"));
}

QList<KXCustomImageSettingRef> KXVideoVersion::customImageSettings() const
{
    return kxCastObjects<KXCustomImageSetting>(objectsForKey(QStringLiteral("customImageSettings")));
}

void KXVideoVersion::setCustomImageSettings(const QList<KXCustomImageSettingRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("customImageSettings"));
}

void KXVideoVersion::addCustomImageSettingsObject(const KXCustomImageSettingRef& value)
{
    addObjectForKey(value, QStringLiteral("customImageSettings"));
}

void KXVideoVersion::removeCustomImageSettingsObject(const KXCustomImageSettingRef& value)
{
    removeObjectForKey(value, QStringLiteral("customImageSettings"));
}

void KXVideoVersion::addCustomImageSettings(const QList<KXCustomImageSettingRef>& values)
{
    for (const KXCustomImageSettingRef& value : values)
        addObjectForKey(value, QStringLiteral("customImageSettings"));
}

void KXVideoVersion::removeCustomImageSettings(const QList<KXCustomImageSettingRef>& values)
{
    for (const KXCustomImageSettingRef& value : values)
        removeObjectForKey(value, QStringLiteral("customImageSettings"));
}

QList<KXCopyTaskRef> KXVideoVersion::usedByCopyTasks() const
{
    return kxCastObjects<KXCopyTask>(objectsForKey(QStringLiteral("usedByCopyTasks")));
}

void KXVideoVersion::setUsedByCopyTasks(const QList<KXCopyTaskRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("usedByCopyTasks"));
}

void KXVideoVersion::addUsedByCopyTasksObject(const KXCopyTaskRef& value)
{
    addObjectForKey(value, QStringLiteral("usedByCopyTasks"));
}

void KXVideoVersion::removeUsedByCopyTasksObject(const KXCopyTaskRef& value)
{
    removeObjectForKey(value, QStringLiteral("usedByCopyTasks"));
}

void KXVideoVersion::addUsedByCopyTasks(const QList<KXCopyTaskRef>& values)
{
    for (const KXCopyTaskRef& value : values)
        addObjectForKey(value, QStringLiteral("usedByCopyTasks"));
}

void KXVideoVersion::removeUsedByCopyTasks(const QList<KXCopyTaskRef>& values)
{
    for (const KXCopyTaskRef& value : values)
        removeObjectForKey(value, QStringLiteral("usedByCopyTasks"));
}
