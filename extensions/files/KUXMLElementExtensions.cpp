/*
 * Appends libxml2 nodes to an element one by one, which keeps the list's order.
 */
#include "extensions/files/KUXMLElementExtensions.h"

#include <libxml/tree.h>

namespace KUXMLElementExtensions {

void addChildren(_xmlNode* element, const QList<_xmlNode*>& children)
{
    for (_xmlNode* child : children)
        xmlAddChild(element, child);
}

} // namespace KUXMLElementExtensions
