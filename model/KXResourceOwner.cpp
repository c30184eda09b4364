/*
 * Derives display and lookup values of a library item from its resources, user info, hash infos
 * and versions. They are worked out on each call; valueForKey offers them by name through one
 * table, and a second table names what a key depends on. Flag, label, rating and comment live in
 * the user info, so without one the getters fall back to defaults and the setters do nothing.
 * Choosing the primary online resource tests the disk and uses lookups kept per thread. A
 * replaceable, mutex-guarded function supplies codec names for clips and is asked before the
 * file's MIME type.
 */
#include "model/KXResourceOwner.h"

#include "model/KXFileResource.h"
#include "model/KXHashInfo.h"
#include "model/KXLabelController.h"
#include "model/KXMetadata.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "model/KXArchiveResource.h"
#include "model/KXClipCodecName.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPKeyExtensions.h"
#include "platform/core/KPPathString.h"
#include "platform/store/predicates/KPSortDescriptor.h"

#include <QHash>
#include <QMimeDatabase>
#include <QVarLengthArray>
#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

KP_REGISTER_ABSTRACT_CLASS(KXResourceOwner, KDManagedObject);

namespace {
QVariantList kxOwnerVariants(const QList<KXVideoResourceRef>& resources);

// Oldest first, through the store's collection sort (equal dates by object ID).
QList<KXVideoResourceRef> kxOwnerResourcesOldestFirst(const QList<KXVideoResourceRef>& resources)
{
    // Nothing to order, so the boxing into variants and back is spared.
    if (resources.size() < 2)
        return resources;
    const QVariantList sorted = KPSortDescriptor::sortedArray(kxOwnerVariants(resources),
                                                              {KPSortDescriptor(QStringLiteral("creationDate"), true)});
    QList<KXVideoResourceRef> out;
    out.reserve(sorted.size());
    // The static cast relies on the input: the variants were made from video resources just above,
    // and sorting only reorders them.
    for (const QVariant& v : sorted)
        out.append(std::static_pointer_cast<KXVideoResource>(v.value<KPObjectRef>()));
    return out;
}

QVariantList kxOwnerVariants(const QList<KXVideoResourceRef>& resources)
{
    QVariantList out;
    out.reserve(resources.size());
    for (const KXVideoResourceRef& r : resources)
        out.append(QVariant::fromValue(KPObjectRef(r)));
    return out;
}

// The properties primaryOnlineResource reads, looked up once per thread and owner entity. The
// model is held while its entities are kept here, so that their addresses stay its own.
struct KXOwnerOnlineLookups
{
    std::shared_ptr<const KPObject> model;
    // Null until the first lookup is kept; compared by address afterwards.
    const KPEntityDescription* ownerEntity = nullptr;
    const KPRelationshipDescription* resources = nullptr;
    KXVideoResource::OnlineCheckKeys keys;
};

// The thread's lookups for the entity; perCall (looked up afresh) when its model is not shared.
KXOwnerOnlineLookups& kxOwnerOnlineLookupsFor(const KPEntityDescription* entity, KXOwnerOnlineLookups& perCall)
{
    thread_local KXOwnerOnlineLookups kept;
    // The null test matters: a fresh thread's ownerEntity is null too and would otherwise match a
    // null entity, returning lookups that were never filled.
    if (entity && kept.ownerEntity == entity)
        return kept;
    // The lock gives null when there is no entity, no model or no shared owner of the model.
    // Nothing could then keep the entity's address from being reused, so the result goes into
    // perCall.
    std::shared_ptr<const KPObject> model = entity && entity->managedObjectModel() ? entity->managedObjectModel()->weak_from_this().lock() : nullptr;
    KXOwnerOnlineLookups& lookups = model ? kept : perCall;
    // Starting from an empty value also drops the keys gathered for the previous entity. Just one
    // entity is kept per thread: owners of entities A, A, B cost two lookups, while A, B, A cost
    // three.
    lookups = KXOwnerOnlineLookups();
    lookups.model = std::move(model);
    lookups.ownerEntity = entity;
    lookups.resources = entity ? entity->relationshipNamed(QStringLiteral("resources")) : nullptr;
    return lookups;
}

QString kxOwnerHash(const QList<KXHashInfoRef>& infos, bool md5)
{
    if (infos.isEmpty())
        return QString();
    // The count alone decides: two infos give "<multiple>" even when their sums are equal.
    if (infos.size() > 1)
        return QStringLiteral("<multiple>");
    return md5 ? infos.first()->md5() : infos.first()->sha1();
}
} // namespace

