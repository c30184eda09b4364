#include "platform/core/KPPropertyList.h"

#include "platform/core/KPPropertyListNode.h"

#include "platform/core/KPBinaryPropertyList.h"

#include "platform/core/KPFormat.h"
#include "platform/core/KPValue.h"

#include <QDateTime>
#include <QVarLengthArray>
#include <QtEndian>
#include <QTimeZone>
#include <plist/plist.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace {
// Seconds between 1970-01-01 and the property-list epoch 2001-01-01.
constexpr qint64 kPlistEpochOffset = 978307200;

// The kinds of values a property list holds, by the QVariant types that stand for them.
enum class KPPropertyListValueKind { None, Boolean, Integer, Real, Text, Data, Date, Array, Dictionary };

KPPropertyListValueKind kpPropertyListValueKind(const QVariant& v)
{
    using K = KPPropertyListValueKind;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return K::Boolean;
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return K::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return K::Real;
    case QMetaType::QString:
        return K::Text;
    case QMetaType::QByteArray:
        return K::Data;
    case QMetaType::QDateTime:
        return K::Date;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return K::Array;
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return K::Dictionary;
    default:
        return K::None;
    }
}

// Values of `size` bytes each, big-endian, written in one go.
template <typename T> void kpBinaryPropertyListAppendSizedValues(QByteArray& to, const T* values, size_t count, int size)
{
    const qsizetype at = to.size();
    to.resize(at + qsizetype(count) * size);
    char* bytes = to.data() + at;
    for (size_t i = 0; i < count; ++i, bytes += size) {
        char big[8];
        qToBigEndian<quint64>(quint64(values[i]), big);
        std::memcpy(bytes, big + 8 - size, size_t(size));
    }
}

// A date as libplist keeps it (whole and micro seconds since 2001); false outside its 32-bit
// seconds (1933 to 2069), which would wrap.
bool kpPropertyListDateParts(const QDateTime& date, int32_t& seconds, int32_t& microseconds)
{
    if (!date.isValid())
        return false;
    const qint64 ms = date.toMSecsSinceEpoch() - kPlistEpochOffset * 1000;
    const qint64 sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    if (sec < INT32_MIN || sec > INT32_MAX)
        return false;
    seconds = int32_t(sec);
    microseconds = int32_t((ms - sec * 1000) * 1000);
    return true;
}

// Binary property lists written straight from the values, byte for byte as libplist's writer
// lays them out: objects in depth-first order, each container before what it holds; equal
// scalars other than data (and equal keys) written once; integers, counts, references and offsets in the fewest
// bytes they fit. libplist builds a node tree and, per call, tables of some 64 KiB that it
// clears; this writer needs neither. Values it does not take on (a kind a property list cannot
// hold, a date out of range, a text with a NUL or a lone surrogate) are left to libplist, which
// refuses them or writes them as before.
class KPBinaryPropertyListWriter
{
public:
    bool write(const QVariant& value, QByteArray& out)
    {
        if (!add(value, 0))
            return false;
        finish(out);
        return true;
    }

private:
    static constexpr int kMaximumDepth = 512;
    enum class Kind : quint8 { Scalar, Key, Array, Dictionary };
    struct Object
    {
        Kind kind;
        quint32 begin;  // scalars: their bytes in mScalars; containers: their references in mRefs
        quint32 length; // scalars: bytes; arrays: items; dictionaries: entries
    };

    static int bytesFor(quint64 v)
    {
        int n = 1;
        while (n < 8 && (v >> (8 * n)) != 0)
            ++n;
        return n;
    }

    // A text libplist would write as this one (no NUL, which ends its C string; no lone
    // surrogate, which its UTF-8 form would not keep). Read from the UTF-16 units: U+0000 is
    // the only character whose UTF-8 form holds a zero byte.
    static bool plainText(const QString& text)
    {
        bool surrogate = false;
        for (const QChar c : text) {
            if (c.unicode() == 0)
                return false;
            surrogate = surrogate || c.isSurrogate();
        }
        return !surrogate || QStringView(text).isValidUtf16();
    }

    std::optional<quint32> addText(const QString& text, Kind kind)
    {
        if (!plainText(text))
            return std::nullopt;
        const qsizetype begin = mScalars.size();
        kpBinaryPropertyListAppendText(mScalars, text);
        return settleScalar(begin, kind);
    }

