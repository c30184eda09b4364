/*
 * Converts attribute values between the forms the program holds and the forms SQLite stores, and
 * judges whether a given value suits its attribute. On the way in, kpStoreCoerceValue checks and
 * normalises a value, and kpStoreValueToSQL turns it into an integer, real, text or blob, which is
 * either bound at once or prepared first and bound later. Prepared texts and blobs live in
 * KPStoreBoundBytes, so that object must outlast the use of the statements bound from it. On the
 * way out, a column is read by its storage class and kpStoreValueFromSQL rebuilds the attribute's
 * type. The two directions and the column types of kpStoreSQLType have to change together, since
 * each relies on the forms the others use.
 */
#include "platform/store/KPStoreValueMapping.h"

#include "platform/store/KPPersistentStore.h"

#include "platform/core/KPError.h"
#include "platform/store/KPFetchRequest.h"

#include "platform/core/KPAttributedString.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/store/KPManagedObjectID.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/core/KPPropertyList.h"
#include "platform/core/KPValue.h"

#include <QDateTime>
#include <QStringEncoder>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sqlite3.h>

// Dates are stored as seconds since the platform's reference date (2001-01-01 UTC).
static constexpr qint64 kStoreReferenceDateMSecs = 978307200000LL;

// The division is in floating point, so milliseconds survive as a fraction: 2001-01-01
// 00:00:01.500 UTC gives (978307201500 - 978307200000) / 1000.0 = 1.5. Dates before the reference
// date come out negative.
static double kpStoreDateToSQL(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch() - kStoreReferenceDateMSecs) / 1000.0;
}

