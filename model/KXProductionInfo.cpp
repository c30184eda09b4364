#include "model/KXProductionInfo.h"

#include "model/KXProjectInfo.h"
#include "model/KXVideoClip.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXProductionInfo, KDManagedObject);

QString KXProductionInfo::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXProductionInfo::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXProductionInfo::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXProductionInfo::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QString KXProductionInfo::production() const
{
    const QVariant v = valueForKey(QStringLiteral("production"));
    return v.toString();
}

void KXProductionInfo::setProduction(const QString& value)
{
    setValueForKey(value, QStringLiteral("production"));
}

QString KXProductionInfo::director() const
{
    const QVariant v = valueForKey(QStringLiteral("director"));
    return v.toString();
}

void KXProductionInfo::setDirector(const QString& value)
{
    setValueForKey(value, QStringLiteral("director"));
}

QString KXProductionInfo::cinematographer() const
{
    const QVariant v = valueForKey(QStringLiteral("cinematographer"));
    return v.toString();
}

void KXProductionInfo::setCinematographer(const QString& value)
{
    setValueForKey(value, QStringLiteral("cinematographer"));
}

QString KXProductionInfo::producer() const
{
    const QVariant v = valueForKey(QStringLiteral("producer"));
    return v.toString();
}

void KXProductionInfo::setProducer(const QString& value)
{
    setValueForKey(value, QStringLiteral("producer"));
}

QString KXProductionInfo::location() const
{
    const QVariant v = valueForKey(QStringLiteral("location"));
    return v.toString();
}

void KXProductionInfo::setLocation(const QString& value)
{
    setValueForKey(value, QStringLiteral("location"));
}

QString KXProductionInfo::cameraAssistant() const
{
    const QVariant v = valueForKey(QStringLiteral("cameraAssistant"));
    return v.toString();
}

void KXProductionInfo::setCameraAssistant(const QString& value)
{
    setValueForKey(value, QStringLiteral("cameraAssistant"));
}

QString KXProductionInfo::dataWrangler() const
{
    const QVariant v = valueForKey(QStringLiteral("dataWrangler"));
    return v.toString();
}

void KXProductionInfo::setDataWrangler(const QString& value)
{
    setValueForKey(value, QStringLiteral("dataWrangler"));
}

QString KXProductionInfo::digitalImageTechnician() const
{
    const QVariant v = valueForKey(QStringLiteral("digitalImageTechnician"));
    return v.toString();
}

void KXProductionInfo::setDigitalImageTechnician(const QString& value)
{
    setValueForKey(value, QStringLiteral("digitalImageTechnician"));
}

KXProjectInfoRef KXProductionInfo::projectInfo() const
{
    return std::dynamic_pointer_cast<KXProjectInfo>(objectForKey(QStringLiteral("projectInfo")));
}

void KXProductionInfo::setProjectInfo(const KXProjectInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("projectInfo"));
}

KXVideoClipRef KXProductionInfo::videoClip() const
{
    return std::dynamic_pointer_cast<KXVideoClip>(objectForKey(QStringLiteral("videoClip")));
}

void KXProductionInfo::setVideoClip(const KXVideoClipRef& value)
{
    setObjectForKey(value, QStringLiteral("videoClip"));
}
