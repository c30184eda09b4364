#include "platform/store/predicates/KPSortDescriptor.h"

#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPValue.h"
#include "platform/store/KPManagedObject.h"

#include <QCollator>
#include <QDateTime>
#include <QHash>
#include <algorithm>
#include <limits>
#include <numeric>

namespace {

int rank(const QVariant& v)
{
    // Strings first: the commonest sort key, and neither null nor a number.
    if (v.typeId() == QMetaType::QString)
        return 2;
    if (kpIsNullOrMissing(v))
        return 0;
    if (kpIsNumber(v))
        return 1;
    switch (v.typeId()) {
    case QMetaType::QString: return 2;
    case QMetaType::QDateTime: return 3;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: return 4;
    default: return 5;
    }
}

int sign(qint64 v)
{
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

int compareNumbers(const QVariant& a, const QVariant& b)
{
    const auto integral = [](const QVariant& v) { return v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float; };
    const auto isUnsigned = [](const QVariant& v) {
        return v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong || v.typeId() == QMetaType::UInt;
    };
    if (integral(a) && integral(b)) {
        if (isUnsigned(a) || isUnsigned(b)) {
            const bool aNeg = !isUnsigned(a) && a.toLongLong() < 0, bNeg = !isUnsigned(b) && b.toLongLong() < 0;
            if (aNeg != bNeg)
                return aNeg ? -1 : 1;
            const qulonglong x = a.toULongLong(), y = b.toULongLong();
            return x < y ? -1 : x > y ? 1 : 0;
        }
        const qlonglong x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const double x = a.toDouble(), y = b.toDouble();
    return x < y ? -1 : x > y ? 1 : 0;
}

// The Finder-like order: letters without regard to case, runs of digits by their numeric value
// ("file2" before "file10"). Done by hand because the C locale's collator has no numeric mode.
int standardCompare(const QString& x, const QString& y)
{
    qsizetype i = 0, j = 0;
    while (i < x.size() && j < y.size()) {
        if (x[i].isDigit() && y[j].isDigit()) {
            const qsizetype si = i, sj = j;
            while (i < x.size() && x[i] == QLatin1Char('0'))
                ++i;
            while (j < y.size() && y[j] == QLatin1Char('0'))
                ++j;
            const qsizetype di = i, dj = j;
            while (i < x.size() && x[i].isDigit())
                ++i;
            while (j < y.size() && y[j].isDigit())
                ++j;
            if (i - di != j - dj)
                return i - di < j - dj ? -1 : 1;
            if (const int c = QStringView(x).mid(di, i - di).compare(QStringView(y).mid(dj, j - dj)))
                return sign(c);
            if ((i - si) != (j - sj))
                return (i - si) < (j - sj) ? -1 : 1;
            continue;
        }
        const QChar a = x[i].toCaseFolded(), b = y[j].toCaseFolded();
        if (a != b)
            return a < b ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < x.size() || j < y.size())
        return i < x.size() ? 1 : -1;
    return sign(x.compare(y));
}

// The string a string value holds, read in place rather than copied out.
const QString& sortStringOf(const QVariant& v)
{
    return *static_cast<const QString*>(v.constData());
}

int compareWith(const QVariant& a, const QVariant& b, KPSortComparison comparison)
{
    if (comparison == KPSortComparison::Compare || a.typeId() != QMetaType::QString || b.typeId() != QMetaType::QString)
        return kpCompareValues(a, b);
    const QString& x = sortStringOf(a);
    const QString& y = sortStringOf(b);
    switch (comparison) {
    case KPSortComparison::CaseInsensitiveCompare:
        return sign(x.compare(y, Qt::CaseInsensitive));
    case KPSortComparison::LocalizedCompare: {
        QCollator c;
        return sign(c.compare(x, y));
    }
    case KPSortComparison::LocalizedCaseInsensitiveCompare: {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return sign(c.compare(x, y));
    }
    case KPSortComparison::LocalizedStandardCompare:
        return standardCompare(x, y);
    case KPSortComparison::Compare:
        break;
    }
    return kpCompareValues(a, b);
}

QVariant keyValue(const QVariant& object, const QString& key)
{
    if (key.isEmpty())
        return object;
    try {
        return kpValueForKeyPath(object, key);
    } catch (const std::exception&) {
        // An object without the key sorts as one without a value.
        return {};
    }
}

} // namespace

int kpCompareValues(const QVariant& first, const QVariant& second)
{
    const int ra = rank(first), rb = rank(second);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (ra) {
    case 0:
        return 0;
    case 1:
        return compareNumbers(first, second);
    case 2:
        return sign(sortStringOf(first).compare(sortStringOf(second)));
    case 3:
        return sign(first.toDateTime().toMSecsSinceEpoch() - second.toDateTime().toMSecsSinceEpoch());
    case 4: {
        const QVariantList a = first.toList(), b = second.toList();
        for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
            if (const int c = kpCompareValues(a[i], b[i]))
                return c;
        return sign(a.size() - b.size());
    }
    default:
        if (first.typeId() != second.typeId())
            return first.typeId() < second.typeId() ? -1 : 1;
        return sign(kpDescription(first).compare(kpDescription(second)));
    }
}

KPSortDescriptor::KPSortDescriptor(const QString& key, bool ascending, KPSortComparison comparison)
    : mKey(key), mAscending(ascending), mComparison(comparison)
{
}

QString KPSortDescriptor::selectorName() const
{
    switch (mComparison) {
    case KPSortComparison::Compare: return QStringLiteral("compare:");
    case KPSortComparison::CaseInsensitiveCompare: return QStringLiteral("caseInsensitiveCompare:");
    case KPSortComparison::LocalizedCompare: return QStringLiteral("localizedCompare:");
    case KPSortComparison::LocalizedCaseInsensitiveCompare: return QStringLiteral("localizedCaseInsensitiveCompare:");
    case KPSortComparison::LocalizedStandardCompare: return QStringLiteral("localizedStandardCompare:");
    }
    return QStringLiteral("compare:");
}

KPSortDescriptor KPSortDescriptor::reversedSortDescriptor() const
{
    return KPSortDescriptor(mKey, !mAscending, mComparison);
}

int KPSortDescriptor::compareObjects(const QVariant& first, const QVariant& second) const
{
    return compareValues(keyValue(first, mKey), keyValue(second, mKey));
}

QVariant KPSortDescriptor::valueOfObject(const QVariant& object) const
{
    return keyValue(object, mKey);
}

int KPSortDescriptor::compareValues(const QVariant& first, const QVariant& second) const
{
    const int c = compareWith(first, second, mComparison);
    return mAscending ? c : -c;
}

bool KPSortDescriptor::operator==(const KPSortDescriptor& other) const
{
    return mKey == other.mKey && mAscending == other.mAscending && mComparison == other.mComparison;
}

QString KPSortDescriptor::description() const
{
    return QStringLiteral("(%1, %2, %3)")
        .arg(mKey, mAscending ? QStringLiteral("ascending") : QStringLiteral("descending"), selectorName());
}

int KPSortDescriptor::compareObjects(const QVariant& first, const QVariant& second, const QList<KPSortDescriptor>& descriptors)
{
    for (const KPSortDescriptor& d : descriptors)
        if (const int c = d.compareObjects(first, second))
            return c;
    return 0;
}

namespace {

// Instants of wall-clock dates, for one sort. Turning a local date into an instant goes through
// the C library's zone rules, which read the zone file again at every call when TZ is unset; a
// sort of 50,000 dates spent most of its time there. The offset of each wall-clock hour is found
// once; the dates of an hour next to a change of offset convert exactly.
class KPLocalInstants
{
public:
    qint64 instant(const QDateTime& date)
    {
        if (date.timeSpec() != Qt::LocalTime || !date.isValid())
            return date.toMSecsSinceEpoch();
        const qint64 wall = wallOf(date);
        const qint64 hour = floorDivide(wall, kHour);
        auto known = mOffsets.constFind(hour);
        if (known == mOffsets.cend())
            known = mOffsets.insert(hour, offsetOfHour(hour));
        return *known == kExact ? date.toMSecsSinceEpoch() : wall - *known;
    }

private:
    static constexpr qint64 kHour = 3600000;
    static constexpr qint64 kDay = 86400000;
    static constexpr qint64 kUnixJulianDay = 2440588;
    static constexpr qint64 kExact = std::numeric_limits<qint64>::min();

    static qint64 floorDivide(qint64 a, qint64 b) { return a / b - (a % b < 0 ? 1 : 0); }
    // Milliseconds of the wall clock since 1970-01-01 00:00 on that clock.
    static qint64 wallOf(const QDateTime& date)
    {
        return (date.date().toJulianDay() - kUnixJulianDay) * kDay + date.time().msecsSinceStartOfDay();
    }
    static qint64 offsetAt(qint64 wall)
    {
        const qint64 day = floorDivide(wall, kDay);
        const QDateTime date(QDate::fromJulianDay(day + kUnixJulianDay),
                             QTime::fromMSecsSinceStartOfDay(int(wall - day * kDay)), Qt::LocalTime);
        if (!date.isValid() || wallOf(date) != wall)
            return kExact;
        return wall - date.toMSecsSinceEpoch();
    }
    // The offset when it is the same just before the hour, at both of its ends and just after
    // it: a repeated hour (its neighbours differ) and a skipped one (no such wall time) are exact.
    static qint64 offsetOfHour(qint64 hour)
    {
        const qint64 start = hour * kHour;
        const qint64 offset = offsetAt(start);
        for (const qint64 wall : {start - 1, start + kHour - 1, start + kHour})
            if (offsetAt(wall) != offset)
                return kExact;
        return offset;
    }
    QHash<qint64, qint64> mOffsets;
};

// A sort key read once: nulls, signed numbers, floating-point numbers and dates compare from
// these fields in the standard order without a value conversion per comparison; other values
// (strings, lists, unsigned numbers) compare through their QVariant.
struct KPSortKey
{
    enum Kind : qint8 { Slow = -1, Null = 0, Integer = 1, Real = 2, Date = 3 };
    Kind kind = Slow;
    qint64 integer = 0;
    double real = 0;

    static KPSortKey of(const QVariant& value, KPLocalInstants& instants)
    {
        KPSortKey key;
        if (kpIsNullOrMissing(value)) {
            key.kind = Null;
            return key;
        }
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Short:
        case QMetaType::Char:
        case QMetaType::SChar:
            if (kpIsNumber(value)) {
                key.kind = Integer;
                key.integer = value.toLongLong();
            }
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            key.kind = Real;
            key.real = value.toDouble();
            break;
        case QMetaType::QDateTime:
            key.kind = Date;
            key.integer = instants.instant(value.toDateTime());
            break;
        default:
            break;
        }
        return key;
    }
    int rankOf() const { return kind == Null ? 0 : kind == Date ? 3 : 1; }
    // Both keys fast: what kpCompareValues answers for their values.
    static int compare(const KPSortKey& a, const KPSortKey& b)
    {
        const int ra = a.rankOf(), rb = b.rankOf();
        if (ra != rb)
            return ra < rb ? -1 : 1;
        if (a.kind == Null)
            return 0;
        if (a.kind == Real || b.kind == Real) {
            const double x = a.kind == Real ? a.real : double(a.integer), y = b.kind == Real ? b.real : double(b.integer);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        return a.integer < b.integer ? -1 : a.integer > b.integer ? 1 : 0;
    }
};

} // namespace

QVariantList KPSortDescriptor::sortedArray(const QVariantList& objects, const QList<KPSortDescriptor>& descriptors)
{
    if (descriptors.isEmpty())
        return objects;
    // The keys are read once per object, not once per comparison.
    const qsizetype n = objects.size(), k = descriptors.size();
    std::vector<QVariant> values(static_cast<size_t>(n * k));
    std::vector<KPSortKey> keys(static_cast<size_t>(n * k));
    // Dotted paths split once (a path with a collection operator goes the general way).
    std::vector<QStringList> steps(static_cast<size_t>(k));
    for (qsizetype j = 0; j < k; ++j)
        if (const QString& path = descriptors[j].key(); path.contains(QLatin1Char('.')) && !path.contains(QLatin1Char('@')))
            steps[size_t(j)] = path.split(QLatin1Char('.'));
    const auto read = [&](const QVariant& object, qsizetype j) {
        const QStringList& path = steps[size_t(j)];
        if (path.isEmpty())
            return keyValue(object, descriptors[j].key());
        try {
            QVariant current = object;
            for (const QString& step : path)
                current = kpValueForKey(current, step);
            return current;
        } catch (const std::exception&) {
            return QVariant();
        }
    };
    KPLocalInstants instants;
    for (qsizetype i = 0; i < n; ++i)
        for (qsizetype j = 0; j < k; ++j) {
            QVariant value = read(objects[i], j);
            KPSortKey& key = keys[size_t(i * k + j)];
            key = KPSortKey::of(value, instants);
            if (key.kind == KPSortKey::Slow)
                values[size_t(i * k + j)] = std::move(value);
        }
    // Managed objects that sort equal (dates keep milliseconds, and hundreds of objects are
    // inserted per millisecond) go by object ID: saved ones by row, unsaved ones after them by
    // insertion. Read once per object too.
    struct Identity
    {
        bool managed = false;
        bool temporary = false;
        qint64 row = 0;
    };
    std::vector<Identity> identities(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i)
        if (objects[i].metaType() != QMetaType::fromType<KPObjectRef>())
            continue;
        else if (const auto* object =
                     dynamic_cast<const KPManagedObject*>(static_cast<const KPObjectRef*>(objects[i].constData())->get())) {
            const KPManagedObjectID id = object->objectID();
            identities[size_t(i)] = {true, id.isTemporaryID(), id.rowID()};
        }
    std::vector<qsizetype> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        for (qsizetype j = 0; j < k; ++j) {
            const KPSortDescriptor& d = descriptors[j];
            const KPSortKey& x = keys[size_t(a * k + j)];
            const KPSortKey& y = keys[size_t(b * k + j)];
            int c = x.kind != KPSortKey::Slow && y.kind != KPSortKey::Slow
                        ? KPSortKey::compare(x, y)
                        : compareWith(values[size_t(a * k + j)], values[size_t(b * k + j)], d.comparison());
            if (!d.ascending())
                c = -c;
            if (c)
                return c < 0;
        }
        const Identity& x = identities[size_t(a)];
        const Identity& y = identities[size_t(b)];
        if (x.managed && y.managed) {
            if (x.temporary != y.temporary)
                return !x.temporary;
            return x.row < y.row;
        }
        return false;
    });
    QVariantList out;
    out.reserve(n);
    for (qsizetype i : order)
        out.append(objects[i]);
    return out;
}
