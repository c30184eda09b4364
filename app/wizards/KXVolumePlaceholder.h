#pragma once

#include "mediafiles/XBPlaceholder.h"
#include "model/KXModelForward.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <functional>

// A volume's row in the destination step: the destination paths known on the volume, the one
// chosen of them and whether the row is marked ("enabled"). An offline volume's row cannot be
// marked; the row follows the volume's "isOffline" while it lives. "selectedDestinationPath"
// and "selectedDestinationPathIndex" announce each other's changes. Main thread.
class KXVolumePlaceholder : public XBPlaceholder
{
    KP_OBJECT(KXVolumePlaceholder)

public:
    static inline const QString selectedDestinationPathIndexKey = QStringLiteral("selectedDestinationPathIndex");
    static inline const QString selectedDestinationPathKey = QStringLiteral("selectedDestinationPath");
    static inline const QString destinationPathsKey = QStringLiteral("destinationPaths");

    KXVolumePlaceholder(const KXVolumeRef& volume, const QString& name, const QString& diskUUID, const QIcon& icon,
                        quint64 clipCount);
    ~KXVolumePlaceholder() override;
    KXVolumePlaceholder(const KXVolumePlaceholder&) = delete;
    KXVolumePlaceholder& operator=(const KXVolumePlaceholder&) = delete;

    KXVolumeRef volume() const;
    QString name() const { return mName; }
    QIcon icon() const { return mIcon; }
    quint64 clipCount() const { return mClipCount; }
    QString diskUUID() const { return mDiskUUID; }
    QList<KXDestinationPathRef> destinationPaths() const { return mDestinationPaths; }

    // Null is ignored.
    void addDestinationPath(const KXDestinationPathRef& path);
    // A path the row does not hold is ignored; the selection stays on the same path, or goes
    // to the first when the selected one leaves.
    void removeDestinationPath(const KXDestinationPathRef& path);

    // Null when the row has no paths.
    KXDestinationPathRef selectedDestinationPath() const;
    // Raises an invalid-argument exception for a path the row does not hold.
    void setSelectedDestinationPath(const KXDestinationPathRef& path);
    quint64 selectedDestinationPathIndex() const { return mSelectedDestinationPathIndex; }
    // Only a different index below the number of paths is taken.
    void setSelectedDestinationPathIndex(quint64 index);

    qsizetype countOfDestinationPaths() const { return mDestinationPaths.size(); }
    // Null out of range.
    KXDestinationPathRef objectInDestinationPathsAtIndex(qsizetype index) const;
    void addObjectToDestinationPaths(const KXDestinationPathRef& path);
    void insertObjectInDestinationPathsAtIndex(const KXDestinationPathRef& path, qsizetype index);
    // Out of range is ignored.
    void removeObjectFromDestinationPathsAtIndex(qsizetype index);
    void removeObjectFromDestinationPaths(const KXDestinationPathRef& path);
    void replaceObjectInDestinationPathsAtIndex(qsizetype index, const KXDestinationPathRef& path);

    // A null value for "selectedDestinationPathIndex" (a bound pop-up without selection) sets
    // the current index again, so that observers re-read it.
    void setNilValueForKey(const QString& key);

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;
    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change) override;

private:
    void followOfflineState();
    void announceSelection(std::function<void()> change);

    KXVolumeRef mVolume;
    quint64 mSelectedDestinationPathIndex = 0;
    QString mName;
    QIcon mIcon;
    quint64 mClipCount = 0;
    QList<KXDestinationPathRef> mDestinationPaths;
    QString mDiskUUID;
};

using KXVolumePlaceholderRef = std::shared_ptr<KXVolumePlaceholder>;
