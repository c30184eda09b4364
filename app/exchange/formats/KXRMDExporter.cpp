/*
 * Creates or extends a RED sidecar document as a libxml2 tree. exporterWithRMDFileAtPath() makes
 * an exporter that owns either a new document or a parsed one; xmlString() then adds the missing
 * skeleton, a new edit that becomes the primary one, and the user info, and serialises the result.
 * This order is needed because the later steps look their places up by path and do nothing when
 * these are absent. The tree is changed in place, so a second xmlString() call appends a further
 * edit.
 */
#include "app/exchange/formats/KXRMDExporter.h"

#include "extensions/strings/KUStringSequenceCompare.h"

#include <QFile>
#include <iterator>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

namespace {

const xmlChar* kxName(const char* name)
{
    return reinterpret_cast<const xmlChar*>(name);
}

// The node belongs to no tree yet: the caller must attach it or free it.
xmlNodePtr kxElement(const char* name)
{
    return xmlNewNode(nullptr, kxName(name));
}

// libxml2 copies the value, so the temporary UTF-8 bytes need to last only for this call. A null
// string is written as an empty attribute.
void kxSetAttribute(xmlNodePtr node, const char* name, const QString& value)
{
    xmlSetProp(node, kxName(name), reinterpret_cast<const xmlChar*>(value.toUtf8().constData()));
}

bool kxIsElementNamed(xmlNodePtr node, const char* name)
{
    return node && node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, kxName(name));
}

} // namespace

// Takes ownership of the document. The source of identifiers is a stored callable, asked once for
// each new edit.
KXRMDExporter::KXRMDExporter(xmlDocPtr document)
    : mDocument(document), mUUIDSource([] { return KUStringSequenceCompare::UUID(); })
{
}

KXRMDExporter::~KXRMDExporter()
{
    // Frees every node still in the tree, so node pointers obtained from this exporter must not
    // outlive it.
    if (mDocument)
        xmlFreeDoc(mDocument);
}

std::unique_ptr<KXRMDExporter> KXRMDExporter::exporterWithRMDFileAtPath(const std::optional<QString>& path, QString* error)
{
    // Without a path the document starts with no root element at all; createBasicStructure() adds
    // it later.
    if (!path) {
        xmlDocPtr document = xmlNewDoc(kxName("1.0"));
        // The encoding must be a libxml2 allocation, because xmlFreeDoc() releases it with the
        // document.
        document->encoding = xmlStrdup(kxName("UTF-8"));
        // The sidecar's MIME type "REDXIF" has no place in the tree: it is the file's kind only.
        std::unique_ptr<KXRMDExporter> exporter(new KXRMDExporter(document));
        return exporter;
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    // readAll() has no failure result of its own and may return only part of the file, so the
    // error state is checked before parsing.
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return nullptr;
    }
    // No network, no entity substitution, no external DTD: a sidecar is outside input, and its
    // entity references are carried through unexpanded.
    xmlDocPtr document = xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, nullptr,
                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!document) {
        if (error) {
            const xmlError* last = xmlGetLastError();
            *error = last && last->message ? QString::fromUtf8(last->message).trimmed()
                                           : QStringLiteral("The file is not well-formed XML");
        }
        return nullptr;
    }
    // The exporter takes the document over before the check below, so that refusing it also frees
    // it.
    std::unique_ptr<KXRMDExporter> exporter(new KXRMDExporter(document));
    // Another kind of XML document would gain a second root: left alone.
    if (!exporter->firstMatch(".//sidecar")) {
        if (error)
            *error = QStringLiteral("The file holds no sidecar element");
        return nullptr;
    }
    return exporter;
}

// The result is borrowed from the tree and stays there when the XPath objects are freed. Null
// means no match, a query that failed or no context.
xmlNodePtr KXRMDExporter::firstMatch(const char* query, xmlNodePtr from) const
{
    xmlXPathContextPtr context = xmlXPathNewContext(mDocument);
    if (!context)
        return nullptr;
    // Queries beginning with "." are relative to this node: the whole document by default, or the
    // subtree the caller passes.
    context->node = from ? from : reinterpret_cast<xmlNodePtr>(mDocument);
    xmlXPathObjectPtr result = xmlXPathEval(kxName(query), context);
    xmlNodePtr found = nullptr;
    if (result && result->type == XPATH_NODESET && result->nodesetval && result->nodesetval->nodeNr > 0)
        found = result->nodesetval->nodeTab[0];
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    return found;
}

