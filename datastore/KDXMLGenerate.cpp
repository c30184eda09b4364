/*
 * Turns a graph of managed objects into libxml2 elements. An object whose entity is in the entity
 * instances gets an element of its own; an object of another entity gets none, and what its
 * relationships yield goes to the element above it. KDXMLGenerateWalk does the traversal as a
 * state machine, one phase step at a time, while the free helpers before it build names, texts,
 * attribute elements and dictionary elements. The functions at the end are entry points that start
 * a walk at different phases. The set of known objects ties them together: the first visit to a
 * listed object writes it in full with an id, a later one writes a ref, so a caller who passes the
 * same set to several calls gets one consistent numbering of visits.
 */
#include "datastore/KDXMLGenerate.h"

#include "datastore/KDDataStoreErrors.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/store/KPManagedObject.h"
#include "platform/core/KPValue.h"
#include "extensions/foundation/KUDateExtensions.h"
#include "logging/KULogger.h"
#include "extensions/files/KUXMLElementExtensions.h"

#include <QLocale>
#include <charconv>
#include <libxml/tree.h>
#include <vector>

// Frees the document with the nodes linked into it. Elements that were built but not yet linked
// are not reached from here and must be linked or freed by whoever holds them.
void KDXMLDocumentFree::operator()(_xmlDoc* document) const
{
    if (document)
        xmlFreeDoc(document);
}

namespace {

// The pointer borrows the array's buffer. A temporary array, as in kdXMLChars(name.toUtf8()),
// lives until the end of the full expression, which is long enough for libxml2 calls that copy the
// string.
const xmlChar* kdXMLChars(const QByteArray& bytes)
{
    return reinterpret_cast<const xmlChar*>(bytes.constData());
}

// Works on a single code unit as well as on a code point. Surrogates fall in the gap between
// 0xD7FF and 0xE000 and are refused, so callers must recognise valid pairs first.
bool kdXMLAllowedCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The text without the characters XML 1.0 forbids (controls other than tab, LF and CR, lone
// surrogates, U+FFFE and U+FFFF).
QByteArray kdXMLCleanUtf8(const QString& text)
{
    const qsizetype size = text.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    bool clean = true;
    // First pass: looks for one forbidden unit and stops there, so that ordinary text is converted
    // without being rebuilt.
    for (qsizetype i = 0; i < size && clean; ++i) {
        const char16_t u = units[i];
        if (u >= 0x20 && u < 0xD800)
            continue;
        // A valid pair encodes a character from U+10000 up, all of which XML allows, so both units
        // are skipped. A high surrogate at the very end has no partner and falls through to the
        // check below.
        if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            ++i;
            continue;
        }
        clean = kdXMLAllowedCharacter(u) && !QChar::isSurrogate(u);
    }
    if (clean)
        return text.toUtf8();
    QString kept;
    kept.reserve(size);
    // Second pass, run when something must go: copies allowed units and whole pairs, and drops the
    // rest. For example 'A', U+0001, 'B' becomes "AB".
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = units[i];
        if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            kept.append(QChar(u));
            kept.append(QChar(units[++i]));
        } else if (!QChar::isSurrogate(u) && kdXMLAllowedCharacter(u)) {
            kept.append(QChar(u));
        }
    }
    return kept.toUtf8();
}

// A name that may stand as an element name of a namespace-free document.
bool kdXMLIsElementName(const QString& name)
{
    if (name.isEmpty())
        return false;
    const QByteArray utf8 = name.toUtf8();
    // An NCName has no colon, so a key such as "a:b" is refused rather than read as a prefix. The
    // 0 forbids surrounding blanks, and libxml2 answers 0 for a valid name.
    return xmlValidateNCName(kdXMLChars(utf8), 0) == 0;
}

// Logs the refusal itself, so callers just skip the value when this answers false.
bool kdXMLCheckElementName(const QString& key)
{
    if (kdXMLIsElementName(key))
        return true;
    KU_LOG_FUNCTION(0, "error", KDLogModule,
                    kpFormat("Key \"%@\" is not a valid XML element name; its value is not exported", key));
    return false;
}

// The new element is linked to nothing and the caller owns it. The document may be null for
// elements built on their own. Content is passed as null because libxml2 would look for entity
// references in it; kdXMLAddText adds the text as a plain text node instead.
xmlNode* kdXMLNewElement(xmlDoc* document, const QString& name)
{
    return xmlNewDocNode(document, nullptr, kdXMLChars(name.toUtf8()), nullptr);
}

// Empty text, or text of which nothing is left after cleaning, adds no node, so the element stays
// empty.
void kdXMLAddText(xmlNode* element, const QString& text)
{
    if (text.isEmpty())
        return;
    const QByteArray utf8 = kdXMLCleanUtf8(text);
    if (!utf8.isEmpty())
        xmlAddChild(element, xmlNewDocText(element->doc, kdXMLChars(utf8)));
}