QList<KXVideoResourceRef> KXResourceOwner::videoResources() const
{
    return kxCastObjects<KXVideoResource>(objectsForKey(QStringLiteral("resources")));
}

QList<KXArchiveResourceRef> KXResourceOwner::archiveResources() const
{
    return kxCastObjects<KXArchiveResource>(objectsForKey(QStringLiteral("resources")));
}

KXVideoResourceRef KXResourceOwner::primaryResource() const
{
    const QList<KXVideoResourceRef> all = videoResources();
    // Takes the first in relationship order, without looking at dates, volumes or the disk.
    return all.isEmpty() ? nullptr : all.first();
}

KXVideoResourceRef KXResourceOwner::primaryOnlineResource() const
{
    // The walk skips what is not on disk, so only the present ones are put in order.
    // All paths first, then the existence tests: the reads of one resource need not wait for
    // the file system's answer about the one before.
    KXOwnerOnlineLookups perCall;
    KXOwnerOnlineLookups& lookups = kxOwnerOnlineLookupsFor(entity(), perCall);
    const std::vector<KPManagedObjectRef>& members = toManyMembers(lookups.resources);
    KXVideoResource::OnlineCheckKeys& keys = lookups.keys;
    // Up to eight resources fit without a heap allocation. Each entry holds a strong reference, so
    // the resource stays alive while paths are read and tested.
    QVarLengthArray<std::pair<KXVideoResourceRef, QByteArray>, 8> checks;
    for (const KPManagedObjectRef& m : members)
        if (dynamic_cast<const KXVideoResource*>(m.get()))
            checks.emplace_back(std::static_pointer_cast<KXVideoResource>(m), QByteArray());
    // (Reading may fire faults, so the members are not walked while reading.)
    for (auto& [resource, path] : checks)
        path = resource->onlineCheckFilePath(keys);
    QList<KXVideoResourceRef> present;
    for (auto& [resource, path] : checks)
        if (KXVideoResource::itemExistsAtFilePath(path))
            present.append(std::move(resource));
    // The highest playback priority wins, and >= lets the later, newer one win a tie. With
    // priorities 0, 2, 2 from oldest to newest, the choice moves to each in turn and ends at the
    // third. A missing volume or priority counts as 0, and a negative priority is never chosen
    // because the comparison starts at 0.
    KXVideoResourceRef choice;
    qint64 choicePriority = 0;
    for (const KXVideoResourceRef& candidate : kxOwnerResourcesOldestFirst(present)) {
        KXVolumeRef volume = candidate->volume();
        const qint64 priority = volume ? volume->playbackPriority().value_or(0) : 0;
        if (priority >= choicePriority) {
            choice = candidate;
            choicePriority = priority;
        }
    }
    // Here a stored 0 differs from an unset priority. If the winner's volume has an explicit 0,
    // nothing is returned; if the volume is missing or its priority unset, the winner stands.
    // Since the winner has the highest priority, this applies only when no present resource is
    // above 0.
    if (choice) {
        KXVolumeRef volume = choice->volume();
        const std::optional<qint64> priority = volume ? volume->playbackPriority() : std::nullopt;
        if (priority && *priority == 0)
            return nullptr;
    }
    return choice;
}

KXVersionRef KXResourceOwner::originalVersion() const
{
    // The first version marked original wins, in the order versions() gives; null when none is
    // marked.
    for (const KXVersionRef& version : versions())
        if (version->isOriginal())
            return version;
    return nullptr;
}

QString KXResourceOwner::flagImageName() const
{
    KXUserInfoRef info = userInfo();
    // Without user info the item shows the image for an unset flag.
    return info ? info->flagImageName() : QStringLiteral("flagoff.png");
}

std::optional<KPColor> KXResourceOwner::labelColor() const
{
    KXUserInfoRef info = userInfo();
    return info ? info->labelColor() : std::nullopt;
}

QString KXResourceOwner::labelString() const
{
    KXUserInfoRef info = userInfo();
    // Index 0 of the shared label controller stands for the label of an item without user info.
    return info ? info->labelString() : KXLabelController::sharedController().labelValueAtIndex(0);
}

