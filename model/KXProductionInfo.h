#pragma once

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "ProductionInfo".
class KXProductionInfo : public KDManagedObject
{
    KP_OBJECT(KXProductionInfo)
public:
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    QString production() const;
    void setProduction(const QString& value);
    QString director() const;
    void setDirector(const QString& value);
    QString cinematographer() const;
    void setCinematographer(const QString& value);
    QString producer() const;
    void setProducer(const QString& value);
    QString location() const;
    void setLocation(const QString& value);
    QString cameraAssistant() const;
    void setCameraAssistant(const QString& value);
    QString dataWrangler() const;
    void setDataWrangler(const QString& value);
    QString digitalImageTechnician() const;
    void setDigitalImageTechnician(const QString& value);
    KXProjectInfoRef projectInfo() const;
    void setProjectInfo(const KXProjectInfoRef& value);
    KXVideoClipRef videoClip() const;
    void setVideoClip(const KXVideoClipRef& value);

    // The uid: the name of the logo's file and of its registered image.
    QString posterFilename() const;
    // posterFilename in the application's logos folder.
    QString logoPath() const;
};
