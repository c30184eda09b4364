// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXProductionInfoProperties.h"

#include "model/KXProjectInfo.h"
#include "model/KXVideoClip.h"

// The text getters in this class share one path: read a QVariant by key, then call toString(). An
// invalid variant gives an empty QString, so unset text and text stored as empty look alike to a
// caller that only tests isEmpty().
QString KXProductionInfoProperties::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXProductionInfoProperties::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXProductionInfoProperties::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

// The date is whatever the caller passes; no clock is read here, so a new object has to be given
// its date explicitly if one is wanted.
void KXProductionInfoProperties::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QString KXProductionInfoProperties::production() const
{
    const QVariant v = valueForKey(QStringLiteral("production"));
    return v.toString();
}

// The key is the literal "production", independent of the C++ method name. Renaming the method
// leaves existing data readable, while changing the literal in only one of the two accessors
// separates reads from writes.
void KXProductionInfoProperties::setProduction(const QString& value)
{
    setValueForKey(value, QStringLiteral("production"));
}

QString KXProductionInfoProperties::director() const
{
    const QVariant v = valueForKey(QStringLiteral("director"));
    return v.toString();
}

// An empty string is passed on like any other value and is not treated as a request to clear the
// key.
void KXProductionInfoProperties::setDirector(const QString& value)
{
    setValueForKey(value, QStringLiteral("director"));
}

QString KXProductionInfoProperties::cinematographer() const
{
    const QVariant v = valueForKey(QStringLiteral("cinematographer"));
    return v.toString();
}

void KXProductionInfoProperties::setCinematographer(const QString& value)
{
    setValueForKey(value, QStringLiteral("cinematographer"));
}

QString KXProductionInfoProperties::producer() const
{
    const QVariant v = valueForKey(QStringLiteral("producer"));
    return v.toString();
}

void KXProductionInfoProperties::setProducer(const QString& value)
{
    setValueForKey(value, QStringLiteral("producer"));
}

// Free text as far as this code goes: nothing is parsed or validated on either the read or the
// write.
QString KXProductionInfoProperties::location() const
{
    const QVariant v = valueForKey(QStringLiteral("location"));
    return v.toString();
}

void KXProductionInfoProperties::setLocation(const QString& value)
{
    setValueForKey(value, QStringLiteral("location"));
}

QString KXProductionInfoProperties::cameraAssistant() const
{
    const QVariant v = valueForKey(QStringLiteral("cameraAssistant"));
    return v.toString();
}

void KXProductionInfoProperties::setCameraAssistant(const QString& value)
{
    setValueForKey(value, QStringLiteral("cameraAssistant"));
}

QString KXProductionInfoProperties::dataWrangler() const
{
    const QVariant v = valueForKey(QStringLiteral("dataWrangler"));
    return v.toString();
}

void KXProductionInfoProperties::setDataWrangler(const QString& value)
{
    setValueForKey(value, QStringLiteral("dataWrangler"));
}

QString KXProductionInfoProperties::digitalImageTechnician() const
{
    const QVariant v = valueForKey(QStringLiteral("digitalImageTechnician"));
    return v.toString();
}

void KXProductionInfoProperties::setDigitalImageTechnician(const QString& value)
{
    setValueForKey(value, QStringLiteral("digitalImageTechnician"));
}

// Follows the link to the project, whose own accessor for the opposite direction is
// KXProjectInfoProperties::productionInfo(). Null covers both a missing link and an object that is
// not a KXProjectInfo.
KXProjectInfoRef KXProductionInfoProperties::projectInfo() const
{
    return std::dynamic_pointer_cast<KXProjectInfo>(objectForKey(QStringLiteral("projectInfo")));
}

void KXProductionInfoProperties::setProjectInfo(const KXProjectInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("projectInfo"));
}

KXVideoClipRef KXProductionInfoProperties::videoClip() const
{
    return std::dynamic_pointer_cast<KXVideoClip>(objectForKey(QStringLiteral("videoClip")));
}

// Sets only the "videoClip" key; the project link is separate and is not touched by this method.
void KXProductionInfoProperties::setVideoClip(const KXVideoClipRef& value)
{
    setObjectForKey(value, QStringLiteral("videoClip"));
}
