#pragma once

#include "decoders/mxf/klv/KvnKLVReader.h"

#include <QByteArray>
#include <QString>

// Our name table of the header-metadata sets and properties of MXF (the structural metadata,
// the file descriptors, descriptive-metadata segments and the MPEG-2 picture descriptor), with
// each property's value type. Constant data: look-ups need no lock.
namespace KvnMXFDictionary {

enum class Type {
    Unknown,
    UInt8,
    UInt16,
    UInt32,
    UInt64,
    Int8,
    Int16,
    Int32,
    Int64,
    Boolean,
    Rational,
    UL,
    UUID,
    UMID,
    Timestamp,
    UTF16,
    ProductVersion,
    // Arrays and batches (count, item size, items).
    ULBatch,
    UInt32Batch,
    Int32Batch,
    // References: to one set by its instance UID, to several, or by a package's UMID.
    StrongRef,
    StrongRefArray,
    WeakRef,
    WeakRefArray,
    GlobalRef,
};

struct Property
{
    const char* name = nullptr;
    Type type = Type::Unknown;
};

// The property or set of that UL (the version byte ignored); a null name when the table does
// not know it.
Property property(const KvnUL& ul);
const char* setName(const KvnUL& key);

// The name to show: the table's, else the UL in dotted hexadecimal.
QString propertyName(const KvnUL& ul);
QString setDisplayName(const KvnUL& key);

// A single value as text (integers in decimal, rationals "num/den", ULs, UUIDs and UMIDs in
// dotted hexadecimal, timestamps "YYYY-MM-DD hh:mm:ss.mmm", UTF-16 as text); a value whose size
// does not fit its type, and an unknown type, as hexadecimal bytes.
QString valueText(Type type, const QByteArray& value);
QString hexText(const QByteArray& value);
// The item type of an array or batch type, and the item size it must have (0: any).
Type itemType(Type type);
int itemSize(Type type);
bool isArray(Type type);

// The reference types of the dump: 0 none, 1 strong, 2 weak, 4 global.
int referenceType(Type type);

} // namespace KvnMXFDictionary
