#pragma once

#include "platform/store/KPManagedObjectModel.h"

#include <QHash>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <memory>

// A loaded model version and its file; the version comes from the file name alone.
class KDManagedObjectModelWrapper : public KPObject
{
    KP_OBJECT(KDManagedObjectModelWrapper)
public:
    KDManagedObjectModelWrapper() = default;
    // Null when the model cannot be loaded from the file.
    static std::shared_ptr<KDManagedObjectModelWrapper> initWithFileAtPath(const QString& path);
    static std::shared_ptr<KDManagedObjectModelWrapper> initWithContentsOfURL(const QUrl& url);

    QString description() const override;
    QString path() const { return mUrl.toLocalFile(); }
    qint64 version() const;

    const QUrl& url() const { return mUrl; }
    void setUrl(const QUrl& url) { mUrl = url; }
    const KPManagedObjectModelRef& objectModel() const { return mObjectModel; }
    void setObjectModel(KPManagedObjectModelRef model) { mObjectModel = std::move(model); }

private:
    QUrl mUrl;
    KPManagedObjectModelRef mObjectModel;
};
using KDManagedObjectModelWrapperRef = std::shared_ptr<KDManagedObjectModelWrapper>;

// Lists the model versions of a model folder (".momd"), of one model file (".mom"), or of every
// installed model folder, and loads them on demand, once per file. Not for two threads at once.
class KDObjectModelManager : public KPObject
{
    KP_OBJECT(KDObjectModelManager)
public:
    // No path: the installed model folders (the store's model search folders).
    explicit KDObjectModelManager(const QString& modelFilePath = {});

    // The versioned model files, sorted with runs of digits compared by value.
    QStringList loadObjectModelFilePaths() const;
    // Raises KPInvalidArgumentException without a path; null when the file cannot be loaded
    // (tried again on the next call).
    KDManagedObjectModelWrapperRef modelWithPath(const QString& path);
    KDManagedObjectModelWrapperRef modelWithVersion(qint64 version);
    static qint64 versionOfModelAtPath(const QString& path);
    QList<KDManagedObjectModelWrapperRef> allModels();
    // Both raise KPInvalidArgumentException when no model file is listed.
    KDManagedObjectModelWrapperRef earliestModel();
    KDManagedObjectModelWrapperRef latestModel();
    // The latest listed model that the store's metadata matches, or null.
    KDManagedObjectModelWrapperRef latestModelMatchingMetadata(const QVariantMap& metadata);

    const QString& modelFilePath() const { return mModelFilePath; }
    void setModelFilePath(const QString& path) { mModelFilePath = path; }
    const QHash<QString, KDManagedObjectModelWrapperRef>& objectModels() const { return mObjectModels; }
    void setObjectModels(const QHash<QString, KDManagedObjectModelWrapperRef>& models) { mObjectModels = models; }
    const QStringList& objectModelFilePaths() const { return mObjectModelFilePaths; }
    void setObjectModelFilePaths(const QStringList& paths) { mObjectModelFilePaths = paths; }

private:
    QString mModelFilePath;
    QHash<QString, KDManagedObjectModelWrapperRef> mObjectModels;
    QStringList mObjectModelFilePaths;
};
