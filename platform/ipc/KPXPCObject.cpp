/*
 * Builds typed message values and converts them to and from bytes. encode() counts the objects of
 * a value tree first, because that number fixes the reference width; the writer then walks the
 * tree depth first, reserving space for references and filling them in as the objects behind them
 * get an index, and finish() adds the offset table. decode() goes the other way: it checks the
 * trailer, then follows references from the top object and rebuilds each value through the
 * factories below. One unreadable value anywhere turns the whole result into None. Copies of an
 * array or dictionary value share their contents, and setValue() separates them before a change.
 */
#include "platform/ipc/KPXPCObject.h"

#include "platform/core/KPBinaryPropertyList.h"

#include <QtEndian>
#include <cstring>
#include <vector>

// Wire form: a binary property list ("bplist00") whose top object is a [tag, value] array, and so
// is every value inside: tags "n" null (value 0), "b" boolean, "i" signed and "u" unsigned integer
// (its 64 bits as a signed integer), "d" real, "s" string, "t" date (whole seconds since 1970 as
// an integer), "x" data, "A" array of tagged values, "D" dictionary of tagged values. The tags
// keep the kinds that a property list cannot tell apart. It is written and read here directly,
// without a general property-list tree between; the reader takes any binary property list of
// that shape (shared objects, every integer and offset width).
namespace {

// The top value has depth 0, so a value at depth 65 is refused. This also ends the recursion for
// an array that contains itself.
constexpr int kXPCWireMaximumDepth = 64;
constexpr size_t kXPCWireTrailerSize = 32;

// None marks absence or a failed decode, and Error is made locally; neither has a tag. Inside a
// container such values are skipped, so an array of 1, None, 2 travels as two items. Counting and
// writing must both use this test, or the counts would disagree with what is written.
bool xpcWireWritable(const KPXPCObject& o)
{
    return o.kind() != KPXPCObject::Kind::None && o.kind() != KPXPCObject::Kind::Error;
}

// The objects a value takes on the wire: its [tag, value] array, the tag and the value (with
// the values inside an array or dictionary, and a dictionary's keys).
size_t xpcWireObjectCount(const KPXPCObject& o)
{
    using K = KPXPCObject::Kind;
    // Every value costs three objects even when it is a scalar. A dictionary with one integer
    // entry gives 3 for itself, 1 for the key and 3 for the entry, so 7.
    size_t n = 3;
    if (o.kind() == K::Array) {
        for (const KPXPCObject& item : o.arrayItems())
            if (xpcWireWritable(item))
                n += xpcWireObjectCount(item);
    } else if (o.kind() == K::Dictionary) {
        // The map is held in a local because dictionaryEntries() returns by value: begin() and
        // end() must come from the same map.
        const auto map = o.dictionaryEntries();
        for (auto it = map.begin(); it != map.end(); ++it)
            if (xpcWireWritable(it.value()))
                n += 1 + xpcWireObjectCount(it.value());
    }
    return n;
}

// Appends objects to one buffer and notes where each begins. An object's index is its place in
// that order, so the value given to the first writeTagged() call becomes object 0.
class KPXPCWireWriter
{
public:
    // The object count must be known up front and must not be too small: references are written in
    // place at this width, and a wider one could not be fitted in later. With 300 objects each
    // reference takes two bytes.
    explicit KPXPCWireWriter(size_t objects)
        : mRefSize(objects < 0x100 ? 1 : objects < 0x10000 ? 2 : 4)
    {
        mOffsets.reserve(objects);
        // Only a guess at the size to save reallocations; longer contents still grow the buffer.
        mOut.reserve(qsizetype(objects) * 8 + 64);
        // The header has to come first, since object offsets are counted from the start of the
        // buffer and the reader refuses any below 8.
        mOut.append("bplist00", 8);
    }

    QByteArray finish()
    {
        // The table follows the last object, so its own offset is larger than any object's and a
        // width that holds it holds them all. A table at 300 gives two-byte offsets.
        const quint64 tableOffset = quint64(mOut.size());
        const int offsetSize = tableOffset < 0x100           ? 1
                               : tableOffset < 0x10000       ? 2
                               : tableOffset < 0x100000000ull ? 4
                                                              : 8;
        kpBinaryPropertyListAppendOffsetsAndTrailer(mOut, mOffsets, offsetSize, mRefSize);
        return mOut;
    }

