/*
 * Turns a model path, or the installed model folders, into one ordered list of model files and
 * answers lookups against it. The constructor fills the list once; later lookups by version,
 * position or store metadata walk that list and do not look at the folders again. They all load
 * through modelWithPath, which keeps each loaded wrapper under its path. The order of the list
 * therefore decides what counts as earliest and latest.
 */
#include "datastore/KDObjectModelManager.h"

#include "datastore/KDDataStoreErrors.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "logging/KULogger.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <limits>

KP_REGISTER_CLASS(KDManagedObjectModelWrapper, KPObject);
KP_REGISTER_CLASS(KDObjectModelManager, KPObject);

KDManagedObjectModelWrapperRef KDManagedObjectModelWrapper::initWithFileAtPath(const QString& path)
{
    return initWithContentsOfURL(QUrl::fromLocalFile(path));
}

KDManagedObjectModelWrapperRef KDManagedObjectModelWrapper::initWithContentsOfURL(const QUrl& url)
{
    // The model is loaded before the wrapper is made, so a wrapper returned from here holds a
    // model.
    KPManagedObjectModelRef model = KPManagedObjectModel::modelWithContentsOfFile(url.toLocalFile());
    if (!model)
        return nullptr;
    auto wrapper = std::make_shared<KDManagedObjectModelWrapper>();
    wrapper->mObjectModel = std::move(model);
    wrapper->mUrl = url;
    return wrapper;
}

qint64 KDManagedObjectModelWrapper::version() const
{
    // Worked out from the current path on each call, so setUrl changes the version while the
    // loaded model stays the same.
    return KPManagedObjectModel::versionOfModelAtPath(path());
}

QString KDManagedObjectModelWrapper::description() const
{
    return KPObject::description() + kpFormat("\nVersion: %ld", long(version())) + kpFormat("\nPath: %@", path());
}

KDObjectModelManager::KDObjectModelManager(const QString& modelFilePath) : mModelFilePath(modelFilePath)
{
    mObjectModelFilePaths = loadObjectModelFilePaths();
}

// The model files of one folder; an unreadable folder is logged and lists nothing.
static QStringList kdModelFilesOfMomdFolder(const QString& folder)
{
    // Opened only to learn whether the folder can be read and, if not, why; the listing itself
    // comes from KPManagedObjectModel below.
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        // errno is read first, because the calls that build and write the log entry may overwrite
        // it.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        KU_LOG_FUNCTION(0, "error", KDLogModule,
                        kpFormat("Could not get contents of momd directory at path %@ because of error %@", folder, reason));
        return {};
    }
    ::closedir(dir);
    return KPManagedObjectModel::modelFilePathsInFolder(folder);
}

QStringList KDObjectModelManager::loadObjectModelFilePaths() const
{
    QStringList paths;
    if (!mModelFilePath.isEmpty()) {
        // The match is case-sensitive, and a path with another extension leaves the list empty.
        const QString extension = QFileInfo(mModelFilePath).suffix();
        if (extension == QLatin1String("mom"))
            paths.append(mModelFilePath);
        else if (extension == QLatin1String("momd"))
            paths = kdModelFilesOfMomdFolder(mModelFilePath);
    } else {
        for (const QString& folder : KPManagedObjectModel::installedModelFolders())
            paths += kdModelFilesOfMomdFolder(folder);
    }
    // Digit runs compare by value, so "Model 9.mom" comes before "Model 10.mom". Whole paths are
    // compared, so with several folders the folder part counts too.
    std::stable_sort(paths.begin(), paths.end(),
                     [](const QString& a, const QString& b) { return KPManagedObjectModel::numericCompare(a, b) < 0; });
    // The largest qint64 marks a file without a version; such files never enter this list.
    paths.removeIf([](const QString& p) { return versionOfModelAtPath(p) == std::numeric_limits<qint64>::max(); });
    return paths;
}

qint64 KDObjectModelManager::versionOfModelAtPath(const QString& path)
{
    return KPManagedObjectModel::versionOfModelAtPath(path);
}

KDManagedObjectModelWrapperRef KDObjectModelManager::modelWithPath(const QString& path)
{
    if (path.isEmpty())
        throw KPException(KPInvalidArgumentException, QStringLiteral("Path for model must not be nil"));
    // A path not yet loaded yields a null reference here and falls through to loading. The key is
    // the path as spelled.
    if (KDManagedObjectModelWrapperRef cached = mObjectModels.value(path))
        return cached;
    KDManagedObjectModelWrapperRef wrapper = KDManagedObjectModelWrapper::initWithFileAtPath(path);
    if (wrapper)
        mObjectModels.insert(path, wrapper);
    return wrapper;
}

KDManagedObjectModelWrapperRef KDObjectModelManager::modelWithVersion(qint64 version)
{
    // Versions are compared without loading a model. The first match decides: if it fails to load,
    // the result is null.
    for (const QString& path : mObjectModelFilePaths)
        if (versionOfModelAtPath(path) == version)
            return modelWithPath(path);
    return nullptr;
}

QList<KDManagedObjectModelWrapperRef> KDObjectModelManager::allModels()
{
    QList<KDManagedObjectModelWrapperRef> models;
    // Files that fail to load are skipped, so the result can be shorter than the path list.
    for (const QString& path : mObjectModelFilePaths)
        if (KDManagedObjectModelWrapperRef model = modelWithPath(path))
            models.append(model);
    return models;
}

KDManagedObjectModelWrapperRef KDObjectModelManager::earliestModel()
{
    // With an empty list value(0) gives an empty path, which modelWithPath turns into the
    // exception.
    return modelWithPath(mObjectModelFilePaths.value(0));
}

KDManagedObjectModelWrapperRef KDObjectModelManager::latestModel()
{
    return modelWithPath(mObjectModelFilePaths.isEmpty() ? QString() : mObjectModelFilePaths.last());
}

KDManagedObjectModelWrapperRef KDObjectModelManager::latestModelMatchingMetadata(const QVariantMap& metadata)
{
    // Walks from the end and stops at the first match: with versions 1, 2 and 3 and a store
    // matching 2, it tries 3, then 2, and leaves 1 alone.
    for (auto it = mObjectModelFilePaths.crbegin(); it != mObjectModelFilePaths.crend(); ++it) {
        KDManagedObjectModelWrapperRef model = modelWithPath(*it);
        if (model && model->objectModel()->isConfigurationCompatibleWithStoreMetadata(QString(), metadata))
            return model;
    }
    return nullptr;
}
