#pragma once

#include "KPManagedObjectID.h"
#include "KPObject.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

// What a save wrote, by identifier and property name, for merges into other contexts (the
// KPSavedChangesKey of a did-save notification).
class KPSavedChanges : public KPObject
{
    KP_OBJECT(KPSavedChanges)
public:
    struct SavedObject
    {
        KPManagedObjectID id;
        qint64 version = 0;
        std::vector<std::pair<QString, QVariant>> values; // to-ones: identifiers; join to-manys: lists of them
        QHash<QString, KPManagedObjectID> oldTargets; // to-ones before the save
    };
    std::vector<SavedObject> inserted, updated, deleted;
    QString storeIdentifier;
};