    // Writes the value's [tag, value] array and what it holds; returns the array's index.
    size_t writeTagged(const KPXPCObject& o)
    {
        using K = KPXPCObject::Kind;
        // The array takes its index before its contents do, so a parent comes before its children
        // and references mostly point forward.
        const size_t self = beginObject();
        // Marker of an array with exactly two items, the only form readTagged() accepts.
        mOut.append(char(0xA2));
        const qsizetype refs = reserveRefs(2);
        // The index the next beginObject() will hand out. It is right only because each case below
        // writes its tag before anything else.
        const size_t tag = mOffsets.size();
        size_t value = 0;
        switch (o.kind()) {
        case K::Null:
            writeAscii("n");
            value = writeInt(0);
            break;
        case K::Bool:
            writeAscii("b");
            value = beginObject();
            // A boolean is a single byte with no contents: 0x09 for true, 0x08 for false.
            mOut.append(char(o.boolValue() ? 0x09 : 0x08));
            break;
        case K::Int64:
        case K::UInt64:
            // An unsigned integer travels as its 64 bits, read back under its own tag.
            writeAscii(o.kind() == K::Int64 ? "i" : "u");
            value = writeInt(o.int64Value());
            break;
        case K::Double: {
            writeAscii("d");
            value = beginObject();
            mOut.append(char(0x23));
            char bytes[8];
            // The marker 0x23 announces eight bytes, the double's bits with the highest byte
            // first.
            qToBigEndian<double>(o.doubleValue(), bytes);
            mOut.append(bytes, 8);
            break;
        }
        case K::String:
            writeAscii("s");
            value = writeString(o.stringValue());
            break;
        case K::Date:
            writeAscii("t");
            value = writeInt(o.dateValue());
            break;
        case K::Data: {
            writeAscii("x");
            value = beginObject();
            const QByteArray data = o.dataValue();
            appendMarker(0x40, quint64(data.size()));
            mOut.append(data);
            break;
        }
        case K::Array: {
            writeAscii("A");
            value = beginObject();
            const QList<KPXPCObject> items = o.arrayItems();
            // The marker and the reference block precede the items, so the writable ones are
            // counted in a pass of their own.
            size_t count = 0;
            for (const KPXPCObject& item : items)
                count += xpcWireWritable(item) ? 1 : 0;
            appendMarker(0xA0, count);
            const qsizetype itemRefs = reserveRefs(count);
            // Advances for written items only, which leaves no unfilled reference where one was
            // skipped.
            size_t i = 0;
            for (const KPXPCObject& item : items)
                if (xpcWireWritable(item))
                    setRef(itemRefs, i++, writeTagged(item));
            break;
        }
        case K::Dictionary: {
            writeAscii("D");
            value = beginObject();
            const QMap<QString, KPXPCObject> map = o.dictionaryEntries();
            size_t count = 0;
            for (auto it = map.begin(); it != map.end(); ++it)
                count += xpcWireWritable(it.value()) ? 1 : 0;
            appendMarker(0xD0, count);
            // All key references come first, then all value references, not in pairs; the reader
            // finds the value of key i at position count + i.
            const qsizetype keyRefs = reserveRefs(count);
            const qsizetype valueRefs = reserveRefs(count);
            size_t i = 0;
            for (auto it = map.begin(); it != map.end(); ++it) {
                if (!xpcWireWritable(it.value()))
                    continue;
                setRef(keyRefs, i, writeString(it.key()));
                setRef(valueRefs, i, writeTagged(it.value()));
                ++i;
            }
            break;
        }
        // Not reached through encode(): it turns these kinds away at the top, and the loops above
        // skip them inside containers.
        case K::None:
        case K::Error:
            break;
        }
        // Filled in last, when the value's index is known. The nested writes may have moved the
        // buffer, which is why refs is a position and not a pointer.
        setRef(refs, 0, tag);
        setRef(refs, 1, value);
        return self;
    }

private:
    // Call before appending the object's first byte, since the current end of the buffer is
    // recorded as its offset.
    size_t beginObject()
    {
        mOffsets.push_back(quint64(mOut.size()));
        return mOffsets.size() - 1;
    }

    void appendMarker(int kind, quint64 count) { kpBinaryPropertyListAppendMarker(mOut, kind, count); }

