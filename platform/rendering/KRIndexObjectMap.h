#pragma once

#include <QHash>
#include <QVariant>
#include <mutex>

// Objects by index (a timeline item's filter or parameters by the item's index), safe to use
// from several threads.
class KRIndexObjectMap
{
public:
    // An invalid value when nothing is stored under the index.
    QVariant objectWithIndex(qint64 index) const
    {
        std::lock_guard lock(mMutex);
        return mObjects.value(index);
    }
    void addObject(const QVariant& object, qint64 index)
    {
        std::lock_guard lock(mMutex);
        mObjects.insert(index, object);
    }

private:
    mutable std::mutex mMutex;
    QHash<qint64, QVariant> mObjects;
};
