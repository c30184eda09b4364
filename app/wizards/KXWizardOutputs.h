#pragma once

#include "extensions/foundation/KUManagedObjectCopying.h"
#include "jobs/registration/KXRegistrationProviders.h"
#include "platform/core/KPKeyValueCoding.h"

#include <QVariantMap>

// What the wizards read of their steps' outputs when they build their operations.

// The objects of an output's list, a null where an entry is not a T (the lists stay parallel).
template <typename T> QList<std::shared_ptr<T>> kxObjectsOfOutput(const QVariantMap& output, const QString& key)
{
    QList<std::shared_ptr<T>> objects;
    for (const QVariant& value : output.value(key).toList())
        objects.append(kpObjectFromValue<T>(value));
    return objects;
}

// The permanent identifiers of the objects, nulls left out.
template <typename T> KXObjectIDList kxIDsOf(const QList<std::shared_ptr<T>>& objects)
{
    KXObjectIDList ids;
    for (const auto& object : objects)
        if (object)
            ids.append(KUManagedObjectCopying::permanentObjectID(object));
    return ids;
}