    // Non-negative values in the fewest bytes (read as unsigned), others in eight (signed).
    size_t writeInt(qint64 v)
    {
        const size_t self = beginObject();
        kpBinaryPropertyListAppendInteger(mOut, quint64(v));
        return self;
    }

    // Returns no index; writeTagged() has already worked it out from the number of offsets.
    void writeAscii(const char* text)
    {
        beginObject();
        const size_t n = strlen(text);
        appendMarker(0x50, n);
        mOut.append(text, qsizetype(n));
    }

    // ASCII texts as ASCII, others as UTF-16 (big-endian).
    size_t writeString(const QString& text)
    {
        const size_t self = beginObject();
        kpBinaryPropertyListAppendText(mOut, text);
        return self;
    }

    // Makes room for count references and returns where it starts. The new bytes mean nothing
    // until setRef() has filled each one.
    qsizetype reserveRefs(size_t count)
    {
        const qsizetype at = mOut.size();
        mOut.resize(at + qsizetype(count) * mRefSize);
        return at;
    }

    // Writes the index as eight big-endian bytes and keeps the last mRefSize of them: index 300 at
    // width 2 becomes 01 2C.
    void setRef(qsizetype at, size_t i, size_t index)
    {
        char bytes[8];
        qToBigEndian<quint64>(quint64(index), bytes);
        memcpy(mOut.data() + at + qsizetype(i) * mRefSize, bytes + 8 - mRefSize, size_t(mRefSize));
    }

    // Bytes per object reference, the same for the whole message.
    int mRefSize;
    QByteArray mOut;
    // Start of each object in mOut, by object index.
    std::vector<quint64> mOffsets;
};

// Reads straight from the caller's bytes without copying them, so they must outlive the reader.
// Every index, offset and count taken from the message is checked before it is used to address
// memory.
class KPXPCWireReader
{
public:
    explicit KPXPCWireReader(const QByteArray& bytes)
        : mData(reinterpret_cast<const uchar*>(bytes.constData())), mSize(size_t(bytes.size()))
    {
    }

    KPXPCObject read()
    {
        // The shortest input considered is 40 bytes, header plus trailer. Only seven header
        // characters are compared, so the last version digit may differ.
        if (mSize < 8 + kXPCWireTrailerSize || memcmp(mData, "bplist0", 7) != 0)
            return {};
        // The fields sit at fixed places in the last 32 bytes: the two widths at 6 and 7, then the
        // object count, the top index and the table offset, eight bytes each.
        const uchar* trailer = mData + mSize - kXPCWireTrailerSize;
        mOffsetSize = trailer[6];
        mRefSize = trailer[7];
        mObjects = qFromBigEndian<quint64>(trailer + 8);
        const quint64 top = qFromBigEndian<quint64>(trailer + 16);
        mTableOffset = qFromBigEndian<quint64>(trailer + 24);
        const quint64 tableEnd = mSize - kXPCWireTrailerSize;
        // Once this holds, the table entry of every index below mObjects lies inside the data. The
        // order matters: mTableOffset is compared with tableEnd before the subtraction, and
        // dividing by the width avoids a product that could overflow.
        if (mOffsetSize < 1 || mOffsetSize > 8 || mRefSize < 1 || mRefSize > 8 || mObjects == 0 ||
            top >= mObjects || mTableOffset < 8 || mTableOffset > tableEnd ||
            mObjects > (tableEnd - mTableOffset) / mOffsetSize)
            return {};
        // Shared objects are read once per reference: the work stays bounded by the message.
        mBudget = 16 * mObjects + 4096;
        return readTagged(top, 0);
    }

private:
    // Reads a big-endian unsigned number of up to eight bytes; the caller has checked that they
    // are there.
    static quint64 sized(const uchar* p, size_t size)
    {
        quint64 v = 0;
        for (size_t i = 0; i < size; ++i)
            v = (v << 8) | p[i];
        return v;
    }

    // Where an object starts; false for a damaged index or offset.
    bool objectAt(quint64 index, size_t* offset)
    {
        if (index >= mObjects || mBudget == 0)
            return false;
        --mBudget;
        const quint64 o = sized(mData + mTableOffset + index * mOffsetSize, mOffsetSize);
        // Objects lie between the header and the table, so on success at least the marker byte can
        // be read.
        if (o < 8 || o >= mTableOffset)
            return false;
        *offset = size_t(o);
        return true;
    }

