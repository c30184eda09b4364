/*
 * Declares typed accessors for production details, mostly crew names and other text, plus links to
 * a project and a video clip. The class holds no fields of its own: every call goes through the
 * string-keyed storage inherited from KDManagedObject. Getters return by value, so editing a
 * returned string changes nothing until it is passed to the matching setter. The two links are
 * independent keys, and either can be null.
 */
#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "ProductionInfo".
class KXProductionInfoProperties : public KDManagedObject
{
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
};