// Replaces an attribute of the same name if the element has one. The value is cleaned like element
// text.
void kdXMLSetAttribute(xmlNode* element, const char* name, const QString& value)
{
    xmlSetProp(element, reinterpret_cast<const xmlChar*>(name), kdXMLChars(kdXMLCleanUtf8(value)));
}

// %.<precision>g in the C locale.
QString kdXMLGeneralText(double value, int precision)
{
    // With at most 16 significant digits the text fits well within 64 characters. to_chars writes
    // no terminating zero, so the length comes from the end pointer. Examples with precision 16:
    // 0.5 gives "0.5", 1e20 gives "1e+20".
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// The text of any kind of number, as its kind is written for attributes.
QString kdXMLNumberText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
        return kdXMLGeneralText(value.toDouble(), 16);
    case QMetaType::Float:
        return kdXMLGeneralText(double(value.toFloat()), 7);
    default:
        return kpNumberText(value);
    }
}

// Chooses the format by the attribute's declared type, not by what the variant happens to hold: a
// Boolean attribute holding the number 5 gives "1". Types without a case of their own fall back on
// the variant's own kind.
QString kdXMLValueText(const QVariant& value, KPAttributeType type)
{
    switch (type) {
    case KPAttributeType::Integer16:
    case KPAttributeType::Integer32:
    case KPAttributeType::Integer64:
        return QString::number(value.toLongLong());
    case KPAttributeType::Boolean:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case KPAttributeType::Double:
        return kdXMLGeneralText(value.toDouble(), 16);
    case KPAttributeType::Float:
        // Narrowing to float first makes seven digits enough: a stored 0.1 is written "0.1",
        // without the digits that widening a float to double would show.
        return kdXMLGeneralText(double(float(value.toDouble())), 7);
    case KPAttributeType::Decimal:
        // Fixed notation with the shortest digits that give the same double back, so no exponent
        // appears: 1e20 is written out with its twenty zeros.
        return QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    case KPAttributeType::Date:
        return KUDateExtensions::xmlConformString(value.toDateTime());
    default:
        return kpIsNumber(value) ? kdXMLNumberText(value) : value.toString();
    }
}

// Attributes of these types are left out of the export altogether, without even an empty element.
bool kdXMLIsWritten(KPAttributeType type)
{
    return type != KPAttributeType::BinaryData && type != KPAttributeType::Transformable &&
           type != KPAttributeType::ObjectID;
}

// The object's value for a key that may be no property of its entity: nothing when it does not
// answer the key.
QVariant kdXMLReadValue(const KPManagedObject& object, const QString& key)
{
    try {
        return object.valueForKey(key);
    } catch (const KPException&) {
        return {};
    }
}

// Answers null when the value holds no managed object. The pointer does not keep the object alive,
// so the caller must hold on to the value or the object while using it.
const KPManagedObject* kdXMLObject(const QVariant& value)
{
    return kpObjectFromValue<KPManagedObject>(value).get();
}

// The first info that names this entity and relationship and has descriptors decides the order.
// Entities are compared by address, so an info for a parent entity does not match. Without a match
// the members keep the order they came in.
QVariantList kdXMLSortedMembers(const KPEntityDescription* entity, const QString& name, const QVariantList& members,
                                const KDXMLSortingInfos& sortingInfos)
{
    for (const KDXMLGenerateSortingInfoRef& info : sortingInfos) {
        if (!info || info->entity() != entity || info->relationshipName() != name)
            continue;
        const QList<KPSortDescriptor> descriptors = info->sortDescriptors();
        if (descriptors.isEmpty())
            continue;
        return KPSortDescriptor::sortedArray(members, descriptors);
    }
    return members;
}

