/*
 * Turns a resource's stored type, relative path and volume into file system paths, frame numbering
 * and an availability state. The resource type steers nearly everything: a sequence is read
 * through the KUFileSequence built from relativePath, a single file through relativePath itself,
 * and absolute() then puts the volume's mount path in front. Existence is tested on disk at the
 * moment of asking, while onlineCheckFilePath() keeps the encoded path of a single file so that
 * long walks over resources need not build it again. valueForKey() offers the same answers by name
 * to key-value readers.
 */
#include "model/KXVideoResource.h"

#include "model/KXCopyTask.h"
#include "model/KXVerifyTask.h"
#include "model/KXVolume.h"
#include "logging/KULogger.h"
#include "model/KXModelLog.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPPathString.h"
#include "utilities/files/KUFileSequence.h"

#include <QFile>
#include <QHash>
#include <QMetaType>
#include <atomic>
#include <functional>
#include <sys/stat.h>

namespace {
// Shared by all resources of the process. Relaxed adds are enough because the number stands alone
// and no other data is published through it.
std::atomic<quint64> kxVideoResourceExistenceChecks{0};

// Something (a file, a folder, a link, also a dangling one) is at the encoded path.
bool kxVideoResourceItemExistsAtFilePath(const QByteArray& path)
{
    if (path.isEmpty())
        return false;
    // Counted after the empty test, so the number equals the lstat calls made: an empty path adds
    // nothing.
    kxVideoResourceExistenceChecks.fetch_add(1, std::memory_order_relaxed);
    struct stat st;
    // Any failure of lstat reads as absent, also one caused by a folder on the way that may not be
    // searched.
    return ::lstat(path.constData(), &st) == 0;
}

bool kxVideoResourceItemExists(const QString& path)
{
    return !path.isEmpty() && kxVideoResourceItemExistsAtFilePath(QFile::encodeName(path));
}

// A stored text without a copy; another value is converted into the scratch string.
const QString& kxVideoResourceStoredText(const QVariant& value, QString& scratch)
{
    // The result points into the variant or into scratch, so it holds only while the caller keeps
    // both alive and unchanged. A null variant ends as an empty text in scratch.
    if (value.metaType() == QMetaType::fromType<QString>())
        return *static_cast<const QString*>(value.constData());
    scratch = value.toString();
    return scratch;
}

// The joined path, with a trailing "/" of the joined part kept.
QString kxVideoResourceJoinKeepingSlash(const QString& mount, const QString& relative)
{
    // With mount "/Volumes/A" and relative "scan/" the result ends as "/Volumes/A/scan/", whether
    // or not the join itself drops the slash. Without it a folder prefix would read like the start
    // of a file name.
    QString joined = kpStringByAppendingPathComponent(mount, relative);
    if (relative.endsWith(QLatin1Char('/')) && !joined.endsWith(QLatin1Char('/')))
        joined += QLatin1Char('/');
    return joined;
}
} // namespace

KP_REGISTER_CLASS(KXVideoResource, KXFileResource);

quint64 KXVideoResource::existenceCheckCount()
{
    return kxVideoResourceExistenceChecks.load();
}

bool KXVideoResource::isSequence() const
{
    // Any other value than 0 is handled as a single file.
    return resourceType().value_or(0) == 0;
}

std::shared_ptr<KUFileSequence> KXVideoResource::fileSequence() const
{
    // Only a sequence that could be built is kept. With an empty path or a failed build the member
    // stays null and the next call tries again.
    if (!mFileSequence) {
        const QString path = relativePath();
        if (!path.isEmpty())
            mFileSequence = KUFileSequence::sequenceWithIdentifier(path);
    }
    return mFileSequence;
}

void KXVideoResource::setFileSequence(const std::shared_ptr<KUFileSequence>& sequence)
{
    // Passing null drops the kept sequence, so the next fileSequence() builds one from the
    // relativePath of that time.
    mFileSequence = sequence;
}

QString KXVideoResource::absolute(const QString& relative) const
{
    KXVolumeRef v = volume();
    // Without a volume the mount is an empty string, so the result rests on the relative path
    // alone.
    return kpStringByAppendingPathComponent(v ? v->mountPath() : QString(), relative);
}