// The SQL-form value types bound as integers.
static bool kpStoreBindsAsInteger(const QVariant& v)
{
    switch (v.typeId()) {
    // A boolean counts as an integer here, so true is stored as 1 and false as 0, which
    // kpStoreValueFromSQL reads back by comparing with 0.
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// Takes a value already in SQL form and picks the bind call by its type. A type that is neither
// integer, real nor byte array is bound as the text QVariant makes of it.
void kpStoreBindSQL(sqlite3_stmt* s, int index, const QVariant& v)
{
    if (!v.isValid() || v.isNull() || kpIsNull(v)) {
        sqlite3_bind_null(s, index);
        return;
    }
    if (kpStoreBindsAsInteger(v)) {
        sqlite3_bind_int64(s, index, v.toLongLong());
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(s, index, v.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        // The byte array is local to this block, so SQLite is told to take its own copy
        // (SQLITE_TRANSIENT); with SQLITE_STATIC the statement would point to freed memory once
        // the function returns. The text case below needs the same.
        sqlite3_bind_blob64(s, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        const QByteArray t = v.toString().toUtf8();
        sqlite3_bind_text64(s, index, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        return;
    }
    }
}

// One block is 1048576 bytes, and the quarter used as the limit below is 262144 bytes.
static constexpr size_t kStoreBoundBlock = 1 << 20;

// At most a quarter block (larger values are copied into blocks of their own). Blocks are left
// uninitialised: a save's texts fill a small part of a block, and pages never written are never
// faulted in.
char* KPStoreBoundBytes::reserve(size_t size)
{
    // Only the last block is filled, and what is left of it is given up when a value does not fit:
    // with 1000000 bytes used, a request for 100000 passes 1048576 and opens a new block.
    // Reserving does not advance mUsed, so a second reserve before the first is committed can
    // return the same address.
    if (mBlocks.empty() || mUsed + size > mCapacity) {
        mBlocks.push_back(std::make_unique_for_overwrite<char[]>(kStoreBoundBlock));
        mUsed = 0;
        mCapacity = kStoreBoundBlock;
    }
    return mBlocks.back().get() + mUsed;
}

// The returned address stays valid until clear: when the list of blocks grows or shifts, only the
// owning pointers move, not the bytes they point to.
const char* KPStoreBoundBytes::copy(const char* data, size_t size)
{
    if (size > kStoreBoundBlock / 4) {
        // reserve hands out room from the last block, so a large value's block must not end up
        // there. If it is the very first block, mCapacity is still 0, and the next request for one
        // or more bytes opens a regular block instead of writing into this one.
        mBlocks.insert(mBlocks.begin(), std::make_unique_for_overwrite<char[]>(size)); // the current block stays last
        std::memcpy(mBlocks.front().get(), data, size);
        return mBlocks.front().get();
    }
    char* at = reserve(size);
    std::memcpy(at, data, size);
    mUsed += size;
    return at;
}

// Frees the bytes behind every address handed out so far, so no prepared value or statement may
// still refer to them. Resetting mCapacity along with mUsed makes the next request start a new
// block.
void KPStoreBoundBytes::clear()
{
    mBlocks.clear();
    mUsed = mCapacity = 0;
}

// Brings a value into a form that kpStoreBindPrepared can bind later without the attribute or the
// original value. Common types take a short path, and the rest go through kpStoreValueToSQL. The
// short paths must give the same result as that function, or a value would be stored differently
// depending on the type it happens to be held as. False is returned only for a text or blob whose
// size does not fit the 32-bit size field.
bool kpStorePrepareBoundValue(const KPAttributeDescription* a, const QVariant& value, KPStoreBoundBytes& bytes,
                              KPStoreBoundValue& out)
{
    // A text held as text (the usual case) is encoded straight into the blocks, without a copy
    // of the value or a byte array of its own; short texts only, so that the room is small.
    if (a->attributeType() == KPAttributeType::String && value.typeId() == QMetaType::QString) {
        // (A null text is stored as an empty one, as its SQL form is.)
        const QString* text = static_cast<const QString*>(value.constData());
        out = KPStoreBoundValue();
        // A UTF-16 unit needs at most 3 bytes in UTF-8 (a surrogate pair takes 4 for its two
        // units), so this room is enough for whatever the text holds. Texts up to 87381 units stay
        // within the quarter block (87381 * 3 = 262143); longer ones fall through to the general
        // path.
        const size_t room = size_t(text->size()) * 3;
        if (room <= kStoreBoundBlock / 4) {
            char* at = bytes.reserve(room);
            QStringEncoder utf8(QStringEncoder::Utf8);
            const char* end = utf8.appendToBuffer(at, *text);
            out.kind = KPStoreBoundValue::Text;
            out.size = quint32(end - at);
            out.bytes = at;
            // Only the bytes really written are claimed: 10 ASCII letters reserve 30 bytes and
            // keep 10, so the next value starts right after them.
            bytes.commit(size_t(end - at));
            return true;
        }
    }
    // Numbers and dates held in their attribute's own form take their SQL form directly (what
    // kpStoreValueToSQL gives them, without a value in between).
    switch (a->attributeType()) {
    case KPAttributeType::Integer16:
    case KPAttributeType::Integer32:
    case KPAttributeType::Integer64:
    case KPAttributeType::Boolean:
        // Other types, such as a number held as text, leave the switch and are converted by
        // kpStoreValueToSQL below.
        if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Bool) {
            out = KPStoreBoundValue();
            out.kind = KPStoreBoundValue::Integer;
            out.integer = value.toLongLong();
            return true;
        }
        break;
    case KPAttributeType::Decimal:
    case KPAttributeType::Double:
    case KPAttributeType::Float:
        if (value.typeId() == QMetaType::Double) {
            out = KPStoreBoundValue();
            out.kind = KPStoreBoundValue::Real;
            out.real = *static_cast<const double*>(value.constData());
            return true;
        }
        break;
    case KPAttributeType::Date:
        if (value.typeId() == QMetaType::QDateTime) {
            out = KPStoreBoundValue();
            out.kind = KPStoreBoundValue::Real;
            out.real = kpStoreDateToSQL(*static_cast<const QDateTime*>(value.constData()));
            return true;
        }
        break;
    default:
        break;
    }
    const QVariant v = kpStoreValueToSQL(a, value);
    // Reset again because the text path may have been entered and left without a result. A NULL
    // returns with out in this fresh state.
    out = KPStoreBoundValue();
    if (!v.isValid() || v.isNull() || kpIsNull(v))
        return true;
    if (kpStoreBindsAsInteger(v)) {
        out.kind = KPStoreBoundValue::Integer;
        out.integer = v.toLongLong();
        return true;
    }
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        out.kind = KPStoreBoundValue::Real;
        out.real = v.toDouble();
        return true;
    default: {
        const bool blob = v.typeId() == QMetaType::QByteArray;
        const QByteArray b = blob ? v.toByteArray() : v.toString().toUtf8();
        if (quint64(b.size()) > quint64(std::numeric_limits<quint32>::max()))
            return false;
        out.kind = blob ? KPStoreBoundValue::Blob : KPStoreBoundValue::Text;
        out.size = quint32(b.size());
        // The byte array ends with this block, so its content is copied into the shared blocks,
        // where the address in out remains good after the return.
        out.bytes = bytes.copy(b.constData(), size_t(b.size()));
        return true;
    }
    }
}

void kpStoreBindPrepared(sqlite3_stmt* s, int index, const KPStoreBoundValue& v)
{
    switch (v.kind) {
    case KPStoreBoundValue::Integer:
        sqlite3_bind_int64(s, index, v.integer);
        return;
    case KPStoreBoundValue::Real:
        sqlite3_bind_double(s, index, v.real);
        return;
    case KPStoreBoundValue::Text:
        // SQLITE_STATIC makes SQLite keep the pointer instead of copying. The KPStoreBoundBytes
        // that holds the bytes must therefore not be cleared or destroyed while the statement can
        // still run with this binding. The blob case is the same.
        sqlite3_bind_text64(s, index, v.bytes, v.size, SQLITE_STATIC, SQLITE_UTF8);
        return;
    case KPStoreBoundValue::Blob:
        sqlite3_bind_blob64(s, index, v.bytes, v.size, SQLITE_STATIC);
        return;
    case KPStoreBoundValue::Null:
    case KPStoreBoundValue::Temporary: // a target without a row refers to nothing
        sqlite3_bind_null(s, index);
        return;
    }
}

// Reads a column by the storage class SQLite reports for this row, whatever the attribute is. Text
// and blobs are copied, since SQLite's own buffers last only until the statement is stepped, reset
// or finalised. NULL becomes an invalid QVariant.
QVariant kpStoreColumnSQL(sqlite3_stmt* s, int col)
{
    switch (sqlite3_column_type(s, col)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(s, col));
    case SQLITE_FLOAT:
        return sqlite3_column_double(s, col);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, col)), sqlite3_column_bytes(s, col));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(s, col)), sqlite3_column_bytes(s, col));
    default:
        return {};
    }
}