// Builds one element per attribute, two for a date, none for ignored or unwritten ones. The
// elements are linked to nothing; the caller must attach or free them. Both the ignored set and
// the value lookup use the map's key, while the description's name can rename the element.
QList<xmlNode*> kdXMLAttributeElements(const KPManagedObject& object, const KDXMLAttributeDescriptions& attributes,
                                       const QSet<QString>& ignored, xmlDoc* document)
{
    QList<xmlNode*> result;
    for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it) {
        const QString& key = it.key();
        if (ignored.contains(key))
            continue;
        const KDXMLAttributeDescription& description = it.value();
        const KPAttributeType type = description.attributeType;
        if (!kdXMLIsWritten(type))
            continue;
        const QString& name = description.name.isEmpty() ? key : description.name;
        const QVariant value = kdXMLReadValue(object, key);
        xmlNode* element = nullptr;
        // A null value still yields an element, with its type but no text. It is named after the
        // key, even where the description gives another name for elements with a value.
        if (kpIsNullOrMissing(value)) {
            if (!kdXMLCheckElementName(key))
                continue;
            element = kdXMLNewElement(document, key);
        } else {
            if (!kdXMLCheckElementName(name))
                continue;
            // A date is written twice: first the readable form under the name with its suffix,
            // then the xs:dateTime form under the name itself.
            if (type == KPAttributeType::Date) {
                xmlNode* human = KDXMLGenerate::humanReadableDateElementForDate(value.toDateTime(), name);
                // The readable element is built without a document, so it must be moved to this
                // one before it is linked into its tree.
                if (document)
                    xmlSetTreeDoc(human, document);
                result.append(human);
            }
            element = kdXMLNewElement(document, name);
            kdXMLAddText(element, kdXMLValueText(value, type));
        }
        // xmlAddChild recognises an attribute node and puts it among the element's attributes, not
        // its children. The element owns it from then on. Types with no entry in the table, such
        // as Decimal, get no type attribute.
        if (xmlAttr* typeNode = KDXMLGenerate::typeNodeForAttributeType(type))
            xmlAddChild(element, reinterpret_cast<xmlNode*>(typeNode));
        result.append(element);
    }
    return result;
}

// Declared ahead because it and kdXMLStatsElement call each other for nested dictionaries.
void kdXMLDictionaryElements(const QVariantMap& dictionary, xmlDoc* document, QList<xmlNode*>& out);

// A nested dictionary becomes a "stats" element with its key in the id attribute. As the key is
// not used as an element name, it may hold characters that such a name forbids.
xmlNode* kdXMLStatsElement(const QString& key, const QVariantMap& value, xmlDoc* document)
{
    xmlNode* stats = kdXMLNewElement(document, QStringLiteral("stats"));
    kdXMLSetAttribute(stats, "id", key);
    QList<xmlNode*> children;
    kdXMLDictionaryElements(value, document, children);
    KUXMLElementExtensions::addChildren(stats, children);
    return stats;
}

// Appends unattached elements to out in ascending key order, as QVariantMap iterates. The
// recursion goes as deep as the dictionaries are nested.
void kdXMLDictionaryElements(const QVariantMap& dictionary, xmlDoc* document, QList<xmlNode*>& out)
{
    for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it) {
        const QString& key = it.key();
        const QVariant& value = it.value();
        const int type = value.typeId();
        if (type == QMetaType::QVariantMap) {
            out.append(kdXMLStatsElement(key, value.toMap(), document));
            continue;
        }
        // Comes after the nested dictionary case on purpose, since from here on the key becomes an
        // element name.
        if (!kdXMLCheckElementName(key))
            continue;
        // A list has no element around it; each dictionary in it becomes an element named after
        // the key. With key "run" and the list [{a: 1}, {a: 2}] the output is two "run" elements,
        // each holding one "a". An empty list leaves no trace.
        if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
            bool logged = false;
            for (const QVariant& item : value.toList()) {
                if (item.typeId() != QMetaType::QVariantMap) {
                    // One log entry per list is enough, however many items are dropped. In a
                    // string list every item is dropped, as none is a dictionary.
                    if (!logged)
                        KU_LOG_FUNCTION(0, "error", KDLogModule,
                                        kpFormat("Array under key %@ holds an item that is no dictionary; it is not exported", key));
                    logged = true;
                    continue;
                }
                xmlNode* element = kdXMLNewElement(document, key);
                QList<xmlNode*> children;
                kdXMLDictionaryElements(item.toMap(), document, children);
                KUXMLElementExtensions::addChildren(element, children);
                out.append(element);
            }
            continue;
        }
        // A value that is no string, number or date-time leaves an empty element without a type.
        xmlNode* element = kdXMLNewElement(document, key);
        if (type == QMetaType::QString) {
            kdXMLAddText(element, value.toString());
            kdXMLSetAttribute(element, "type", QStringLiteral("xs:string"));
        } else if (kpIsNumber(value)) {
            kdXMLAddText(element, kdXMLNumberText(value));
            kdXMLSetAttribute(element, "type", QStringLiteral("xs:decimal"));
        } else if (type == QMetaType::QDateTime) {
            kdXMLAddText(element, KUDateExtensions::xmlConformString(value.toDateTime()));
            kdXMLSetAttribute(element, "type", QStringLiteral("xs:dateTime"));
        }
        out.append(element);
    }
}

// One export's walk over the object graph with a stack of its own: each frame is one object's
// element under construction, with the position reached in its additional relationships and in
// its relationships. The document is the one the recursive definition yields.
class KDXMLGenerateWalk
{
public:
    // Keeps references to the infos and to the known objects, so these must outlive the walk. The
    // known objects belong to the caller and grow as the walk visits objects. The document may be
    // null.
    KDXMLGenerateWalk(xmlDoc* document, const KDXMLEntityInstances& entityInstances,
                      const KDXMLSortingInfos& sortingInfos, KDXMLKnownObjects& knownObjects)
        : mDocument(document), mEntityInstances(entityInstances), mSortingInfos(sortingInfos), mKnown(knownObjects)
    {
    }