QString KXVideoResource::fileName() const
{
    // The folders go first and the extension second, so a dot in a folder name cannot be taken for
    // the start of an extension: "day.1/take.mov" gives "take".
    return kpStringByDeletingPathExtension(kpLastPathComponent(relativePath()));
}

QString KXVideoResource::absolutePath() const
{
    // Works for both kinds without an error entry. For a sequence the result names the run as
    // stored in relativePath, not one of its frames.
    return absolute(relativePath());
}

QString KXVideoResource::absoluteFilePath() const
{
    if (isSequence()) {
        KU_LOG_ERROR(KXModelLogModule, QStringLiteral("filePath called on sequence resource"));
        return QString();
    }
    return absolute(relativePath());
}

QString KXVideoResource::absoluteFilePathAtIndex(qint64 index) const
{
    if (!isSequence()) {
        KU_LOG_ERROR(KXModelLogModule, QStringLiteral("filePathAtIndex: called on movie resource"));
        return QString();
    }
    std::shared_ptr<KUFileSequence> sequence = fileSequence();
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one.
    if (!sequence || index < 0)
        return QString();
    // The index counts from the first frame and is not the number in the file name: in a run that
    // starts at 1001, index 0 asks for frame 1001.
    const std::optional<QString> frame = sequence->filePathForRelativeFrameNumber(quint64(index));
    return frame ? absolute(*frame) : QString();
}

QString KXVideoResource::absoluteFilePathWithInPoint(qint64 inPoint, qint64 outPoint) const
{
    if (!isSequence()) {
        KU_LOG_ERROR(KXModelLogModule, QStringLiteral("filePathWithInPoint:outPoint: called on movie resource"));
        return QString();
    }
    std::shared_ptr<KUFileSequence> sequence = fileSequence();
    if (!sequence || inPoint < 0 || outPoint < 0)
        return QString();
    // The result is an identifier for the part between the two points, not the path of one file.
    return absolute(sequence->identifierWithInPoint(quint64(inPoint), quint64(outPoint)));
}

QList<QUrl> KXVideoResource::allFilePathURLs() const
{
    QList<QUrl> urls;
    if (!isSequence()) {
        const QString path = absoluteFilePath();
        if (!path.isEmpty())
            urls.append(QUrl::fromLocalFile(path));
        return urls;
    }
    std::shared_ptr<KUFileSequence> sequence = fileSequence();
    if (!sequence)
        return urls;
    // Frames for which the sequence gives no path are left out, so the list can be shorter than
    // numberOfFiles() and a position in it need not be the frame index. The disk is not asked.
    for (quint64 i = 0; i < sequence->numberOfFiles(); ++i)
        if (const std::optional<QString> frame = sequence->filePathForRelativeFrameNumber(i))
            urls.append(QUrl::fromLocalFile(absolute(*frame)));
    return urls;
}

QString KXVideoResource::identifier() const
{
    // A sequence that cannot be built falls through to relativePath, so there is still a text to
    // show or compare.
    if (isSequence())
        if (std::shared_ptr<KUFileSequence> sequence = fileSequence())
            return sequence->identifier();
    return relativePath();
}

QString KXVideoResource::absoluteIdentifier() const
{
    KXVolumeRef v = volume();
    return kxVideoResourceJoinKeepingSlash(v ? v->mountPath() : QString(), identifier());
}

QString KXVideoResource::shortIdentifier() const
{
    return kpLastPathComponent(identifier());
}

QString KXVideoResource::volumeRelativePath() const
{
    return kpStringByDeletingLastPathComponent(identifier());
}

QString KXVideoResource::mediaIdentifier() const
{
    // The folder serves as the media's identity, so resources in the same relative folder share
    // it, also when they lie on different volumes.
    return volumeRelativePath();
}

qint64 KXVideoResource::numberOfFiles() const
{
    // One file is reported whether or not it is on disk. A sequence that cannot be built reports
    // 0, which existsInFilesystem() takes as not there.
    if (!isSequence())
        return 1;
    std::shared_ptr<KUFileSequence> sequence = fileSequence();
    return sequence ? qint64(sequence->numberOfFiles()) : 0;
}

qint64 KXVideoResource::numberOfDigits() const
{
    std::shared_ptr<KUFileSequence> sequence = isSequence() ? fileSequence() : nullptr;
    return sequence ? qint64(sequence->padding()) : 0;
}

