/*
 * Turns QVariant trees into a keyed archive and back, where values sit in the flat "$objects"
 * array and refer to one another by index. On both sides a stack named current holds the
 * dictionary that keyed calls work on: the top level first, then the object whose encodeWithCoder
 * or initWithCoder is running. The writer appends nodes recursively, stores the resulting
 * references under keys, and serialises once in finishEncoding. The reader parses everything in
 * its constructor, then follows references only when a key is asked for. Index 0 stands for null
 * in both directions.
 */
#include "platform/core/KPKeyedArchiver.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPPropertyListNode.h"
#include "platform/core/KPValue.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QTimeZone>
#include <map>
#include <cstdlib>
#include <vector>

namespace {

// Seconds between 1970-01-01 and the archive's date epoch 2001-01-01.
constexpr double kKeyedArchiveDateEpoch = 978307200.0;
// Nesting deeper than this is taken for a damaged archive.
constexpr int kKeyedArchiveMaxDepth = 512;

KPError keyedArchiveError(qint64 code, const QString& reason)
{
    return KPError(KPCocoaErrorDomain, code, {{KPLocalizedFailureReasonErrorKey, reason}});
}

// A null node or one that is not a string gives a null QString, so callers can pass the result of
// a dictionary lookup unchecked.
QString keyedArchiveString(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return QString();
    char* s = nullptr;
    // The library hands back an allocated copy, which has to be freed here once QString has
    // converted it.
    plist_get_string_val(node, &s);
    QString out = QString::fromUtf8(s ? s : "");
    free(s);
    return out;
}

// Writes *uid only when it returns true. Both forms are accepted: a real UID node, or {"CF$UID":
// 5}, which gives 5; a dictionary with a second key is ordinary data.
bool keyedArchiveUid(plist_t node, uint64_t* uid)
{
    if (!node)
        return false;
    if (plist_get_node_type(node) == PLIST_UID) {
        plist_get_uid_val(node, uid);
        return true;
    }
    // The XML form writes a reference as a dictionary with the one key "CF$UID".
    if (plist_get_node_type(node) == PLIST_DICT && plist_dict_get_size(node) == 1) {
        plist_t value = plist_dict_get_item(node, "CF$UID");
        if (value && plist_get_node_type(value) == PLIST_UINT) {
            plist_get_uint_val(value, uid);
            return true;
        }
    }
    return false;
}

// These values go into "$objects" as bare nodes without a "$class". decodeReference relies on that
// missing key to convert them directly.
bool keyedArchiveIsInlineValue(const QVariant& v)
{
    return kpIsNumber(v) || v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray;
}

} // namespace

struct KPKeyedArchiver::Impl
{
    // An item's position here is its reference number, so items are appended or replaced in place
    // but not removed or reordered.
    plist_t objects = plist_new_array();
    plist_t top = plist_new_dict();
    // Borrowed pointers, innermost dictionary last. The initialiser reads top, so top must stay
    // declared before it.
    std::vector<plist_t> current{top};
    // Index of each class record already written, by the first class name alone; a later list with
    // the same first name reuses the earlier record.
    std::map<QString, uint64_t> classes;
    int unkeyedCount = 0;
    // Objects already written: one object referenced from several places is stored once.
    QHash<const KPObject*, uint64_t> encodedObjects;
    bool finished = false;
    // Set by a failed encode, which still returns a usable index of 0. Encoding carries on, and
    // finishEncoding reports the failure.
    KPError error;

    ~Impl()
    {
        plist_free(objects);
        plist_free(top);
    }

    // The array takes ownership of the node. With only "$null" present, the next append returns 1.
    uint64_t append(plist_t node)
    {
        plist_array_append_item(objects, node);
        return plist_array_get_size(objects) - 1;
    }

    // Needs a non-empty list, since the first name is both the lookup key and "$classname"; encode
    // rejects objects without names before calling this.
    uint64_t classUid(const QStringList& names)
    {
        auto it = classes.find(names.first());
        if (it != classes.end())
            return it->second;
        plist_t cls = plist_new_dict();
        plist_dict_set_item(cls, "$classname", plist_new_string(names.first().toUtf8().constData()));
        plist_t list = plist_new_array();
        for (const QString& name : names)
            plist_array_append_item(list, plist_new_string(name.toUtf8().constData()));
        plist_dict_set_item(cls, "$classes", list);
        const uint64_t uid = append(cls);
        classes[names.first()] = uid;
        return uid;
    }