// This and the following element factories take no arguments and are static, so that
// createBasicStructure() can call them through its table. Each returns a detached node.
xmlNodePtr KXRMDExporter::sidecarElement()
{
    xmlNodePtr node = kxElement("sidecar");
    kxSetAttribute(node, "version", QStringLiteral("2.0"));
    kxSetAttribute(node, "type", QStringLiteral("RSX"));
    return node;
}

xmlNodePtr KXRMDExporter::editsElement()
{
    return kxElement("edits");
}

xmlNodePtr KXRMDExporter::editlistElement()
{
    return kxElement("editlist");
}

xmlNodePtr KXRMDExporter::clipuserinfoElement()
{
    return kxElement("clipuserinfo");
}

xmlNodePtr KXRMDExporter::userinfolistElement()
{
    return kxElement("userinfolist");
}

xmlNodePtr KXRMDExporter::userinfoElement()
{
    xmlNodePtr node = kxElement("userinfo");
    kxSetAttribute(node, "name", QStringLiteral("REDINFO"));
    return node;
}

// For "in", "int" and "10" this makes an element named in with the attributes type "int" and value
// "10". It is detached, and the caller attaches it.
xmlNodePtr KXRMDExporter::elementWithName(const QString& name, const QString& type, const QString& value)
{
    xmlNodePtr node = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>(name.toUtf8().constData()));
    kxSetAttribute(node, "type", type);
    kxSetAttribute(node, "value", value);
    return node;
}

xmlNodePtr KXRMDExporter::editElementWithInPoint(qint32 inPoint, qint32 outPoint, const QString& guid)
{
    xmlNodePtr edit = kxElement("edit");
    kxSetAttribute(edit, "id", guid);
    kxSetAttribute(edit, "name", QString(""));
    xmlAddChild(edit, elementWithName(QStringLiteral("in"), QStringLiteral("int"), QString::number(inPoint)));
    xmlAddChild(edit, elementWithName(QStringLiteral("out"), QStringLiteral("int"), QString::number(outPoint)));
    return edit;
}

// The new edit is still outside the tree during the search, so the match is an earlier edit and
// not itself. With no earlier edit only the in and out points are present.
xmlNodePtr KXRMDExporter::prefilledEditElementWithInPoint(qint32 inPoint, qint32 outPoint, const QString& guid) const
{
    xmlNodePtr edit = editElementWithInPoint(inPoint, outPoint, guid);
    // What the first edit carries beside its points (text and comments too), in its order.
    if (xmlNodePtr first = firstMatch(".//sidecar/edits/editlist/edit")) {
        for (xmlNodePtr child = first->children; child; child = child->next) {
            // The new edit already has its own points; copying the old ones would leave two of
            // each.
            if (kxIsElementNamed(child, "in") || kxIsElementNamed(child, "out"))
                continue;
            // A deep copy is needed because a node has just one parent: adding the child itself
            // would take it out of the first edit. Attributes of the edit, its id among them, are
            // not copied.
            if (xmlNodePtr copy = xmlDocCopyNode(child, mDocument, 1))
                xmlAddChild(edit, copy);
        }
    }
    return edit;
}

// The nodes are detached, so whoever calls this must pass them on;
// replaceChildrenInUserInfoElement() attaches them.
QList<xmlNodePtr> KXRMDExporter::userInfoElements() const
{
    QList<xmlNodePtr> elements;
    for (const KIDRMDUserInfo::Field& field : mUserInfo.fields())
        elements.append(elementWithName(field.element, field.type, field.value));
    return elements;
}

