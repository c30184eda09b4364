#pragma once

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

#include <functional>

// The library entity "SmartFolderInfo".
class KXSmartFolderInfo : public KDManagedObject
{
    KP_OBJECT(KXSmartFolderInfo)
public:
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    QString predicateString() const;
    void setPredicateString(const QString& value);
    KXFolderRef folder() const;
    void setFolder(const KXFolderRef& value);

    // The versions the filter chooses: none in the library model; the library services install
    // the evaluation of predicateString.
    QList<KXVersionRef> versions() const;
    QList<KXVideoVersionRef> videoVersions() const;
    using VersionsProvider = std::function<QList<KXVersionRef>(const KXSmartFolderInfo&)>;
    static void setVersionsProvider(VersionsProvider provider);
    QVariant valueForKey(const QString& key) const override;
};