    // An integer object at the offset: 1, 2, 4 and 8 bytes, and 16 (of which the low 8 count).
    bool intAt(size_t offset, qint64* value, size_t* end = nullptr)
    {
        // The offset is checked here too because countAt() passes the byte after a marker, which
        // may already be past the last object.
        if (offset >= mTableOffset || (mData[offset] & 0xF0) != 0x10)
            return false;
        // The low four bits are a power of two: 0x11 means two bytes, 0x13 eight. Shorter integers
        // are read unsigned, so a single FF is 255; with eight bytes the cast gives the sign back.
        const size_t size = size_t(1) << (mData[offset] & 0x0F);
        if (size > 16 || offset + 1 + size > mTableOffset)
            return false;
        const uchar* p = mData + offset + 1;
        *value = qint64(size == 16 ? sized(p + 8, 8) : sized(p, size));
        if (end)
            *end = offset + 1 + size;
        return true;
    }

    // The count of a marker and where its contents start.
    bool countAt(size_t offset, quint64* count, size_t* contents)
    {
        // Counts up to 14 sit in the marker itself. 15 means that an integer object follows with
        // the count, and the contents start after it: 300 data bytes begin 4F 11 01 2C.
        const int low = mData[offset] & 0x0F;
        if (low != 0x0F) {
            *count = quint64(low);
            *contents = offset + 1;
            return true;
        }
        qint64 n = 0;
        if (!intAt(offset + 1, &n, contents) || n < 0)
            return false;
        *count = quint64(n);
        return true;
    }

    // Whether count items of unit bytes lie before the offset table. Dividing the space left,
    // instead of multiplying count by unit, keeps a huge count from wrapping round to a small
    // size. unit must not be 0.
    bool fits(size_t contents, quint64 count, quint64 unit)
    {
        return contents <= mTableOffset && count <= (mTableOffset - contents) / unit;
    }

    // The i-th object reference of a collection whose references start at contents (checked by
    // the caller with fits()).
    quint64 refAt(size_t contents, quint64 i) const { return sized(mData + contents + i * mRefSize, mRefSize); }

    bool stringAt(quint64 index, QString* out)
    {
        size_t offset = 0;
        if (!objectAt(index, &offset))
            return false;
        const int kind = mData[offset] & 0xF0;
        quint64 count = 0;
        size_t contents = 0;
        if ((kind != 0x50 && kind != 0x60) || !countAt(offset, &count, &contents))
            return false;
        if (kind == 0x50) {
            // ASCII reads the same as UTF-8, so one conversion serves this kind.
            if (!fits(contents, count, 1))
                return false;
            *out = QString::fromUtf8(reinterpret_cast<const char*>(mData + contents), qsizetype(count));
            return true;
        }
        // The count is in UTF-16 units of two bytes, so a character outside the basic plane counts
        // twice. Checking it before the resize keeps a damaged count from asking for a huge
        // allocation.
        if (!fits(contents, count, 2))
            return false;
        out->resize(qsizetype(count));
        char16_t* units = reinterpret_cast<char16_t*>(out->data());
        for (quint64 i = 0; i < count; ++i)
            units[i] = char16_t(qFromBigEndian<quint16>(mData + contents + 2 * i));
        return true;
    }

