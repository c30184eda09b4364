/*
 * Finds the mapping files on disk and answers which one leads on from a given model version. The
 * constructor scans the folders once, and both version lookups walk that stored list, comparing
 * versions derived from the paths. The chosen path goes to mappingModelWithPath, which reads the
 * file on first request and keeps the wrapper for later calls. A migration step then asks the
 * wrapper to bind the file to its two models.
 */
#include "datastore/KDMappingModelManager.h"

#include "datastore/KDDataStoreErrors.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/store/KPMigrationManager.h"
#include "logging/KULogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <limits>

KP_REGISTER_CLASS(KDMappingModelWrapper, KPObject);
KP_REGISTER_CLASS(KDMappingModelManager, KPObject);

// Mapping files are small; anything larger is not one of ours.
static constexpr qint64 kdMappingFileSizeLimit = 16 * 1024 * 1024;

KDMappingModelWrapperRef KDMappingModelWrapper::initWithFileAtPath(const QString& path)
{
    return initWithContentsOfURL(QUrl::fromLocalFile(path));
}

// Never returns null: a failure to open, an oversized file or bad JSON shows only as an empty
// mMappingModel, which mappingModelForModels later turns into an error.
KDMappingModelWrapperRef KDMappingModelWrapper::initWithContentsOfURL(const QUrl& url)
{
    auto wrapper = std::make_shared<KDMappingModelWrapper>();
    wrapper->mUrl = url;
    QFile file(url.toLocalFile());
    // The size is tested before readAll, so an oversized file is never loaded into memory.
    if (file.open(QIODevice::ReadOnly) && file.size() <= kdMappingFileSizeLimit) {
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        // A parse error gives a null document, which fails this test just as a file whose root is
        // an array does.
        if (document.isObject())
            wrapper->mMappingModel = document.object();
    }
    return wrapper;
}

// Worked out from the path on each call, so setUrl changes the answer at once.
quint64 KDMappingModelWrapper::sourceVersion() const
{
    return KPMappingModel::sourceVersionOfMappingModelAtPath(path());
}

quint64 KDMappingModelWrapper::targetVersion() const
{
    return KPMappingModel::targetVersionOfMappingModelAtPath(path());
}

KPMappingModelRef KDMappingModelWrapper::mappingModelForModels(const KPManagedObjectModelRef& source,
                                                               const KPManagedObjectModelRef& target, KPError* error) const
{
    // The parsed object only decides whether to go on. The binding below works from the path, so
    // an object given to setMappingModel is not what gets bound.
    if (!mMappingModel) {
        kpSetError(error, kpStoreError(KPFileReadCorruptFileError, kpFormat("Could not read the mapping model at %@", path()),
                                       {{KPFilePathErrorKey, path()}}));
        return nullptr;
    }
    return KPMappingModel::mappingModelWithContentsOfFile(path(), source, target, error);
}

QString KDMappingModelWrapper::description() const
{
    return KPObject::description() + kpFormat("\nSource Version: %lu", (unsigned long)sourceVersion()) +
           kpFormat("\nTarget Version: %lu", (unsigned long)targetVersion()) + kpFormat("\nPath: %@", path());
}

KDMappingModelManager::KDMappingModelManager(const QString& mappingModelFolderPath)
    : mMappingModelFolderPath(mappingModelFolderPath)
{
    // The scan reads the folder path set just above. Changing the folder later does not repeat it;
    // the stored list stays until it is set.
    mMappingModelFilePaths = loadMappingModelFilePaths();
}

QStringList KDMappingModelManager::loadMappingModelFilePaths() const
{
    QStringList folders;
    if (!mMappingModelFolderPath.isEmpty())
        folders.append(mMappingModelFolderPath);
    else
        folders = KPManagedObjectModel::modelSearchFolders();
    QStringList paths;
    QSet<QString> seen;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList({QStringLiteral("*.cdm")}, QDir::Files)) {
            const QString path = dir.absoluteFilePath(name);
            // The canonical path resolves links, so a file reachable through two folders is listed
            // once, under the path met first.
            const QString canonical = QFileInfo(path).canonicalFilePath();
            if (seen.contains(canonical))
                continue;
            seen.insert(canonical);
            const quint64 source = sourceVersionOfMappingModelAtPath(path);
            const quint64 target = targetVersionOfMappingModelAtPath(path);
            // Picking such a file would lead to its own source again, and the migration would
            // never end.
            if (target <= source) {
                KU_LOG_ERROR(KDLogModule, kpFormat("Ignoring mapping model at path %@: its target version %lu is not above "
                                                   "its source version %lu",
                                                   path, (unsigned long)target, (unsigned long)source));
                continue;
            }
            paths.append(path);
        }
    }
    // Sorts across all folders by whole path. This order settles ties in the lookups below, which
    // keep the first of equal candidates.
    std::stable_sort(paths.begin(), paths.end(),
                     [](const QString& a, const QString& b) { return KPManagedObjectModel::numericCompare(a, b) < 0; });
    return paths;
}

quint64 KDMappingModelManager::sourceVersionOfMappingModelAtPath(const QString& path)
{
    return KPMappingModel::sourceVersionOfMappingModelAtPath(path);
}

quint64 KDMappingModelManager::targetVersionOfMappingModelAtPath(const QString& path)
{
    return KPMappingModel::targetVersionOfMappingModelAtPath(path);
}

KDMappingModelWrapperRef KDMappingModelManager::mappingModelWithPath(const QString& path)
{
    // The lookups pass an empty path when nothing matched, which becomes their null result.
    if (path.isEmpty())
        return nullptr;
    // The reference points into the hash, so filling it stores the wrapper. A wrapper whose file
    // could not be read is kept too, and the file is not tried again on the next call.
    KDMappingModelWrapperRef& wrapper = mMappingModels[path];
    if (!wrapper)
        wrapper = KDMappingModelWrapper::initWithFileAtPath(path);
    return wrapper;
}

KDMappingModelWrapperRef KDMappingModelManager::furthestReachingMappingModelForVersion(quint64 version)
{
    QString kept;
    // Zero is below any scanned target, since each lies above its own source. With 3-4, 3-7 and
    // 4-9 listed, version 3 gives 3-7: only single files are compared, not chains such as 3-4 then
    // 4-9.
    quint64 keptTarget = 0;
    for (const QString& path : mMappingModelFilePaths) {
        if (sourceVersionOfMappingModelAtPath(path) != version)
            continue;
        const quint64 target = targetVersionOfMappingModelAtPath(path);
        if (target > keptTarget) {
            kept = path;
            keptTarget = target;
        }
    }
    return mappingModelWithPath(kept);
}

KDMappingModelWrapperRef KDMappingModelManager::anyMappingModelWithSourceVersionGreaterThan(quint64 version)
{
    QString kept;
    quint64 bound = quint64(std::numeric_limits<qint64>::max());
    for (const QString& path : mMappingModelFilePaths) {
        const quint64 source = sourceVersionOfMappingModelAtPath(path);
        // Each hit lowers the bound to its source: for version 4 with 6-7 and 9-12 listed, 6-7
        // wins. Targets are not compared, so of two files with the same source the first listed is
        // kept, even if the other reaches further.
        if (source > version && source < bound) {
            kept = path;
            bound = source;
        }
    }
    return mappingModelWithPath(kept);
}
