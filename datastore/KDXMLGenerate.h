#pragma once

#include "datastore/KDXMLGenerateProviders.h"
#include "datastore/KDXMLGenerateSortingInfo.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

struct _xmlAttr;
struct _xmlDoc;
struct _xmlNode;
class KPManagedObject;
using KPManagedObjectRef = std::shared_ptr<KPManagedObject>;

// Frees an exported document.
struct KDXMLDocumentFree
{
    void operator()(_xmlDoc* document) const;
};
// An owning libxml2 document (the report style sheets work on it directly).
using KDXMLDocument = std::unique_ptr<_xmlDoc, KDXMLDocumentFree>;
// The entities whose objects get elements of their own (an object's own entity is tested).
using KDXMLEntityInstances = QSet<const KPEntityDescription*>;
// Searched in their own order.
using KDXMLSortingInfos = QList<KDXMLGenerateSortingInfoRef>;
// The objects met so far in one export, by identity.
using KDXMLKnownObjects = QSet<const KPManagedObject*>;

// NSManagedObject(KDXMLGenerate): the graph of objects reachable from one object as an XML
// document. Attributes, relationships and dictionary keys are visited in ascending name order, so
// documents are byte-stable. The walk keeps its own stack, so its depth is bounded by memory, not
// by the thread's stack. It reads the objects without taking locks: the caller holds the
// context or works on its thread. Element texts and attribute values lose the characters XML 1.0
// forbids; keys that are no XML element name are skipped with an error line.
namespace KDXMLGenerate {

// The document; never null. Without an element for the receiver it has no root element.
KDXMLDocument xmlDocumentWithEntityInstances(const KPManagedObject& object, const KDXMLEntityInstances& entityInstances,
                                             const KDXMLSortingInfos& sortingInfos);
// The receiver's element with its children, or null (an unlisted receiver passes its
// relationship children on to the parent element).
_xmlNode* xmlElementWithParentXMLElement(const KPManagedObject& object, _xmlNode* parent,
                                         const KDXMLEntityInstances& entityInstances,
                                         const KDXMLSortingInfos& sortingInfos, KDXMLKnownObjects& knownObjects);
// The receiver's element with its id or ref, additional attributes, additional relationships and
// attribute children; null for an unlisted entity.
_xmlNode* generateXMLElementWithKnownObjects(const KPManagedObject& object, KDXMLKnownObjects& knownObjects,
                                             const KDXMLEntityInstances& entityInstances,
                                             const KDXMLSortingInfos& sortingInfos);
// The elements of the receiver's relationships; xmlElement receives what unlisted related objects
// pass on.
QList<_xmlNode*> generateXMLChildElementsWithKnownObjects(const KPManagedObject& object, KDXMLKnownObjects& knownObjects,
                                                          const KDXMLEntityInstances& entityInstances,
                                                          const KDXMLSortingInfos& sortingInfos, _xmlNode* xmlElement);
// The members of the to-many value under the name, sorted by the first sorting info of the
// receiver's entity and that name that has sort descriptors.
QList<KPManagedObjectRef> sortedArrayForRelationshipName(const KPManagedObject& object, const QString& name,
                                                         const KDXMLSortingInfos& sortingInfos);
// The receiver's element marked with the relationship name, or null.
_xmlNode* relationshipXMLElementForRelationshipName(const KPManagedObject& object, const QString& name, _xmlNode* parent,
                                                    const KDXMLEntityInstances& entityInstances,
                                                    const KDXMLSortingInfos& sortingInfos,
                                                    KDXMLKnownObjects& knownObjects);
// The attribute elements (with the human-readable elements of dates) of the receiver's values.
QList<_xmlNode*> generateXMLAttributesWithAttributes(const KPManagedObject& object,
                                                     const KDXMLAttributeDescriptions& attributes);
// Appends what the additional relationships under the keys yield to the element.
void generateAdditionalRelationshipsForXMLElement(const KPManagedObject& object, _xmlNode* element,
                                                  const QStringList& relationships, KDXMLKnownObjects& knownObjects,
                                                  const KDXMLEntityInstances& entityInstances,
                                                  const KDXMLSortingInfos& sortingInfos);
// The elements of a dictionary (arrays of dictionaries, "stats" elements, typed values).
QList<_xmlNode*> generateXMLForDictionary(const QVariantMap& dictionary);
// The attribute node "type" for the attribute type, or null when the type has no schema name.
_xmlAttr* typeNodeForAttributeType(KPAttributeType type);
// From attribute type code to schema type name.
const QHash<int, QString>& attributeTypesXMLStringDictionary();
// "<name>HumanReadable" with the short date and medium time text, typed "xs:string".
_xmlNode* humanReadableDateElementForDate(const QDateTime& date, const QString& name);
// The object's ignored properties, or all properties of its entity when it answers none.
QSet<QString> effectiveIgnoredProperties(const KPManagedObject& object);

// The document as UTF-8 text, indented.
QByteArray xmlDataForDocument(const _xmlDoc* document);

} // namespace KDXMLGenerate