    // Returns the index of the value in "$objects". The result 0 covers invalid and null values as
    // well as failures, and only failures set error.
    uint64_t encode(const QVariant& v, int depth)
    {
        if (!v.isValid() || kpIsNull(v))
            return 0;
        if (depth > kKeyedArchiveMaxDepth) {
            error = keyedArchiveError(3851, QStringLiteral("The value is nested too deeply to archive."));
            return 0;
        }
        if (keyedArchiveIsInlineValue(v))
            return append(kpPropertyListNodeFromValue(v));
        // An object met before answers with its existing index, before a new slot is reserved for
        // it.
        if (const KPObjectRef shared = kpObjectFromValue(v)) {
            if (const auto known = encodedObjects.constFind(shared.get()); known != encodedObjects.cend())
                return known.value();
        }
        // The slot is reserved before the children are written, so the index is known while they
        // are encoded. Archiving the list ["a", "b"] in a fresh archiver gives the list index 1,
        // "a" 2, "b" 3 and the class record 4. The placeholder is replaced at the end.
        const uint64_t slot = append(plist_new_string("$null"));
        plist_t node = plist_new_dict();
        switch (v.typeId()) {
        case QMetaType::QDateTime: {
            // The archive counts seconds from 2001: one second past that midnight UTC is
            // 978307201000 ms, so 978307201.0 - 978307200.0 stores 1.0.
            const double seconds = double(v.toDateTime().toMSecsSinceEpoch()) / 1000.0 - kKeyedArchiveDateEpoch;
            plist_dict_set_item(node, "NS.time", plist_new_real(seconds));
            plist_dict_set_item(node, "$class", plist_new_uid(classUid({"NSDate", "NSObject"})));
            break;
        }
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            plist_t members = plist_new_array();
            for (const QVariant& item : v.toList())
                plist_array_append_item(members, plist_new_uid(encode(item, depth + 1)));
            plist_dict_set_item(node, "NS.objects", members);
            plist_dict_set_item(node, "$class", plist_new_uid(classUid({"NSArray", "NSObject"})));
            break;
        }
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash: {
            // Converting to a map also puts the entries of a hash in key order, so the output does
            // not depend on hash order.
            const QVariantMap map = v.toMap();
            plist_t keys = plist_new_array();
            plist_t values = plist_new_array();
            for (auto it = map.begin(); it != map.end(); ++it) {
                // Keys and values are two parallel lists paired by position on reading. A null
                // value still adds a reference to 0, which keeps them aligned.
                plist_array_append_item(keys, plist_new_uid(encode(it.key(), depth + 1)));
                plist_array_append_item(values, plist_new_uid(encode(it.value(), depth + 1)));
            }
            plist_dict_set_item(node, "NS.keys", keys);
            plist_dict_set_item(node, "NS.objects", values);
            plist_dict_set_item(node, "$class", plist_new_uid(classUid({"NSDictionary", "NSObject"})));
            break;
        }
        default: {
            const KPObjectRef object = kpObjectFromValue(v);
            // Registered before the object encodes its members. An object that leads back to
            // itself then finds this slot instead of recursing without end.
            if (object)
                encodedObjects.insert(object.get(), slot);
            const auto coding = std::dynamic_pointer_cast<KPCoding>(object);
            const QStringList names = coding ? coding->archiveClassNames() : QStringList();
            if (names.isEmpty()) {
                error = keyedArchiveError(3851, kpFormat("A value of type %@ cannot be archived.",
                                                         QString::fromLatin1(v.typeName())));
                // The node has not been attached to the array yet, so it is released here; the
                // reserved slot keeps its "$null".
                plist_free(node);
                return 0;
            }
            // While the object encodes itself, its keyed calls on the archiver must land in its
            // own node and not in the enclosing dictionary. The push and pop have to stay
            // balanced.
            current.push_back(node);
            coding->encodeWithCoder(*owner);
            current.pop_back();
            plist_dict_set_item(node, "$class", plist_new_uid(classUid(names)));
            break;
        }
        }
        // Replaces the placeholder and gives the node to the array.
        plist_array_set_item(objects, node, uint32_t(slot));
        return slot;
    }

    // Back pointer to pass to encodeWithCoder, which takes the public type. The archiver cannot be
    // copied, so the pointer holds for the life of this struct.
    KPKeyedArchiver* owner = nullptr;
};

KPKeyedArchiver::KPKeyedArchiver() : d(std::make_unique<Impl>())
{
    d->owner = this;
    // Takes index 0 before anything else is written, because encode returns 0 for null.
    d->append(plist_new_string("$null"));
}

