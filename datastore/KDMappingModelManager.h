#pragma once

#include "platform/core/KPError.h"
#include "platform/core/KPObject.h"

#include <QHash>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

class KPManagedObjectModel;
class KPMappingModel;

// A mapping file ("S-T.cdm") and its versions, taken from the file name alone. A mapping names
// the entities of two models, so the file is read at creation (an unreadable or malformed file
// leaves mappingModel empty) and bound to a pair of models when a migration step uses it.
class KDMappingModelWrapper : public KPObject
{
    KP_OBJECT(KDMappingModelWrapper)
public:
    KDMappingModelWrapper() = default;
    static std::shared_ptr<KDMappingModelWrapper> initWithFileAtPath(const QString& path);
    static std::shared_ptr<KDMappingModelWrapper> initWithContentsOfURL(const QUrl& url);

    QString description() const override;
    QString path() const { return mUrl.toLocalFile(); }
    quint64 sourceVersion() const;
    quint64 targetVersion() const;
    // The mapping for the step's two models; null with an error when the file is unreadable or
    // names what the models lack.
    std::shared_ptr<KPMappingModel> mappingModelForModels(const std::shared_ptr<KPManagedObjectModel>& source,
                                                          const std::shared_ptr<KPManagedObjectModel>& target,
                                                          KPError* error) const;

    // The parsed file, or nothing when it could not be read.
    const std::optional<QJsonObject>& mappingModel() const { return mMappingModel; }
    void setMappingModel(std::optional<QJsonObject> mapping) { mMappingModel = std::move(mapping); }
    const QUrl& url() const { return mUrl; }
    void setUrl(const QUrl& url) { mUrl = url; }

private:
    std::optional<QJsonObject> mMappingModel;
    QUrl mUrl;
};
using KDMappingModelWrapperRef = std::shared_ptr<KDMappingModelWrapper>;

// Lists the mapping files of a folder, or those beside the installed model folders, and picks
// the mapping that leads on from a model version. A file whose target version is not above its
// source version never leads anywhere: it is logged once and never listed.
class KDMappingModelManager : public KPObject
{
    KP_OBJECT(KDMappingModelManager)
public:
    // No folder: the store's model search folders.
    explicit KDMappingModelManager(const QString& mappingModelFolderPath = {});

    QStringList loadMappingModelFilePaths() const;
    // Null for no path; created (and kept) on first use.
    KDMappingModelWrapperRef mappingModelWithPath(const QString& path);
    // The mapping starting at the version that reaches furthest (the first of equal ones).
    KDMappingModelWrapperRef furthestReachingMappingModelForVersion(quint64 version);
    // The mapping with the nearest source version above the given one.
    KDMappingModelWrapperRef anyMappingModelWithSourceVersionGreaterThan(quint64 version);
    static quint64 sourceVersionOfMappingModelAtPath(const QString& path);
    static quint64 targetVersionOfMappingModelAtPath(const QString& path);

    const QString& mappingModelFolderPath() const { return mMappingModelFolderPath; }
    void setMappingModelFolderPath(const QString& path) { mMappingModelFolderPath = path; }
    const QStringList& mappingModelFilePaths() const { return mMappingModelFilePaths; }
    void setMappingModelFilePaths(const QStringList& paths) { mMappingModelFilePaths = paths; }
    const QHash<QString, KDMappingModelWrapperRef>& mappingModels() const { return mMappingModels; }
    void setMappingModels(const QHash<QString, KDMappingModelWrapperRef>& models) { mMappingModels = models; }

private:
    QString mMappingModelFolderPath;
    QStringList mMappingModelFilePaths;
    QHash<QString, KDMappingModelWrapperRef> mMappingModels;
};