    // Where a walk started in the middle has to end. The entry methods set it on the bottom frame;
    // frames pushed for related objects keep Never and run through to their end.
    enum class Stop { Never, AfterOwnElement, AfterAdditional, AfterRelationships };

    // Full walk of one object. The result is not linked to parent, which receives just what an
    // unlisted object passes on; in that case the result is null.
    xmlNode* element(const KPManagedObject& object, xmlNode* parent, const QString& relationshipName = {})
    {
        push(object, parent, relationshipName, Sink::Result, nullptr);
        run();
        return mResultNode;
    }

    // Includes the additional relationships, whose members are walked in full, and the attributes,
    // but not the entity's relationships. An unlisted object gives null, yet counts as known
    // afterwards.
    xmlNode* ownElement(const KPManagedObject& object)
    {
        push(object, nullptr, {}, Sink::Result, nullptr);
        mStack.back().stop = Stop::AfterOwnElement;
        run();
        return mResultNode;
    }

    // Starts at the relationships, so the object itself is not marked as known here. Elements of
    // listed related objects are returned unattached; what unlisted ones pass on goes straight
    // into receiving, or is freed when that is null.
    QList<xmlNode*> children(const KPManagedObject& object, xmlNode* receiving)
    {
        push(object, nullptr, {}, Sink::Result, nullptr);
        Frame& frame = mStack.back();
        frame.stop = Stop::AfterRelationships;
        frame.receiving = receiving;
        frame.ignored = KDXMLGenerate::effectiveIgnoredProperties(object);
        frame.phase = Phase::Relationships;
        run();
        return mResultList;
    }

    // Fills the caller's element in place with the given keys and stops before attributes and
    // relationships.
    void additional(const KPManagedObject& object, xmlNode* element, const QStringList& keys)
    {
        push(object, nullptr, {}, Sink::Result, nullptr);
        Frame& frame = mStack.back();
        frame.stop = Stop::AfterAdditional;
        frame.element = element;
        frame.keys = keys;
        frame.phase = Phase::Additional;
        run();
        mResultNode = nullptr;
    }

private:
    // What the walk needs to know of an entity, worked out once per walk because many objects
    // share an entity.
    struct EntityInfo
    {
        KDXMLGenerateProvider provider;
        bool listed = false;
        bool hasUid = false;
        QSet<QString> allProperties;
        KDXMLAttributeDescriptions attributes;
        std::vector<const KPRelationshipDescription*> relationships; // by name
    };
    // Where a finished element goes: into the list of the frame below, directly under a given
    // node, or out of the walk as its result.
    enum class Sink { List, Node, Result };
    // A listed object on its first visit passes through these in order. An unlisted one jumps from
    // Own to Relationships, and a repeated listed one from Own to Done.
    enum class Phase { Own, Additional, Attributes, Relationships, Done };
    // State of the current additional key: not yet read, a list whose members go into a wrapper
    // element, or a single object placed directly under the owner's element.
    enum class KeyMode { None, Set, Object };

    // The raw object pointer relies on the values kept in the frame below, or on the caller for
    // the bottom frame. Indexes and flags hold the exact position, so a step can be left for a
    // related object and resumed later.
    struct Frame
    {
        const KPManagedObject* object = nullptr;
        const EntityInfo* info = nullptr;
        xmlNode* parent = nullptr;    // receives what an unlisted object passes on
        xmlNode* element = nullptr;   // the object's own element
        xmlNode* receiving = nullptr; // receives what unlisted related objects pass on
        QString relationshipName;     // marks the result when set
        Sink sink = Sink::Result;
        xmlNode* sinkNode = nullptr;
        Phase phase = Phase::Own;
        Stop stop = Stop::Never;
        QSet<QString> ignored;
        // Additional relationships.
        QStringList keys;
        qsizetype keyIndex = 0;
        KeyMode keyMode = KeyMode::None;
        QVariantList keyMembers;
        qsizetype keyMemberIndex = 0;
        // Belongs to no tree until the key's last member is done.
        xmlNode* wrapper = nullptr;
        // Relationships.
        size_t relationshipIndex = 0;
        // Tells a resumed step that the members of the current relationship are already there;
        // otherwise it would read them again and start over.
        bool membersLoaded = false;
        QVariantList members;
        qsizetype memberIndex = 0;
        // Finished elements of listed related objects, held back until all relationships are done.
        QList<xmlNode*> list;
    };

