// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXVideoVersionProperties.h"

#include "model/KXCopyTask.h"
#include "model/KXCustomImageSetting.h"
#include "model/KXGrade.h"
#include "model/KXSearchableProperty.h"

// The crop is handed over as plain text: neither this getter nor its setter parses it or checks
// its format. An invalid variant reads as an empty QString.
QString KXVideoVersionProperties::crop() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("crop"));
    return v.toString();
}

void KXVideoVersionProperties::setCrop(const QString& value)
{
    setValueForKey(value, QStringLiteral("crop"));
}

std::optional<double> KXVideoVersionProperties::pixelAspectRatio() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("pixelAspectRatio"));
    return kxOptionalReal(v);
}

void KXVideoVersionProperties::setPixelAspectRatio(std::optional<double> value)
{
    // The optional must become a QVariant first, because the store is written through variants;
    // kxVariantFromOptional is the counterpart of the kxOptional readers.
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("pixelAspectRatio"));
}

std::optional<qint64> KXVideoVersionProperties::stackId() const
{
    // The key text must match the one in setStackId exactly. A mismatch would still compile, and
    // the getter would then read a different key from the one written.
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("stackId"));
    return kxOptionalInteger(v);
}

void KXVideoVersionProperties::setStackId(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("stackId"));
}

std::optional<qint64> KXVideoVersionProperties::stackIndex() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("stackIndex"));
    return kxOptionalInteger(v);
}

void KXVideoVersionProperties::setStackIndex(std::optional<qint64> value)
{
    // Writes the index of this version alone. No other version is renumbered here, and stackId is
    // left as it was.
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("stackIndex"));
}

// Status is a bare integer at this level; the setter accepts any qint64 without a range check, so
// callers own the meaning of the numbers.
std::optional<qint64> KXVideoVersionProperties::status() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("status"));
    return kxOptionalInteger(v);
}

void KXVideoVersionProperties::setStatus(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("status"));
}

std::optional<qint64> KXVideoVersionProperties::inPoint() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("inPoint"));
    return kxOptionalInteger(v);
}

void KXVideoVersionProperties::setInPoint(std::optional<qint64> value)
{
    // The in point is stored without being compared with outPointInclusive, so moving both takes
    // two calls, and a reader between them sees the new in point with the old out point.
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("inPoint"));
}

std::optional<qint64> KXVideoVersionProperties::outPointInclusive() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("outPointInclusive"));
    return kxOptionalInteger(v);
}

void KXVideoVersionProperties::setOutPointInclusive(std::optional<qint64> value)
{
    // Passed on as given, even when it lies below inPoint: with an in point of 50, a value of 40
    // is not rejected or swapped here.
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("outPointInclusive"));
}

KXGradeRef KXVideoVersionProperties::versionGrade() const
{
    // Null means either that no grade is set or that the object found is not a KXGrade; the cast
    // does not tell these apart.
    return std::dynamic_pointer_cast<KXGrade>(objectForKey(QStringLiteral("versionGrade")));
}

void KXVideoVersionProperties::setVersionGrade(const KXGradeRef& value)
{
    setObjectForKey(value, QStringLiteral("versionGrade"));
}

QList<KXSearchablePropertyRef> KXVideoVersionProperties::searchableProperties() const
{
    // Objects come back from the store as general references, and kxCastObjects turns them into
    // KXSearchablePropertyRef items. The list is new, but its items still refer to shared objects,
    // so a change made through an item is seen by other holders.
    return kxCastObjects<KXSearchableProperty>(objectsForKey(QStringLiteral("searchableProperties")));
}

void KXVideoVersionProperties::setSearchableProperties(const QList<KXSearchablePropertyRef>& values)
{
    // Hands over the complete list in one call, after kxManagedObjects has converted it to general
    // references.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("searchableProperties"));
}

void KXVideoVersionProperties::addSearchablePropertiesObject(const KXSearchablePropertyRef& value)
{
    addObjectForKey(value, QStringLiteral("searchableProperties"));
}

