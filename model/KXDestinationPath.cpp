/*
 * Builds the path of a copy destination from its volume's mount path and a relative path that may
 * hold a wildcard pattern. The other path values start from absolutePath or relativePath: the
 * pattern is cut out, existsInFilesystem tests the result on disk, and isMissing joins that test
 * with the volume's offline flag. These values are computed at each call, not stored, and
 * key-value readers reach them through the table in valueForKey.
 */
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

QString KXDestinationPath::absolutePath() const
{
    const KXVolumeRef volume = volumeInfo();
    if (!volume)
        return QString();
    const QString mount = volume->mountPath();
    // Only a null mount path ends here; an empty one that is not null is still joined with the
    // relative path.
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
    // An unset offline flag counts as online.
    return !(volume && volume->isOffline().value_or(false));
}

bool KXDestinationPath::existsInFilesystem() const
{
    // The pattern is a placeholder, not a folder name on disk, so the test is made on the path
    // without it. A null path, as without a volume, counts as not existing.
    const QString path = absolutePathWithoutDefaultWildcards();
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool KXDestinationPath::isMissing() const
{
    const KXVolumeRef volume = volumeInfo();
    // While the volume is offline its files cannot be judged, so the destination is not called
    // missing. Without a volume this test is passed over, the path is null, and the answer is
    // true.
    if (volume && volume->isOffline().value_or(false))
        return false;
    return !existsInFilesystem();
}

QString KXDestinationPath::relativePathWithoutDefaultWildcards() const
{
    const QString path = relativePath();
    // A null path is handed back as null, which keeps "no path" apart from an empty one.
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
    // Cutting the pattern out leaves the slashes on both sides of it next to each other: "Media/"
    // + pattern + "/" becomes "Media//", which the replacement below turns into "Media/".
    result.remove(defaultWildcards());
    // QString::replace works left to right without rescanning: "///" becomes "//".
    result.replace(QStringLiteral("//"), QStringLiteral("/"));
    return result;
}

QVariant KXDestinationPath::valueForKey(const QString& key) const
{
    using Getter = std::function<QVariant(const KXDestinationPath&)>;
    // Built once, at the first call, and shared by all destinations; each getter therefore takes
    // the object as its argument instead of capturing it.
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
    // Both status keys depend on the offline flag, so observers are told to read them again when
    // the volume goes offline or comes back.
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