    // Entries live on the heap and stay until the walk is destroyed, so frames can keep pointers
    // to them while the map grows.
    const EntityInfo& info(const KPEntityDescription* entity)
    {
        auto it = mInfos.find(entity);
        if (it != mInfos.end())
            return *it->second;
        auto made = std::make_unique<EntityInfo>();
        made->provider = KDXMLGenerateProviders::resolvedProviderForEntity(entity);
        made->listed = mEntityInstances.contains(entity);
        if (entity) {
            made->hasUid = entity->attributeNamed(QStringLiteral("uid")) != nullptr;
            for (const KPPropertyDescription* p : entity->properties())
                made->allProperties.insert(p->name());
            for (const KPAttributeDescription* a : entity->attributes())
                made->attributes.insert(a->name(), {a->name(), a->attributeType()});
            made->relationships = entity->relationships();
            // Sorting by name makes the order of the output independent of the order in which the
            // entity declares its relationships.
            std::sort(made->relationships.begin(), made->relationships.end(),
                      [](const KPRelationshipDescription* a, const KPRelationshipDescription* b) { return a->name() < b->name(); });
        }
        const EntityInfo& result = *made;
        mInfos.emplace(entity, std::move(made));
        return result;
    }

    // Without a provider for ignored properties, all the entity's properties are ignored. A listed
    // entity then shows little more than its id and whatever its provider adds under names that
    // are no properties.
    QSet<QString> ignoredProperties(const KPManagedObject& object, const EntityInfo& entityInfo)
    {
        return entityInfo.provider.ignoredProperties ? entityInfo.provider.ignoredProperties(object)
                                                     : entityInfo.allProperties;
    }

    // Adding to the vector can move the frames, so a reference to a frame is invalid after this
    // call. Callers return at once or fetch mStack.back() again.
    void push(const KPManagedObject& object, xmlNode* parent, const QString& relationshipName, Sink sink, xmlNode* sinkNode)
    {
        Frame frame;
        frame.object = &object;
        frame.info = &info(object.entity());
        frame.parent = parent;
        frame.relationshipName = relationshipName;
        frame.sink = sink;
        frame.sinkNode = sinkNode;
        mStack.push_back(std::move(frame));
    }

    // Expects the entry frame on the stack. Each turn does one step of the top frame: a step
    // either advances its phase or pushes a related object, which then runs to its end before the
    // frame below continues.
    void run()
    {
        mResultNode = nullptr;
        mResultList.clear();
        while (!mStack.empty()) {
            Frame& frame = mStack.back();
            switch (frame.phase) {
            case Phase::Own:
                stepOwnElement(frame);
                break;
            case Phase::Additional:
                stepAdditional(frame);
                break;
            case Phase::Attributes:
                KUXMLElementExtensions::addChildren(frame.element, kdXMLAttributeElements(*frame.object, frame.info->attributes,
                                                                                          frame.ignored, mDocument));
                frame.phase = frame.stop == Stop::AfterOwnElement ? Phase::Done : Phase::Relationships;
                break;
            case Phase::Relationships:
                stepRelationships(frame);
                break;
            case Phase::Done:
                finish();
                break;
            }
        }
    }

    void stepOwnElement(Frame& frame)
    {
        const KPManagedObject& object = *frame.object;
        // Must be asked before the object is inserted, as the answer decides between id and ref.
        const bool wasKnown = mKnown.contains(&object);
        if (!wasKnown)
            mKnown.insert(&object);
        // No element, attributes or additional relationships for an unlisted object. Its
        // relationships are walked with the parent as receiver, so listed objects behind it move
        // up to the nearest element above.
        if (!frame.info->listed) {
            if (frame.stop == Stop::AfterOwnElement) {
                frame.phase = Phase::Done;
                return;
            }
            frame.receiving = frame.parent;
            frame.ignored = ignoredProperties(object, *frame.info);
            frame.phase = Phase::Relationships;
            return;
        }
        xmlNode* element = kdXMLNewElement(mDocument, object.entity()->name());
        // An entity without a uid attribute gives an empty identifier; the id or ref attribute is
        // written all the same.
        const QString identifier =
            frame.info->hasUid ? kdXMLReadValue(object, QStringLiteral("uid")).toString() : QString();
        frame.element = element;
        // This ends cycles among listed objects. If A leads to B and B back to A, the output is A
        // with its id, in it B with its id, and in that an A with a ref and no content.
        if (wasKnown) {
            kdXMLSetAttribute(element, "ref", identifier);
            frame.phase = Phase::Done;
            return;
        }
        kdXMLSetAttribute(element, "id", identifier);
        frame.receiving = element;
        frame.ignored = ignoredProperties(object, *frame.info);
        const KDXMLGenerateProvider& provider = frame.info->provider;
        if (provider.additionalAttributes)
            KUXMLElementExtensions::addChildren(
                element, kdXMLAttributeElements(object, provider.additionalAttributes(object), frame.ignored, mDocument));
        if (provider.additionalRelationships) {
            frame.keys = provider.additionalRelationships(object);
            frame.phase = Phase::Additional;
        } else {
            frame.phase = Phase::Attributes;
        }
    }