// Gives the same result as kpStoreColumnSQL followed by kpStoreValueFromSQL, but skips the value
// in between when the storage class is the one expected. The caller passes the storage class of
// this very row and column. Anything else takes the general path: an integer 3 found for a Double
// attribute becomes 3.0 there, and a NULL becomes an invalid QVariant.
QVariant kpStoreValueFromColumn(const KPAttributeDescription* a, sqlite3_stmt* s, int col, int columnType)
{
    switch (a->attributeType()) {
    case KPAttributeType::String:
        if (columnType == SQLITE_TEXT)
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, col)), sqlite3_column_bytes(s, col));
        break;
    case KPAttributeType::Integer16:
    case KPAttributeType::Integer32:
        // Both narrow types are handed out as int, the type kpStoreCoerceValue gives them too. The
        // cast does not check the range; that happens in kpStoreCoerceValue.
        if (columnType == SQLITE_INTEGER)
            return int(sqlite3_column_int64(s, col));
        break;
    case KPAttributeType::Integer64:
        if (columnType == SQLITE_INTEGER)
            return qlonglong(sqlite3_column_int64(s, col));
        break;
    case KPAttributeType::Boolean:
        if (columnType == SQLITE_INTEGER)
            return sqlite3_column_int64(s, col) != 0;
        break;
    case KPAttributeType::Decimal:
    case KPAttributeType::Double:
    case KPAttributeType::Float:
        if (columnType == SQLITE_FLOAT)
            return sqlite3_column_double(s, col);
        break;
    default:
        break;
    }
    return kpStoreValueFromSQL(a, kpStoreColumnSQL(s, col));
}