QString KXResourceOwner::ratingString() const
{
    KXUserInfoRef info = userInfo();
    // The fallback text is "Rating 0 of 5", built here because no user info exists to format it.
    return info ? info->ratingString() : kpFormat("Rating %i of 5", 0);
}

QString KXResourceOwner::fileType() const
{
    // Returns within the first pass: the first resource of whatever kind decides, and the others
    // are not looked at.
    for (const KXFileResourceRef& r : resources())
        return r->fileType();
    return QString();
}

QString KXResourceOwner::comment() const
{
    KXUserInfoRef info = userInfo();
    return info ? info->comment() : QString();
}

void KXResourceOwner::setComment(const QString& comment)
{
    // No user info is created here, so the comment is dropped when there is none. The setters for
    // flag, label and rating follow the same rule, and a caller that needs the value kept must
    // ensure the user info exists first.
    if (KXUserInfoRef info = userInfo())
        info->setComment(comment);
}

std::optional<bool> KXResourceOwner::flag() const
{
    KXUserInfoRef info = userInfo();
    return info ? info->flag() : std::nullopt;
}

void KXResourceOwner::setFlag(std::optional<bool> flag)
{
    if (KXUserInfoRef info = userInfo())
        info->setFlag(flag);
}

std::optional<qint64> KXResourceOwner::label() const
{
    KXUserInfoRef info = userInfo();
    return info ? info->label() : std::nullopt;
}

void KXResourceOwner::setLabel(std::optional<qint64> label)
{
    if (KXUserInfoRef info = userInfo())
        info->setLabel(label);
}

std::optional<qint64> KXResourceOwner::rating() const
{
    KXUserInfoRef info = userInfo();
    return info ? info->rating() : std::nullopt;
}

void KXResourceOwner::setRating(std::optional<qint64> rating)
{
    if (KXUserInfoRef info = userInfo())
        info->setRating(rating);
}

QString KXResourceOwner::MD5Sum() const
{
    return kxOwnerHash(hashInfos(), true);
}

QString KXResourceOwner::SHA1Sum() const
{
    return kxOwnerHash(hashInfos(), false);
}

quint64 KXResourceOwner::numberOfResources() const
{
    // Counts resources of every kind, whereas the missing, online and playable counts walk the
    // video resources only. With two video resources and one archive resource this is 3, but the
    // online count is at most 2.
    return quint64(objectsForKey(QStringLiteral("resources")).size());
}

quint64 KXResourceOwner::numberOfMissingResources() const
{
    quint64 count = 0;
    for (const KXVideoResourceRef& r : videoResources())
        count += r->isMissing() ? 1 : 0;
    return count;
}

qint64 KXResourceOwner::numberOfOnlineResources() const
{
    qint64 count = 0;
    // Online means not offline; isMissing() is a separate test, so this count and the missing
    // count need not add up to the number of video resources.
    for (const KXVideoResourceRef& r : videoResources())
        count += r->isOffline() ? 0 : 1;
    return count;
}

qint64 KXResourceOwner::numberOfPlayableResources() const
{
    qint64 count = 0;
    for (const KXVideoResourceRef& r : videoResources())
        count += r->isPlayable() ? 1 : 0;
    return count;
}

quint64 KXResourceOwner::numberOfArchiveResources() const
{
    return quint64(archiveResources().size());
}

QString KXResourceOwner::resourceInfoString() const
{
    const quint64 count = numberOfResources();
    // Only 1 takes the singular; an item without resources reads "0 file resources".
    if (count == 1)
        return QStringLiteral("1 file resource");
    return QStringLiteral("%1 file resources").arg(count);
}

QString KXResourceOwner::resourcesSummary() const
{
    // Collects each non-empty volume label once, in resource order. Three video resources on
    // volumes labelled A, B and A give "3 file resources (A, B)"; without a label the count stands
    // alone. The count includes archive resources, though their volumes are not listed.
    QStringList labels;
    for (const KXVideoResourceRef& r : videoResources()) {
        KXVolumeRef volume = r->volume();
        const QString label = volume ? volume->label() : QString();
        if (!label.isEmpty() && !labels.contains(label))
            labels.append(label);
    }
    const QString joined = labels.join(QStringLiteral(", "));
    if (joined.isEmpty())
        return resourceInfoString();
    return kpFormat("%@ (%@)", resourceInfoString(), joined);
}