    // Works through the keys and returns whenever a member has to be walked first; the next call
    // continues at keyMemberIndex.
    void stepAdditional(Frame& frame)
    {
        while (true) {
            if (frame.keyMode == KeyMode::None) {
                if (frame.keyIndex >= frame.keys.size()) {
                    frame.phase = frame.stop == Stop::AfterAdditional ? Phase::Done : Phase::Attributes;
                    return;
                }
                const QString& key = frame.keys[frame.keyIndex];
                const QVariant value = kdXMLReadValue(*frame.object, key);
                const int type = value.typeId();
                if (type == QMetaType::QVariantMap) {
                    QList<xmlNode*> nodes;
                    // Wrapping the value under its own key yields a single "stats" element with
                    // the key as its id.
                    kdXMLDictionaryElements(QVariantMap{{key, value}}, mDocument, nodes);
                    KUXMLElementExtensions::addChildren(frame.element, nodes);
                    ++frame.keyIndex;
                } else if (type == QMetaType::QVariantList) {
                    if (!kdXMLCheckElementName(key)) {
                        ++frame.keyIndex;
                        continue;
                    }
                    frame.wrapper = kdXMLNewElement(mDocument, key);
                    frame.keyMembers = kdXMLSortedMembers(frame.object->entity(), key, value.toList(), mSortingInfos);
                    frame.keyMemberIndex = 0;
                    frame.keyMode = KeyMode::Set;
                } else if (kdXMLObject(value)) {
                    // A single object is handled as a list of one, but without a wrapper, so the
                    // key itself does not appear in the output.
                    frame.keyMembers = QVariantList{value};
                    frame.keyMemberIndex = 0;
                    frame.keyMode = KeyMode::Object;
                } else {
                    ++frame.keyIndex;
                }
                continue;
            }
            while (frame.keyMemberIndex < frame.keyMembers.size()) {
                // The index moves on before the push, because the frame cannot be touched
                // afterwards.
                const KPManagedObject* member = kdXMLObject(frame.keyMembers[frame.keyMemberIndex++]);
                if (!member)
                    continue;
                xmlNode* target = frame.keyMode == KeyMode::Set ? frame.wrapper : frame.element;
                // The target is given twice: as parent it receives what an unlisted member passes
                // on, as sink node it receives a listed member's own element.
                push(*member, target, {}, Sink::Node, target); // invalidates frame
                return;
            }
            // The wrapper is attached even when it stayed empty, so an empty list still shows in
            // the output.
            if (frame.keyMode == KeyMode::Set)
                xmlAddChild(frame.element, frame.wrapper);
            frame.wrapper = nullptr;
            frame.keyMembers.clear();
            frame.keyMode = KeyMode::None;
            ++frame.keyIndex;
        }
    }

    // Resumable like stepAdditional. Listed members collect in the frame's list and are added
    // together at the end, while an unlisted member's finds are added as soon as it is done. With
    // a listed L followed by an unlisted U that leads to C, C is therefore added before L.
    void stepRelationships(Frame& frame)
    {
        const auto& relationships = frame.info->relationships;
        while (true) {
            if (!frame.membersLoaded) {
                while (frame.relationshipIndex < relationships.size() &&
                       frame.ignored.contains(relationships[frame.relationshipIndex]->name()))
                    ++frame.relationshipIndex;
                if (frame.relationshipIndex >= relationships.size()) {
                    if (frame.stop == Stop::AfterRelationships) {
                        mResultList = frame.list;
                        frame.list.clear();
                    } else if (frame.receiving) {
                        KUXMLElementExtensions::addChildren(frame.receiving, frame.list);
                    } else {
                        // Nobody would own these elements, as happens below an unlisted root
                        // without a parent, so they are freed here.
                        for (xmlNode* node : std::as_const(frame.list))
                            xmlFreeNode(node);
                    }
                    frame.list.clear();
                    frame.phase = Phase::Done;
                    return;
                }
                const KPRelationshipDescription* r = relationships[frame.relationshipIndex];
                // Read without kdXMLReadValue, since the name comes from the entity's own
                // description; an exception would leave the walk.
                const QVariant value = frame.object->valueForKey(r->name());
                if (r->isToMany())
                    frame.members = kdXMLSortedMembers(frame.object->entity(), r->name(), value.toList(), mSortingInfos);
                else if (kdXMLObject(value))
                    frame.members = QVariantList{value};
                else
                    frame.members.clear();
                frame.memberIndex = 0;
                frame.membersLoaded = true;
            }
            while (frame.memberIndex < frame.members.size()) {
                const KPManagedObject* member = kdXMLObject(frame.members[frame.memberIndex++]);
                // A known unlisted object has no id that a ref could name, and walking it again
                // could go round a cycle without end. A known listed one goes through and becomes
                // a ref.
                if (!member || (mKnown.contains(member) && !info(member->entity()).listed))
                    continue;
                push(*member, frame.receiving, relationships[frame.relationshipIndex]->name(), Sink::List,
                     nullptr); // invalidates frame
                return;
            }
            frame.membersLoaded = false;
            frame.members.clear();
            ++frame.relationshipIndex;
        }
    }