    // The scalar just appended to mScalars, or an equal one written before.
    quint32 settleScalar(qsizetype begin, Kind kind)
    {
        const Object object{kind, quint32(begin), quint32(mScalars.size() - begin)};
        const size_t hash = qHash(QByteArrayView(mScalars.constData() + begin, object.length), size_t(kind));
        if (mSlots.size() < 2 * (mScalarCount + 1))
            rehash(std::max<size_t>(16, 2 * mSlots.size())); // a power of two, at most half full
        const size_t mask = mSlots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const quint32 slot = mSlots[i];
            if (slot == 0) {
                mSlots[i] = quint32(mObjects.size()) + 1;
                mHashes[i] = hash;
                ++mScalarCount;
                mObjects.push_back(object);
                return quint32(mObjects.size() - 1);
            }
            const Object& other = mObjects[slot - 1];
            if (mHashes[i] == hash && other.kind == kind && other.length == object.length &&
                std::memcmp(mScalars.constData() + other.begin, mScalars.constData() + begin, object.length) == 0) {
                mScalars.truncate(begin);
                return slot - 1;
            }
        }
    }

    void rehash(size_t size)
    {
        std::vector<quint32> table(size, 0);
        std::vector<size_t> hashes(size, 0);
        for (size_t i = 0; i < mSlots.size(); ++i) {
            if (mSlots[i] == 0)
                continue;
            size_t j = mHashes[i] & (size - 1);
            while (table[j] != 0)
                j = (j + 1) & (size - 1);
            table[j] = mSlots[i];
            hashes[j] = mHashes[i];
        }
        mSlots.swap(table);
        mHashes.swap(hashes);
    }

    bool addContainer(const QVariant& v, int depth, quint32& index)
    {
        index = quint32(mObjects.size());
        QVarLengthArray<quint32, 32> refs;
        if (kpPropertyListValueKind(v) == KPPropertyListValueKind::Array) {
            mObjects.push_back({Kind::Array, 0, 0});
            const QVariantList items = v.toList();
            for (const QVariant& item : items) {
                const std::optional<quint32> child = add(item, depth + 1);
                if (!child)
                    return false;
                refs.append(*child);
            }
            mObjects[index].length = quint32(refs.size());
        } else {
            mObjects.push_back({Kind::Dictionary, 0, 0});
            const QVariantMap map = v.toMap();
            QVarLengthArray<quint32, 16> values;
            for (auto it = map.begin(); it != map.end(); ++it) {
                const std::optional<quint32> key = addText(it.key(), Kind::Key);
                const std::optional<quint32> value = key ? add(it.value(), depth + 1) : std::nullopt;
                if (!value)
                    return false;
                refs.append(*key);
                values.append(*value);
            }
            mObjects[index].length = quint32(values.size());
            refs.append(values.constData(), values.size());
        }
        mObjects[index].begin = quint32(mRefs.size());
        mRefs.insert(mRefs.end(), refs.begin(), refs.end());
        return true;
    }

    std::optional<quint32> add(const QVariant& v, int depth)
    {
        if (depth > kMaximumDepth)
            return std::nullopt;
        const qsizetype begin = mScalars.size();
        using V = KPPropertyListValueKind;
        switch (kpPropertyListValueKind(v)) {
        case V::Boolean:
            mScalars.append(char(v.toBool() ? 0x09 : 0x08));
            return settleScalar(begin, Kind::Scalar);
        case V::Integer:
            kpBinaryPropertyListAppendInteger(mScalars, quint64(v.toLongLong()));
            return settleScalar(begin, Kind::Scalar);
        case V::Real: {
            // Four bytes where a float holds the value exactly, as libplist writes it.
            const double d = v.toDouble();
            char bytes[8];
            if (double(float(d)) == d) {
                mScalars.append(char(0x22));
                qToBigEndian<float>(float(d), bytes);
                mScalars.append(bytes, 4);
            } else {
                mScalars.append(char(0x23));
                qToBigEndian<double>(d, bytes);
                mScalars.append(bytes, 8);
            }
            return settleScalar(begin, Kind::Scalar);
        }
        case V::Text:
            return addText(v.toString(), Kind::Scalar);
        case V::Data: {
            const QByteArray data = v.toByteArray();
            kpBinaryPropertyListAppendMarker(mScalars, 0x40, quint64(data.size()));
            mScalars.append(data);
            // Every data object written, equal ones too, as libplist does but where two equal
            // ones' node addresses fall into one bucket of its table.
            mObjects.push_back({Kind::Scalar, quint32(begin), quint32(mScalars.size() - begin)});
            return quint32(mObjects.size() - 1);
        }
        case V::Date: {
            int32_t seconds = 0, microseconds = 0;
            if (!kpPropertyListDateParts(v.toDateTime(), seconds, microseconds))
                return std::nullopt;
            char bytes[8];
            qToBigEndian<double>(double(seconds) + double(microseconds) / 1000000, bytes);
            mScalars.append(char(0x33));
            mScalars.append(bytes, 8);
            return settleScalar(begin, Kind::Scalar);
        }
        case V::Array:
        case V::Dictionary: {
            quint32 index = 0;
            if (!addContainer(v, depth, index))
                return std::nullopt;
            return index;
        }
        case V::None:
            break;
        }
        return std::nullopt;
    }

    void finish(QByteArray& out)
    {
        const int refSize = bytesFor(mObjects.size());
        qsizetype size = 8 + mScalars.size() + qsizetype(mRefs.size()) * refSize + 32;
        for (const Object& o : mObjects)
            if (o.kind == Kind::Array || o.kind == Kind::Dictionary)
                size += o.length < 15 ? 1 : 10;
        std::vector<quint64> offsets;
        offsets.reserve(mObjects.size());
        out.clear();
        out.reserve(size + qsizetype(mObjects.size()) * 4);
        out.append("bplist00", 8);
        for (const Object& o : mObjects) {
            offsets.push_back(quint64(out.size()));
            if (o.kind == Kind::Scalar || o.kind == Kind::Key) {
                out.append(mScalars.constData() + o.begin, o.length);
                continue;
            }
            const bool dictionary = o.kind == Kind::Dictionary;
            kpBinaryPropertyListAppendMarker(out, dictionary ? 0xD0 : 0xA0, o.length);
            const quint32 refs = dictionary ? 2 * o.length : o.length;
            kpBinaryPropertyListAppendSizedValues(out, mRefs.data() + o.begin, refs, refSize);
        }
        kpBinaryPropertyListAppendOffsetsAndTrailer(out, offsets, bytesFor(quint64(out.size())), refSize);
    }

    std::vector<Object> mObjects;
    std::vector<quint32> mRefs;
    QByteArray mScalars;
    std::vector<quint32> mSlots; // object index + 1 of each scalar, 0 for a free slot
    std::vector<size_t> mHashes;
    size_t mScalarCount = 0;
};
} // namespace

