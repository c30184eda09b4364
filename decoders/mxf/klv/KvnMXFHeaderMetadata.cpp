/*
 * Turns the header metadata of a partition into a tree of objects that can be shown and followed.
 * The read walks the KLV triplets: the primer pack comes first and maps the 2-byte tags of the
 * local sets to labels, the dictionary then gives names and types, and each set becomes an object
 * with its properties as children. Only when all sets are gathered are the references between them
 * linked, because a set may refer to one that comes later. Links are plain pointers to objects
 * that the list of sets owns. Partition packs, whose fields are already parsed, are put into the
 * same object form for display.
 */
#include "decoders/mxf/klv/KvnMXFHeaderMetadata.h"

#include "decoders/mxf/klv/KvnMXFDictionary.h"

#include <QHash>
#include <QSet>

using KvnBytes::be;
namespace D = KvnMXFDictionary;

// Looks at direct children only and returns the first with that name, or null. The pointer is
// owned by this object's list and must not outlive it.
const KvnMXFObject* KvnMXFObject::child(const QString& childName) const
{
    for (const KvnMXFObjectRef& c : children)
        if (c->name == childName)
            return c.get();
    return nullptr;
}

namespace {

// Builds the object for one property. A single value gets its text directly; an array gets one
// child per item and no text of its own, so that each item can carry its own reference.
KvnMXFObjectRef kvnPropertyObject(const QString& name, D::Type type, const QByteArray& value, std::uint64_t position)
{
    auto object = std::make_shared<KvnMXFObject>();
    object->name = name;
    object->raw = value;
    object->position = position;
    if (D::isArray(type)) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(value.constData());
        const std::uint64_t n = std::uint64_t(value.size());
        const std::uint64_t count = n >= 8 ? be(p, 4) : 0;
        const std::uint64_t size = n >= 8 ? be(p + 4, 4) : 0;
        const int expected = D::itemSize(type);
        // The count and item size in the header must account for exactly the bytes present: 40
        // bytes with count 2 and size 16 pass, as (40 - 8) / 16 = 2 with no remainder. Testing
        // size > 0 first keeps the divisions from dividing by zero. A count of 0 with a proper
        // item size is a valid empty array.
        if (n >= 8 && size > 0 && (expected == 0 || size == std::uint64_t(expected)) && count == (n - 8) / size &&
            (n - 8) % size == 0) {
            const D::Type item = D::itemType(type);
            for (std::uint64_t i = 0; i < count; ++i) {
                const QByteArray bytes = value.mid(qsizetype(8 + i * size), qsizetype(size));
                auto child = std::make_shared<KvnMXFObject>();
                child->name = name;
                child->value = D::valueText(item, bytes);
                child->referenceType = D::referenceType(item);
                child->target = bytes;
                child->raw = bytes;
                child->position = position + 8 + i * size;
                object->children.append(child);
            }
            return object;
        }
        // An array that does not add up is kept as raw hexadecimal without children, so nothing in
        // it is followed as a reference.
        object->value = D::hexText(value);
        return object;
    }
    object->value = D::valueText(type, value);
    object->referenceType = D::referenceType(type);
    if (object->referenceType)
        object->target = value;
    return object;
}

} // namespace

