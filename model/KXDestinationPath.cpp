#include "model/KXDestinationPath.h"

#include "model/KXCopyTask.h"
#include "model/KXProjectInfo.h"
#include "model/KXVolume.h"
#include "platform/core/KPAttributedString.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPPathString.h"

#include <QFileInfo>
#include <QHash>
#include <functional>

KP_REGISTER_CLASS(KXDestinationPath, KDManagedObject);

QString KXDestinationPath::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXDestinationPath::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXDestinationPath::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXDestinationPath::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QString KXDestinationPath::relativePath() const
{
    const QVariant v = valueForKey(QStringLiteral("relativePath"));
    return v.toString();
}

void KXDestinationPath::setRelativePath(const QString& value)
{
    setValueForKey(value, QStringLiteral("relativePath"));
}

QVariant KXDestinationPath::attributedRelativePath() const
{
    const QVariant v = valueForKey(QStringLiteral("attributedRelativePath"));
    return v;
}

void KXDestinationPath::setAttributedRelativePath(const QVariant& value)
{
    setValueForKey(value, QStringLiteral("attributedRelativePath"));
}

std::optional<bool> KXDestinationPath::enabled() const
{
    const QVariant v = valueForKey(QStringLiteral("enabled"));
    return kxOptionalBool(v);
}

void KXDestinationPath::setEnabled(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("enabled"));
}

std::optional<bool> KXDestinationPath::containsNullPlaceholder() const
{
    const QVariant v = valueForKey(QStringLiteral("containsNullPlaceholder"));
    return kxOptionalBool(v);
}

void KXDestinationPath::setContainsNullPlaceholder(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("containsNullPlaceholder"));
}

KXProjectInfoRef KXDestinationPath::offloadProjectInfo() const
{
    return std::dynamic_pointer_cast<KXProjectInfo>(objectForKey(QStringLiteral("offloadProjectInfo")));
}

void KXDestinationPath::setOffloadProjectInfo(const KXProjectInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("offloadProjectInfo"));
}

KXProjectInfoRef KXDestinationPath::ingestProjectInfo() const
{
    return std::dynamic_pointer_cast<KXProjectInfo>(objectForKey(QStringLiteral("ingestProjectInfo")));
}

void KXDestinationPath::setIngestProjectInfo(const KXProjectInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("ingestProjectInfo"));
}

KXProjectInfoRef KXDestinationPath::offloadSourceProjectInfo() const
{
    return std::dynamic_pointer_cast<KXProjectInfo>(objectForKey(QStringLiteral("offloadSourceProjectInfo")));
}

void KXDestinationPath::setOffloadSourceProjectInfo(const KXProjectInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("offloadSourceProjectInfo"));
}

KXVolumeRef KXDestinationPath::volumeInfo() const
{
    return std::dynamic_pointer_cast<KXVolume>(objectForKey(QStringLiteral("volumeInfo")));
}

void KXDestinationPath::setVolumeInfo(const KXVolumeRef& value)
{
    setObjectForKey(value, QStringLiteral("volumeInfo"));
}

KXDestinationPathRef KXDestinationPath::originPath() const
{
    return std::dynamic_pointer_cast<KXDestinationPath>(objectForKey(QStringLiteral("originPath")));
}

void KXDestinationPath::setOriginPath(const KXDestinationPathRef& value)
{
    setObjectForKey(value, QStringLiteral("originPath"));
}

QList<KXDestinationPathRef> KXDestinationPath::derivedPaths() const
{
    return kxCastObjects<KXDestinationPath>(objectsForKey(QStringLiteral("derivedPaths")));
}

void KXDestinationPath::setDerivedPaths(const QList<KXDestinationPathRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("derivedPaths"));
}

void KXDestinationPath::addDerivedPathsObject(const KXDestinationPathRef& value)
{
    addObjectForKey(value, QStringLiteral("derivedPaths"));
}

void KXDestinationPath::removeDerivedPathsObject(const KXDestinationPathRef& value)
{
    removeObjectForKey(value, QStringLiteral("derivedPaths"));
}

void KXDestinationPath::addDerivedPaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        addObjectForKey(value, QStringLiteral("derivedPaths"));
}

void KXDestinationPath::removeDerivedPaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        removeObjectForKey(value, QStringLiteral("derivedPaths"));
}

QList<KXCopyTaskRef> KXDestinationPath::usedByCopyTasks() const
{
    return kxCastObjects<KXCopyTask>(objectsForKey(QStringLiteral("usedByCopyTasks")));
}

void KXDestinationPath::setUsedByCopyTasks(const QList<KXCopyTaskRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("usedByCopyTasks"));
}

void KXDestinationPath::addUsedByCopyTasksObject(const KXCopyTaskRef& value)
{
    addObjectForKey(value, QStringLiteral("usedByCopyTasks"));
}

void KXDestinationPath::removeUsedByCopyTasksObject(const KXCopyTaskRef& value)
{
    removeObjectForKey(value, QStringLiteral("usedByCopyTasks"));
}

void KXDestinationPath::addUsedByCopyTasks(const QList<KXCopyTaskRef>& values)
{
    for (const KXCopyTaskRef& value : values)
        addObjectForKey(value, QStringLiteral("usedByCopyTasks"));
}

void KXDestinationPath::removeUsedByCopyTasks(const QList<KXCopyTaskRef>& values)
{
    for (const KXCopyTaskRef& value : values)
        removeObjectForKey(value, QStringLiteral("usedByCopyTasks"));
}

QList<KXCopyTaskRef> KXDestinationPath::resolvedByCopyTasks() const
{
    return kxCastObjects<KXCopyTask>(objectsForKey(QStringLiteral("resolvedByCopyTasks")));
}