KPKeyedArchiver::~KPKeyedArchiver() = default;

// The value ends up under "$0", the key that unarchiveObjectWithData falls back to when there is
// no "root".
QByteArray KPKeyedArchiver::archivedDataWithRootObject(const QVariant& value, KPError* error)
{
    KPKeyedArchiver archiver;
    archiver.encodeObject(value);
    return archiver.finishEncoding(error);
}

void KPKeyedArchiver::encodeObject(const QVariant& value)
{
    encodeObject(value, QStringLiteral("$") + QString::number(d->unkeyedCount++));
}

void KPKeyedArchiver::encodeObject(const QVariant& value, const QString& key)
{
    if (d->finished)
        return;
    // Nested objects push and pop current during this call, so back() is again the caller's
    // dictionary when the reference is stored.
    const uint64_t uid = d->encode(value, 0);
    plist_dict_set_item(d->current.back(), key.toUtf8().constData(), plist_new_uid(uid));
}

void KPKeyedArchiver::encodeBool(bool value, const QString& key)
{
    if (!d->finished)
        plist_dict_set_item(d->current.back(), key.toUtf8().constData(), plist_new_bool(value ? 1 : 0));
}

void KPKeyedArchiver::encodeInt64(qint64 value, const QString& key)
{
    if (!d->finished)
        plist_dict_set_item(d->current.back(), key.toUtf8().constData(), plist_new_uint(uint64_t(value)));
}

void KPKeyedArchiver::encodeDouble(double value, const QString& key)
{
    if (!d->finished)
        plist_dict_set_item(d->current.back(), key.toUtf8().constData(), plist_new_real(value));
}

// Succeeds at most once. A recorded encoding failure is reported in preference to the message that
// the archive is finished.
QByteArray KPKeyedArchiver::finishEncoding(KPError* error)
{
    if (d->finished || d->error) {
        kpSetError(error, d->error ? d->error : keyedArchiveError(3851, QStringLiteral("The archive is finished.")));
        return {};
    }
    d->finished = true;
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(root, "$version", plist_new_uint(100000));
    plist_dict_set_item(root, "$top", d->top);
    plist_dict_set_item(root, "$objects", d->objects);
    char* out = nullptr;
    uint32_t length = 0;
    {
        KPCLocaleScope cLocale;
        plist_to_bin(root, &out, &length);
    }
    // Copies the bytes, so the library's buffer can be released straight after.
    QByteArray data(out, qsizetype(length));
    plist_to_bin_free(out);
    // The root now owns both containers.
    plist_free(root);
    // Freeing the root also freed the old containers. Fresh ones give the destructor something it
    // owns and keep current from pointing at released memory.
    d->top = plist_new_dict();
    d->objects = plist_new_array();
    d->current = {d->top};
    return data;
}

struct KPKeyedUnarchiver::Impl
{
    // Owns the whole parsed tree; objects, current and objectItems borrow from it, so the
    // destructor frees this alone.
    plist_t root = nullptr;
    plist_t objects = nullptr;
    // The top-level dictionary, then the object being decoded by initWithCoder.
    mutable std::vector<plist_t> current;
    // References on the current recursion path. Meeting one of them again means a cycle, which
    // decodes as an invalid value. Mutable, like the stack, because initWithCoder receives a const
    // coder.
    mutable QSet<uint64_t> decoding;
    // Objects decoded so far, by reference: a shared object is rebuilt once.
    mutable QHash<uint64_t, QVariant> decodedObjects;
    KPError error;
    const KPKeyedUnarchiver* owner = nullptr;

    ~Impl()
    {
        if (root)
            plist_free(root);
    }

    // The archive's objects by reference, listed once: reaching an item of the library's array
    // walks it from its start, which made a long list quadratic to read.
    mutable std::vector<plist_t> objectItems;
    // A separate flag, so that an empty or absent array is not scanned again on each lookup.
    mutable bool objectsListed = false;

    // Returns null for an index past the end, which callers must check.
    plist_t objectAt(uint64_t uid) const
    {
        if (!objectsListed) {
            objectsListed = true;
            if (objects) {
                plist_array_iter iter = nullptr;
                plist_array_new_iter(objects, &iter);
                plist_t item = nullptr;
                for (plist_array_next_item(objects, iter, &item); item; plist_array_next_item(objects, iter, &item))
                    objectItems.push_back(item);
                // The iterator is allocated by the library and released by the caller.
                std::free(iter);
            }
        }
        return uid < objectItems.size() ? objectItems[size_t(uid)] : nullptr;
    }