    void finish()
    {
        // The frame is taken off first, so that mStack.back() below is the frame that asked for
        // this object.
        Frame done = std::move(mStack.back());
        mStack.pop_back();
        // After an additional walk the element is the caller's own and already has its place, so
        // it is not handed on as a result.
        xmlNode* result = done.stop == Stop::AfterAdditional ? nullptr : done.element;
        // Listed objects reached through a relationship carry its name, refs included. An unlisted
        // object has no element to mark, so its relationship's name is lost and its finds carry
        // the names of its own relationships.
        if (result && !done.relationshipName.isEmpty())
            kdXMLSetAttribute(result, "relationship", done.relationshipName);
        switch (done.sink) {
        case Sink::List:
            if (result)
                mStack.back().list.append(result);
            break;
        case Sink::Node:
            if (result)
                xmlAddChild(done.sinkNode, result);
            break;
        case Sink::Result:
            mResultNode = result;
            break;
        }
    }

    xmlDoc* mDocument;
    const KDXMLEntityInstances& mEntityInstances;
    const KDXMLSortingInfos& mSortingInfos;
    KDXMLKnownObjects& mKnown;
    std::vector<Frame> mStack;
    std::unordered_map<const KPEntityDescription*, std::unique_ptr<EntityInfo>> mInfos;
    xmlNode* mResultNode = nullptr;
    QList<xmlNode*> mResultList;
};

} // namespace