QList<KXVolumeRef> KXResourceOwner::volumes() const
{
    QList<KXVolumeRef> out;
    // Resources without a volume are skipped, and a volume shared by several resources is listed
    // once, at its first appearance.
    for (const KXVideoResourceRef& r : videoResources())
        if (KXVolumeRef volume = r->volume(); volume && !out.contains(volume))
            out.append(volume);
    return out;
}

QString KXResourceOwner::volumesString() const
{
    QString out(QLatin1String(""));
    bool first = true;
    // Repeats are removed by volume and not by label, so two different volumes both labelled A
    // give "A, A", where resourcesSummary would name A once.
    for (const KXVolumeRef& volume : volumes()) {
        out += first ? volume->label() : kpFormat(", %@", volume->label());
        first = false;
    }
    return out;
}

QString KXResourceOwner::codecName() const
{
    // For a clip the installed function has the first word, and any string it returns is final,
    // even an empty one. Only nullopt, from the function or because none is installed, leads on to
    // the file's MIME type.
    if (const auto* clip = dynamic_cast<const KXVideoClip*>(this))
        if (std::optional<QString> name = KXClipCodecName::codecNameOfClip(*clip))
            return *name;
    KXVideoResourceRef resource = primaryOnlineResource();
    // The MIME lookup needs a single file that is present, so it is not tried for a sequence or
    // when no online resource was chosen.
    if (!resource || resource->isSequence())
        return QString(QLatin1String(""));
    const QString path = resource->absoluteFilePath();
    if (path.isEmpty())
        return QString(QLatin1String(""));
    // One database serves every call, so it is constructed only on first use.
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(path);
    // The default type is what Qt reports for content it does not recognise, so its description
    // would say nothing about the codec.
    if (!type.isValid() || type.isDefault())
        return QString(QLatin1String(""));
    return type.comment().isNull() ? QString(QLatin1String("")) : type.comment();
}

QString KXResourceOwner::fileTypeAndCodec() const
{
    const QString type = fileType();
    // A null type means there is no resource to take it from, or that resource has none; the codec
    // name then stands without parentheses.
    if (type.isNull())
        return codecName();
    return kpFormat("%@ (%@)", type, codecName());
}

QString KXResourceOwner::sourceRelativeFolderStructure() const
{
    const QList<KXVideoResourceRef> all = videoResources();
    // The first resource with a scan path settles the result, as the loop either returns or breaks
    // there; resources without one are passed over.
    for (const KXVideoResourceRef& r : all) {
        const QString scan = r->relativeScanPath();
        if (scan.isNull())
            continue;
        const QString folder = kpStringByDeletingLastPathComponent(r->relativePath());
        // Comparing whole components keeps a scan path ending in "Day1" from matching a folder
        // "Day10", as a plain prefix test would.
        const QStringList folderParts = kpPathComponents(folder);
        const QStringList scanParts = kpPathComponents(scan);
        // The length test comes first so that folderParts.at(i) stays in range when the scan path
        // is the longer one.
        bool leads = scanParts.size() <= folderParts.size();
        for (qsizetype i = 0; leads && i < scanParts.size(); ++i)
            leads = scanParts.at(i) == folderParts.at(i);
        if (!leads)
            break; // a scan path that does not lead its folder: the fallback below
        // Drops the scanned part and keeps the folders below it. For the path
        // "Shoot/Day1/CamA/clip.mov" scanned at "Shoot/Day1", three folder parts less two leave
        // "CamA"; a file directly in the scanned folder leaves nothing.
        return folderParts.mid(scanParts.size()).join(QLatin1Char('/'));
    }
    // Reached when no resource has a scan path or the first one found does not lead its folder.
    // The oldest video resource then gives its volume-relative path, and an owner without video
    // resources gives a null string.
    const QList<KXVideoResourceRef> sorted = kxOwnerResourcesOldestFirst(all);
    return sorted.isEmpty() ? QString() : sorted.first()->volumeRelativePath();
}