qint64 KXVideoResource::startFrame() const
{
    std::shared_ptr<KUFileSequence> sequence = isSequence() ? fileSequence() : nullptr;
    // A 0 also stands for a single file or a sequence that cannot be built, so ask isSequence()
    // before reading it as a frame number.
    return sequence ? qint64(sequence->startFrame()) : 0;
}

qint64 KXVideoResource::endFrameInclusive() const
{
    std::shared_ptr<KUFileSequence> sequence = isSequence() ? fileSequence() : nullptr;
    // This is the last frame itself: a run from 10 to 19 answers 19, not 20.
    return sequence ? qint64(sequence->endFrameInclusive()) : 0;
}

QString KXVideoResource::prefix() const
{
    std::shared_ptr<KUFileSequence> sequence = isSequence() ? fileSequence() : nullptr;
    return sequence ? sequence->prefix() : QString();
}

QString KXVideoResource::postfix() const
{
    std::shared_ptr<KUFileSequence> sequence = isSequence() ? fileSequence() : nullptr;
    return sequence ? sequence->postfix() : QString();
}

QString KXVideoResource::absolutePrefix() const
{
    KXVolumeRef v = volume();
    return kxVideoResourceJoinKeepingSlash(v ? v->mountPath() : QString(), prefix());
}

QString KXVideoResource::shortPrefix() const
{
    const QString p = prefix();
    // A prefix that ends in "/" means the file names have no text before the number. "scan/"
    // therefore gives "" instead of the folder's name, while "scan/shot_" gives "shot_".
    if (p.isEmpty() || p.endsWith(QLatin1Char('/')))
        return QString(QLatin1String(""));
    return kpLastPathComponent(p);
}

QString KXVideoResource::label() const
{
    KXVolumeRef v = volume();
    return v ? v->label() : QString();
}

bool KXVideoResource::isOffline() const
{
    KXVolumeRef v = volume();
    // No volume, or a volume whose flag is unset, counts as online.
    return v ? v->isOffline().value_or(false) : false;
}

QString KXVideoResource::onlineOfflineString() const
{
    KXVolumeRef v = volume();
    const bool offline = isOffline();
    // The offline flag is asked first, so the disk is touched only for volumes held to be online.
    // The volume words the text when there is one; without a volume the answer is "Online" or
    // "Missing".
    if (offline || existsInFilesystem())
        return v ? v->onlineOfflineString() : (offline ? QStringLiteral("Offline") : QStringLiteral("Online"));
    return QStringLiteral("Missing");
}

bool KXVideoResource::existsInFilesystem() const
{
    if (!isSequence())
        return kxVideoResourceItemExists(absolute(relativePath()));
    const qint64 count = numberOfFiles();
    if (count <= 0)
        return false;
    // Two tests are enough for any length: with 100 files, the indexes 0 and 99. Frames between
    // them are not looked at, and a sequence of one frame has the same file tested twice.
    return kxVideoResourceItemExists(absoluteFilePathAtIndex(0)) && kxVideoResourceItemExists(absoluteFilePathAtIndex(count - 1));
}

bool KXVideoResource::isOnlineAndNotMissing() const
{
    // Fresh keys mean the properties may be looked up for this one call. A loop over many
    // resources should call onlineCheckFilePath() with keys it shares.
    OnlineCheckKeys keys;
    return kxVideoResourceItemExistsAtFilePath(onlineCheckFilePath(keys));
}

bool KXVideoResource::itemExistsAtFilePath(const QByteArray& path)
{
    return kxVideoResourceItemExistsAtFilePath(path);
}

