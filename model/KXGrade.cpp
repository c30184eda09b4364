#include "model/KXGrade.h"

#include "model/KXGradeBinInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"

KP_REGISTER_ABSTRACT_CLASS(KXGrade, KDManagedObject);

QString KXGrade::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXGrade::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXGrade::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXGrade::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QString KXGrade::name() const
{
    const QVariant v = valueForKey(QStringLiteral("name"));
    return v.toString();
}

void KXGrade::setName(const QString& value)
{
    setValueForKey(value, QStringLiteral("name"));
}

std::optional<bool> KXGrade::isEnabled() const
{
    const QVariant v = valueForKey(QStringLiteral("isEnabled"));
    return kxOptionalBool(v);
}

void KXGrade::setIsEnabled(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("isEnabled"));
}

std::optional<bool> KXGrade::modified() const
{
    const QVariant v = valueForKey(QStringLiteral("modified"));
    return kxOptionalBool(v);
}

void KXGrade::setModified(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("modified"));
}

std::optional<qint64> KXGrade::frameIndex() const
{
    const QVariant v = valueForKey(QStringLiteral("frameIndex"));
    return kxOptionalInteger(v);
}

void KXGrade::setFrameIndex(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("frameIndex"));
}

KXGradeBinInfoRef KXGrade::gradeBin() const
{
    return std::dynamic_pointer_cast<KXGradeBinInfo>(objectForKey(QStringLiteral("gradeBin")));
}

void KXGrade::setGradeBin(const KXGradeBinInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("gradeBin"));
}

KXVideoClipRef KXGrade::videoClip() const
{
    return std::dynamic_pointer_cast<KXVideoClip>(objectForKey(QStringLiteral("videoClip")));
}

void KXGrade::setVideoClip(const KXVideoClipRef& value)
{
    setObjectForKey(value, QStringLiteral("videoClip"));
}

KXVideoVersionRef KXGrade::videoVersion() const
{
    return std::dynamic_pointer_cast<KXVideoVersion>(objectForKey(QStringLiteral("videoVersion")));
}

void KXGrade::setVideoVersion(const KXVideoVersionRef& value)
{
    setObjectForKey(value, QStringLiteral("videoVersion"));
}

KXGradeRef KXGrade::copiedFromGrade() const
{
    return std::dynamic_pointer_cast<KXGrade>(objectForKey(QStringLiteral("copiedFromGrade")));
}

void KXGrade::setCopiedFromGrade(const KXGradeRef& value)
{
    setObjectForKey(value, QStringLiteral("copiedFromGrade"));
}

QUrl KXGrade::URIIdentifier() const
{
    return QUrl(kpFormat("gradeUid://%@", uid()));
}

QVariant KXGrade::valueForKey(const QString& key) const
{
    if (key == QLatin1String("URIIdentifier"))
        return QVariant(URIIdentifier());
    if (key == QLatin1String("cachedThumbnail"))
        return mCachedThumbnail;
    return KDManagedObject::valueForKey(key);
}