// Converts without judging: range and type checks belong to kpStoreCoerceValue. An invalid
// QVariant stands for SQL NULL.
QVariant kpStoreValueToSQL(const KPAttributeDescription* a, const QVariant& v)
{
    // Null texts and byte arrays are let through and become empty ones, so they are not turned
    // into NULL; null values of other types are.
    if (!v.isValid() || kpIsNull(v) || (v.isNull() && v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QByteArray))
        return {};
    switch (a->attributeType()) {
    case KPAttributeType::Integer16:
    case KPAttributeType::Integer32:
    case KPAttributeType::Integer64:
    case KPAttributeType::Boolean:
        return qlonglong(v.toLongLong());
    case KPAttributeType::Decimal:
    case KPAttributeType::Double:
    case KPAttributeType::Float:
        return v.toDouble();
    case KPAttributeType::String:
        return v.toString();
    case KPAttributeType::Date:
        return kpStoreDateToSQL(v.toDateTime());
    case KPAttributeType::BinaryData:
        return v.toByteArray();
    case KPAttributeType::ObjectID:
        // An object ID is stored as the text of its URI. Reading gives back that text, not a
        // KPManagedObjectID.
        if (v.metaType() == QMetaType::fromType<KPManagedObjectID>())
            return v.value<KPManagedObjectID>().URIRepresentation().toString();
        return v.toString();
    case KPAttributeType::Transformable:
    case KPAttributeType::Undefined: {
        // Plain property-list values only: nothing is ever archived by class name.
        QVariant plain = v;
        // The value's own type decides here, not the attribute's kind, so an attributed string is
        // stored as its property list under an Undefined attribute too.
        if (v.metaType() == QMetaType::fromType<KPAttributedString>())
            plain = v.value<KPAttributedString>().propertyList();
        else if (a->transformableKind() == KPTransformableKind::Predicate && v.typeId() != QMetaType::QString) {
            // A predicate is stored as its format text, which kpStoreValueFromSQL parses again.
            // One already given as a QString skips this branch and is written as it is.
            auto predicate = kpObjectFromValue<KPPredicate>(v);
            plain = predicate ? predicate->predicateFormat() : kpDescription(v);
        }
        KPError error;
        const QByteArray data = kpPropertyListData(plain, KPPropertyListFormat::Binary, &error);
        // A value the property-list writer cannot encode gives an invalid QVariant, which is bound
        // as NULL.
        return error ? QVariant() : QVariant(data);
    }
    }
    return {};
}