// Gives nothing when the partition has no header metadata or when its first triplet other than
// fill is not a readable primer pack. Damage after the primer only ends the walk, and the sets
// read until then are kept.
std::optional<KvnMXFHeaderMetadata> KvnMXFHeaderMetadata::read(KvnKLVReader& reader, const KvnMXFPartition& partition)
{
    if (partition.headerByteCount == 0)
        return std::nullopt;
    const std::uint64_t end = partition.headerEnd();
    std::uint64_t at = partition.contentStart;
    KvnMXFHeaderMetadata metadata;
    bool primer = false;
    while (at < end) {
        const auto klv = reader.readKLV(at, end);
        if (!klv)
            break;
        // Moves on before the checks below, so that each continue proceeds to the next triplet
        // instead of reading the same one again.
        at = klv->end();
        if (KvnKeys::isFill(klv->key))
            continue;
        // Tags mean nothing without the primer, so it has to be read before the first set.
        if (!primer) {
            const auto table = kvnReadPrimerPack(reader, *klv);
            if (!table)
                return std::nullopt;
            metadata.mPrimer = *table;
            primer = true;
            continue;
        }
        // Local sets with 2-byte tags and lengths (registry designator 0x53).
        if (!klv->key.isSMPTE() || klv->key.bytes[4] != 0x02 || klv->key.bytes[5] != 0x53 ||
            KvnKeys::isIndexTableSegment(klv->key) || klv->length > (64u << 20))
            continue;
        // Sets above 64 MiB were skipped by the check above, which bounds the memory taken here
        // for one set.
        const auto value = reader.readValue(*klv);
        if (!value)
            break;
        auto set = std::make_shared<KvnMXFObject>();
        set->isSet = true;
        set->key = klv->key;
        set->name = D::setDisplayName(klv->key);
        set->position = klv->offset;
        const auto* p = reinterpret_cast<const std::uint8_t*>(value->constData());
        const std::uint64_t n = std::uint64_t(value->size());
        std::uint64_t q = 0;
        // Each item is a 2-byte tag, a 2-byte length and the value. The condition guarantees the 4
        // header bytes, so n - q - 4 below cannot wrap under zero. An item that runs past the set
        // ends it, keeping the properties before it.
        while (q + 4 <= n) {
            const auto tag = std::uint16_t(be(p + q, 2));
            const std::uint64_t length = be(p + q + 2, 2);
            if (length > n - q - 4)
                break;
            const QByteArray bytes = value->mid(qsizetype(q + 4), qsizetype(length));
            const auto ul = metadata.mPrimer.find(tag);
            QString name;
            D::Type type = D::Type::Unknown;
            KvnUL propertyUL;
            if (ul != metadata.mPrimer.end()) {
                propertyUL = *ul;
                const D::Property known = D::property(*ul);
                name = D::propertyName(*ul);
                type = known.name ? known.type : D::Type::Unknown;
            } else {
                // A tag that the primer does not list is named by its four hexadecimal digits, for
                // example "3C0A", and its value is shown as hexadecimal.
                name = QStringLiteral("%1").arg(tag, 4, 16, QLatin1Char('0')).toUpper();
            }
            auto property = kvnPropertyObject(name, type, bytes, klv->valueOffset + q);
            property->ul = propertyUL;
            // The identity is stored only at its proper size, since resolve() uses it as a key. If
            // the property is repeated in one set, the last one counts.
            if (name == QLatin1String("InstanceUID") && bytes.size() == 16)
                set->instanceUID = bytes;
            if (name == QLatin1String("PackageUID") && bytes.size() == 32)
                set->packageUID = bytes;
            set->children.append(property);
            q += 4 + length;
        }
        metadata.mSets.append(set);
    }
    if (!primer)
        return std::nullopt;
    metadata.resolve();
    return metadata;
}

// Searches in file order, so the first of several sets with the same UID is returned, as in
// resolve(). The size check also keeps an empty uid from matching a set that has none.
const KvnMXFObject* KvnMXFHeaderMetadata::setWithInstanceUID(const QByteArray& uid) const
{
    if (uid.size() != 16)
        return nullptr;
    for (const KvnMXFObjectRef& set : mSets)
        if (set->instanceUID == uid)
            return set.get();
    return nullptr;
}

const KvnMXFObject* KvnMXFHeaderMetadata::packageWithUID(const QByteArray& umid) const
{
    if (umid.size() != 32)
        return nullptr;
    for (const KvnMXFObjectRef& set : mSets)
        if (set->packageUID == umid)
            return set.get();
    return nullptr;
}

// Points each reference at the set it names, through two indexes: instance UIDs for strong and
// weak references, package UIDs for global ones. The first set with a UID keeps it, and a target
// that is not found leaves a null link.
void KvnMXFHeaderMetadata::resolve()
{
    QHash<QByteArray, const KvnMXFObject*> byUID;
    QHash<QByteArray, const KvnMXFObject*> byPackage;
    for (const KvnMXFObjectRef& set : mSets) {
        if (!set->instanceUID.isEmpty() && !byUID.contains(set->instanceUID))
            byUID.insert(set->instanceUID, set.get());
        if (!set->packageUID.isEmpty() && !byPackage.contains(set->packageUID))
            byPackage.insert(set->packageUID, set.get());
    }
    auto link = [&](KvnMXFObject& object) {
        if (object.referenceType == 1 || object.referenceType == 2)
            object.link = byUID.value(object.target);
        else if (object.referenceType == 4)
            object.link = byPackage.value(object.target);
    };
    for (const KvnMXFObjectRef& set : mSets)
        for (const KvnMXFObjectRef& property : set->children) {
            link(*property);
            for (const KvnMXFObjectRef& item : property->children)
                link(*item);
        }
}

