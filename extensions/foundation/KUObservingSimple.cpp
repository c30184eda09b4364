/*
 * Forwards key-path observation to the observed object, one call per key path. The brace-list
 * overloads convert to a QStringList and share the array versions, and an empty list does nothing.
 */
#include "extensions/foundation/KUObservingSimple.h"

namespace KUSimpleObserving {

void addObserver(KPObject* observed, KPObject* observer, const QString& keyPath)
{
    observed->addObserver(observer, keyPath);
}

void addObserver(KPObject* observed, KPObject* observer, std::initializer_list<QString> keyPaths)
{
    addObserverForKeyPathsInArray(observed, observer, QStringList(keyPaths));
}

void addObserverForKeyPathsInArray(KPObject* observed, KPObject* observer, const QStringList& keyPaths)
{
    for (const QString& keyPath : keyPaths)
        observed->addObserver(observer, keyPath);
}

void removeObserver(KPObject* observed, KPObject* observer, const QString& keyPath)
{
    observed->removeObserver(observer, keyPath);
}

void removeObserver(KPObject* observed, KPObject* observer, std::initializer_list<QString> keyPaths)
{
    removeObserverForKeyPathsInArray(observed, observer, QStringList(keyPaths));
}

// Removal runs in list order, so if one key path raises, those before it are already removed and
// those after it stay registered.
void removeObserverForKeyPathsInArray(KPObject* observed, KPObject* observer, const QStringList& keyPaths)
{
    for (const QString& keyPath : keyPaths)
        observed->removeObserver(observer, keyPath);
}

} // namespace KUSimpleObserving