// Adds only what is missing, so a complete document is left as it is. If the sidecar has edits but
// no editlist, steps 0 and 1 are found, step 2 adds the list under the element of step 1, and step
// 3 looks below the sidecar of step 0.
void KXRMDExporter::createBasicStructure()
{
    struct Step
    {
        const char* query;
        int parent; // the step whose element holds this one; -1: the document
        xmlNodePtr (*factory)();
    };
    // A parent's index must be lower than that of its child, because the loop reads the parent's
    // element from a slot filled earlier. Inserting a step shifts the indices after it.
    static const Step steps[] = {
        {".//sidecar", -1, &KXRMDExporter::sidecarElement},
        {".//sidecar/edits", 0, &KXRMDExporter::editsElement},
        {".//sidecar/edits/editlist", 1, &KXRMDExporter::editlistElement},
        {".//sidecar/clipuserinfo", 0, &KXRMDExporter::clipuserinfoElement},
        {".//sidecar/clipuserinfo/userinfolist", 3, &KXRMDExporter::userinfolistElement},
        {".//sidecar/clipuserinfo/userinfolist/userinfo", 4, &KXRMDExporter::userinfoElement},
    };
    // Each path is looked up once; a parent is the element its own step found or made.
    xmlNodePtr elements[std::size(steps)] = {};
    for (std::size_t index = 0; index < std::size(steps); ++index) {
        const Step& step = steps[index];
        elements[index] = firstMatch(step.query);
        if (elements[index])
            continue;
        if (step.parent < 0) {
            // Only a new document lacks the root; a parsed one without it was refused.
            if (xmlDocGetRootElement(mDocument))
                return;
            elements[index] = step.factory();
            xmlDocSetRootElement(mDocument, elements[index]);
            continue;
        }
        xmlNodePtr parent = elements[step.parent];
        if (!parent)
            return;
        elements[index] = xmlAddChild(parent, step.factory());
    }
}

void KXRMDExporter::createInOutPointElements()
{
    xmlNodePtr editlist = firstMatch(".//sidecar/edits/editlist");
    if (!editlist)
        return;
    const QString guid = editGUIDForUUID(mUUIDSource());
    // The edit is built before it is attached, which keeps the search for the first edit from
    // meeting it. The primary reference follows last, as it reads the id from the finished edit.
    xmlNodePtr edit = prefilledEditElementWithInPoint(mInPoint, mOutPoint, guid);
    xmlAddChild(editlist, edit);
    updatePrimaryEditsToEditElement(edit);
}

void KXRMDExporter::updatePrimaryEditsToEditElement(xmlNodePtr edit)
{
    xmlNodePtr edits = firstMatch(".//sidecar/edits");
    if (!edits || !edit)
        return;
    // The first old reference is removed so that the new one takes its place, at the end of the
    // edits element.
    if (xmlNodePtr primary = firstMatch(".//primary", edits)) {
        xmlUnlinkNode(primary);
        xmlFreeNode(primary);
    }
    // xmlGetProp() returns a copy that has to be freed here, after the text has been converted.
    xmlChar* id = xmlGetProp(edit, kxName("id"));
    const QString guid = id ? QString::fromUtf8(reinterpret_cast<const char*>(id)) : QString();
    xmlFree(id);
    xmlNodePtr primary = elementWithName(QStringLiteral("primary"), QStringLiteral("guid"), guid);
    xmlAddChild(edits, primary);
}

void KXRMDExporter::createUserInfoElements()
{
    xmlNodePtr userinfo = firstMatch(".//sidecar/clipuserinfo/userinfolist/userinfo");
    // The check stands before the elements are made, since detached nodes without a place to go
    // would never be freed.
    if (!userinfo)
        return;
    replaceChildrenInUserInfoElement(userinfo, userInfoElements());
}

// Takes ownership of the given nodes. For each one, every child element of the same name is
// removed and the new node is appended; children with other names, text and comments stay. If a
// name occurs twice in the list, the later node replaces the earlier.
void KXRMDExporter::replaceChildrenInUserInfoElement(xmlNodePtr userinfo, const QList<xmlNodePtr>& children)
{
    for (xmlNodePtr element : children) {
        for (xmlNodePtr child = userinfo->children; child;) {
            // The next sibling is fetched first, because the current node may be freed below.
            xmlNodePtr next = child->next;
            if (child->type == XML_ELEMENT_NODE && xmlStrEqual(child->name, element->name)) {
                xmlUnlinkNode(child);
                xmlFreeNode(child);
            }
            child = next;
        }
        xmlAddChild(userinfo, element);
    }
}

// A text that yields no GUID gives a null string, which ends up as an empty id attribute.
QString KXRMDExporter::editGUIDForUUID(const QString& uuid)
{
    return KUStringSequenceCompare::redcineGUID(uuid).value_or(QString());
}

QString KXRMDExporter::xmlString()
{
    createBasicStructure();
    createInOutPointElements();
    createUserInfoElements();
    xmlChar* memory = nullptr;
    int size = 0;
    // libxml2 allocates the buffer and reports its length in bytes; the text is copied out before
    // the buffer is freed. If no buffer comes back, the result is a null string.
    xmlDocDumpFormatMemoryEnc(mDocument, &memory, &size, "UTF-8", 1);
    const QString text = memory ? QString::fromUtf8(reinterpret_cast<const char*>(memory), size) : QString();
    xmlFree(memory);
    return text;
}
