/*
 * Registers the class and gives typed access to the object stored under the key "template".
 */
#include "model/KXSearchablePropertyKey.h"

#include "model/KXSearchableProperty.h"
#include "model/KXSearchablePropertyEnumValue.h"
#include "model/KXSearchablePropertySection.h"
#include "model/KXSearchablePropertyTemplate.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXSearchablePropertyKey, KPManagedObject);

// The getter cannot be called template, a C++ keyword. An absent object, or one of another class,
// comes back as null.
KXSearchablePropertyTemplateRef KXSearchablePropertyKey::propertyTemplate() const
{
    return std::dynamic_pointer_cast<KXSearchablePropertyTemplate>(objectForKey(QStringLiteral("template")));
}

void KXSearchablePropertyKey::setTemplate(const KXSearchablePropertyTemplateRef& value)
{
    setObjectForKey(value, QStringLiteral("template"));
}