plist_t kpPropertyListNodeFromValue(const QVariant& v)
{
    using V = KPPropertyListValueKind;
    switch (kpPropertyListValueKind(v)) {
    case V::Boolean:
        return plist_new_bool(v.toBool() ? 1 : 0);
    case V::Integer:
        return plist_new_uint(uint64_t(v.toLongLong()));
    case V::Real:
        return plist_new_real(v.toDouble());
    case V::Text:
        return plist_new_string(v.toString().toUtf8().constData());
    case V::Data: {
        const QByteArray data = v.toByteArray();
        return plist_new_data(data.constData(), uint64_t(data.size()));
    }
    case V::Date: {
        int32_t seconds = 0, microseconds = 0;
        if (!kpPropertyListDateParts(v.toDateTime(), seconds, microseconds))
            return nullptr;
        return plist_new_date(seconds, microseconds);
    }
    case V::Array: {
        plist_t array = plist_new_array();
        for (const QVariant& item : v.toList()) {
            plist_t node = kpPropertyListNodeFromValue(item);
            if (!node) {
                plist_free(array);
                return nullptr;
            }
            plist_array_append_item(array, node);
        }
        return array;
    }
    case V::Dictionary: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = v.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            plist_t node = kpPropertyListNodeFromValue(it.value());
            if (!node) {
                plist_free(dict);
                return nullptr;
            }
            plist_dict_set_item(dict, it.key().toUtf8().constData(), node);
        }
        return dict;
    }
    case V::None:
        break;
    }
    return nullptr;
}

