#pragma once

#include <QStringList>
#include <QVariant>
#include <functional>

class KPObject;

// Keys that extension groups add to a class from outside it: a getter and the key paths whose
// changes affect the key. KPObject's valueForKey and keyPathsForValuesAffectingValueForKey
// consult them for the object's class and its bases after their own keys, so that bindings and
// key paths reach display texts that a higher library adds to a lower library's class.
namespace KPKeyExtensions {
using Getter = std::function<QVariant(const KPObject& object)>;

// A later registration of the same class and key replaces the earlier one. Any thread.
void registerKey(const QString& className, const QString& key, Getter getter, const QStringList& affectingKeyPaths = {});
// The value of the nearest class of the object (its own, then its bases) that registered the
// key; false when none did.
bool valueForKey(const KPObject& object, const QString& key, QVariant& value);
// The affecting key paths of that registration; false when none.
bool keyPathsForValuesAffectingValueForKey(const KPObject& object, const QString& key, QStringList& keyPaths);
} // namespace KPKeyExtensions