// Returns, in file order, the sets that no strong reference points to: the roots from which a tree
// can be shown. Weak and global references do not count as holding a set. Two sets that hold each
// other strongly are both left out.
QList<const KvnMXFObject*> KvnMXFHeaderMetadata::topLevelSets() const
{
    QSet<const KvnMXFObject*> held;
    for (const KvnMXFObjectRef& set : mSets)
        for (const KvnMXFObjectRef& property : set->children) {
            if (property->referenceType == 1 && property->link)
                held.insert(property->link);
            for (const KvnMXFObjectRef& item : property->children)
                if (item->referenceType == 1 && item->link)
                    held.insert(item->link);
        }
    QList<const KvnMXFObject*> top;
    for (const KvnMXFObjectRef& set : mSets)
        if (!held.contains(set.get()))
            top.append(set.get());
    return top;
}

// Joins the state and the kind, as in "OpenCompleteBody" or "ClosedHeader". For a footer the
// closed flag is ignored and only completeness shows.
QString kvnPartitionPackName(const KvnMXFPartition& partition)
{
    const QString kind = partition.kind == KvnMXFPartition::Header ? QStringLiteral("Header")
                         : partition.kind == KvnMXFPartition::Body ? QStringLiteral("Body")
                                                                   : QStringLiteral("Footer");
    if (partition.kind == KvnMXFPartition::Footer)
        return partition.complete ? QStringLiteral("CompleteFooter") : QStringLiteral("Footer");
    return (partition.closed ? QStringLiteral("Closed") : QStringLiteral("Open")) +
           (partition.complete ? QStringLiteral("Complete") : QString()) + kind;
}

// The children are plain name and value pairs without a reference type, so they do not take part
// in linking. Their order here is the order of display.
KvnMXFObjectRef kvnPartitionPackObject(const KvnMXFPartition& partition)
{
    auto pack = std::make_shared<KvnMXFObject>();
    pack->isSet = true;
    pack->key = partition.key;
    pack->name = kvnPartitionPackName(partition);
    pack->position = partition.position;
    auto number = [&](const char* name, std::uint64_t value) {
        auto property = std::make_shared<KvnMXFObject>();
        property->name = QString::fromLatin1(name);
        property->value = QString::number(value);
        pack->children.append(property);
    };
    number("MajorVersion", partition.majorVersion);
    number("MinorVersion", partition.minorVersion);
    number("KAGSize", partition.kagSize);
    number("ThisPartition", partition.thisPartition);
    number("PreviousPartition", partition.previousPartition);
    number("FooterPartition", partition.footerPartition);
    number("HeaderByteCount", partition.headerByteCount);
    number("IndexByteCount", partition.indexByteCount);
    number("IndexSID", partition.indexSID);
    number("BodyOffset", partition.bodyOffset);
    number("BodySID", partition.bodySID);
    auto pattern = std::make_shared<KvnMXFObject>();
    pattern->name = QStringLiteral("OperationalPattern");
    pattern->value = partition.operationalPattern.text();
    pack->children.append(pattern);
    // Same shape as an array property from kvnPropertyObject: a parent without text and one child
    // per item under the same name. With no containers the parent is still added, without
    // children.
    auto containers = std::make_shared<KvnMXFObject>();
    containers->name = QStringLiteral("EssenceContainers");
    for (const KvnUL& ul : partition.essenceContainers) {
        auto item = std::make_shared<KvnMXFObject>();
        item->name = QStringLiteral("EssenceContainers");
        item->value = ul.text();
        containers->children.append(item);
    }
    pack->children.append(containers);
    return pack;
}