void KXVideoVersionProperties::removeSearchablePropertiesObject(const KXSearchablePropertyRef& value)
{
    removeObjectForKey(value, QStringLiteral("searchableProperties"));
}

void KXVideoVersionProperties::addSearchableProperties(const QList<KXSearchablePropertyRef>& values)
{
    // Duplicates in the list are not filtered here: passing the same property twice calls
    // addObjectForKey twice with it.
    for (const KXSearchablePropertyRef& value : values)
        addObjectForKey(value, QStringLiteral("searchableProperties"));
}

void KXVideoVersionProperties::removeSearchableProperties(const QList<KXSearchablePropertyRef>& values)
{
    // Passing the result of searchableProperties() removes every property it lists; the loop walks
    // that returned copy, not the relation being changed.
    for (const KXSearchablePropertyRef& value : values)
        removeObjectForKey(value, QStringLiteral("searchableProperties"));
}

QList<KXCustomImageSettingRef> KXVideoVersionProperties::customImageSettings() const
{
    return kxCastObjects<KXCustomImageSetting>(objectsForKey(QStringLiteral("customImageSettings")));
}

void KXVideoVersionProperties::setCustomImageSettings(const QList<KXCustomImageSettingRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("customImageSettings"));
}

void KXVideoVersionProperties::addCustomImageSettingsObject(const KXCustomImageSettingRef& value)
{
    addObjectForKey(value, QStringLiteral("customImageSettings"));
}

// Takes the setting out of this relation only; the method makes no call that deletes the object.
void KXVideoVersionProperties::removeCustomImageSettingsObject(const KXCustomImageSettingRef& value)
{
    removeObjectForKey(value, QStringLiteral("customImageSettings"));
}

void KXVideoVersionProperties::addCustomImageSettings(const QList<KXCustomImageSettingRef>& values)
{
    // Adds to what the relation already holds, whereas setCustomImageSettings hands over a
    // complete list.
    for (const KXCustomImageSettingRef& value : values)
        addObjectForKey(value, QStringLiteral("customImageSettings"));
}

void KXVideoVersionProperties::removeCustomImageSettings(const QList<KXCustomImageSettingRef>& values)
{
    for (const KXCustomImageSettingRef& value : values)
        removeObjectForKey(value, QStringLiteral("customImageSettings"));
}

// Gives the link from the version to its copy tasks. It uses a key of its own, so it is
// independent of the copy task keys of other entities.
QList<KXCopyTaskRef> KXVideoVersionProperties::usedByCopyTasks() const
{
    return kxCastObjects<KXCopyTask>(objectsForKey(QStringLiteral("usedByCopyTasks")));
}

void KXVideoVersionProperties::setUsedByCopyTasks(const QList<KXCopyTaskRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("usedByCopyTasks"));
}

void KXVideoVersionProperties::addUsedByCopyTasksObject(const KXCopyTaskRef& value)
{
    // No call is made on the task itself, so any update of the task's side of the link has to come
    // from addObjectForKey.
    addObjectForKey(value, QStringLiteral("usedByCopyTasks"));
}

void KXVideoVersionProperties::removeUsedByCopyTasksObject(const KXCopyTaskRef& value)
{
    removeObjectForKey(value, QStringLiteral("usedByCopyTasks"));
}

void KXVideoVersionProperties::addUsedByCopyTasks(const QList<KXCopyTaskRef>& values)
{
    for (const KXCopyTaskRef& value : values)
        addObjectForKey(value, QStringLiteral("usedByCopyTasks"));
}

void KXVideoVersionProperties::removeUsedByCopyTasks(const QList<KXCopyTaskRef>& values)
{
    // Takes the key on every pass, so it must stay the same text as in the add loop, or the
    // removal would address another relation.
    for (const KXCopyTaskRef& value : values)
        removeObjectForKey(value, QStringLiteral("usedByCopyTasks"));
}
