#pragma once

#include <QList>

struct _xmlNode;

// NSXMLElement(KUExtensions) over libxml2.
namespace KUXMLElementExtensions {

// Adds each node, in order, as the last child of the element (which takes ownership).
void addChildren(_xmlNode* element, const QList<_xmlNode*>& children);

} // namespace KUXMLElementExtensions