    // Gives an empty list when "$class" is missing or does not lead to a dictionary.
    QStringList classNamesOf(plist_t node) const
    {
        uint64_t uid = 0;
        if (!node || plist_get_node_type(node) != PLIST_DICT
            || !keyedArchiveUid(plist_dict_get_item(node, "$class"), &uid))
            return {};
        plist_t cls = objectAt(uid);
        if (!cls || plist_get_node_type(cls) != PLIST_DICT)
            return {};
        QStringList names;
        plist_t list = plist_dict_get_item(cls, "$classes");
        if (list && plist_get_node_type(list) == PLIST_ARRAY)
            for (uint32_t i = 0; i < plist_array_get_size(list); ++i)
                names.append(keyedArchiveString(plist_array_get_item(list, i)));
        // "$classname" goes first if "$classes" leaves it out: name "B" with classes ["A"] gives
        // ["B", "A"]. The order matters, as rebuilding tries the names from the front.
        const QString name = keyedArchiveString(plist_dict_get_item(cls, "$classname"));
        if (!name.isEmpty() && !names.contains(name))
            names.prepend(name);
        return names;
    }

    // A keyed slot holds either a reference to follow or an inline scalar, as encodeInt64 and its
    // siblings write. A missing node gives an invalid value.
    QVariant decodeMember(plist_t node, int depth) const
    {
        uint64_t uid = 0;
        if (keyedArchiveUid(node, &uid))
            return decodeReference(uid, depth);
        return node ? kpValueFromPropertyListNode(node) : QVariant();
    }

    // Members that cannot be decoded stay as invalid entries, so positions still match between a
    // dictionary's keys and values.
    QVariantList decodeList(plist_t list, int depth) const
    {
        QVariantList out;
        if (!list || plist_get_node_type(list) != PLIST_ARRAY)
            return out;
        for (uint32_t i = 0; i < plist_array_get_size(list); ++i)
            out.append(decodeMember(plist_array_get_item(list, i), depth + 1));
        return out;
    }

    QVariant decodeReference(uint64_t uid, int depth) const
    {
        plist_t node = objectAt(uid);
        if (uid == 0 || !node || depth > kKeyedArchiveMaxDepth || decoding.contains(uid))
            return QVariant();
        // No "$class" means the value was stored inline and needs no rebuilding.
        if (plist_get_node_type(node) != PLIST_DICT || !plist_dict_get_item(node, "$class"))
            return kpValueFromPropertyListNode(node);
        const QStringList names = classNamesOf(node);
        if (names.isEmpty())
            return QVariant();
        // From here to the matching remove there must be no early return: a reference left in the
        // set would decode as invalid from then on.
        decoding.insert(uid);
        QVariant out;
        // Matching anywhere in the class list also accepts subclasses, such as NSMutableArray
        // listed with its base NSArray. These built-in names are tested before the class registry
        // is consulted.
        if (names.contains(QStringLiteral("NSArray")) || names.contains(QStringLiteral("NSSet"))) {
            out = decodeList(plist_dict_get_item(node, "NS.objects"), depth);
        } else if (names.contains(QStringLiteral("NSDictionary"))) {
            const QVariantList keys = decodeList(plist_dict_get_item(node, "NS.keys"), depth);
            const QVariantList values = decodeList(plist_dict_get_item(node, "NS.objects"), depth);
            QVariantMap map;
            // Stops at the shorter list. Keys are turned into strings, and a repeated key keeps
            // its last value.
            for (qsizetype i = 0; i < keys.size() && i < values.size(); ++i)
                map.insert(keys[i].toString(), values[i]);
            out = map;
        } else if (names.contains(QStringLiteral("NSDate"))) {
            // Reverses the writer's shift: 1.0 becomes 978307201000 ms, one second into 2001 in
            // UTC. A time that is not a number leaves the result invalid.
            const QVariant time = decodeMember(plist_dict_get_item(node, "NS.time"), depth + 1);
            if (kpIsNumber(time))
                out = QDateTime::fromMSecsSinceEpoch(qint64((time.toDouble() + kKeyedArchiveDateEpoch) * 1000.0),
                                                     QTimeZone::utc());
        } else if (names.contains(QStringLiteral("NSData"))) {
            // This wrapped form and the NSString one below are not produced by the archiver above,
            // which stores both kinds inline.
            out = decodeMember(plist_dict_get_item(node, "NS.data"), depth + 1).toByteArray();
        } else if (names.contains(QStringLiteral("NSString"))) {
            out = decodeMember(plist_dict_get_item(node, "NS.string"), depth + 1).toString();
        } else if (const auto known = decodedObjects.constFind(uid); known != decodedObjects.cend()) {
            out = known.value();
        } else {
            // Names the registry cannot create, or whose instances do not adopt KPCoding, are
            // skipped. The first usable one settles the result, even if its initWithCoder fails.
            for (const QString& candidate : names) {
                auto object = KPClassRegistry::shared().createInstance(candidate);
                auto coding = std::dynamic_pointer_cast<KPCoding>(object);
                if (!coding)
                    continue;
                // Makes the object's own dictionary the one its decode calls read from. A
                // reference back to this object during the call gives an invalid value, since it
                // is still marked as decoding.
                current.push_back(node);
                const bool ok = coding->initWithCoder(*owner);
                current.pop_back();
                if (ok)
                    out = kpObjectValue(object);
                // A failed object is remembered too, as an invalid value, so later references do
                // not run initWithCoder again.
                decodedObjects.insert(uid, out);
                break;
            }
        }
        decoding.remove(uid);
        return out;
    }
};