QVariant kpValueFromPropertyListNode(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return bool(b);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return qlonglong(u);
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return d;
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        char* s = nullptr;
        if (plist_get_node_type(node) == PLIST_KEY)
            plist_get_key_val(node, &s);
        else
            plist_get_string_val(node, &s);
        QString out = QString::fromUtf8(s ? s : "");
        free(s);
        return out;
    }
    case PLIST_DATA: {
        char* data = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &data, &length);
        QByteArray out(data, qsizetype(length));
        free(data);
        return out;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        const qint64 ms = (qint64(sec) + kPlistEpochOffset) * 1000 + usec / 1000;
        return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        list.reserve(n);
        for (uint32_t i = 0; i < n; ++i)
            list.append(kpValueFromPropertyListNode(plist_array_get_item(node, i)));
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!value) {
                free(key);
                break;
            }
            map.insert(QString::fromUtf8(key ? key : ""), kpValueFromPropertyListNode(value));
            free(key);
        }
        free(it);
        return map;
    }
    default:
        return QVariant();
    }
}

// Exactly the values kpPropertyListNodeFromValue converts, checked without building the nodes.
bool kpIsPropertyListValue(const QVariant& value)
{
    using V = KPPropertyListValueKind;
    switch (kpPropertyListValueKind(value)) {
    case V::Boolean:
    case V::Integer:
    case V::Real:
    case V::Text:
    case V::Data:
        return true;
    case V::Date: {
        int32_t seconds = 0, microseconds = 0;
        return kpPropertyListDateParts(value.toDateTime(), seconds, microseconds);
    }
    case V::Array: {
        const QVariantList list = value.toList();
        return std::all_of(list.cbegin(), list.cend(), [](const QVariant& item) { return kpIsPropertyListValue(item); });
    }
    case V::Dictionary: {
        const QVariantMap map = value.toMap();
        return std::all_of(map.cbegin(), map.cend(), [](const QVariant& item) { return kpIsPropertyListValue(item); });
    }
    case V::None:
        break;
    }
    return false;
}

QByteArray kpPropertyListData(const QVariant& value, KPPropertyListFormat format, KPError* error)
{
    if (format == KPPropertyListFormat::Binary) {
        QByteArray out;
        if (KPBinaryPropertyListWriter().write(value, out))
            return out;
    }
    plist_t node = kpPropertyListNodeFromValue(value);
    if (!node) {
        kpSetError(error, KPError(KPCocoaErrorDomain, 3851,
                                  {{KPLocalizedFailureReasonErrorKey,
                                    QStringLiteral("The value cannot be stored in a property list.")}}));
        return {};
    }
    char* out = nullptr;
    uint32_t length = 0;
    // libplist prints and reads reals with the C library, which follows the process locale.
    KPCLocaleScope cLocale;
    if (format == KPPropertyListFormat::XML)
        plist_to_xml(node, &out, &length);
    else
        plist_to_bin(node, &out, &length);
    plist_free(node);
    QByteArray data(out, qsizetype(length));
    if (format == KPPropertyListFormat::XML)
        plist_to_xml_free(out);
    else
        plist_to_bin_free(out);
    return data;
}

namespace {

quint64 kpBinaryPropertyListSized(const uchar* p, size_t size)
{
    quint64 v = 0;
    for (size_t i = 0; i < size; ++i)
        v = (v << 8) | p[i];
    return v;
}

// The shape of a binary property list, judged without building it: libplist builds and frees
// nodes recursively (one stack frame per level) and copies a shared object once per reference.
// Walks the object graph once, depth first with its own stack, keeping each object's height and
// expanded node count; an empty text when it is within the limits or when libplist will refuse
// it anyway (a damaged trailer or reference), else why it is refused.
QString kpBinaryPropertyListShapeRefusal(const QByteArray& bytes)
{
    constexpr size_t kTrailerSize = 32;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const size_t size = size_t(bytes.size());
    if (size < 8 + kTrailerSize)
        return {};
    const uchar* trailer = data + size - kTrailerSize;
    const size_t offsetSize = trailer[6];
    const size_t refSize = trailer[7];
    const quint64 objects = qFromBigEndian<quint64>(trailer + 8);
    const quint64 top = qFromBigEndian<quint64>(trailer + 16);
    const quint64 tableOffset = qFromBigEndian<quint64>(trailer + 24);
    const quint64 tableEnd = size - kTrailerSize;
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || objects == 0 || top >= objects ||
        tableOffset < 8 || tableOffset > tableEnd || objects > (tableEnd - tableOffset) / offsetSize)
        return {};
    const quint64 nodeLimit = std::max<quint64>(kKPPropertyListMaximumNodes, 16 * objects);

