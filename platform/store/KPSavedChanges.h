#pragma once

#include "platform/store/KPManagedObjectContext.h"
#include "platform/store/KPManagedObjectID.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/core/KPObject.h"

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
    // A saved value by property of the saving model (to-ones: identifiers; join to-manys: lists
    // of them); a merge under another model finds its own property by the name.
    struct SavedValue
    {
        const KPPropertyDescription* property;
        QVariant value;
    };
    struct SavedObject
    {
        KPManagedObjectID id;
        qint64 version = 0;
        std::vector<SavedValue> values;
        // To-ones before the save, by relationship name (a few per object).
        std::vector<std::pair<QString, KPManagedObjectID>> oldTargets;
        KPManagedObjectID oldTarget(const QString& name) const
        {
            for (const auto& [key, id] : oldTargets)
                if (key == name)
                    return id;
            return {};
        }
    };
    std::vector<SavedObject> inserted, updated, deleted;
    QString storeIdentifier;
    const KPManagedObjectModel* model = nullptr; // the saving context's
};

// The "inserted", "updated" and "deleted" keys of a change notification, for the lists that
// are not empty.
inline void kpStoreInsertChangeLists(QVariantMap& info, const QVariantList& inserted, const QVariantList& updated,
                                     const QVariantList& deleted)
{
    if (!inserted.isEmpty())
        info.insert(KPInsertedObjectsKey, inserted);
    if (!updated.isEmpty())
        info.insert(KPUpdatedObjectsKey, updated);
    if (!deleted.isEmpty())
        info.insert(KPDeletedObjectsKey, deleted);
}
