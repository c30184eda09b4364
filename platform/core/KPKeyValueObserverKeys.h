#pragma once

#include <QStringList>

class KPObject;

// One observer's registrations for several plain keys of an object, made and removed in one
// turn: the object's registrations are changed and published once for them all, where
// addObserver and removeObserver publish once per key. The keys must not be dotted; the
// registrations have no options and are the same as addObserver's, so either form removes them.
void kpAddObserverForKeys(KPObject* object, KPObject* observer, const QStringList& keys);
// Removes the observer's latest registration of each key; raises like removeObserver when one
// of them has none (after removing the others).
void kpRemoveObserverForKeys(KPObject* object, KPObject* observer, const QStringList& keys);