    // Reads one [tag, value] array and, for containers, calls itself for the values inside. None
    // means failure at any level and is passed up; a null value comes back as Kind::Null, so the
    // two stay apart.
    KPXPCObject readTagged(quint64 index, int depth)
    {
        size_t offset = 0;
        if (depth > kXPCWireMaximumDepth || !objectAt(index, &offset) || mData[offset] != 0xA2 ||
            !fits(offset + 1, 2, mRefSize))
            return {};
        const quint64 tagIndex = refAt(offset + 1, 0);
        const quint64 valueIndex = refAt(offset + 1, 1);
        QString tag;
        size_t at = 0;
        if (!stringAt(tagIndex, &tag) || tag.size() != 1 || !objectAt(valueIndex, &at))
            return {};
        const uchar marker = mData[at];
        const int kind = marker & 0xF0;
        qint64 number = 0;
        switch (tag.at(0).unicode()) {
        // The value object must exist, but its contents are not looked at.
        case 'n':
            return KPXPCObject::null();
        case 'b':
            if (marker == 0x08 || marker == 0x09)
                return KPXPCObject::boolean(marker == 0x09);
            // An integer is taken as well, with anything but 0 as true.
            if (intAt(at, &number))
                return KPXPCObject::boolean(number != 0);
            return {};
        case 'i':
        case 'u':
        case 't':
            if (!intAt(at, &number))
                return {};
            // The three kinds share one integer form and only the tag separates them: eight FF
            // bytes are -1 under "i" and 18446744073709551615 under "u".
            return tag == QLatin1String("i")   ? KPXPCObject::int64(number)
                   : tag == QLatin1String("u") ? KPXPCObject::uint64(quint64(number))
                                               : KPXPCObject::date(number);
        case 'd':
            if (marker == 0x23 && fits(at + 1, 8, 1))
                return KPXPCObject::real(qFromBigEndian<double>(mData + at + 1));
            // Four-byte reals and plain integers are widened to double, so a writer that picks a
            // shorter form is still understood.
            if (marker == 0x22 && fits(at + 1, 4, 1))
                return KPXPCObject::real(double(qFromBigEndian<float>(mData + at + 1)));
            if (intAt(at, &number))
                return KPXPCObject::real(double(number));
            return {};
        case 's': {
            QString text;
            if (!stringAt(valueIndex, &text))
                return {};
            return KPXPCObject::string(text);
        }
        case 'x': {
            quint64 count = 0;
            size_t contents = 0;
            if (kind != 0x40 || !countAt(at, &count, &contents) || !fits(contents, count, 1))
                return {};
            return KPXPCObject::data(QByteArray(reinterpret_cast<const char*>(mData + contents), qsizetype(count)));
        }
        case 'A': {
            quint64 count = 0;
            size_t contents = 0;
            if (kind != 0xA0 || !countAt(at, &count, &contents) || !fits(contents, count, mRefSize))
                return {};
            QList<KPXPCObject> items;
            // count has passed fits() by now, so the reservation is limited by the size of the
            // message.
            items.reserve(qsizetype(count));
            for (quint64 i = 0; i < count; ++i) {
                KPXPCObject o = readTagged(refAt(contents, i), depth + 1);
                if (o.isNone())
                    return {};
                items.append(std::move(o));
            }
            return KPXPCObject::array(items);
        }
        case 'D': {
            quint64 count = 0;
            size_t contents = 0;
            // Each entry needs a key and a value reference, hence twice the width.
            if (kind != 0xD0 || !countAt(at, &count, &contents) || !fits(contents, count, 2 * quint64(mRefSize)))
                return {};
            QMap<QString, KPXPCObject> entries;
            for (quint64 i = 0; i < count; ++i) {
                QString name;
                if (!stringAt(refAt(contents, i), &name))
                    return {};
                KPXPCObject o = readTagged(refAt(contents, count + i), depth + 1);
                if (o.isNone())
                    return {};
                // If a name occurs twice, the later entry replaces the earlier one.
                entries.insert(name, std::move(o));
            }
            return KPXPCObject::dictionary(entries);
        }
        default:
            return {};
        }
    }

    const uchar* mData;
    size_t mSize;
    size_t mOffsetSize = 0;
    size_t mRefSize = 0;
    quint64 mObjects = 0;
    quint64 mTableOffset = 0;
    quint64 mBudget = 0;
};

} // namespace

// An explicit null, which travels on the wire, unlike the None of a default-constructed object.
KPXPCObject KPXPCObject::null()
{
    KPXPCObject o;
    o.mKind = Kind::Null;
    return o;
}

KPXPCObject KPXPCObject::boolean(bool v)
{
    KPXPCObject o;
    o.mKind = Kind::Bool;
    o.mInt = v ? 1 : 0;
    return o;
}

KPXPCObject KPXPCObject::int64(qint64 v)
{
    KPXPCObject o;
    o.mKind = Kind::Int64;
    o.mInt = v;
    return o;
}

// Keeps the 64 bits in the signed field; uint64Value() casts them back. Values from 2^63 up
// therefore look negative through int64Value().
KPXPCObject KPXPCObject::uint64(quint64 v)
{
    KPXPCObject o;
    o.mKind = Kind::UInt64;
    o.mInt = qint64(v);
    return o;
}