KPKeyedUnarchiver::KPKeyedUnarchiver(const QByteArray& data) : d(std::make_unique<Impl>())
{
    d->owner = this;
    d->root = kpPropertyListNodeFromData(data);
    plist_t top = d->root && plist_get_node_type(d->root) == PLIST_DICT ? plist_dict_get_item(d->root, "$top") : nullptr;
    plist_t objects = d->root && plist_get_node_type(d->root) == PLIST_DICT
                          ? plist_dict_get_item(d->root, "$objects")
                          : nullptr;
    if (!top || plist_get_node_type(top) != PLIST_DICT || !objects || plist_get_node_type(objects) != PLIST_ARRAY) {
        d->error = keyedArchiveError(4864, QStringLiteral("The data is not a keyed archive."));
        return;
    }
    d->objects = objects;
    // A non-empty stack is what marks the archive as valid; the error path above returns before
    // reaching this.
    d->current.push_back(top);
}

KPKeyedUnarchiver::~KPKeyedUnarchiver() = default;

// The error is set only when the data is not a keyed archive. A missing or undecodable root gives
// an invalid value without one.
QVariant KPKeyedUnarchiver::unarchiveObjectWithData(const QByteArray& data, KPError* error)
{
    KPKeyedUnarchiver unarchiver(data);
    if (!unarchiver.isValid()) {
        kpSetError(error, unarchiver.error());
        return QVariant();
    }
    const QString key = unarchiver.containsValueForKey(QStringLiteral("root")) ? QStringLiteral("root")
                                                                                : QStringLiteral("$0");
    return unarchiver.decodeObjectForKey(key);
}

bool KPKeyedUnarchiver::isValid() const
{
    return !d->current.empty();
}

KPError KPKeyedUnarchiver::error() const
{
    return d->error;
}

// Looks in the innermost dictionary: inside initWithCoder that is the object's own, otherwise the
// top level.
bool KPKeyedUnarchiver::containsValueForKey(const QString& key) const
{
    return isValid() && plist_dict_get_item(d->current.back(), key.toUtf8().constData()) != nullptr;
}

QVariant KPKeyedUnarchiver::decodeObjectForKey(const QString& key) const
{
    if (!isValid())
        return QVariant();
    // The stack size serves as the starting depth: 1 at the top level, plus one for each object
    // now inside initWithCoder. Objects nested through their own decoders therefore still reach
    // the depth limit.
    return d->decodeMember(plist_dict_get_item(d->current.back(), key.toUtf8().constData()),
                           int(d->current.size()));
}

// Like the two number readers below, it relies on QVariant conversion, so a missing key gives
// false or zero; containsValueForKey tells the cases apart.
bool KPKeyedUnarchiver::decodeBoolForKey(const QString& key) const
{
    return decodeObjectForKey(key).toBool();
}

qint64 KPKeyedUnarchiver::decodeInt64ForKey(const QString& key) const
{
    return decodeObjectForKey(key).toLongLong();
}

double KPKeyedUnarchiver::decodeDoubleForKey(const QString& key) const
{
    return decodeObjectForKey(key).toDouble();
}

QStringList KPKeyedUnarchiver::classNames() const
{
    return isValid() ? d->classNamesOf(d->current.back()) : QStringList();
}
