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
    // The resource at selectedResourceIndex; none when the index points past them.
    KXFileResourceRef selectedResource() const;

    // The steps' output of the marked rows among the arranged ones, in their order: their versions
    // and, parallel, their chosen resources (an empty value where there is none).
    static void appendMarkedRows(const QVariantList& arranged, QVariantList& versions, QVariantList& resources);
    // The summed file size of the resources (a size below zero counts as none), their number in
    // `count` when given.
    static qint64 byteCountOfResources(const QVariantList& resources, qsizetype* count);

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

private:
    quint64 mSelectedResourceIndex = 0;
    QList<KXFileResourceRef> mFileResources;
};
