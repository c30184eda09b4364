#pragma once

#include "model/KXModelForward.h"

#include <QList>
#include <QString>
#include <QVariantMap>

class KDManagedObjectContext;

// KDManagedObjectContext(XMSearchableProperties): sections and templates of the searchable
// metadata fields, made from section descriptions, and the properties of a clip.
namespace XMSearchableProperties {
QList<KXSearchablePropertySectionRef> allSearchablePropertiesSections(KDManagedObjectContext* context);
KXSearchablePropertySectionRef searchablePropertiesSectionWithName(KDManagedObjectContext* context, const QString& name);
QList<KXSearchablePropertyTemplateRef> allSearchablePropertiesTemplatesForEntity(KDManagedObjectContext* context,
                                                                                 const QString& entityClass);
// The first template of the entity class whose keys belong to the named section.
KXSearchablePropertyTemplateRef templateOfSectionWithName(KDManagedObjectContext* context, const QString& sectionName,
                                                          const QString& entityClass);
// The section and a template per entity class of "propertyKeys" (in sorted order); string
// entries are "string" fields, {name: {"bool": …}} and {name: {"enum": [values]}} the others;
// other entries are skipped. Inside the caller's transaction.
KXSearchablePropertySectionRef createTemplatesForSection(KDManagedObjectContext* context, const QVariantMap& section,
                                                         qint64 index);
// One property per key of the template that the clip has none for, in one transaction.
void addSearchablePropertiesForKeysFromTemplate(KDManagedObjectContext* context,
                                                const KXSearchablePropertyTemplateRef& propertyTemplate,
                                                const KXVideoClipRef& videoClip);
KXSearchablePropertyRef insertNewSearchablePropertyWithKey(KDManagedObjectContext* context,
                                                           const KXSearchablePropertyKeyRef& key);
void deleteSearchableProperty(KDManagedObjectContext* context, const KXSearchablePropertyRef& property);
} // namespace XMSearchableProperties
