#pragma once

#include "platform/core/KPKeyValueObserving.h"

#include <QStringList>
#include <initializer_list>

// Registering one observer for one or many key paths of an observed object, without options
// and without context: observers tell changes apart by key path and object. Registrations are
// counted, so an observer added twice for a key path hears each change twice and one removal
// removes one registration; removing one that does not exist raises the range exception.
namespace KUSimpleObserving {

void addObserver(KPObject* observed, KPObject* observer, const QString& keyPath);
void addObserver(KPObject* observed, KPObject* observer, std::initializer_list<QString> keyPaths);
void addObserverForKeyPathsInArray(KPObject* observed, KPObject* observer, const QStringList& keyPaths);
void removeObserver(KPObject* observed, KPObject* observer, const QString& keyPath);
void removeObserver(KPObject* observed, KPObject* observer, std::initializer_list<QString> keyPaths);
void removeObserverForKeyPathsInArray(KPObject* observed, KPObject* observer, const QStringList& keyPaths);

} // namespace KUSimpleObserving
