#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXVideoResourceProperties.h"
#include <QByteArray>
#include <QUrl>

class KUFileSequence;

// The library entity "VideoResource".
class KXVideoResource : public KXVideoResourceProperties
{
    KP_OBJECT(KXVideoResource)
public:
    // 0 or unset resource type: an image sequence.
    bool isSequence() const;
    // Built from relativePath on first use and kept (also when relativePath changes).
    std::shared_ptr<KUFileSequence> fileSequence() const;
    void setFileSequence(const std::shared_ptr<KUFileSequence>& sequence);
    QString fileName() const;
    QString absolutePath() const;
    // Null (and an error entry) for a sequence.
    QString absoluteFilePath() const;
    // Null (and an error entry) for a single file.
    QString absoluteFilePathAtIndex(qint64 index) const;
    QString absoluteFilePathWithInPoint(qint64 inPoint, qint64 outPoint) const;
    QList<QUrl> allFilePathURLs() const;
    QString identifier() const;
    QString absoluteIdentifier() const;
    QString shortIdentifier() const override;
    QString volumeRelativePath() const;
    QString mediaIdentifier() const override;
    qint64 numberOfFiles() const;
    qint64 numberOfDigits() const;
    qint64 startFrame() const;
    qint64 endFrameInclusive() const;
    QString prefix() const;
    QString postfix() const;
    QString absolutePrefix() const;
    QString shortPrefix() const;
    QString label() const override;
    bool isOffline() const override;
    QString onlineOfflineString() const override;
    // The first and the last file (a single file: the file) exist, links not followed.
    bool existsInFilesystem() const;
    // The first file exists; the volume's offline flag is not asked.
    bool isOnlineAndNotMissing() const;
    // Reads through properties looked up once per entity, for walks over many resources (start
    // with empty keys; they follow the entities met).
    struct OnlineCheckKeys
    {
        const KPEntityDescription* entity = nullptr;
        const KPPropertyDescription* resourceType = nullptr;
        const KPPropertyDescription* relativePath = nullptr;
        const KPRelationshipDescription* volume = nullptr;
        const KPEntityDescription* volumeEntity = nullptr;
        const KPPropertyDescription* mountPath = nullptr;
    };
    // The path whose existence isOnlineAndNotMissing tests (the file, a sequence's first frame),
    // encoded for the file system; empty when there is none. A single file's path is kept while
    // the resource's and its volume's stored values and the context's registry stay the same.
    const QByteArray& onlineCheckFilePath(OnlineCheckKeys& keys) const;
    // Something (a file, a folder, a link, also a dangling one) is at the encoded path; counted.
    static bool itemExistsAtFilePath(const QByteArray& path);
    bool isMissing() const;
    bool isPlayable() const;
    QVariant valueForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

    // The existence tests made in this process (lstat calls; tests and benchmarks).
    static quint64 existenceCheckCount();

private:
    // The mount path joined with a path below it.
    QString absolute(const QString& relative) const;
    mutable std::shared_ptr<KUFileSequence> mFileSequence;
    // onlineCheckFilePath's answer and what it was made from (no context: nothing kept).
    struct OnlineCheckPathCache
    {
        QByteArray path;
        const KPManagedObjectContext* context = nullptr;
        quint64 registryGeneration = 0;
        quint64 valuesStamp = 0;
        const KPManagedObject* volume = nullptr;
        quint64 volumeValuesStamp = 0;
    };
    mutable OnlineCheckPathCache mOnlineCheckPath;
};