void KXDestinationPath::setResolvedByCopyTasks(const QList<KXCopyTaskRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("resolvedByCopyTasks"));
}

void KXDestinationPath::addResolvedByCopyTasksObject(const KXCopyTaskRef& value)
{
    addObjectForKey(value, QStringLiteral("resolvedByCopyTasks"));
}

void KXDestinationPath::removeResolvedByCopyTasksObject(const KXCopyTaskRef& value)
{
    removeObjectForKey(value, QStringLiteral("resolvedByCopyTasks"));
}

void KXDestinationPath::addResolvedByCopyTasks(const QList<KXCopyTaskRef>& values)
{
    for (const KXCopyTaskRef& value : values)
        addObjectForKey(value, QStringLiteral("resolvedByCopyTasks"));
}

void KXDestinationPath::removeResolvedByCopyTasks(const QList<KXCopyTaskRef>& values)
{
    for (const KXCopyTaskRef& value : values)
        removeObjectForKey(value, QStringLiteral("resolvedByCopyTasks"));
}

QString KXDestinationPath::absolutePath() const
{
    const KXVolumeRef volume = volumeInfo();
    if (!volume)
        return QString();
    const QString mount = volume->mountPath();
    if (mount.isNull())
        return QString();
    return kpStringByAppendingPathComponent(mount, relativePath());
}

QString KXDestinationPath::volumeName() const
{
    const KXVolumeRef volume = volumeInfo();
    return volume ? volume->label() : QString();
}

bool KXDestinationPath::isOnline() const
{
    const KXVolumeRef volume = volumeInfo();
    return !(volume && volume->isOffline().value_or(false));
}

bool KXDestinationPath::existsInFilesystem() const
{
    const QString path = absolutePathWithoutDefaultWildcards();
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool KXDestinationPath::isMissing() const
{
    const KXVolumeRef volume = volumeInfo();
    if (volume && volume->isOffline().value_or(false))
        return false;
    return !existsInFilesystem();
}

QString KXDestinationPath::relativePathWithoutDefaultWildcards() const
{
    const QString path = relativePath();
    return path.isNull() ? path : stringByRemovingDefaultWildcards(path);
}

QString KXDestinationPath::absolutePathWithoutDefaultWildcards() const
{
    const QString path = absolutePath();
    return path.isNull() ? path : stringByRemovingDefaultWildcards(path);
}

QString KXDestinationPath::defaultWildcards()
{
    return QStringLiteral("$sourceFolderName%u%$/$sourceFolderStructure$");
}

QString KXDestinationPath::defaultWildcardPathForRelativePath(const QString& relativePath)
{
    return kpStringByAppendingPathComponent(relativePath, defaultWildcards()) + QLatin1Char('/');
}

KPAttributedString KXDestinationPath::defaultAttributedPathForRelativePath(const QString& relativePath)
{
    static const QString kFont = QStringLiteral("LucidaGrande");
    KPAttributedString text = KPAttributedString::withFont(relativePath, kFont, 12);
    text.append(KPAttributedString::withFont(QStringLiteral("   (Preserving Folder Structure)"), kFont, 10));
    return text;
}

QString KXDestinationPath::stringByRemovingDefaultWildcards(const QString& path)
{
    QString result = path;
    result.remove(defaultWildcards());
    // QString::replace works left to right without rescanning: "///" becomes "//".
    result.replace(QStringLiteral("//"), QStringLiteral("/"));
    return result;
}

QVariant KXDestinationPath::valueForKey(const QString& key) const
{
    using Getter = std::function<QVariant(const KXDestinationPath&)>;
    static const QHash<QString, Getter> derived = {
        {QStringLiteral("absolutePath"), [](const KXDestinationPath& p) { return QVariant(p.absolutePath()); }},
        {QStringLiteral("volumeName"), [](const KXDestinationPath& p) { return QVariant(p.volumeName()); }},
        {QStringLiteral("isOnline"), [](const KXDestinationPath& p) { return QVariant(p.isOnline()); }},
        {QStringLiteral("existsInFilesystem"), [](const KXDestinationPath& p) { return QVariant(p.existsInFilesystem()); }},
        {QStringLiteral("isOnlineAndNotMissing"), [](const KXDestinationPath& p) { return QVariant(p.isOnlineAndNotMissing()); }},
        {QStringLiteral("isMissing"), [](const KXDestinationPath& p) { return QVariant(p.isMissing()); }},
        {QStringLiteral("relativePathWithoutDefaultWildcards"),
         [](const KXDestinationPath& p) { return QVariant(p.relativePathWithoutDefaultWildcards()); }},
        {QStringLiteral("absolutePathWithoutDefaultWildcards"),
         [](const KXDestinationPath& p) { return QVariant(p.absolutePathWithoutDefaultWildcards()); }},
    };
    const auto it = derived.constFind(key);
    if (it != derived.constEnd())
        return it.value()(*this);
    return KDManagedObject::valueForKey(key);
}

QStringList KXDestinationPath::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    static const QHash<QString, QStringList> affecting = {
        {QStringLiteral("isOnlineAndNotMissing"), {QStringLiteral("volumeInfo.isOffline")}},
        {QStringLiteral("isMissing"), {QStringLiteral("volumeInfo.isOffline")}},
        {QStringLiteral("relativePathWithoutDefaultWildcards"), {QStringLiteral("relativePath")}},
        {QStringLiteral("absolutePathWithoutDefaultWildcards"), {QStringLiteral("absolutePath")}},
    };
    const auto it = affecting.constFind(key);
    if (it != affecting.constEnd())
        return it.value();
    return KDManagedObject::keyPathsForValuesAffectingValueForKey(key);
}
