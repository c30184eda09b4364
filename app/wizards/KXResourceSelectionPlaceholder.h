#pragma once

#include "mediafiles/XBPlaceholder.h"
#include "model/KXModelForward.h"

#include <QList>

// A version's row in the steps that choose, per version, which of its media files to use.
// "selectedResourceIndex" announces every assignment, also one that keeps the value.
class KXResourceSelectionPlaceholder : public XBPlaceholder
{
    KP_OBJECT(KXResourceSelectionPlaceholder)

public:
    static inline const QString selectedResourceIndexKey = QStringLiteral("selectedResourceIndex");
    static inline const QString fileResourcesKey = QStringLiteral("fileResources");

    KXResourceSelectionPlaceholder();
    ~KXResourceSelectionPlaceholder() override;

    // The represented object as a version; none when it is another object.
    KXVersionRef version() const;
    quint64 selectedResourceIndex() const { return mSelectedResourceIndex; }
    void setSelectedResourceIndex(quint64 index);
    QList<KXFileResourceRef> fileResources() const { return mFileResources; }
    void setFileResources(const QList<KXFileResourceRef>& resources);

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

private:
    quint64 mSelectedResourceIndex = 0;
    QList<KXFileResourceRef> mFileResources;
};