namespace KDXMLGenerate {

// Uses a fresh set of known objects, so ids and refs belong to this one document. An unlisted
// start object gives a document without a root, and the elements found behind it are freed.
KDXMLDocument xmlDocumentWithEntityInstances(const KPManagedObject& object, const KDXMLEntityInstances& entityInstances,
                                             const KDXMLSortingInfos& sortingInfos)
{
    KDXMLDocument document(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    // Must be a libxml2 allocation, because xmlFreeDoc frees the encoding string together with the
    // document.
    document->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>("UTF-8"));
    KDXMLKnownObjects known;
    KDXMLGenerateWalk walk(document.get(), entityInstances, sortingInfos, known);
    if (xmlNode* root = walk.element(object, nullptr))
        xmlDocSetRootElement(document.get(), root);
    return document;
}

// The caller has to link the returned element; this call does not add it to parent. A null result
// can still mean that parent gained children, namely from an unlisted object.
_xmlNode* xmlElementWithParentXMLElement(const KPManagedObject& object, _xmlNode* parent,
                                         const KDXMLEntityInstances& entityInstances,
                                         const KDXMLSortingInfos& sortingInfos, KDXMLKnownObjects& knownObjects)
{
    KDXMLGenerateWalk walk(parent ? parent->doc : nullptr, entityInstances, sortingInfos, knownObjects);
    return walk.element(object, parent);
}

// The element is built without a document and belongs to the caller.
_xmlNode* generateXMLElementWithKnownObjects(const KPManagedObject& object, KDXMLKnownObjects& knownObjects,
                                             const KDXMLEntityInstances& entityInstances,
                                             const KDXMLSortingInfos& sortingInfos)
{
    KDXMLGenerateWalk walk(nullptr, entityInstances, sortingInfos, knownObjects);
    return walk.ownElement(object);
}

QList<_xmlNode*> generateXMLChildElementsWithKnownObjects(const KPManagedObject& object, KDXMLKnownObjects& knownObjects,
                                                          const KDXMLEntityInstances& entityInstances,
                                                          const KDXMLSortingInfos& sortingInfos, _xmlNode* xmlElement)
{
    KDXMLGenerateWalk walk(xmlElement ? xmlElement->doc : nullptr, entityInstances, sortingInfos, knownObjects);
    return walk.children(object, xmlElement);
}

// A key the object does not answer gives an empty list, and members that are no managed objects
// are dropped.
QList<KPManagedObjectRef> sortedArrayForRelationshipName(const KPManagedObject& object, const QString& name,
                                                         const KDXMLSortingInfos& sortingInfos)
{
    QList<KPManagedObjectRef> result;
    const QVariant value = kdXMLReadValue(object, name);
    for (const QVariant& member : kdXMLSortedMembers(object.entity(), name, value.toList(), sortingInfos))
        if (auto m = kpObjectFromValue<KPManagedObject>(member))
            result.append(m);
    return result;
}

// Same walk as xmlElementWithParentXMLElement, but the result also carries the name in its
// relationship attribute. The name is just a mark and is not looked up on the object.
_xmlNode* relationshipXMLElementForRelationshipName(const KPManagedObject& object, const QString& name, _xmlNode* parent,
                                                    const KDXMLEntityInstances& entityInstances,
                                                    const KDXMLSortingInfos& sortingInfos,
                                                    KDXMLKnownObjects& knownObjects)
{
    KDXMLGenerateWalk walk(parent ? parent->doc : nullptr, entityInstances, sortingInfos, knownObjects);
    return walk.element(object, parent, name);
}

// The elements have no document and belong to the caller, also when the ignored set leaves just a
// few of them.
QList<_xmlNode*> generateXMLAttributesWithAttributes(const KPManagedObject& object,
                                                     const KDXMLAttributeDescriptions& attributes)
{
    return kdXMLAttributeElements(object, attributes, effectiveIgnoredProperties(object), nullptr);
}

void generateAdditionalRelationshipsForXMLElement(const KPManagedObject& object, _xmlNode* element,
                                                  const QStringList& relationships, KDXMLKnownObjects& knownObjects,
                                                  const KDXMLEntityInstances& entityInstances,
                                                  const KDXMLSortingInfos& sortingInfos)
{
    if (!element)
        return;
    KDXMLGenerateWalk walk(element->doc, entityInstances, sortingInfos, knownObjects);
    walk.additional(object, element, relationships);
}

QList<_xmlNode*> generateXMLForDictionary(const QVariantMap& dictionary)
{
    QList<_xmlNode*> result;
    kdXMLDictionaryElements(dictionary, nullptr, result);
    return result;
}

// The attribute is created without an element; the caller must attach or free it. Null means the
// type has no entry in the table.
_xmlAttr* typeNodeForAttributeType(KPAttributeType type)
{
    const auto& table = attributeTypesXMLStringDictionary();
    auto it = table.constFind(int(type));
    if (it == table.constEnd())
        return nullptr;
    return xmlNewProp(nullptr, reinterpret_cast<const xmlChar*>("type"), kdXMLChars(it->toUtf8()));
}

// Built on the first call and shared from then on, so the returned reference stays valid for
// callers to keep.
const QHash<int, QString>& attributeTypesXMLStringDictionary()
{
    static const QHash<int, QString> table{
        {int(KPAttributeType::Integer16), QStringLiteral("xs:short")},
        {int(KPAttributeType::Integer32), QStringLiteral("xs:int")},
        {int(KPAttributeType::Integer64), QStringLiteral("xs:long")},
        {int(KPAttributeType::Double), QStringLiteral("xs:decimal")},
        {int(KPAttributeType::Float), QStringLiteral("xs:float")},
        {int(KPAttributeType::String), QStringLiteral("xs:string")},
        {int(KPAttributeType::Boolean), QStringLiteral("xs:boolean")},
        {int(KPAttributeType::Date), QStringLiteral("xs:dateTime")},
    };
    return table;
}

// For the name "created" the element is "createdHumanReadable". It has no document, so a caller
// who adds it to a tree has to move it there first, as kdXMLAttributeElements does.
_xmlNode* humanReadableDateElementForDate(const QDateTime& date, const QString& name)
{
    xmlNode* element = kdXMLNewElement(nullptr, name + QStringLiteral("HumanReadable"));
    kdXMLAddText(element, KUDateExtensions::stringForDateStyleAndForTimeStyle(date, KPDateFormatterStyle::Short,
                                                                             KPDateFormatterStyle::Medium));
    kdXMLSetAttribute(element, "type", QStringLiteral("xs:string"));
    return element;
}

// The same rule as the walk's ignoredProperties, without its cache: no provider function means
// that every property is ignored. An object without an entity then gives an empty set.
QSet<QString> effectiveIgnoredProperties(const KPManagedObject& object)
{
    const KDXMLGenerateProvider provider = KDXMLGenerateProviders::resolvedProviderForEntity(object.entity());
    if (provider.ignoredProperties)
        return provider.ignoredProperties(object);
    QSet<QString> all;
    if (object.entity())
        for (const KPPropertyDescription* p : object.entity()->properties())
            all.insert(p->name());
    return all;
}

QByteArray xmlDataForDocument(const _xmlDoc* document)
{
    if (!document)
        return {};
    xmlChar* memory = nullptr;
    int size = 0;
    // The 1 asks for indented output. libxml2 takes a non-const document, hence the cast, and
    // allocates the buffer, which must go back through xmlFree once its bytes are copied.
    xmlDocDumpFormatMemoryEnc(const_cast<xmlDoc*>(document), &memory, &size, "UTF-8", 1);
    QByteArray result(reinterpret_cast<const char*>(memory), size);
    xmlFree(memory);
    return result;
}

} // namespace KDXMLGenerate
