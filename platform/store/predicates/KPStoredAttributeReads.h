#pragma once

#include "platform/store/KPManagedObject.h"

#include <type_traits>
#include <typeinfo>

// Entity classes whose valueForKey answers every stored attribute of their entity with the
// stored value itself (their own derived keys never being names of stored attributes) declare
// so once; predicates then compare those attributes where the object stores them, without the
// call chain and the copy of the value. A declaration covers the exact class only: a subclass
// that keeps the promise declares itself. KPManagedObject itself is declared.
void kpDeclareStoredAttributeReads(const std::type_info& type);
bool kpReadsStoredAttributes(const std::type_info& type);

template <typename T> bool kpDeclareStoredAttributeReads()
{
    static_assert(std::is_base_of_v<KPManagedObject, T>, "only managed objects store attributes");
    kpDeclareStoredAttributeReads(typeid(T));
    return true;
}

// The stored value of the object's attribute named key, where the object keeps it, when the
// object is a managed object of a declared class and key names a stored attribute of its entity
// (the fault fires); null otherwise, and then valueForKey answers. Valid until the object changes.
const QVariant* kpStoredAttributeInPlace(const QVariant& object, const QString& key);