QVariant kpStoreValueFromSQL(const KPAttributeDescription* a, const QVariant& v)
{
    if (!v.isValid())
        return {};
    switch (a->attributeType()) {
    case KPAttributeType::Integer16:
    case KPAttributeType::Integer32:
        return int(v.toLongLong());
    case KPAttributeType::Integer64:
        return qlonglong(v.toLongLong());
    case KPAttributeType::Boolean:
        return v.toLongLong() != 0;
    case KPAttributeType::Decimal:
    case KPAttributeType::Double:
    case KPAttributeType::Float:
        return v.toDouble();
    case KPAttributeType::String:
        return v.toString();
    case KPAttributeType::Date: {
        // One zone for every date read (each QTimeZone::utc() builds its zone anew).
        static const QTimeZone kStoreReadZone = QTimeZone::utc();
        // Rounding is needed because the stored fraction is rarely exact: 1.005 * 1000.0 comes out
        // just under 1005, and plain truncation would lose a millisecond. With llround the offset
        // is 1005, the one that was written.
        return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(v.toDouble() * 1000.0)) + kStoreReferenceDateMSecs,
                                              kStoreReadZone);
    }
    case KPAttributeType::BinaryData:
        return v.toByteArray();
    case KPAttributeType::ObjectID:
        return v.toString();
    case KPAttributeType::Transformable:
    case KPAttributeType::Undefined: {
        const QVariant plain = kpPropertyListFromData(v.toByteArray());
        // If the stored property list is not that of an attributed string, the plain value is
        // returned at the end of this case rather than nothing.
        if (a->transformableKind() == KPTransformableKind::AttributedString)
            if (const std::optional<KPAttributedString> text = KPAttributedString::fromPropertyList(plain))
                return QVariant::fromValue(*text);
        // A text that does not parse as a predicate falls through and is returned as a string, a
        // form kpStoreCoerceValue also accepts for this kind.
        if (a->transformableKind() == KPTransformableKind::Predicate && plain.typeId() == QMetaType::QString)
            if (KPPredicateRef predicate = KPPredicate::predicateWithFormat(plain.toString()))
                return QVariant::fromValue(std::const_pointer_cast<KPObject>(std::static_pointer_cast<const KPObject>(predicate)));
        return plain;
    }
    }
    return {};
}

// Names the column type that matches what kpStoreValueToSQL produces. Dates are REAL because they
// are stored as seconds with a fraction, and the property-list types share BLOB with binary data.
QString kpStoreSQLType(const KPAttributeDescription* a)
{
    switch (a->attributeType()) {
    case KPAttributeType::Integer16:
    case KPAttributeType::Integer32:
    case KPAttributeType::Integer64:
    case KPAttributeType::Boolean:
        return QStringLiteral("INTEGER");
    case KPAttributeType::Decimal:
    case KPAttributeType::Double:
    case KPAttributeType::Float:
    case KPAttributeType::Date:
        return QStringLiteral("REAL");
    case KPAttributeType::String:
    case KPAttributeType::ObjectID:
        return QStringLiteral("TEXT");
    default:
        return QStringLiteral("BLOB");
    }
}