QVariant KXResourceOwner::valueForKey(const QString& key) const
{
    // Built once, on first use, and only read afterwards. The lambdas capture nothing and receive
    // the owner as an argument, so one table serves all owners. It is searched before the entity's
    // properties, so an entry here hides a stored property of the same name.
    static const QHash<QString, std::function<QVariant(const KXResourceOwner&)>> derived = {
        {QStringLiteral("videoResources"),
         [](const KXResourceOwner& o) { return QVariant::fromValue(kxManagedObjects(o.videoResources())); }},
        {QStringLiteral("archiveResources"),
         [](const KXResourceOwner& o) { return QVariant::fromValue(kxManagedObjects(o.archiveResources())); }},
        {QStringLiteral("primaryResource"),
         [](const KXResourceOwner& o) {
             KXVideoResourceRef r = o.primaryResource();
             // A null reference becomes an invalid QVariant rather than a variant holding a null
             // object, so callers can test isValid(). The other object entries do the same.
             return r ? QVariant::fromValue(KPObjectRef(r)) : QVariant();
         }},
        {QStringLiteral("primaryOnlineResource"),
         [](const KXResourceOwner& o) {
             KXVideoResourceRef r = o.primaryOnlineResource();
             return r ? QVariant::fromValue(KPObjectRef(r)) : QVariant();
         }},
        {QStringLiteral("originalVersion"),
         [](const KXResourceOwner& o) {
             KXVersionRef v = o.originalVersion();
             return v ? QVariant::fromValue(KPObjectRef(v)) : QVariant();
         }},
        {QStringLiteral("flagImageName"), [](const KXResourceOwner& o) { return QVariant(o.flagImageName()); }},
        {QStringLiteral("labelColor"),
         [](const KXResourceOwner& o) {
             const std::optional<KPColor> c = o.labelColor();
             return c ? QVariant::fromValue(*c) : QVariant();
         }},
        {QStringLiteral("labelString"), [](const KXResourceOwner& o) { return QVariant(o.labelString()); }},
        {QStringLiteral("ratingString"), [](const KXResourceOwner& o) { return QVariant(o.ratingString()); }},
        {QStringLiteral("fileType"), [](const KXResourceOwner& o) { return QVariant(o.fileType()); }},
        {QStringLiteral("comment"), [](const KXResourceOwner& o) { return QVariant(o.comment()); }},
        {QStringLiteral("flag"), [](const KXResourceOwner& o) { return kxVariantFromOptional(o.flag()); }},
        {QStringLiteral("label"), [](const KXResourceOwner& o) { return kxVariantFromOptional(o.label()); }},
        {QStringLiteral("rating"), [](const KXResourceOwner& o) { return kxVariantFromOptional(o.rating()); }},
        {QStringLiteral("MD5Sum"), [](const KXResourceOwner& o) { return QVariant(o.MD5Sum()); }},
        {QStringLiteral("SHA1Sum"), [](const KXResourceOwner& o) { return QVariant(o.SHA1Sum()); }},
        {QStringLiteral("numberOfResources"), [](const KXResourceOwner& o) { return QVariant(o.numberOfResources()); }},
        {QStringLiteral("numberOfMissingResources"),
         [](const KXResourceOwner& o) { return QVariant(o.numberOfMissingResources()); }},
        {QStringLiteral("numberOfOnlineResources"),
         [](const KXResourceOwner& o) { return QVariant(o.numberOfOnlineResources()); }},
        {QStringLiteral("numberOfPlayableResources"),
         [](const KXResourceOwner& o) { return QVariant(o.numberOfPlayableResources()); }},
        {QStringLiteral("numberOfArchiveResources"),
         [](const KXResourceOwner& o) { return QVariant(o.numberOfArchiveResources()); }},
        {QStringLiteral("resourceInfoString"), [](const KXResourceOwner& o) { return QVariant(o.resourceInfoString()); }},
        {QStringLiteral("resourcesSummary"), [](const KXResourceOwner& o) { return QVariant(o.resourcesSummary()); }},
        {QStringLiteral("volumes"), [](const KXResourceOwner& o) { return QVariant::fromValue(kxManagedObjects(o.volumes())); }},
        {QStringLiteral("volumesString"), [](const KXResourceOwner& o) { return QVariant(o.volumesString()); }},
        {QStringLiteral("codecName"), [](const KXResourceOwner& o) { return QVariant(o.codecName()); }},
        {QStringLiteral("fileTypeAndCodec"), [](const KXResourceOwner& o) { return QVariant(o.fileTypeAndCodec()); }},
        {QStringLiteral("sourceRelativeFolderStructure"),
         [](const KXResourceOwner& o) { return QVariant(o.sourceRelativeFolderStructure()); }},
    };
    const auto it = derived.constFind(key);
    if (it != derived.constEnd())
        return it.value()(*this);
    // An unknown key is kept from the base class only when the entity is known, has no such
    // property and no value is stored under the key. If any of these fails, the base class
    // answers.
    if (entity() && !entity()->propertyNamed(key) && !hasStoredKey(key)) {
        // An undefined key answers nothing, unless a higher library added it.
        QVariant extended;
        KPKeyExtensions::valueForKey(*this, key, extended);
        return extended;
    }
    return KDManagedObject::valueForKey(key);
}

