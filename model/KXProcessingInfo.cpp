/*
 * Translates the stored flip and anamorphic codes into display texts and a numeric factor. The
 * name lists are indexed by code, so their order must follow the stored values, and the factor
 * switch has to agree with the anamorphic list. The derived values are also answered by key, and
 * the dependency method names the stored attribute behind each of them.
 */
#include "model/KXProcessingInfo.h"

#include "model/KXVideoClip.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXProcessingInfo, KPManagedObject);

namespace {
QString kxNameAtCode(const QStringList& names, std::optional<qint64> code)
{
    // A missing code counts as 0 and so gives "None". Code 3 gives "Flip Both" for flip, but a
    // null string for anamorphic, whose list ends at index 2.
    const qint64 index = code.value_or(0);
    return index >= 0 && index < names.size() ? names.at(index) : QString();
}
} // namespace

QStringList KXProcessingInfo::flipModeNames()
{
    return {QStringLiteral("None"), QStringLiteral("Flip Horizontally"), QStringLiteral("Flip Vertically"),
            QStringLiteral("Flip Both")};
}

QStringList KXProcessingInfo::anamorphicModeNames()
{
    return {QStringLiteral("None"), QStringLiteral("1.3x"), QStringLiteral("2.0x")};
}

QString KXProcessingInfo::flipModeString() const
{
    return kxNameAtCode(flipModeNames(), flip());
}

QString KXProcessingInfo::anamorphicModeString() const
{
    return kxNameAtCode(anamorphicModeNames(), anamorphic());
}

float KXProcessingInfo::anamorphicFactor() const
{
    switch (anamorphic().value_or(0)) {
    case 1:
        return 1.3f;
    case 2:
        return 2.0f;
    default:
        return 1.0f;
    }
}

QVariant KXProcessingInfo::valueForKey(const QString& key) const
{
    if (key == KXProcessingInfoKeyFlipModeString)
        return QVariant(flipModeString());
    if (key == KXProcessingInfoKeyAnamorphicModeString)
        return QVariant(anamorphicModeString());
    if (key == QLatin1String("anamorphicFactor"))
        return QVariant(anamorphicFactor());
    return KPManagedObject::valueForKey(key);
}

QStringList KXProcessingInfo::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // A derived key added to valueForKey needs its stored attribute listed here too.
    if (key == KXProcessingInfoKeyFlipModeString)
        return {QStringLiteral("flip")};
    if (key == KXProcessingInfoKeyAnamorphicModeString || key == QLatin1String("anamorphicFactor"))
        return {QStringLiteral("anamorphic")};
    return KPManagedObject::keyPathsForValuesAffectingValueForKey(key);
}