    // The references of a collection object: where they start and how many (keys and values of
    // a dictionary together); false for an object that holds none or cannot be read.
    const auto references = [&](quint64 index, size_t& start, quint64& count) {
        const quint64 offset = kpBinaryPropertyListSized(data + tableOffset + index * offsetSize, offsetSize);
        if (offset < 8 || offset >= tableOffset)
            return false;
        const int kind = data[offset] & 0xF0;
        if (kind != 0xA0 && kind != 0xC0 && kind != 0xD0)
            return false;
        count = data[offset] & 0x0F;
        start = size_t(offset) + 1;
        if (count == 0x0F) {
            if (start >= tableOffset || (data[start] & 0xF0) != 0x10)
                return false;
            const size_t intSize = size_t(1) << (data[start] & 0x0F);
            if (intSize > 8 || start + 1 + intSize > tableOffset)
                return false;
            count = kpBinaryPropertyListSized(data + start + 1, intSize);
            start += 1 + intSize;
        }
        if (kind == 0xD0) {
            if (count > (std::numeric_limits<quint64>::max)() / 2)
                return false;
            count *= 2;
        }
        return start <= tableOffset && count <= (tableOffset - start) / refSize;
    };

    // height: the levels of collections from an object down (0 for a value); nodes: the objects
    // it stands for once expanded, itself included (capped just above the limit).
    enum : uchar { Unseen, Open, Done };
    std::vector<uchar> state(size_t(objects), Unseen);
    std::vector<quint32> height(size_t(objects), 0);
    std::vector<quint64> nodes(size_t(objects), 1);
    struct Frame
    {
        quint64 index;
        size_t start;
        quint64 count;
        quint64 next;
    };
    std::vector<Frame> stack;
    const QString tooDeep = QStringLiteral("The property list is nested deeper than %1 levels.").arg(kKPPropertyListMaximumDepth);
    // Opens a collection (false for a value, done at once); false with a refusal when too deep.
    const auto enter = [&](quint64 index) {
        Frame frame{index, 0, 0, 0};
        if (!references(index, frame.start, frame.count)) {
            state[index] = Done;
            return false;
        }
        state[index] = Open;
        height[index] = 1;
        stack.push_back(frame);
        return true;
    };
    // Adds a finished child to the collection on top of the stack; false when over a limit.
    const auto addChild = [&](quint64 child) {
        const quint64 parent = stack.back().index;
        if (height[child] + stack.size() > kKPPropertyListMaximumDepth)
            return false;
        height[parent] = std::max(height[parent], height[child] + 1);
        nodes[parent] = std::min(nodes[parent] + nodes[child], nodeLimit + 1);
        return nodes[parent] <= nodeLimit;
    };
    const auto limitRefusal = [&](quint64 parent) {
        return nodes[parent] > nodeLimit
                   ? QStringLiteral("The property list holds more than %1 objects once its shared objects are expanded.").arg(nodeLimit)
                   : tooDeep;
    };
    enter(top);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.count) {
            const quint64 index = frame.index;
            state[index] = Done;
            stack.pop_back();
            if (!stack.empty() && !addChild(index))
                return limitRefusal(stack.back().index);
            continue;
        }
        const quint64 child = kpBinaryPropertyListSized(data + frame.start + frame.next * refSize, refSize);
        ++frame.next;
        if (child >= objects)
            return {};
        if (state[child] == Open)
            return QStringLiteral("The property list holds a collection that contains itself.");
        if (state[child] == Unseen && enter(child)) {
            if (stack.size() > kKPPropertyListMaximumDepth)
                return tooDeep;
            continue;
        }
        if (!addChild(child))
            return limitRefusal(stack.back().index);
    }
    return {};
}

