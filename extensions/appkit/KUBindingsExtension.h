#pragma once

#include <QString>
#include <QVariant>

class QObject;

// NSObject(KUCustomBindings): a control pushes a new value back through one of its bindings.
// Writes the value, reverse-transformed when the binding's transformer allows it, to the bound
// object's key path. An unbound name does nothing; a transformer that cannot transform back
// leaves the value as it is and logs one line. An empty binding name is a programming error.
namespace KUCustomBindings {
void propagateValue(QObject* control, const QVariant& value, const QString& binding);
}

// NSObject(KUBindingsExtension).
namespace KUBindingsExtension {
// True when the binding is established and observes exactly this key path.
bool hasEstablishedBinding(const QObject* object, const QString& binding, const QString& keyPath);
// The first of the exposed bindings, in their order, that answers the above.
bool hasEstablishedAnyBindingWithKeyPath(const QObject* object, const QString& keyPath);
} // namespace KUBindingsExtension