// The reference points into this object's cache, and a later call on the same resource may rewrite
// it, so use or copy it first. The cache is written although the method is const: two threads must
// not call it on one resource at once.
const QByteArray& KXVideoResource::onlineCheckFilePath(OnlineCheckKeys& keys) const
{
    // The kept path: the stamps move on with every change of the values it was made from, and
    // the volume is still the registered target while the registry generation stays.
    OnlineCheckPathCache& kept = mOnlineCheckPath;
    const KPManagedObjectContext* context = managedObjectContext();
    // The order matters. The kept volume is a raw pointer and may be followed only after the
    // registry generation has matched. The test for a context keeps a resource without one from
    // matching the null that marks an empty cache.
    if (context && kept.context == context && kept.valuesStamp == valuesStamp() && kept.registryGeneration == registryGeneration() &&
        kept.volume->valuesStamp() == kept.volumeValuesStamp)
        return kept.path;
    // Cleared before the rebuild, so every early return below leaves a path to hand out but none
    // that the next call would reuse.
    kept.context = nullptr;
    const KPEntityDescription* e = entity();
    // A walk over resources of one entity does these lookups once. On a change of entity all keys
    // start again, those of the volume included.
    if (e && keys.entity != e) {
        keys = OnlineCheckKeys();
        keys.entity = e;
        const KPPropertyDescription* type = e->propertyNamed(QStringLiteral("resourceType"));
        const KPPropertyDescription* relative = e->propertyNamed(QStringLiteral("relativePath"));
        // A missing property, or one that is no attribute, becomes null and sends the call to the
        // accessors below.
        keys.resourceType = type && type->isAttribute() ? type : nullptr;
        keys.relativePath = relative && relative->isAttribute() ? relative : nullptr;
        keys.volume = e->relationshipNamed(QStringLiteral("volume"));
        if (keys.volume && keys.volume->isToMany())
            keys.volume = nullptr;
    }
    // Entities without these properties read through the accessors, and a sequence's first
    // frame comes from its file sequence, which may change apart from the values: not kept.
    if (!e || !keys.resourceType || !keys.relativePath || !keys.volume) {
        kept.path = QFile::encodeName(isSequence() ? absoluteFilePathAtIndex(0) : absolute(relativePath()));
        return kept.path;
    }
    // The same rule as isSequence(), read from the stored value: unset counts as 0, a sequence.
    if (kxOptionalInteger(storedAttributeValue(keys.resourceType)).value_or(0) == 0) {
        kept.path = QFile::encodeName(absoluteFilePathAtIndex(0));
        return kept.path;
    }
    const KPManagedObjectRef target = toOneTarget(keys.volume);
    // Declared out here because mount may point at it until the join. It starts empty, which gives
    // a resource without a volume the same empty mount as in absolute().
    QString mountCopy;
    const QString* mount = &mountCopy;
    const auto* v = dynamic_cast<const KXVolume*>(target.get());
    if (v) {
        // The mount path property belongs to the volume's entity, so it is looked up again only
        // when a volume of another entity comes along.
        if (keys.volumeEntity != v->entity()) {
            keys.volumeEntity = v->entity();
            const KPPropertyDescription* p = v->entity() ? v->entity()->propertyNamed(QStringLiteral("mountPath")) : nullptr;
            keys.mountPath = p && p->isAttribute() ? p : nullptr;
        }
        if (keys.mountPath)
            mount = &kxVideoResourceStoredText(v->storedAttributeValue(keys.mountPath), mountCopy);
        else
            mountCopy = v->mountPath();
    }
    QString relativeCopy;
    kept.path = QFile::encodeName(
        kpStringByAppendingPathComponent(*mount, kxVideoResourceStoredText(storedAttributeValue(keys.relativePath), relativeCopy)));
    // Kept only when made from stored values alone (read after the reads, which may fire faults).
    if (context && v && keys.mountPath && managedObjectContext() == context && v->managedObjectContext() == context) {
        // From here the path counts as kept. The generation and both stamps record the state it
        // was made from, and a change in any of them forces a rebuild.
        kept.context = context;
        kept.registryGeneration = registryGeneration();
        kept.valuesStamp = valuesStamp();
        // Held without ownership: the cache does not keep the volume alive.
        kept.volume = v;
        kept.volumeValuesStamp = v->valuesStamp();
    }
    return kept.path;
}

bool KXVideoResource::isMissing() const
{
    // A file on an offline volume is not called missing, and the disk is not asked about it.
    return !isOffline() && !existsInFilesystem();
}

bool KXVideoResource::isPlayable() const
{
    // Both tests are needed, because isMissing() is false for an offline resource.
    if (isOffline() || isMissing())
        return false;
    KXVolumeRef v = volume();
    // A priority of 0 switches playback from this volume off. An unset priority, or no volume,
    // leaves the resource playable.
    const std::optional<qint64> priority = v ? v->playbackPriority() : std::nullopt;
    return !priority || *priority != 0;
}