// The nesting of arrays and dictionaries of an XML property list, over-counted where in doubt
// (a tag inside a comment or CDATA section counts too): libplist's reader is not judged here.
QString kpXMLPropertyListShapeRefusal(const QByteArray& bytes)
{
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    qsizetype depth = 0;
    while ((p = static_cast<const char*>(std::memchr(p, '<', size_t(end - p))))) {
        ++p;
        const bool closing = p < end && *p == '/';
        const char* name = closing ? p + 1 : p;
        const auto named = [&](const char* tag, size_t length) {
            return size_t(end - name) > length && std::memcmp(name, tag, length) == 0 &&
                   (name[length] == '>' || name[length] == '/' || std::isspace(uchar(name[length])));
        };
        if (!named("array", 5) && !named("dict", 4))
            continue;
        const char* close = static_cast<const char*>(std::memchr(name, '>', size_t(end - name)));
        if (!close)
            break;
        if (closing)
            depth = std::max<qsizetype>(0, depth - 1);
        else if (close[-1] != '/' && ++depth > qsizetype(kKPPropertyListMaximumDepth))
            return QStringLiteral("The property list is nested deeper than %1 levels.").arg(kKPPropertyListMaximumDepth);
        p = close;
    }
    return {};
}

} // namespace

plist_t kpPropertyListNodeFromData(const QByteArray& data, KPError* error)
{
    plist_t node = nullptr;
    QString refusal;
    if (!data.isEmpty() && data.size() < qsizetype(UINT32_MAX)) {
        KPCLocaleScope cLocale;
        if (plist_is_binary(data.constData(), uint32_t(data.size()))) {
            refusal = kpBinaryPropertyListShapeRefusal(data);
            if (refusal.isEmpty())
                plist_from_bin(data.constData(), uint32_t(data.size()), &node);
        } else {
            refusal = kpXMLPropertyListShapeRefusal(data);
            if (refusal.isEmpty())
                plist_from_xml(data.constData(), uint32_t(data.size()), &node);
        }
    }
    if (!node)
        kpSetError(error, KPError(KPCocoaErrorDomain, 3840,
                                  {{KPLocalizedFailureReasonErrorKey,
                                    refusal.isEmpty() ? QStringLiteral("The data is not a readable property list.") : refusal}}));
    return node;
}

QVariant kpPropertyListFromData(const QByteArray& data, KPError* error)
{
    plist_t node = kpPropertyListNodeFromData(data, error);
    if (!node)
        return QVariant();
    QVariant out = kpValueFromPropertyListNode(node);
    plist_free(node);
    return out;
}

void kpBinaryPropertyListAppendSized(QByteArray& to, quint64 value, int size)
{
    char bytes[8];
    qToBigEndian<quint64>(value, bytes);
    to.append(bytes + 8 - size, size);
}

void kpBinaryPropertyListAppendInteger(QByteArray& to, quint64 value)
{
    const int power = value <= 0xFF ? 0 : value <= 0xFFFF ? 1 : value <= 0xFFFFFFFFull ? 2 : 3;
    to.append(char(0x10 | power));
    kpBinaryPropertyListAppendSized(to, value, 1 << power);
}

void kpBinaryPropertyListAppendMarker(QByteArray& to, int kind, quint64 count)
{
    if (count < 15) {
        to.append(char(kind | int(count)));
        return;
    }
    to.append(char(kind | 0x0F));
    kpBinaryPropertyListAppendInteger(to, count);
}

void kpBinaryPropertyListAppendText(QByteArray& to, const QString& text)
{
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    bool ascii = true;
    for (qsizetype i = 0; i < n && ascii; ++i)
        ascii = units[i] < 0x80;
    kpBinaryPropertyListAppendMarker(to, ascii ? 0x50 : 0x60, quint64(n));
    const qsizetype at = to.size();
    to.resize(at + (ascii ? n : 2 * n));
    char* bytes = to.data() + at;
    for (qsizetype i = 0; i < n; ++i) {
        if (ascii)
            bytes[i] = char(units[i]);
        else
            qToBigEndian<quint16>(quint16(units[i]), bytes + 2 * i);
    }
}

void kpBinaryPropertyListAppendOffsetsAndTrailer(QByteArray& to, const std::vector<quint64>& offsets, int offsetSize, int refSize)
{
    const quint64 tableOffset = quint64(to.size());
    kpBinaryPropertyListAppendSizedValues(to, offsets.data(), offsets.size(), offsetSize);
    char trailer[32] = {};
    trailer[6] = char(offsetSize);
    trailer[7] = char(refSize);
    qToBigEndian<quint64>(quint64(offsets.size()), trailer + 8);
    qToBigEndian<quint64>(0, trailer + 16);
    qToBigEndian<quint64>(tableOffset, trailer + 24);
    to.append(trailer, sizeof trailer);
}
