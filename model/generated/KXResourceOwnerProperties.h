/*
 * Declares the properties shared by classes built on the resource owner entity, with
 * KDManagedObject as the base that stores them. The methods fall into plain values, single
 * references and list relations, and the lists have both bulk and single-element edits. None of
 * the methods is declared virtual here, so a subclass method with the same name hides the one
 * below instead of overriding it.
 */
#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "ResourceOwner".
class KXResourceOwnerProperties : public KDManagedObject
{
public:
    // Empty when no value is stored.
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    QString name() const;
    void setName(const QString& value);
    // A copy of the relation; use the methods below to change it.
    QList<KXVersionRef> versions() const;
    void setVersions(const QList<KXVersionRef>& values);
    void addVersionsObject(const KXVersionRef& value);
    void removeVersionsObject(const KXVersionRef& value);
    void addVersions(const QList<KXVersionRef>& values);
    void removeVersions(const QList<KXVersionRef>& values);
    QList<KXFileResourceRef> resources() const;
    void setResources(const QList<KXFileResourceRef>& values);
    void addResourcesObject(const KXFileResourceRef& value);
    void removeResourcesObject(const KXFileResourceRef& value);
    void addResources(const QList<KXFileResourceRef>& values);
    void removeResources(const QList<KXFileResourceRef>& values);
    // May be null, so check it before use.
    KXMetadataRef metadata() const;
    void setMetadata(const KXMetadataRef& value);
    QList<KXHashInfoRef> hashInfos() const;
    void setHashInfos(const QList<KXHashInfoRef>& values);
    void addHashInfosObject(const KXHashInfoRef& value);
    void removeHashInfosObject(const KXHashInfoRef& value);
    void addHashInfos(const QList<KXHashInfoRef>& values);
    void removeHashInfos(const QList<KXHashInfoRef>& values);
    KXUserInfoRef userInfo() const;
    void setUserInfo(const KXUserInfoRef& value);
};
