#pragma once

#include "platform/core/KPObject.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <memory>

class XBFile;
class XBClip;

// A row of the import wizards' trees around any represented object. Changes of "children" are
// announced as indexed changes (insertion, removal, replacement); "isLeaf" changes with
// "children" and "representedObject".
class XBPlaceholder : public KPObject
{
    KP_OBJECT(XBPlaceholder)
public:
    XBPlaceholder();
    ~XBPlaceholder() override;

    template <typename T = XBPlaceholder>
    static std::shared_ptr<T> placeholderWithRepresentedObject(const QVariant& representedObject)
    {
        auto placeholder = std::make_shared<T>();
        placeholder->setPrimitiveRepresentedObject(representedObject);
        return placeholder;
    }

    qsizetype countOfChildren() const;
    std::shared_ptr<XBPlaceholder> objectInChildrenAtIndex(qsizetype index) const;
    QList<std::shared_ptr<XBPlaceholder>> getChildren(qsizetype location, qsizetype length) const;
    void insertObjectInChildrenAtIndex(const std::shared_ptr<XBPlaceholder>& child, qsizetype index);
    void removeObjectFromChildrenAtIndex(qsizetype index);
    void replaceObjectInChildrenAtIndex(qsizetype index, const std::shared_ptr<XBPlaceholder>& child);
    void addObjectToChildren(const std::shared_ptr<XBPlaceholder>& child);
    // Nothing when the placeholder is not a child.
    void removeObjectFromChildren(const std::shared_ptr<XBPlaceholder>& child);
    QString description() const override;

    QVariant representedObject() const;
    void setRepresentedObject(const QVariant& object);
    virtual qint32 enabled() const;
    // Virtual: rows whose state follows their children compute it.
    virtual void setEnabled(qint32 enabled);
    bool isSelectable() const;
    void setIsSelectable(bool selectable);
    QList<std::shared_ptr<XBPlaceholder>> children() const;
    void setChildren(const QList<std::shared_ptr<XBPlaceholder>>& children);
    std::shared_ptr<XBPlaceholder> parent() const;
    bool isLeaf() const;

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

protected:
    void setPrimitiveRepresentedObject(const QVariant& object);
    mutable std::mutex mPlaceholderMutex;

private:
    void setParent(const std::shared_ptr<XBPlaceholder>& parent);

    QVariant mRepresentedObject;
    qint32 mEnabled = 0;
    std::weak_ptr<KPObject> mParent;
    QList<std::shared_ptr<XBPlaceholder>> mChildren;
    bool mIsSelectable = true;
};

using XBPlaceholderRef = std::shared_ptr<XBPlaceholder>;

// A file row: the represented file object's values when there is one, else the stored ones.
class XBFilePlaceholder : public XBPlaceholder
{
    KP_OBJECT(XBFilePlaceholder)
public:
    XBFilePlaceholder();
    ~XBFilePlaceholder() override;

    std::shared_ptr<XBFile> file() const;
    void setFile(const std::shared_ptr<XBFile>& file);

    QString path() const;
    void setPath(const QString& path);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& date);
    QDateTime modificationDate() const;
    void setModificationDate(const QDateTime& date);
    virtual QVariant fileSize() const;
    virtual void setFileSize(const QVariant& size);
    virtual QString humanReadableFileSize() const;
    virtual void setHumanReadableFileSize(const QString& text);
    // The icon set on the placeholder (an icon value of XandorackBaseUI, which answers the file's
    // own icon first); observed under the key "icon".
    QVariant storedIcon() const;
    void setStoredIcon(const QVariant& icon);

    QString inputDeviceIdentifier() const;
    void setInputDeviceIdentifier(const QString& identifier);
    // The devices the row belongs to (key "inputDeviceIdentifiers"): a residual file that
    // several layouts leave alike is one row for all of them, else the one device. Setting
    // the list sets the row's device to its first (the list is kept, shared, as given).
    QStringList inputDeviceIdentifiers() const;
    void setInputDeviceIdentifiers(const QStringList& identifiers);
    bool belongsToInputDevice(const QString& identifier) const;
    QString folderPath() const;
    void setFolderPath(const QString& path);
    QString relativePath() const;
    void setRelativePath(const QString& path);
    QString humanReadableDuration() const;
    void setHumanReadableDuration(const QString& text);
    float duplicateProbability() const;
    void setDuplicateProbability(float probability);
    float alreadyOffloadedProbability() const;
    void setAlreadyOffloadedProbability(float probability);
    // None for a plain file row.
    virtual QVariant duration() const { return QVariant(); }

    QString description() const override;
    // The row's values by key (the outline's columns, filters and sorts read them); "absolutePath"
    // is the path.
    QVariant valueForKey(const QString& key) const override;

private:
    // The values a row keeps of its own (rows of a represented file mostly answer the file's),
    // made when the first is set: a scan makes many rows that never set one.
    struct StoredValues;
    template <typename T> T ownStoredValue(T StoredValues::*value) const;
    template <typename T> void setOwnStoredValue(const QString& key, T StoredValues::*value, const T& newValue);

    QString mInputDeviceIdentifier;
    QStringList mInputDeviceIdentifiers;
    QString mPath;
    QString mFolderPath;
    QString mRelativePath;
    float mDuplicateProbability = 0;
    float mAlreadyOffloadedProbability = 0;
    std::unique_ptr<StoredValues> mStored;
};

// A clip row. Its size is the clip's plus that of its clip-companion sidecar children,
// computed once; a size set later takes its place.
class XBClipPlaceholder : public XBFilePlaceholder
{
    KP_OBJECT(XBClipPlaceholder)
public:
    std::shared_ptr<XBClip> clip() const;

    QVariant fps() const;
    void setFps(const QVariant& fps);
    QVariant duration() const override;
    void setDuration(const QVariant& duration);
    QVariant fileSize() const override;
    void setFileSize(const QVariant& size) override;
    QString humanReadableFileSize() const override;
    void setHumanReadableFileSize(const QString& text) override;

    bool isSequence() const;
    void setIsSequence(bool sequence);
    quint32 fileCount() const;
    void setFileCount(quint32 count);
    QSet<QString> impliedSidecarFilePaths() const;
    void setImpliedSidecarFilePaths(const QSet<QString>& paths);
    QVariant frameCount() const;
    void setFrameCount(const QVariant& count);
    QString codecName() const;
    void setCodecName(const QString& codec);

    QVariant valueForKey(const QString& key) const override;

private:
    bool mIsSequence = false;
    quint32 mFileCount = 0;
    QSet<QString> mImpliedSidecarFilePaths;
    QVariant mFrameCount;
    QVariant mFps;
    QVariant mDuration;
    QString mCodecName;
    mutable QVariant mClipFileSize;
    mutable QString mClipHumanReadableFileSize;
};