QVariant KXVideoResource::valueForKey(const QString& key) const
{
    // Built once, on the first call, and shared by all resources. A name in this table wins over
    // the base class's answer for the same key.
    static const QHash<QString, std::function<QVariant(const KXVideoResource&)>> derived = {
        {QStringLiteral("isSequence"), [](const KXVideoResource& r) { return QVariant(r.isSequence()); }},
        {QStringLiteral("fileSequence"),
         [](const KXVideoResource& r) {
             std::shared_ptr<KUFileSequence> s = r.fileSequence();
             // A missing sequence becomes a null variant, not a variant that holds an empty
             // pointer.
             return s ? QVariant::fromValue(KPObjectRef(s)) : QVariant();
         }},
        {QStringLiteral("fileName"), [](const KXVideoResource& r) { return QVariant(r.fileName()); }},
        {QStringLiteral("absolutePath"), [](const KXVideoResource& r) { return QVariant(r.absolutePath()); }},
        {QStringLiteral("absoluteFilePath"), [](const KXVideoResource& r) { return QVariant(r.absoluteFilePath()); }},
        {QStringLiteral("identifier"), [](const KXVideoResource& r) { return QVariant(r.identifier()); }},
        {QStringLiteral("absoluteIdentifier"), [](const KXVideoResource& r) { return QVariant(r.absoluteIdentifier()); }},
        {QStringLiteral("shortIdentifier"), [](const KXVideoResource& r) { return QVariant(r.shortIdentifier()); }},
        {QStringLiteral("volumeRelativePath"), [](const KXVideoResource& r) { return QVariant(r.volumeRelativePath()); }},
        {QStringLiteral("mediaIdentifier"), [](const KXVideoResource& r) { return QVariant(r.mediaIdentifier()); }},
        {QStringLiteral("numberOfFiles"), [](const KXVideoResource& r) { return QVariant(r.numberOfFiles()); }},
        {QStringLiteral("numberOfDigits"), [](const KXVideoResource& r) { return QVariant(r.numberOfDigits()); }},
        {QStringLiteral("startFrame"), [](const KXVideoResource& r) { return QVariant(r.startFrame()); }},
        {QStringLiteral("endFrameInclusive"), [](const KXVideoResource& r) { return QVariant(r.endFrameInclusive()); }},
        {QStringLiteral("prefix"), [](const KXVideoResource& r) { return QVariant(r.prefix()); }},
        {QStringLiteral("postfix"), [](const KXVideoResource& r) { return QVariant(r.postfix()); }},
        {QStringLiteral("absolutePrefix"), [](const KXVideoResource& r) { return QVariant(r.absolutePrefix()); }},
        {QStringLiteral("shortPrefix"), [](const KXVideoResource& r) { return QVariant(r.shortPrefix()); }},
        {QStringLiteral("existsInFilesystem"), [](const KXVideoResource& r) { return QVariant(r.existsInFilesystem()); }},
        {QStringLiteral("isOnlineAndNotMissing"), [](const KXVideoResource& r) { return QVariant(r.isOnlineAndNotMissing()); }},
        {QStringLiteral("isMissing"), [](const KXVideoResource& r) { return QVariant(r.isMissing()); }},
        {QStringLiteral("isPlayable"), [](const KXVideoResource& r) { return QVariant(r.isPlayable()); }},
    };
    const auto it = derived.constFind(key);
    if (it != derived.constEnd())
        return it.value()(*this);
    // Keys outside the table, such as relativePath and volume, are answered by the base class.
    return KXFileResource::valueForKey(key);
}

QStringList KXVideoResource::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // Both are listed because identifier() takes its text from the sequence or, for a single file,
    // from relativePath.
    if (key == QLatin1String("shortIdentifier"))
        return {QStringLiteral("relativePath"), QStringLiteral("fileSequence")};
    // These are the inputs isPlayable() reads, two of them derived values themselves.
    if (key == QLatin1String("isPlayable"))
        return {QStringLiteral("isOffline"), QStringLiteral("isMissing"), QStringLiteral("volume.playbackPriority")};
    if (key == QLatin1String("statusImage"))
        return {QStringLiteral("volume.isOffline")};
    return KXFileResource::keyPathsForValuesAffectingValueForKey(key);
}