KPXPCObject KPXPCObject::real(double v)
{
    KPXPCObject o;
    o.mKind = Kind::Double;
    o.mDouble = v;
    return o;
}

KPXPCObject KPXPCObject::string(const QString& v)
{
    KPXPCObject o;
    o.mKind = Kind::String;
    o.mString = v;
    return o;
}

KPXPCObject KPXPCObject::date(qint64 secondsSince1970)
{
    KPXPCObject o;
    o.mKind = Kind::Date;
    o.mInt = secondsSince1970;
    return o;
}

KPXPCObject KPXPCObject::data(const QByteArray& v)
{
    KPXPCObject o;
    o.mKind = Kind::Data;
    o.mData = v;
    return o;
}

// The list goes behind a shared pointer, so copying the resulting value does not copy its items.
KPXPCObject KPXPCObject::array(const QList<KPXPCObject>& items)
{
    KPXPCObject o;
    o.mKind = Kind::Array;
    o.mArray = std::make_shared<QList<KPXPCObject>>(items);
    return o;
}

KPXPCObject KPXPCObject::dictionary(const QMap<QString, KPXPCObject>& entries)
{
    KPXPCObject o;
    o.mKind = Kind::Dictionary;
    // Created even for no entries, because setValue() uses the map without testing the pointer.
    o.mDictionary = std::make_shared<QMap<QString, KPXPCObject>>(entries);
    return o;
}

// Stored in the fields of other kinds: the error kind in mInt and the description in mString.
KPXPCObject KPXPCObject::error(ErrorKind kind, const QString& description)
{
    KPXPCObject o;
    o.mKind = Kind::Error;
    o.mInt = qint64(kind);
    o.mString = description;
    return o;
}

// Empty for a value that is not an array, so callers can loop without asking for the kind.
QList<KPXPCObject> KPXPCObject::arrayItems() const
{
    return mArray ? *mArray : QList<KPXPCObject>();
}

QMap<QString, KPXPCObject> KPXPCObject::dictionaryEntries() const
{
    return mDictionary ? *mDictionary : QMap<QString, KPXPCObject>();
}

// None both for a missing key and for a value that is not a dictionary; a key stored with null
// gives Kind::Null instead.
KPXPCObject KPXPCObject::valueForKey(const QString& key) const
{
    return mDictionary ? mDictionary->value(key) : KPXPCObject();
}

void KPXPCObject::setValue(const QString& key, const KPXPCObject& value)
{
    // On any other kind the call does nothing and reports nothing.
    if (mKind != Kind::Dictionary)
        return;
    // Copy on write: copies of a dictionary share their entries until one changes.
    if (mDictionary.use_count() > 1)
        mDictionary = std::make_shared<QMap<QString, KPXPCObject>>(*mDictionary);
    mDictionary->insert(key, value);
}

bool KPXPCObject::operator==(const KPXPCObject& other) const
{
    // Kinds must match before values are compared, so int64(3) and uint64(3) differ although both
    // hold 3 in mInt.
    if (mKind != other.mKind)
        return false;
    switch (mKind) {
    case Kind::Double:
        // Ordinary floating-point comparison: a NaN is unequal even to itself, and 0.0 equals
        // -0.0.
        return mDouble == other.mDouble;
    case Kind::String:
        return mString == other.mString;
    case Kind::Data:
        return mData == other.mData;
    case Kind::Array:
        return arrayItems() == other.arrayItems();
    case Kind::Dictionary:
        return dictionaryEntries() == other.dictionaryEntries();
    case Kind::Error:
        return mInt == other.mInt && mString == other.mString;
    // Booleans, both integer kinds and dates hold their whole value in mInt. Null and None leave
    // it 0, so two of the same kind are equal.
    default:
        return mInt == other.mInt;
    }
}

// Empty for None and Error. decode() turns empty bytes into None, so an Error does not come back
// as one.
QByteArray KPXPCObject::encode() const
{
    if (!xpcWireWritable(*this))
        return {};
    KPXPCWireWriter writer(xpcWireObjectCount(*this));
    writer.writeTagged(*this);
    return writer.finish();
}

KPXPCObject KPXPCObject::decode(const QByteArray& bytes)
{
    return KPXPCWireReader(bytes).read();
}