QStringList KXResourceOwner::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // Dependencies may chain: primaryResource names videoResources, which in turn names resources.
    // The user info entries use key paths, so they cover a change within the user info as well as
    // its replacement. A key not listed here is left to the base class.
    static const QHash<QString, QStringList> affecting = {
        {QStringLiteral("videoResources"), {QStringLiteral("resources")}},
        {QStringLiteral("archiveResources"), {QStringLiteral("resources")}},
        {QStringLiteral("primaryResource"), {QStringLiteral("videoResources")}},
        {QStringLiteral("comment"), {QStringLiteral("userInfo.comment")}},
        {QStringLiteral("flag"), {QStringLiteral("userInfo.flag")}},
        {QStringLiteral("label"), {QStringLiteral("userInfo.label")}},
        {QStringLiteral("rating"), {QStringLiteral("userInfo.rating")}},
        {QStringLiteral("flagImageName"), {QStringLiteral("userInfo.flag")}},
        {QStringLiteral("labelColor"), {QStringLiteral("userInfo.labelColor")}},
        {QStringLiteral("labelString"), {QStringLiteral("userInfo.labelString")}},
        {QStringLiteral("ratingString"), {QStringLiteral("userInfo.ratingString")}},
        {QStringLiteral("MD5Sum"), {QStringLiteral("hashInfos")}},
        {QStringLiteral("SHA1Sum"), {QStringLiteral("hashInfos")}},
        {QStringLiteral("numberOfResources"), {QStringLiteral("resources")}},
        {QStringLiteral("numberOfMissingResources"), {QStringLiteral("resources")}},
        {QStringLiteral("numberOfOnlineResources"), {QStringLiteral("resources")}},
        {QStringLiteral("numberOfPlayableResources"), {QStringLiteral("resources")}},
        {QStringLiteral("numberOfArchiveResources"), {QStringLiteral("resources")}},
        {QStringLiteral("resourceInfoString"), {QStringLiteral("resources")}},
        {QStringLiteral("resourcesSummary"), {QStringLiteral("resources")}},
    };
    const auto it = affecting.constFind(key);
    if (it != affecting.constEnd())
        return it.value();
    return KDManagedObject::keyPathsForValuesAffectingValueForKey(key);
}

// KXClipCodecName
namespace {

// As function-local statics, the mutex and the function below are created on first use, so
// setFunction can be called while other static objects are still being initialised.
std::mutex& kxClipCodecNameMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Returns a bare reference without locking; callers must hold kxClipCodecNameMutex().
KXClipCodecName::Function& kxClipCodecNameFunction()
{
    static KXClipCodecName::Function function;
    return function;
}

} // namespace

namespace KXClipCodecName {

void setFunction(Function function)
{
    std::lock_guard<std::mutex> lock(kxClipCodecNameMutex());
    // Replaces the earlier function. Passing an empty one removes it, after which codecNameOfClip
    // answers nullopt and codecName falls back to the MIME type.
    kxClipCodecNameFunction() = std::move(function);
}

std::optional<QString> codecNameOfClip(const KXVideoClip& clip)
{
    Function function;
    {
        // A copy: the function runs outside the lock, so it may itself ask the model.
        std::lock_guard<std::mutex> lock(kxClipCodecNameMutex());
        function = kxClipCodecNameFunction();
    }
    // Calling an empty std::function would throw, so the case where none is installed is answered
    // here.
    if (!function)
        return std::nullopt;
    return function(clip);
}

} // namespace KXClipCodecName