namespace {
// Bool is left out on purpose of the callers: those that accept a boolean test for it themselves,
// and the String case of kpStoreCoerceValue refuses it because neither this test nor
// kpStoreIsRealType matches.
bool kpStoreIsIntegerType(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool kpStoreIsRealType(const QVariant& v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// The value as a 64-bit integer when it is one exactly.
bool kpStoreExactInteger(const QVariant& v, qlonglong& out)
{
    if (v.typeId() == QMetaType::Bool) {
        out = v.toBool() ? 1 : 0;
        return true;
    }
    // Large unsigned values are tested before the general integer case, where toLongLong would
    // turn them negative. 9223372036854775807 passes and 9223372036854775808 is refused.
    if (v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong) {
        const qulonglong u = v.toULongLong();
        if (u > qulonglong(std::numeric_limits<qlonglong>::max()))
            return false;
        out = qlonglong(u);
        return true;
    }
    if (kpStoreIsIntegerType(v)) {
        out = v.toLongLong();
        return true;
    }
    // A real passes only without a fraction: 3.0 gives 3, while 3.5 is refused because trunc gives
    // 3. The range test must come before the cast, since casting an out-of-range double is
    // undefined. -2^63 itself is allowed, as it fits.
    if (kpStoreIsRealType(v)) {
        const double d = v.toDouble();
        // 2^63 itself is out of range; every double below it in magnitude converts exactly.
        if (!std::isfinite(d) || std::trunc(d) != d || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
            return false;
        out = qlonglong(d);
        return true;
    }
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        // The whole text has to be a decimal integer in range: "12" passes, "1.5" and an empty
        // text do not.
        out = v.toString().toLongLong(&ok);
        return ok;
    }
    return false;
}
}

// Lists are searched element by element, nested ones included. Such a text has no UTF-8 form, so
// encoding would replace the surrogate and the query would compare with a different text from the
// one given.
static bool kpStoreHoldsLoneSurrogate(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString)
        return !static_cast<const QString*>(v.constData())->isValidUtf16();
    if (v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QVariantList) {
        const QVariantList list = v.toList();
        return std::any_of(list.begin(), list.end(), kpStoreHoldsLoneSurrogate);
    }
    return false;
}

// Walks the predicate tree depth first and stops at the first bad constant, so the error describes
// that one. A null predicate has nothing to check and passes.
bool kpStoreCheckPredicateConstants(const KPStorePredicate* p, KPError* error)
{
    if (!p)
        return true;
    if (p->kind() == KPStorePredicate::Kind::Comparison && kpStoreHoldsLoneSurrogate(p->value())) {
        kpSetError(error, kpStoreError(KPManagedObjectValidationError,
                                       QStringLiteral("The constant compared with \"%1\" holds a lone surrogate.").arg(p->keyPath()),
                                       {{KPValidationKeyErrorKey, p->keyPath()}, {KPValidationValueErrorKey, p->value()}}));
        return false;
    }
    for (const auto& child : p->children())
        if (!kpStoreCheckPredicateConstants(child.get(), error))
            return false;
    return true;
}

// Returns whether the value may be stored under the attribute and, if asked, the form to hold it
// in. On refusal out is left untouched and reason gets the text; either pointer may be null. The
// forms given for numbers, texts and dates are those kpStorePrepareBoundValue handles on its short
// paths.
bool kpStoreCoerceValue(const KPAttributeDescription* a, const QVariant& given, QVariant* out, QString* reason)
{
    // Without out only the verdict: nothing is built for a value that passes.
    auto refuse = [&](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    // A missing value passes for every attribute type and is normalised to an invalid QVariant.
    if (!given.isValid() || kpIsNull(given)) {
        if (out)
            *out = QVariant();
        return true;
    }
    switch (a->attributeType()) {
    case KPAttributeType::Integer16:
    case KPAttributeType::Integer32:
    case KPAttributeType::Integer64: {
        qlonglong n = 0;
        if (!kpStoreExactInteger(given, n))
            return refuse(QStringLiteral("%1 is not an integer.").arg(kpDescription(given)));
        const int bits = a->attributeType() == KPAttributeType::Integer16 ? 16
                         : a->attributeType() == KPAttributeType::Integer32 ? 32
                                                                             : 64;
        // The range is that of a signed number: for 16 bits the limit is 1 << 15 = 32768, so
        // -32768 to 32767 pass and 32768 is refused. 64 bits is skipped because each qlonglong
        // fits, and a shift by 63 would leave the signed range.
        if (bits < 64 && (n < -(qlonglong(1) << (bits - 1)) || n >= (qlonglong(1) << (bits - 1))))
            return refuse(QStringLiteral("%1 does not fit in %2 bits.").arg(n).arg(bits));
        if (out)
            *out = bits < 64 ? QVariant(int(n)) : QVariant(n);
        return true;
    }
    case KPAttributeType::Boolean: {
        if (given.typeId() == QMetaType::Bool) {
            if (out)
                *out = given;
            return true;
        }
        // Any finite number other than zero counts as true, so 0.5 does too. NaN and infinities
        // are refused, and so are texts, although the integer types accept a text that holds a
        // number.
        if (kpStoreIsIntegerType(given) || (kpStoreIsRealType(given) && std::isfinite(given.toDouble()))) {
            if (out)
                *out = given.toDouble() != 0.0;
            return true;
        }
        return refuse(QStringLiteral("%1 is not a boolean.").arg(kpDescription(given)));
    }
    case KPAttributeType::Decimal:
    case KPAttributeType::Double:
    case KPAttributeType::Float: {
        bool ok = kpStoreIsIntegerType(given) || kpStoreIsRealType(given) || given.typeId() == QMetaType::Bool;
        double d = ok ? given.toDouble() : 0.0;
        // A text replaces both d and ok, so "1.5" gives 1.5 and "abc" is refused. The NaN test
        // comes after this step and so covers numbers and texts alike; infinities are let through.
        if (given.typeId() == QMetaType::QString)
            d = given.toString().toDouble(&ok);
        if (!ok)
            return refuse(QStringLiteral("%1 is not a number.").arg(kpDescription(given)));
        // SQLite stores a NaN as NULL.
        if (std::isnan(d))
            return refuse(QStringLiteral("NaN cannot be stored."));
        if (out)
            *out = d;
        return true;
    }
    case KPAttributeType::String: {
        if (given.typeId() == QMetaType::QString) {
            // Judged in place; the text itself is the coerced value.
            if (!static_cast<const QString*>(given.constData())->isValidUtf16())
                return refuse(QStringLiteral("The text holds a lone surrogate."));
            if (out)
                *out = given;
            return true;
        }
        // Numbers are accepted and turned into their text, so 12 becomes "12"; a boolean is
        // refused.
        if (!kpStoreIsIntegerType(given) && !kpStoreIsRealType(given))
            return refuse(QStringLiteral("%1 is not a string.").arg(kpDescription(given)));
        if (out)
            *out = given.toString(); // the text of a number is valid UTF-16
        return true;
    }
    case KPAttributeType::Date:
        // Texts and numbers are not parsed as dates. The type is tested first because the cast
        // that follows is valid only for a QDateTime.
        if (given.typeId() != QMetaType::QDateTime || !static_cast<const QDateTime*>(given.constData())->isValid())
            return refuse(QStringLiteral("%1 is not a valid date.").arg(kpDescription(given)));
        if (out)
            *out = given;
        return true;
    case KPAttributeType::BinaryData:
        if (given.typeId() != QMetaType::QByteArray)
            return refuse(QStringLiteral("%1 is not data.").arg(kpDescription(given)));
        if (out)
            *out = given;
        return true;
    case KPAttributeType::ObjectID:
        if (out)
            *out = given;
        return true;
    case KPAttributeType::Transformable:
    case KPAttributeType::Undefined:
        // Both the format text and the predicate object are kept as given, since kpStoreValueToSQL
        // can write either. Other values go on to the tests below.
        if (a->transformableKind() == KPTransformableKind::Predicate &&
            (given.typeId() == QMetaType::QString || kpObjectFromValue<KPPredicate>(given))) {
            if (out)
                *out = given;
            return true;
        }
        // Accepted whatever the attribute's kind, in line with kpStoreValueToSQL, which recognises
        // this type first.
        if (given.metaType() == QMetaType::fromType<KPAttributedString>()) {
            if (out)
                *out = given;
            return true;
        }
        if (a->transformableKind() == KPTransformableKind::AttributedString) {
            // Held as the type: its stored form or a plain text become one.
            if (given.typeId() == QMetaType::QString) {
                if (out)
                    *out = QVariant::fromValue(KPAttributedString(given.toString()));
                return true;
            }
            if (const std::optional<KPAttributedString> text = KPAttributedString::fromPropertyList(given)) {
                if (out)
                    *out = QVariant::fromValue(*text);
                return true;
            }
            return refuse(QStringLiteral("%1 is not an attributed string.").arg(kpDescription(given)));
        }
        // The last test for values without a special form: kpStoreValueToSQL passes them to the
        // property-list writer as they are, so they must already be property-list values.
        if (!kpIsPropertyListValue(given))
            return refuse(QStringLiteral("%1 is not a property-list value.").arg(kpDescription(given)));
        if (out)
            *out = given;
        return true;
    }
    if (out)
        *out = given;
    return true;
}
